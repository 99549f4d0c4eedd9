/*
 * Tests TStringUtils conversions between bytes and text. It decodes with a given code page or with
 * one detected from a bounded window of bytes, and encodes back with an optional flag for lost
 * characters. It also covers the mapping fixes that move some Japanese characters between forms on
 * the way in (MappingFixIn) and out (MappingFixOut), byte-to-byte conversion through text, and
 * small helpers for byte order marks, streams and files. Most tests are tables run under
 * SCOPED_TRACE, so a failing row reports its name. One test turns the converter's shortcuts off,
 * which is global state, and sets them back on at its end.
 */
#include "text/Utility.Common.h"

#include "TestSupport.h"
#include "platform/CodePageConverter.h"
#include "platform/Exception.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string_view>

using namespace std::string_view_literals;
using Utility::Common::CodePageUnknown;
using Utility::Common::DetectBufferSize;
using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

namespace {

// Bytes and Text are string views built from literals with the sv suffix, so embedded zero bytes
// and U+0000 stay in them instead of ending the string. Literals are split, as in "\xBF" "A", so
// that a hex escape does not swallow the letter after it.
struct TDecodeRow {
    const char* Name;
    std::string_view Bytes;
    TCodePage::Code CodePage;
    std::u16string_view Text;
};

// Byte values from the code charts (CP932, JIS X 0208 in EUC-JP and
// ISO-2022-JP form, UTF-8/16 of RFC 3629 and RFC 2781, UTF-7 of RFC 2152).
const TDecodeRow DecodeRows[] = {
    {"65001 drops the UTF-8 BOM", "\xEF\xBB\xBF" "A"sv, 65001, u"A"},
    {"932 reads BOM bytes as CP932", "\xEF\xBB\xBF" "A"sv, 932, u"\uFFFD\uFF7F" u"A"},
    {"1200 drops its own BOM", "\xFF\xFE" "A\x00"sv, 1200, u"A"},
    {"1200 with a big-endian mark reads big-endian (RFC 2781 section 3.2)", "\xFE\xFF\x00" "A"sv, 1200, u"A"},
    {"1201 drops its own BOM", "\xFE\xFF\x00" "A"sv, 1201, u"A"},
    {"1201 with a little-endian mark reads little-endian", "\xFF\xFE\x00" "A"sv, 1201, u"\u4100"},
    {"1200 without BOM", "A\x00\x42\x30"sv, 1200, u"A\u3042"},
    {"932 wave dash", "\x81\x60"sv, 932, u"\uFF5E"},
    {"932 keeps its own characters", "\x81\x5C\x81\x61\x81\x7C\x81\x91\x81\x50"sv, 932,
     u"\u2015\u2225\uFF0D\uFFE0\uFFE3"},
    {"932 NEC row 13 and IBM extension", "\x87\x40\xFA\x5C"sv, 932, u"\u2460\u7E8A"},
    {"932 half-width katakana", "\xB1"sv, 932, u"\uFF71"},
    {"20932 wave dash fixed to FULLWIDTH TILDE", "\xA1\xC1"sv, 20932, u"\uFF5E"},
    {"20932 minus", "\xA1\xDD"sv, 20932, u"\uFF0D"},
    {"20932 cent pound not", "\xA1\xF1\xA1\xF2\xA2\xCC"sv, 20932, u"\uFFE0\uFFE1\uFFE2"},
    {"20932 double vertical line", "\xA1\xC2"sv, 20932, u"\u2225"},
    {"20932 horizontal bar", "\xA1\xBD"sv, 20932, u"\u2015"},
    {"20932 overline", "\xA1\xB1"sv, 20932, u"\uFFE3"},
    {"20932 NEC row 13 and IBM extension", "\xAD\xA1\xF9\xA1"sv, 20932, u"\u2460\u7E8A"},
    {"20932 half-width katakana", "\x8E\xB1"sv, 20932, u"\uFF71"},
    {"51932 decodes as 20932", "\xA1\xC1"sv, 51932, u"\uFF5E"},
    {"50220 wave dash", "\x1B$B\x21\x41\x1B(B"sv, 50220, u"\uFF5E"},
    {"50220 cent minus parallel bar", "\x1B$B\x21\x71\x21\x5D\x21\x42\x21\x3D\x1B(B"sv, 50220,
     u"\uFFE0\uFF0D\u2225\u2015"},
    {"50220 ESC ( J is ASCII", "\x1B$B\x24\x22\x1B(J\\~"sv, 50220, u"\u3042\\~"},
    {"50220 NEC row 13", "\x1B$B\x2D\x21\x1B(B"sv, 50220, u"\u2460"},
    {"50221 reads SO/SI", "\x0E\x31\x0F"sv, 50221, u"\uFF71"},
    {"50222 reads ESC ( I", "\x1B(I\x31\x1B(B"sv, 50222, u"\uFF71"},
    {"65001 wave dash fixed", "\xE3\x80\x9C"sv, 65001, u"\uFF5E"},
    {"65001 minus em dash cent fixed", "\xE2\x88\x92\xE2\x80\x94\xC2\xA2"sv, 65001, u"\uFF0D\u2015\uFFE0"},
    {"65001 double vertical line overline", "\xE2\x80\x96\xE2\x80\xBE"sv, 65001, u"\u2225\uFFE3"},
    {"65001 invalid byte", "a\xFF"sv, 65001, u"a\uFFFD"},
    {"1200 wave dash fixed", "\x1C\x30"sv, 1200, u"\uFF5E"},
    {"1201 wave dash fixed", "\x30\x1C"sv, 1201, u"\uFF5E"},
    {"65000 gets no fix", "+MBw-"sv, 65000, u"\u301C"},
    {"65000 RFC 2152", "Hi Mom -+Jjo--!"sv, 65000, u"Hi Mom -\u263A-!"},
    {"1252 gets no fix", "\xA2"sv, 1252, u"\u00A2"},
    {"CodePageUnknown widens bytes", "\xE3\x81\x82"sv, CodePageUnknown, u"\u00E3\u0081\u0082"},
    {"CodePageUnknown keeps zero bytes", "\x00\xFF"sv, CodePageUnknown, u"\u0000\u00FF"sv},
    {"932 keeps zero bytes", "a\x00" "b"sv, 932, u"a\u0000b"sv},
    {"12000 reads UTF-32LE", "A\x00\x00\x00\x00\xF6\x01\x00"sv, 12000, u"A\U0001F600"},
    {"12001 reads UTF-32BE, a mark of either order decides", "\xFF\xFE\x00\x00" "A\x00\x00\x00"sv,
     12001, u"A"},
    {"UTF-32 values that are no character", "\x00\xD8\x00\x00\x00\x00\x11\x00" "A"sv, 12000,
     u"\uFFFD\uFFFD\uFFFD"},
    {"unknown code page gives empty text", "abc"sv, 4711, u""},
    {"empty bytes", ""sv, 932, u""},
};

// The rows expect that a code page's own mark is dropped and that the opposite UTF-16 mark
// switches the byte order. A non-Unicode code page reads mark bytes as ordinary characters, and an
// unknown code page gives empty text. The mapping fix is expected during decoding for 65001, 1200,
// 1201, the EUC-JP and ISO-2022-JP code pages, but not for 65000 or 1252.
TEST(StringUtils, ToUnicodeWithCodePage)
{
    for (const TDecodeRow& row : DecodeRows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Units(TStringUtils::ToUnicode(Bytes(row.Bytes), row.CodePage)), Units(Text(row.Text)));
    }
}

