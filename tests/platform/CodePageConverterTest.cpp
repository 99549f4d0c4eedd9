/*
 * Checks the code page converter against table rows of text and bytes, decoding, encoding or both
 * per row. ExpectSameAsIcu decodes each input twice, with the converter's shortcut readers on and
 * then through ICU alone, and demands the same text and the same invalid-byte flag. It switches
 * the global shortcut setting through DecodeWithShortcuts, which always sets it back to on, so
 * every other test runs with shortcuts on. The exhaustive and random sweeps feed it single bytes,
 * every JIS X 0208 cell, every high-byte pair and generated mixed text. Further tests cover
 * unmappable reports, which code pages open, shared converters, state between calls, empty input,
 * CP932 round trips, damaged input and ICU aliases.
 */
#include "platform/CodePageConverter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

using namespace std::string_view_literals;
using Platform::TCodePageConverter;

namespace {

// Which direction a row checks. Decode-only rows are many-to-one readings: ED 40 and FA 5C both
// read as U+7E8A, but encoding gives FA 5C. Encode-only rows are best-fit writes such as U+301C to
// 81 60, which reads back as U+FF5E.
enum class TWay { Both, Decode, Encode };

// One chart entry: a code page, a UTF-16 text and the bytes that stand for it there.
struct TRow {
    const char* Name;
    quint16 CodePage;
    std::u16string_view Text;
    // Literals are split where a hex escape is followed by a hex digit. "a\x00" "b" keeps \x00 and
    // the letter b apart; written as one literal, \x00b would be a single escape.
    std::string_view Bytes;
    TWay Way;
};

// Bytes from the published code charts: Microsoft's CP932 table and its
// best-fit table, JIS X 0208/0212 (EUC-JP and ISO-2022-JP forms, with the NEC
// and NEC-selected IBM rows of CP51932), RFC 1468, RFC 2152, RFC 3629, and the
// single-byte charts of Windows-1252, ISO 8859-1 and KOI8-R, GB 2312, Big5, KS X 1001.
const TRow Rows[] = {
    // CP932
    {"932 HIRAGANA A", 932, u"\u3042", "\x82\xA0"sv, TWay::Both},
    {"932 wave dash is FULLWIDTH TILDE", 932, u"\uFF5E", "\x81\x60"sv, TWay::Both},
    {"932 best fit WAVE DASH", 932, u"\u301C", "\x81\x60"sv, TWay::Encode},
    {"932 FULLWIDTH HYPHEN-MINUS", 932, u"\uFF0D", "\x81\x7C"sv, TWay::Both},
    {"932 best fit MINUS SIGN", 932, u"\u2212", "\x81\x7C"sv, TWay::Encode},
    {"932 FULLWIDTH CENT POUND NOT", 932, u"\uFFE0\uFFE1\uFFE2", "\x81\x91\x81\x92\x81\xCA"sv, TWay::Both},
    {"932 best fit CENT POUND NOT", 932, u"\u00A2\u00A3\u00AC", "\x81\x91\x81\x92\x81\xCA"sv, TWay::Encode},
    {"932 PARALLEL TO", 932, u"\u2225", "\x81\x61"sv, TWay::Both},
    {"932 best fit DOUBLE VERTICAL LINE", 932, u"\u2016", "\x81\x61"sv, TWay::Encode},
    {"932 HORIZONTAL BAR", 932, u"\u2015", "\x81\x5C"sv, TWay::Both},
    {"932 FULLWIDTH MACRON", 932, u"\uFFE3", "\x81\x50"sv, TWay::Both},
    {"932 best fit OVERLINE", 932, u"\u203E", "\x7E"sv, TWay::Encode},
    {"932 NEC row 13 circled one", 932, u"\u2460", "\x87\x40"sv, TWay::Both},
    {"932 IBM extension", 932, u"\u7E8A", "\xFA\x5C"sv, TWay::Both},
    {"932 NEC-selected IBM extension", 932, u"\u7E8A", "\xED\x40"sv, TWay::Decode},
    {"932 half-width katakana", 932, u"\uFF71\uFF9F", "\xB1\xDF"sv, TWay::Both},
    {"932 5C and 7E are ASCII", 932, u"\\~", "\x5C\x7E"sv, TWay::Both},
    {"932 best fit YEN SIGN", 932, u"\u00A5", "\x5C"sv, TWay::Encode},
    {"932 control bytes 1A 1C 7F are themselves", 932, u"\u001A\u001C\u007F", "\x1A\x1C\x7F"sv, TWay::Both},
    {"10001 control bytes 1A 1C 7F are themselves", 10001, u"\u001A\u001C\u007F", "\x1A\x1C\x7F"sv, TWay::Both},
    {"932 zero byte kept", 932, u"a\u0000b"sv, "a\x00" "b"sv, TWay::Both},
    {"932 invalid single bytes", 932, u"\uFFFD\uFFFD\uFFFD", "\x80\xA0\xFD"sv, TWay::Decode},
    {"932 lead byte with a bad trail", 932, u"\uFFFD\uFFFD", "\x81\xFF"sv, TWay::Decode},
    {"932 lead byte at the end", 932, u"a\uFFFD", "a\x82"sv, TWay::Decode},
    {"932 no mapping gives ?", 932, u"\u0E01", "?"sv, TWay::Encode},
    {"932 astral character gives ?", 932, u"\U0001F600", "?"sv, TWay::Encode},
    {"932 composes KA + voiced mark", 932, u"\u304B\u3099", "\x82\xAA"sv, TWay::Encode},
    {"932 composes HA + semi-voiced mark", 932, u"\u306F\u309A", "\x82\xCF"sv, TWay::Encode},
    {"10001 reads the 932 table", 10001, u"\u3042", "\x82\xA0"sv, TWay::Both},
    {"0 is the system ANSI code page", 0, u"\u3042", "\x82\xA0"sv, TWay::Both},

    // EUC-JP
    {"20932 HIRAGANA A", 20932, u"\u3042", "\xA4\xA2"sv, TWay::Both},
    {"20932 WAVE DASH", 20932, u"\u301C", "\xA1\xC1"sv, TWay::Encode},
    {"20932 FULLWIDTH TILDE", 20932, u"\uFF5E", "\xA1\xC1"sv, TWay::Encode},
    {"20932 MINUS SIGN", 20932, u"\u2212", "\xA1\xDD"sv, TWay::Encode},
    {"20932 CENT POUND NOT", 20932, u"\u00A2\u00A3\u00AC", "\xA1\xF1\xA1\xF2\xA2\xCC"sv, TWay::Encode},
    {"20932 DOUBLE VERTICAL LINE", 20932, u"\u2016", "\xA1\xC2"sv, TWay::Encode},
    {"20932 HORIZONTAL BAR", 20932, u"\u2015", "\xA1\xBD"sv, TWay::Encode},
    {"20932 FULLWIDTH MACRON", 20932, u"\uFFE3", "\xA1\xB1"sv, TWay::Encode},
    {"20932 NEC row 13 circled one", 20932, u"\u2460", "\xAD\xA1"sv, TWay::Both},
    {"20932 NEC-selected IBM extension, CP51932 chart", 20932, u"\u7E8A", "\xF9\xA1"sv, TWay::Both},
    {"20932 IBM extension as JIS X 0212, eucJP-ms chart", 20932, u"\u7E8A", "\x8F\xD4\xE3"sv, TWay::Decode},
    {"20932 JIS X 0212 tilde, eucJP-ms chart", 20932, u"\uFF5E", "\x8F\xA2\xB7"sv, TWay::Decode},
    {"20932 half-width katakana", 20932, u"\uFF71", "\x8E\xB1"sv, TWay::Both},
    {"20932 JIS X 0212", 20932, u"\u4E02", "\x8F\xB0\xA1"sv, TWay::Both},
    {"20932 5C and 7E are ASCII", 20932, u"\\~", "\x5C\x7E"sv, TWay::Both},
    {"20932 invalid byte", 20932, u"\uFFFD", "\xFF"sv, TWay::Decode},
    {"20932 lead byte before ASCII", 20932, u"\uFFFDA", "\xA1\x41"sv, TWay::Decode},
    {"20932 lead byte at the end", 20932, u"a\uFFFD", "a\xA4"sv, TWay::Decode},
    {"51932 is 20932", 51932, u"\u3042", "\xA4\xA2"sv, TWay::Both},

    // ISO-2022-JP, RFC 1468 and the escapes Windows' decoders read
    {"50220 ESC $ B", 50220, u"a\u3042b", "a\x1B$B\x24\x22\x1B(Bb"sv, TWay::Both},
    {"50220 ESC $ @", 50220, u"\u3042", "\x1B$@\x24\x22\x1B(B"sv, TWay::Decode},
    {"50220 ESC & @ ESC $ B", 50220, u"\u3042", "\x1B&@\x1B$B\x24\x22\x1B(B"sv, TWay::Decode},
    {"50220 ESC ( J read as ASCII", 50220, u"\\~", "\x1B(J\x5C\x7E\x1B(B"sv, TWay::Decode},
    {"50220 ESC ( J after kanji", 50220, u"\u3042\\a", "\x1B$B\x24\x22\x1B(J\x5C" "a"sv, TWay::Decode},
    {"50220 ESC ( I katakana", 50220, u"\uFF71", "\x1B(I\x31\x1B(B"sv, TWay::Decode},
    {"50220 SO/SI katakana", 50220, u"a\uFF71b", "a\x0E\x31\x0F" "b"sv, TWay::Decode},
    {"50220 ESC $ ( D JIS X 0212", 50220, u"\u4E02", "\x1B$(D\x30\x21\x1B(B"sv, TWay::Both},
    {"50220 NEC row 13", 50220, u"\u2460", "\x1B$B\x2D\x21\x1B(B"sv, TWay::Both},
    {"50220 NEC-selected IBM extension", 50220, u"\u7E8A", "\x1B$B\x79\x21\x1B(B"sv, TWay::Both},
    {"50220 CENT SIGN", 50220, u"\u00A2", "\x1B$B\x21\x71\x1B(B"sv, TWay::Encode},
    {"50220 WAVE DASH", 50220, u"\u301C", "\x1B$B\x21\x41\x1B(B"sv, TWay::Encode},
    {"50220 kanji without the closing escape", 50220, u"\u3042", "\x1B$B\x24\x22"sv, TWay::Decode},
    {"50220 eight-bit byte is invalid", 50220, u"a\uFFFD", "a\x82"sv, TWay::Decode},
    {"50220 half-width katakana written full width", 50220, u"\uFF71", "\x1B$B\x25\x22\x1B(B"sv, TWay::Encode},
    {"50220 half-width KA + voiced mark, one for one", 50220, u"\uFF76\uFF9E", "\x1B$B\x25\x2B\x21\x2B\x1B(B"sv, TWay::Encode},
    {"50220 no mapping gives ?", 50220, u"\u0E01", "?"sv, TWay::Encode},
    {"50221 katakana after ESC ( I", 50221, u"a\uFF71\uFF72b", "a\x1B(I\x31\x32\x1B(Bb"sv, TWay::Both},
    {"50222 katakana between SO and SI", 50222, u"a\uFF71\uFF72b", "a\x0E\x31\x32\x0F" "b"sv, TWay::Both},
    {"50222 katakana then kanji", 50222, u"\uFF71\u3042", "\x0E\x31\x0F\x1B$B\x24\x22\x1B(B"sv, TWay::Both},

    // UTF
    {"65001 HIRAGANA A", 65001, u"\u3042", "\xE3\x81\x82"sv, TWay::Both},
    {"65001 astral", 65001, u"\U0001F600", "\xF0\x9F\x98\x80"sv, TWay::Both},
    {"65001 invalid byte", 65001, u"a\uFFFD", "a\xFF"sv, TWay::Decode},
    {"65001 cut sequence", 65001, u"\uFFFD", "\xE3\x81"sv, TWay::Decode},
    {"65001 byte-order mark kept", 65001, u"\uFEFFa", "\xEF\xBB\xBF" "a"sv, TWay::Decode},
    {"65001 noncharacter kept", 65001, u"\uFFFF", "\xEF\xBF\xBF"sv, TWay::Both},
    {"65001 encoded surrogate is invalid", 65001, u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"sv, TWay::Decode},
    {"65001 overlong slash is invalid", 65001, u"\uFFFD\uFFFD", "\xC0\xAF"sv, TWay::Decode},
    {"65001 lone surrogate", 65001, u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"sv, TWay::Encode},
    {"1200 little endian", 1200, u"A\u3042", "A\x00\x42\x30"sv, TWay::Both},
    {"1201 big endian", 1201, u"A\u3042", "\x00" "A\x30\x42"sv, TWay::Both},
    {"1200 odd final byte", 1200, u"A\uFFFD", "A\x00\x42"sv, TWay::Decode},
    {"65000 RFC 2152 A+ImIDkQ.", 65000, u"A\u2262\u0391.", "A+ImIDkQ."sv, TWay::Decode},
    {"65000 RFC 2152 Hi Mom", 65000, u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"sv, TWay::Both},
    {"65000 RFC 2152 nihongo", 65000, u"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"sv, TWay::Decode},
    {"65000 plus sign opens base64 in plain ASCII", 65000, u"a\u3042b", "a+MEI-b"sv, TWay::Decode},
    {"52936 HZ tilde tilde is one tilde", 52936, u"a~b", "a~~b"sv, TWay::Decode},
    {"1200 ASCII bytes pair up", 1200, u"\u6261", "ab"sv, TWay::Decode},
    {"20127 ASCII", 20127, u"abc", "abc"sv, TWay::Both},
    {"20127 high byte invalid", 20127, u"a\uFFFD", "a\x80"sv, TWay::Decode},
    {"20127 no mapping gives ?", 20127, u"a\u3042", "a?"sv, TWay::Encode},

    // Other charsets mail carries
    {"1252 euro", 1252, u"\u20AC", "\x80"sv, TWay::Both},
    {"28591 e acute", 28591, u"\u00E9", "\xE9"sv, TWay::Both},
    {"936 GB 2312", 936, u"\u4E2D", "\xD6\xD0"sv, TWay::Both},
    {"950 Big5", 950, u"\u4E2D", "\xA4\xA4"sv, TWay::Both},
    {"949 KS X 1001", 949, u"\uD55C", "\xC7\xD1"sv, TWay::Both},
    {"51949 EUC-KR", 51949, u"\uD55C", "\xC7\xD1"sv, TWay::Both},
    {"20866 KOI8-R", 20866, u"\u042F", "\xF1"sv, TWay::Both},
};

// For each row, decoding must give Text and set the invalid flag, and encoding must give Bytes,
// shown as hex on failure.
TEST(CodePageConverter, CodeChartRows)
{
    for (const TRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        // ASSERT_NE stops the whole test at the first code page For cannot open, not just that
        // row.
        TCodePageConverter* cnv = TCodePageConverter::For(row.CodePage);
        ASSERT_NE(cnv, nullptr);
        if (row.Way != TWay::Encode) {
            bool invalid = false;
            const QString text = cnv->Decode(Bytes(row.Bytes), &invalid);
            EXPECT_EQ(Units(text), Units(Text(row.Text)));
            // The flag must be set exactly when the expected text holds U+FFFD. For example,
            // "a\x82" in 932 reads as a, U+FFFD and sets the flag.
            EXPECT_EQ(invalid, Text(row.Text).contains(QChar(0xFFFD)));
        }
        if (row.Way != TWay::Decode) {
            const QByteArray bytes = cnv->Encode(Text(row.Text));
            EXPECT_EQ(Hex(bytes), Hex(Bytes(row.Bytes)));
        }
    }
}

// Decode's shortcuts (plain ASCII, well-formed UTF-8, plain ISO-2022-JP)
// must give exactly what ICU gives, invalid-byte report included: each
// input is decoded with them and again through ICU alone.
struct TDecoded {
    // Holds Units of the decoded text. The defaulted == compares it together with the flag.
    std::string Units;
    bool Invalid = false;
    friend bool operator==(const TDecoded&, const TDecoded&) = default;
};

// gtest finds this overload by argument lookup and uses it to print a TDecoded in EXPECT_EQ
// failures, adding "(invalid)" when the flag is set.
void PrintTo(const TDecoded& d, std::ostream* os)
{
    *os << d.Units << (d.Invalid ? "(invalid)" : "");
}

// Sets the process-wide shortcut switch and decodes with it. It then always sets the switch back
// to true, not to its earlier value, so a caller that wants shortcuts off must ask each time.
TDecoded DecodeWithShortcuts(quint16 codePage, const QByteArray& bytes, bool shortcuts,
                             Platform::TDecodeFix fix = Platform::TDecodeFix::None)
{
    TCodePageConverter::SetShortcuts(shortcuts);
    TDecoded d;
    // The converter from For is used without a null check, so callers must pass a page For opens.
    d.Units = Units(TCodePageConverter::For(codePage)->Decode(bytes, &d.Invalid, fix));
    TCodePageConverter::SetShortcuts(true);
    return d;
}

void ExpectSameAsIcu(quint16 codePage, const QByteArray& bytes,
                     Platform::TDecodeFix fix = Platform::TDecodeFix::None)
{
    // Shortcut reading first, then ICU alone, with the same fix. Each call restores shortcuts.
    const TDecoded shortcut = DecodeWithShortcuts(codePage, bytes, true, fix);
    const TDecoded icu = DecodeWithShortcuts(codePage, bytes, false, fix);
    // Built only for a failure: the exhaustive tests below call this a
    // million times.
    if (shortcut != icu) {
        // The failure message adds the code page and the input as space-separated hex.
        EXPECT_EQ(shortcut, icu) << codePage << ": " << bytes.toHex(' ').toStdString();
    }
}

// Every single byte followed by "ab", on each page, with shortcuts and without. So 0x82 before
// "ab" in 932 tests a lead byte with an ASCII trail, and 0x1B in 50220 tests a bare escape.
TEST(CodePageConverter, ShortcutsReadAsIcuReads)
{
    // This list also has 437, 10000 and 50225, which have no chart rows.
    const quint16 codePages[] = {932, 20932, 50220, 50221, 50222, 65001, 65000, 52936, 1200,
                                 20127, 1252, 28591, 936, 949, 950, 20866, 437, 10000, 50225};
    for (const quint16 codePage : codePages) {
        SCOPED_TRACE(codePage);
        for (int b = 0; b < 0x100; ++b)
            ExpectSameAsIcu(codePage, QByteArray(1, char(b)) + "ab");
        // A header-like line holding '+' (opens base64 in UTF-7), "~~" (one tilde in HZ), a tab
        // and a backslash.
        ExpectSameAsIcu(codePage, "From: a+b~~c <x@example.jp>\t;\\");
    }

    // A fixed seed, so a failing input comes back on every run.
    std::mt19937 random(8);
    // Returns one of the pieces, chosen by random() % count.
    const auto pick = [&](std::initializer_list<const char*> pieces) {
        return QByteArray(pieces.begin()[random() % pieces.size()]);
    };
    for (int i = 0; i < 3000; ++i) {
        // UTF-8: characters of every length, now and then a broken or
        // forbidden sequence, a byte-order mark or a lone byte.
        QByteArray utf8;
        QString text;
        // Zero to eleven pieces.
        for (int n = int(random() % 12); n > 0; --n) {
            // One piece in eight is a prepared odd sequence: a byte-order mark, overlong forms, an
            // encoded surrogate, a value above U+10FFFF, cut sequences, a lone continuation byte
            // or FF.
            if (random() % 8 == 0) {
                utf8 += pick({"\xEF\xBB\xBF", "\xC0\xAF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                              "\xE3\x81", "\x80", "\xFF", "\xF0\x9F\x98", "\xC2"});
                continue;
            }
            // A uniform value up to 0x10FFFF is a four-byte character 16 times in 17. Halving the
            // draws with % 0x800 keeps one- and two-byte characters common.
            char32_t c = char32_t(random() % 0x110000);
            if (random() % 2)
                c %= 0x800;
            // Surrogate values have no UTF-8 form, so they become U+FFFF, a noncharacter that is
            // still valid (EF BF BF).
            if (c >= 0xD800 && c <= 0xDFFF)
                c = U'\uFFFF';
            utf8 += QString::fromUcs4(&c, 1).toUtf8();
        }
        ExpectSameAsIcu(65001, utf8);

        // ISO-2022-JP: ASCII and JIS X 0208 segments (rows and cells of the
        // whole 94 x 94 square, unassigned ones included), the escapes mail
        // uses and those it rarely does, empty segments, odd bytes.
        QByteArray jis;
        for (int n = int(random() % 8); n > 0; --n) {
            // Case 0 adds an escape or shift byte (two in six), case 1 adds ASCII or an odd byte
            // (one in six), and the default adds a kanji segment (three in six).
            switch (random() % 6) {
            case 0:
                jis += pick({"\x1B$B", "\x1B(B", "\x1B(J", "\x1B$@", "\x1B(I", "\x1B$(D", "\x0E",
                             "\x0F", "\x1B"});
                break;
            case 1:
                jis += pick({"a", "Re: ", "\\~", " ", "\x80", "\x7F", "\t", "\x1A"});
                break;
            default:
                jis += "\x1B$B";
                // Zero to three two-byte characters, each byte from 0x21 to 0x7E, so unassigned
                // cells come up too.
                for (int k = int(random() % 4); k > 0; --k) {
                    jis += char(0x21 + random() % 94);
                    jis += char(0x21 + random() % 94);
                }
                // One segment in five gets half a character.
                if (random() % 5 == 0)
                    jis += char(0x21 + random() % 94);
                // Half the segments stay in kanji mode, so the next piece or the end of input is
                // read in that mode.
                if (random() % 2)
                    jis += "\x1B(B";
                break;
            }
        }
        // The same bytes are read under all three ISO-2022-JP pages, which differ in how they
        // write half-width katakana.
        for (const quint16 codePage : {50220, 50221, 50222})
            ExpectSameAsIcu(codePage, jis);
    }
}

// Two bytes (braces would call the constructor of a count and a byte).
QByteArray Pair(int first, int second)
{
    // Each int is cut to a char. Callers pass 0 to 255.
    const char bytes[] = {char(first), char(second)};
    return QByteArray(bytes, 2);
}

// Every row and cell of JIS X 0208, alone and between ASCII text.
TEST(CodePageConverter, EveryJisX0208CellReadsAsIcuReadsIt)
{
    // 94 × 94 = 8836 cells, each checked alone and twice in a row, closed by ESC ( J, so that
    // reading goes back to a single-byte set other than ASCII.
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const QByteArray pair = Pair(row, cell);
            ExpectSameAsIcu(50220, "\x1B$B" + pair + "\x1B(B");
            ExpectSameAsIcu(50220, "a\x1B$B" + pair + pair + "\x1B(Jb");
        }
    }
}

// Every pair of a byte from 0x80 with any byte, alone and twice between
// ASCII, and every such byte cutting the text short: unmapped and invalid
// pairs, the user-defined rows and every lead and trail range of Shift_JIS
// and EUC-JP (with the JIS X 0208 fix, as EUC-JP text is read, and without).
TEST(CodePageConverter, EveryDoubleBytePairReadsAsIcuReadsIt)
{
    using Platform::TDecodeFix;
    // Shift_JIS has no fix. EUC-JP is read both with and without the JIS X 0208 fix.
    const struct {
        quint16 CodePage;
        TDecodeFix Fix;
    } readings[] = {{932, TDecodeFix::None}, {20932, TDecodeFix::JisX0208}, {20932, TDecodeFix::None}};
    for (const auto& reading : readings) {
        for (int lead = 0x80; lead < 0x100; ++lead) {
            // A lead byte cut off at the end, after "ab".
            ExpectSameAsIcu(reading.CodePage, "ab" + QByteArray(1, char(lead)), reading.Fix);
            // 128 leads × 256 trails, two inputs each, plus the cut-off case: 65,664 comparisons
            // per reading and 196,992 for the three, each decoding twice.
            for (int trail = 0; trail < 0x100; ++trail) {
                const QByteArray pair = Pair(lead, trail);
                ExpectSameAsIcu(reading.CodePage, pair, reading.Fix);
                // 1A and 7F follow the pairs because those control bytes must read as themselves
                // after a pair, as the 932 chart row expects.
                ExpectSameAsIcu(reading.CodePage, "a" + pair + pair + "\x1A\x7F", reading.Fix);
            }
        }
    }
}

// Text as it comes: characters of one and two bytes (three in EUC-JP),
// ASCII with the control bytes IBM tables move, now and then a broken or
// unmapped sequence, a lone lead byte at the end.
TEST(CodePageConverter, MixedDoubleByteTextReadsAsIcuReadsIt)
{
    std::mt19937 random(932);
    // A byte drawn from low to high, both ends included.
    const auto byteIn = [&](int low, int high) { return char(low + int(random() % unsigned(high - low + 1))); };
    for (int i = 0; i < 3000; ++i) {
        QByteArray sjis;
        QByteArray euc;
        // Up to fifteen pieces. sjis and euc each get their own piece from the same draw.
        for (int n = int(random() % 16); n > 0; --n) {
            switch (random() % 8) {
            // Any ASCII byte, control bytes included.
            case 0:
                sjis += byteIn(0x00, 0x7F);
                euc += byteIn(0x00, 0x7F);
                break;
            case 1:
                // Shift_JIS gets text with 1A 1C 7F. EUC-JP gets SS2 (8E) and a half-width
                // katakana byte.
                sjis += "Re: \x1A\x1C\x7F";
                euc += "\x8E" + QByteArray(1, byteIn(0xA1, 0xDF));
                break;
            case 2:
                // Shift_JIS gets a one-byte katakana, A1 to DF. EUC-JP gets SS3 (8F) and two
                // bytes, a JIS X 0212 character or an unassigned one.
                sjis += byteIn(0xA1, 0xDF);
                euc += "\x8F" + QByteArray(1, byteIn(0xA1, 0xFE)) + byteIn(0xA1, 0xFE);
                break;
            case 3:
                // Any high byte and any byte, often invalid or unmapped.
                sjis += QByteArray(1, byteIn(0x80, 0xFF)) + byteIn(0x00, 0xFF);
                euc += QByteArray(1, byteIn(0x80, 0xFF)) + byteIn(0x00, 0xFF);
                break;
            // Four draws in eight give a lead from 81–9F or E0–FC with a trail from 40–FC, or two
            // EUC-JP bytes from A1–FE.
            default:
                sjis += QByteArray(1, random() % 2 ? byteIn(0x81, 0x9F) : byteIn(0xE0, 0xFC))
                    + byteIn(0x40, 0xFC);
                euc += QByteArray(1, byteIn(0xA1, 0xFE)) + byteIn(0xA1, 0xFE);
                break;
            }
        }
        // One input in eight ends with a lone lead byte.
        if (random() % 8 == 0) {
            sjis += byteIn(0x81, 0x9F);
            euc += byteIn(0xA1, 0xFE);
        }
        ExpectSameAsIcu(932, sjis);
        ExpectSameAsIcu(20932, euc, Platform::TDecodeFix::JisX0208);
    }
}

// The readers without ICU take the text mail is mostly written in; what they
// leave goes to ICU whole.
TEST(CodePageConverter, CommonJapaneseTextIsReadWithoutIcu)
{
    // Shift_JIS 93FA 967B 8CEA = U+65E5 U+672C U+8A9E, B1 = U+FF71, F040 =
    // U+E000 (user-defined), 8540 unassigned; EUC-JP C6FC CBDC B8EC and 8EB1;
    // UTF-8 E697A5 E69CAC; ISO-2022-JP 467C 4B5C.
    const struct {
        quint16 CodePage;
        QByteArray Bytes;
        // Whether DecodeWithoutIcu is expected to read the whole buffer itself. 85 40
        // (unassigned), a cut 93 FA 96, a JIS X 0212 sequence and a 1252 byte above 7F must all be
        // left to ICU.
        bool WithoutIcu;
    } rows[] = {
        {932, "Subject: \x93\xFA\x96\x7B\x8C\xEA \xB1\xF0\x40 long enough to take eight at once", true},
        {932, "\x93\xFA\x85\x40", false},
        {932, "\x93\xFA\x96", false},
        {10001, "\x93\xFA\x96\x7B", true},
        {20932, "\xC6\xFC\xCB\xDC\xB8\xEC \x8E\xB1 and ASCII", true},
        {20932, "\x8F\xB0\xA1", false},
        {65001, "\xE6\x97\xA5\xE6\x9C\xAC and ASCII", true},
        {50220, "\x1B$BF|K\\\x1B(B and ASCII", true},
        {1252, "plain ASCII, long enough\tto take eight at once", true},
        {1252, "caf\xE9", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Bytes.toHex(' ').toStdString());
        QString text;
        // Returns whether it produced text. When it does, that text must equal Decode's result for
        // the same bytes.
        const bool withoutIcu =
            TCodePageConverter::For(row.CodePage)->DecodeWithoutIcu(row.Bytes, Platform::TDecodeFix::None, text);
        EXPECT_EQ(withoutIcu, row.WithoutIcu);
        if (withoutIcu) {
            EXPECT_EQ(Units(text), Units(TCodePageConverter::For(row.CodePage)->Decode(row.Bytes)));
        }
    }
}

TEST(CodePageConverter, UnmappableIsReported)
{
    struct {
        const char* Name;
        quint16 CodePage;
        std::u16string_view Text;
        bool Unmappable;
    } const rows[] = {
        {"932 kana", 932, u"\u3042", false},
        {"932 best fit is no loss", 932, u"\u00A2", false},
        {"932 Thai", 932, u"\u0E01", true},
        {"50220 Thai", 50220, u"\u0E01", true},
        {"20127 kana", 20127, u"\u3042", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Starts as the opposite of the expected answer, so a converter that never writes the flag
        // fails.
        bool unmappable = !row.Unmappable;
        TCodePageConverter::For(row.CodePage)->Encode(Text(row.Text), &unmappable);
        EXPECT_EQ(unmappable, row.Unmappable);
    }
}

// IsConvertible and For must agree: a page is either convertible and opens, or For gives null.
TEST(CodePageConverter, WhichCodePagesConvert)
{
    struct {
        const char* Name;
        quint16 CodePage;
        bool Convertible;
        quint16 Opened;
    } const rows[] = {
        {"system ANSI", 0, true, 932},
        {"Shift_JIS", 932, true, 932},
        {"EUC-JP second number", 51932, true, 20932},
        {"ISO-2022-JP", 50220, true, 50220},
        {"UTF-32LE is detected only", 12000, false, 0},
        {"UTF-32BE is detected only", 12001, false, 0},
        {"undetermined", 0xFFFF, false, 0},
        {"no such code page", 1, false, 0},
        {"UTF-7", 65000, true, 65000},
        {"Windows-1251", 1251, true, 1251},
        {"ISO-8859-15", 28605, true, 28605},
        {"GB18030", 54936, true, 54936},
        {"HZ", 52936, true, 52936},
        {"ISO-2022-KR", 50225, true, 50225},
        {"KOI8-U", 21866, true, 21866},
        {"IBM866", 866, true, 866},
        {"Thai", 874, true, 874},
        {"Mac Roman", 10000, true, 10000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TCodePageConverter::IsConvertible(row.CodePage), row.Convertible);
        TCodePageConverter* cnv = TCodePageConverter::For(row.CodePage);
        if (row.Convertible) {
            ASSERT_NE(cnv, nullptr);
            // CodePage() names the page actually opened. 0 gives 932 and 51932 gives 20932.
            EXPECT_EQ(cnv->CodePage(), row.Opened);
        } else {
            EXPECT_EQ(cnv, nullptr);
        }
    }
}

TEST(CodePageConverter, OpenedOnceAndReused)
{
    // For returns the same object each time, for a page and for the pages that open as it. A
    // converter is therefore shared by every caller, which is why no state may carry over between
    // calls.
    EXPECT_EQ(TCodePageConverter::For(932), TCodePageConverter::For(932));
    EXPECT_EQ(TCodePageConverter::For(0), TCodePageConverter::For(932));
    EXPECT_EQ(TCodePageConverter::For(51932), TCodePageConverter::For(20932));
}

TEST(CodePageConverter, StateDoesNotLeakBetweenCalls)
{
    // A buffer that ends inside kanji mode or inside a character must not
    // change how the next buffer reads.
    TCodePageConverter* jis = TCodePageConverter::For(50220);
    // The buffer ends in kanji mode. The next call still starts in ASCII, so 24 22 reads as '$'
    // and '"', not as U+3042.
    EXPECT_EQ(jis->Decode(QByteArray("\x1B$B\x24\x22")), QString(QChar(0x3042)));
    EXPECT_EQ(jis->Decode(QByteArray("\x24\x22")), QStringLiteral("$\""));
    TCodePageConverter* sjis = TCodePageConverter::For(932);
    // A lone 82 gives U+FFFD. The following A0 is not joined to it to make 82 A0 (HIRAGANA A) and
    // reads as an invalid byte of its own.
    EXPECT_EQ(Units(sjis->Decode(QByteArray("\x82"))), "FFFD ");
    EXPECT_EQ(Units(sjis->Decode(QByteArray("\xA0"))), "FFFD ");
    // Starts true so the test sees Decode clear the flag on clean input.
    bool invalid = true;
    EXPECT_EQ(sjis->Decode(QByteArray("abc"), &invalid), QStringLiteral("abc"));
    EXPECT_FALSE(invalid);
}

// The lines use ESC $ @, ESC ( J, ESC ( I, SO/SI, ESC & @, JIS X 0212 and an empty line. Each one
// is decoded by itself and joined with CR LF, and the result must equal the whole buffer decoded
// at once.
TEST(CodePageConverter, Iso2022JpLineByLineReadsAsAWhole)
{
    // RFC 1468 text ends every line in ASCII; a reader that decodes a body
    // line by line must get what decoding it whole gives.
    const QByteArray lines[] = {
        QByteArray("Subject: \x1B$B\x24\x22\x24\x24\x1B(B ok"),
        QByteArray("\x1B$@\x30\x21\x1B(J\\~\x1B(B"),
        QByteArray("\x1B(I\x31\x32\x1B(B and \x0E\x33\x0F"),
        QByteArray("\x1B&@\x1B$B\x2D\x21\x79\x21\x1B(B"),
        QByteArray("\x1B$(D\x30\x21\x1B(B plain"),
        QByteArray(""),
        QByteArray("end"),
    };
    TCodePageConverter* cnv = TCodePageConverter::For(50220);
    QByteArray whole;
    QString pieces;
    for (const QByteArray& line : lines) {
        whole += line + "\r\n";
        pieces += cnv->Decode(line) + QStringLiteral("\r\n");
    }
    EXPECT_EQ(Units(cnv->Decode(whole)), Units(pieces));
    // Every escape in the lines must be understood: no replacement character.
    EXPECT_FALSE(pieces.contains(QChar(0xFFFD)));
}

TEST(CodePageConverter, EmptyInput)
{
    // Empty input gives empty output both ways on multi-byte, stateful and UTF pages.
    for (quint16 cp : {932, 20932, 50220, 65001, 1200, 65000}) {
        SCOPED_TRACE(cp);
        EXPECT_TRUE(TCodePageConverter::For(cp)->Decode(QByteArray()).isEmpty());
        EXPECT_TRUE(TCodePageConverter::For(cp)->Encode(QString()).isEmpty());
    }
}

TEST(CodePageConverter, RoundTripsEveryCp932DoubleByteCharacter)
{
    // Every lead/trail pair that decodes to a character (not U+FFFD) must
    // encode back to a CP932 pair that decodes to the same character: no
    // Japanese character is lost on the way out.
    TCodePageConverter* cnv = TCodePageConverter::For(932);
    int checked = 0;
    // Leads 81–9F and E0–FC are 60 values. Trails 40–FC without 7F are 188, so 11,280 pairs are
    // tried.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const char pair[2] = {char(lead), char(trail)};
            const QString text = cnv->Decode(QByteArrayView(pair, 2));
            // Skips pairs that read as more than one unit or as U+FFFD.
            if (text.size() != 1 || text[0].unicode() == 0xFFFD)
                continue;
            const QByteArray back = cnv->Encode(text);
            // The pair written back may differ from the one read, as ED 40 reads as U+7E8A and
            // writes as FA 5C. It only has to be two bytes that read as the same character.
            ASSERT_EQ(back.size(), 2) << std::hex << lead << " " << trail;
            EXPECT_EQ(cnv->Decode(back), text) << std::hex << lead << " " << trail;
            ++checked;
        }
    }
    // Guards the sweep: if nearly every pair read as U+FFFD, the loop would check almost nothing
    // and still pass.
    EXPECT_GT(checked, 7000);
}

TEST(CodePageConverter, DamagedInputNeverBreaksTheConverter)
{
    // Random bytes and random UTF-16 units (lone surrogates included), fixed
    // seed: every code page answers, nothing overruns, and the UTF code pages
    // give back what they were given when the text is well formed.
    std::mt19937 random(20240501);
    const quint16 codePages[] = {932, 20932, 50220, 50221, 50222, 65000, 65001, 1200, 1201, 20127,
                                 1252, 936, 950, 949, 52936, 50225, 54936};
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(qsizetype(random() % 64), Qt::Uninitialized);
        // One byte in four is 1B to 1F, so escapes and shift-like bytes turn up often for the
        // ISO-2022 and HZ pages.
        for (char& b : bytes)
            b = char(random() % 4 == 0 ? 0x1B + random() % 5 : random() % 256);
        QString text(qsizetype(random() % 32), Qt::Uninitialized);
        bool wellFormed = true;
        for (QChar& c : text) {
            // Half the units come from U+3000–U+30FF and half from all 16-bit values, so lone
            // surrogates appear.
            c = QChar(char16_t(random() % 2 ? 0x3000 + random() % 0x100 : random() % 0x10000));
            // Any surrogate unit marks the text as ill-formed, even one that is part of a valid
            // pair.
            wellFormed = wellFormed && !c.isSurrogate();
        }
        for (quint16 cp : codePages) {
            SCOPED_TRACE(cp);
            TCodePageConverter* cnv = TCodePageConverter::For(cp);
            ASSERT_NE(cnv, nullptr);
            const QString decoded = cnv->Decode(bytes);
            // The decoded text is at most one unit longer than the byte count.
            EXPECT_LE(decoded.size(), bytes.size() + 1);
            const QByteArray encoded = cnv->Encode(text);
            if (text.isEmpty()) {
                EXPECT_TRUE(encoded.isEmpty());
            }
            // Round trips are checked only on the UTF pages and GB18030, which can write every
            // character, and only for texts without surrogates.
            if (wellFormed && (cp == 65001 || cp == 1200 || cp == 1201 || cp == 65000 || cp == 54936)) {
                EXPECT_EQ(cnv->Decode(encoded), text);
            }
        }
    }
}

// ICU charset names map to code page numbers. Unknown names and the empty name give 0.
TEST(CodePageConverter, IcuAliasesLeadToOurCodePages)
{
    struct {
        const char* Name;
        quint16 CodePage;
    } const rows[] = {
        {"latin1", 28591}, {"cp1252", 1252}, {"windows-1251", 1251}, {"koi8-r", 20866},
        {"cp932", 932}, {"EUC-JP", 20932}, {"big5", 950}, {"gbk", 936},
        {"no-such-charset", 0}, {"", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Platform::CodePageOfIcuAlias(row.Name), row.CodePage);
    }
}

} // namespace