struct TEncodeRow {
    const char* Name;
    std::u16string_view Text;
    TCodePage::Code CodePage;
    std::string_view Bytes;
};

// Per the rows, code page 0 encodes as CP932 but without the fix. U+0000 is dropped by the
// multibyte code pages and 65001 but kept by 1200. Neither UTF-16 form writes a mark, and 12000
// gives no bytes at all.
const TEncodeRow EncodeRows[] = {
    {"FULLWIDTH TILDE to 20932 is the wave dash", u"\uFF5E", 20932, "\xA1\xC1"sv},
    {"MINUS SIGN to 932 is FULLWIDTH HYPHEN-MINUS", u"\u2212", 932, "\x81\x7C"sv},
    {"EN DASH to 932 is a hyphen", u"\u2013", 932, "-"sv},
    {"EM DASH to 932 is the horizontal bar", u"\u2014", 932, "\x81\x5C"sv},
    {"OVERLINE to 932 is FULLWIDTH MACRON", u"\u203E", 932, "\x81\x50"sv},
    {"SMALL EM DASH to 932", u"\uFE58", 932, "\x81\x7C"sv},
    {"JIS X 0213 forms to 932", u"\u525D\u5861\u9830\U00020B9F", 932, "\x94\x8D\x93\x55\x96\x6A\x8E\xB6"sv},
    {"0 gets no fix: OVERLINE by best fit", u"\u203E", 0, "~"sv},
    {"0 is CP932", u"\u3042", 0, "\x82\xA0"sv},
    {"51932 gets the fix and EUC-JP bytes", u"\uFF5E", 51932, "\xA1\xC1"sv},
    {"20932 parallel to is the double vertical line", u"\u2225", 20932, "\xA1\xC2"sv},
    {"20932 fullwidth signs", u"\uFFE0\uFFE1\uFFE2\uFF0D", 20932, "\xA1\xF1\xA1\xF2\xA2\xCC\xA1\xDD"sv},
    {"20932 JIS X 0213 forms", u"\u525D", 20932, "\xC7\xED"sv},
    {"50220 fullwidth cent", u"\uFFE0", 50220, "\x1B$B\x21\x71\x1B(B"sv},
    {"50220 fullwidth tilde", u"\uFF5E", 50220, "\x1B$B\x21\x41\x1B(B"sv},
    {"50220 text", u"a\u3042b", 50220, "a\x1B$B\x24\x22\x1B(Bb"sv},
    {"50221 katakana", u"\uFF71", 50221, "\x1B(I\x31\x1B(B"sv},
    {"50222 katakana", u"\uFF71", 50222, "\x0E\x31\x0F"sv},
    {"65001 gets no fix and no BOM", u"\uFF5E\u301C", 65001, "\xEF\xBD\x9E\xE3\x80\x9C"sv},
    {"1200 without BOM", u"A", 1200, "A\x00"sv},
    {"1201 without BOM", u"A", 1201, "\x00" "A"sv},
    {"1200 keeps U+0000", u"a\u0000b"sv, 1200, "a\x00\x00\x00" "b\x00"sv},
    {"932 drops U+0000 and keeps the rest", u"ab\u0000cd"sv, 932, "abcd"sv},
    {"20932 text beginning with U+0000 is kept", u"\u0000ab"sv, 20932, "ab"sv},
    {"65001 drops U+0000", u"a\u0000b"sv, 65001, "ab"sv},
    {"932 unpaired surrogate dropped by the fix", u"\xD800" u"A", 932, "A"sv},
    {"932 composes base and mark", u"\u304B\u3099", 932, "\x82\xAA"sv},
    {"12000 gives empty bytes", u"A", 12000, ""sv},
    {"empty text", u"", 932, ""sv},
};

TEST(StringUtils, UnicodeToAnsi)
{
    for (const TEncodeRow& row : EncodeRows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Hex(TStringUtils::UnicodeToAnsi(Text(row.Text), row.CodePage)), Hex(Bytes(row.Bytes)));
    }
}

// Shift_JIS holds no é, emoji or Hangul: they are written as "?" and said
// to be lost. U+FFFD stands for bytes lost before and is not counted again.
TEST(StringUtils, UnicodeToAnsiTellsWhenCharactersAreLost)
{
    const struct {
        const char* Name;
        const char16_t* Text;
        TCodePage::Code CodePage;
        bool Lost;
        std::string_view Bytes;
    } rows[] = {
        {"Japanese kept", u"\u65E5\u672C", 932, false, "\x93\xFA\x96\x7B"sv},
        {"wave dash kept by the mapping fix", u"\u301C", 932, false, "\x81\x60"sv},
        {"e acute lost", u"caf\u00E9", 932, true, "caf?"sv},
        {"emoji lost", u"a\U0001F600", 932, true, "a?"sv},
        {"Hangul lost", u"\uD55C", 0, true, "?"sv},
        {"a replacement character alone is not counted", u"a\uFFFDb", 932, false, "a?b"sv},
        {"a replacement character beside a lost one", u"\uFFFD\u00E9", 932, true, "??"sv},
        {"UTF-8 keeps everything", u"caf\u00E9\U0001F600", 65001, false,
         "caf\xC3\xA9\xF0\x9F\x98\x80"sv},
        {"empty text", u"", 932, false, ""sv},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The flag starts as the opposite of the expected answer, so a call that never writes it
        // fails the check at the end.
        bool lost = !row.Lost;
        EXPECT_EQ(Hex(TStringUtils::UnicodeToAnsi(Text(row.Text), row.CodePage, &lost)), Hex(Bytes(row.Bytes)));
        EXPECT_EQ(lost, row.Lost);
    }
}

TEST(StringUtils, CheckCharset)
{
    // "ab" then lines of one hiragana: the window ends after two bytes of a character.
    const QByteArray utf8Window = "ab" + QByteArray("\xE3\x81\x82\n").repeated(DetectBufferSize / 4);
    // The N 'a' bytes fill the window exactly, so the two non-ASCII bytes lie wholly beyond it and
    // nothing but ASCII is seen.
    const QByteArray sjisAfterWindow = QByteArray(DetectBufferSize, 'a') + "\x82\xA0";
    const struct {
        const char* Name;
        QByteArray Data;
        // At most this many leading bytes are examined. The row with 4 sees only "ab" and the
        // first two-byte pair, and 0 sees nothing.
        int BufferSize;
        TCodePage::Code Expected;
    } rows[] = {
        {"empty", QByteArray(), DetectBufferSize, CodePageUnknown},
        {"ASCII is undecided", QByteArray("plain text"), DetectBufferSize, CodePageUnknown},
        {"Shift_JIS", QByteArray("\x82\xA0\x82\xA2"), DetectBufferSize, 932},
        {"EUC-JP", QByteArray("\xA4\xA2\xA4\xA4"), DetectBufferSize, 20932},
        {"ISO-2022-JP", QByteArray("\x1B$B\x24\x22\x1B(B"), DetectBufferSize, 50220},
        {"UTF-8", QByteArray("\xE3\x81\x82"), DetectBufferSize, 65001},
        {"UTF-8 BOM", QByteArray("\xEF\xBB\xBF" "a"), DetectBufferSize, 65001},
        {"UTF-16LE BOM", QByteArray("\xFF\xFE" "a"), DetectBufferSize, 1200},
        {"UTF-16BE BOM", QByteArray("\xFE\xFF" "a"), DetectBufferSize, 1201},
        {"UTF-32LE BOM", Bytes("\xFF\xFE\x00\x00"sv), DetectBufferSize, 12000},
        {"UTF-32BE BOM", Bytes("\x00\x00\xFE\xFF"sv), DetectBufferSize, 12001},
        {"UTF-7 is left out", QByteArray("a+MEIwRA-b"), DetectBufferSize, CodePageUnknown},
        {"long UTF-8 cut by the window", utf8Window, DetectBufferSize, 65001},
        {"only the window is examined", sjisAfterWindow, DetectBufferSize, CodePageUnknown},
        {"a short window", QByteArray("ab\xA4\xA2\x82\xA0"), 4, 20932},
        {"a window of nothing", QByteArray("\xA4\xA2"), 0, CodePageUnknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TStringUtils::CheckCharset(row.Data, row.BufferSize), row.Expected);
        // QBuffer needs a non-const array, hence the copy. The stream overload must give the same
        // code page as the byte overload for every row.
        QByteArray data = row.Data;
        QBuffer stream(&data);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        EXPECT_EQ(TStringUtils::CheckCharset(stream, row.BufferSize), row.Expected);
    }
}

TEST(StringUtils, CutUtf8IsMendedOnlyWhenTheTextGoesOn)
{
    // A text that really ends inside a character is no whole UTF-8.
    QByteArray data = QByteArray("\xE3\x81\x82").repeated(10) + "\xE3\x81";
    // These bytes end two bytes into a three-byte character with nothing after them, so the cut
    // cannot be put down to the window.
    EXPECT_NE(TStringUtils::CheckCharset(data, DetectBufferSize), 65001);
    // Every cut inside a long UTF-8 text still reads as UTF-8.
    const QByteArray text = QByteArray("\xF0\x9F\x98\x80\xE3\x81\x82\xC3\xA9").repeated(20);
    for (int window = 1; window < 60; ++window) {
        SCOPED_TRACE(window);
        const TCodePage::Code cp = TStringUtils::CheckCharset(text, window);
        EXPECT_TRUE(cp == 65001 || cp == CodePageUnknown);
        if (window >= 9) {
            EXPECT_EQ(cp, 65001);
        }
    }
}

TEST(StringUtils, ToUnicodeWithDetection)
{
    const struct {
        const char* Name;
        std::string_view Bytes;
        std::u16string_view Text;
    } rows[] = {
        {"ASCII stays as it is", "plain text"sv, u"plain text"},
        {"Shift_JIS", "\x82\xA0\x81\x60"sv, u"\u3042\uFF5E"},
        {"EUC-JP", "\xA4\xA2\xA1\xC1"sv, u"\u3042\uFF5E"},
        {"ISO-2022-JP", "\x1B$B\x24\x22\x1B(B"sv, u"\u3042"},
        {"UTF-8", "\xE3\x81\x82\xE3\x80\x9C"sv, u"\u3042\uFF5E"},
        {"undecided bytes are widened", "\xE4\xE4\xE4\xE4"sv, u"\u00E4\u00E4\u00E4\u00E4"},
        {"a UTF-32 mark is detected and the text read", "\xFF\xFE\x00\x00" "A\x00\x00\x00"sv, u"A"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Units(TStringUtils::ToUnicode(Bytes(row.Bytes))), Units(Text(row.Text)));
        QByteArray data = Bytes(row.Bytes);
        QBuffer stream(&data);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        // The stream is left at its end, yet the whole text is expected, so the stream overload
        // must read from the start and not from the current position.
        stream.seek(data.size());
        EXPECT_EQ(Units(TStringUtils::ToUnicode(stream)), Units(Text(row.Text)));
    }
}

TEST(StringUtils, EncodingToCodePage)
{
    // Indexes 5 and 6 both give 65001. Indexes outside 0 to 9 give CodePageUnknown rather than
    // failing.
    const std::pair<int, TCodePage::Code> rows[] = {
        {0, 932}, {1, 20932}, {2, 50220}, {3, 1200}, {4, 1201}, {5, 65001}, {6, 65001},
        {7, 12000}, {8, 12001}, {9, 65000}, {-1, CodePageUnknown}, {10, CodePageUnknown},
    };
    for (const auto& [index, cp] : rows) {
        SCOPED_TRACE(index);
        EXPECT_EQ(TStringUtils::EncodingToCodePage(index), cp);
    }
}

TEST(StringUtils, MappingFixes)
{
    // Per the rows, the fix in applies for 65001 and 51932 but not 932, 0 or 65000. The fix out
    // applies for 932 and 50222 but not 65001, 1200 or 0.
    const struct {
        const char* Name;
        bool Out;
        TCodePage::Code CodePage;
        std::u16string_view Text;
        std::u16string_view Expected;
    } rows[] = {
        {"in 932 changes nothing", false, 932, u"\u301C\u2212", u"\u301C\u2212"},
        {"in 65001 JIS X 0208 view", false, 65001, u"\u301C\u2212", u"\uFF5E\uFF0D"},
        {"in 51932", false, 51932, u"\u301C", u"\uFF5E"},
        {"in 0 changes nothing", false, 0, u"\u301C", u"\u301C"},
        {"in 65000 changes nothing", false, 65000, u"\u301C", u"\u301C"},
        {"out 932", true, 932, u"\u2212\u2014", u"\uFF0D\u2015"},
        {"out 50222", true, 50222, u"\uFF5E", u"\u301C"},
        {"out 65001 changes nothing", true, 65001, u"\uFF5E\u2212", u"\uFF5E\u2212"},
        {"out 1200 changes nothing", true, 1200, u"\u525D", u"\u525D"},
        {"out 0 changes nothing", true, 0, u"\u2212", u"\u2212"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString text = Text(row.Text);
        const QString fixed = row.Out ? TStringUtils::MappingFixOut(text, row.CodePage)
                                      : TStringUtils::MappingFixIn(text, row.CodePage);
        EXPECT_EQ(Units(fixed), Units(Text(row.Expected)));
    }
}

// The converter applies the JIS X 0208 fix as it decodes; the path it
// replaces decoded first and fixed the text in a second pass. Both are held
// against each other over texts full of the fixed characters, with the
// converter's own shortcuts on and off.
TEST(StringUtils, MappingFixInsideTheDecoderGivesTheSecondPassText)
{
    // The fragments mix bytes of several encodings, escape sequences and lone bytes, so each code
    // page meets both well-formed and broken input.
    static const char* const fragments[] = {
        "ab", " ", "\xE3\x80\x9C", "\xE2\x88\x92", "\xC2\xA2", "\xC2\xA3", "\xC2\xAC",
        "\xE2\x80\x94", "\xE2\x80\x96", "\xE2\x80\xBE", "\xE3\x81\x82", "\xF0\x9F\x98\x80",
        "\x1B$B", "\x1B(B", "\x1B(J", "!A", "!]", "!=", "!B", "!1", "\"L", "!q", "!r", "$\"",
        "\xA1\xC1", "\xA1\xDD", "\xA1\xBD", "\xA2\xCC", "\xA1\xF1", "\xA4\xA2",
        "\x1C\x30", "\x12\x22", "\xA2", "\xFF", "\x0E", "\x0F", "\x81\x60",
    };
    const TCodePage::Code codePages[] = {65001, 50220, 50221, 50222, 20932, 51932, 1200, 1201, 932};
    // A fixed seed gives the same 3,000 texts on every run, so a failing text comes back each
    // time.
    std::mt19937 random(42);
    for (const bool shortcuts : {true, false}) {
        Platform::TCodePageConverter::SetShortcuts(shortcuts);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes;
            // From zero to nine fragments, so empty input is drawn too.
            for (int n = int(random() % 10); n > 0; --n)
                bytes += fragments[random() % std::size(fragments)];
            for (const TCodePage::Code codePage : codePages) {
                // Texts starting with a mark are skipped, since ToUnicode handles a leading mark
                // itself (dropping it or switching the byte order, as DecodeRows expects) and a
                // bare Decode followed by the fix need not match that. The check does not depend
                // on the code page.
                if (TStringUtils::HasUtf8Bom(bytes) || TStringUtils::HasUtf16LEBom(bytes)
                    || TStringUtils::HasUtf16BEBom(bytes))
                    continue;
                Platform::TCodePageConverter* converter = Platform::TCodePageConverter::For(codePage);
                ASSERT_NE(converter, nullptr);
                const QString twoPasses = TStringUtils::MappingFixIn(converter->Decode(bytes), codePage);
                // The message gives the code page, the shortcut setting and the bytes in hex,
                // enough to replay a failure by hand.
                ASSERT_EQ(TStringUtils::ToUnicode(bytes, codePage), twoPasses)
                    << codePage << " " << shortcuts << " " << bytes.toHex(' ').toStdString();
            }
        }
    }
    // The setting outlives this test, so it is put back for the tests that run after it.
    Platform::TCodePageConverter::SetShortcuts(true);
}

// Per the rows, the same code page returns the bytes untouched, even when they are not valid in
// it. A conversion that fails, such as to 12000, which gives no bytes, returns the source.
TEST(StringUtils, AnsiToAnsi)
{
    const struct {
        const char* Name;
        std::string_view Bytes;
        TCodePage::Code From;
        TCodePage::Code To;
        std::string_view Expected;
    } rows[] = {
        {"Shift_JIS to EUC-JP", "\x82\xA0"sv, 932, 20932, "\xA4\xA2"sv},
        {"EUC-JP to Shift_JIS", "\xA4\xA2"sv, 20932, 932, "\x82\xA0"sv},
        {"EUC-JP to ISO-2022-JP through 932", "\xA4\xA2"sv, 51932, 50220, "\x1B$B\x24\x22\x1B(B"sv},
        {"ISO-2022-JP to UTF-8", "\x1B$B\x24\x22\x1B(B"sv, 50220, 65001, "\xE3\x81\x82"sv},
        {"20932 and 51932 are one", "\xA4\xA2"sv, 20932, 51932, "\xA4\xA2"sv},
        {"same code page", "\xFF\xFE"sv, 932, 932, "\xFF\xFE"sv},
        {"failure gives the source", "abc"sv, 932, 12000, "abc"sv},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Hex(TStringUtils::AnsiToAnsi(Bytes(row.Bytes), row.From, row.To)), Hex(Bytes(row.Expected)));
    }
}

TEST(StringUtils, BomsAndCasts)
{
    EXPECT_TRUE(TStringUtils::HasUtf8Bom(QByteArray("\xEF\xBB\xBF")));
    EXPECT_FALSE(TStringUtils::HasUtf8Bom(QByteArray("\xEF\xBB")));
    EXPECT_TRUE(TStringUtils::HasUtf16LEBom(QByteArray("\xFF\xFE")));
    EXPECT_FALSE(TStringUtils::HasUtf16LEBom(QByteArray("\xFF")));
    EXPECT_TRUE(TStringUtils::HasUtf16BEBom(QByteArray("\xFE\xFF" "a")));
    EXPECT_FALSE(TStringUtils::HasUtf16BEBom(QByteArray("\xFF\xFE")));
    EXPECT_EQ(Hex(TStringUtils::UnicodeToUTF16LE(Text(u"A\u3042"))), "41 00 42 30");
    EXPECT_EQ(Hex(TStringUtils::UnicodeToUTF16BE(Text(u"A\u3042"))), "00 41 30 42");
    // The count is a limit: a shorter string gives all of its bytes and no padding.
    EXPECT_EQ(TStringUtils::RawByteStringToBytes("abcdef", 3), QByteArray("abc"));
    EXPECT_EQ(TStringUtils::RawByteStringToBytes("ab", 3), QByteArray("ab"));
    // Every U+0000 is removed, not only a trailing one.
    EXPECT_EQ(TStringUtils::TrimNullText(Text(u"a\u0000b\u0000"sv)), QStringLiteral("ab"));
    QByteArray data("stream bytes");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Both stream readers are expected to return all the data even though the position is at 6, so
    // they read from the start.
    buffer.seek(6);
    EXPECT_EQ(TStringUtils::StreamToRawByteString(buffer), data);
    EXPECT_EQ(TStringUtils::ReadByteFromStream(buffer), data);
}

TEST(StringUtils, LoadFromFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sjis.txt"));
    // The zero byte checks that loading keeps bytes past a U+0000, both raw and when decoded with
    // 932.
    ASSERT_TRUE(WriteFile(path, Bytes("\x82\xA0\x00z"sv)));
    EXPECT_EQ(TStringUtils::LoadFromFile(path), Bytes("\x82\xA0\x00z"sv));
    EXPECT_EQ(Units(TStringUtils::LoadFromFile(path, 932)), Units(Text(u"\u3042\u0000z"sv)));
    // A missing file raises rather than giving empty bytes.
    EXPECT_THROW(TStringUtils::LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))), Exception);
}

} // namespace
