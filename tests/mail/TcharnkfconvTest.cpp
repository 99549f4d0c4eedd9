#include "mail/Tcharnkfconv.h"

#include "EmlMailSupport.h"
#include "TestSupport.h"
#include "platform/MultiLanguage.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

// Fixtures from published code charts:
// - JIS X 0208: "日" row 38 cell 92 = 0x467C, "本" row 43 cell 60 = 0x4B5C,
//   "あ" row 4 cell 2 = 0x2422; in ISO-2022-JP between ESC $ B and ESC ( B.
//   "GyRCRnxLXBsoQg==" is base64 of 1B 24 42 46 7C 4B 5C 1B 28 42 and
//   "GyRCJCIbKEI=" of 1B 24 42 24 22 1B 28 42.
// - Shift_JIS "あ" = 0x82A0; EUC-JP "あ" = 0xA4A2.
// - UTF-8 "あ" U+3042 = E3 81 82 ("44GC"), "い" U+3044 = E3 81 84 ("44GE").
const QString kNihon = QStringLiteral("\u65E5\u672C");
const QString kA = QStringLiteral("\u3042");
const QString kI = QStringLiteral("\u3044");
const QString kReplacement = QStringLiteral("\uFFFD");

struct Row {
    const char* name;
    QByteArray value;
    int codePage;
    QString expected;
};

const Row kRows[] = {
    {"empty value", "", 0xFFFF, QString()},
    {"ISO-2022-JP B word", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=", 0xFFFF, kNihon},
    {"one space between two words vanishes", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= =?ISO-2022-JP?B?GyRCJCIbKEI=?=",
     0xFFFF, kNihon + kA},
    {"two spaces between two words vanish", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=  =?ISO-2022-JP?B?GyRCJCIbKEI=?=",
     0xFFFF, kNihon + kA},
    {"a tab between two words vanishes", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=\t=?ISO-2022-JP?B?GyRCJCIbKEI=?=", 0xFFFF,
     kNihon + kA},
    {"a kept fold between two words vanishes", "=?UTF-8?B?44GC?=\r\n =?UTF-8?B?44GE?=", 0xFFFF, kA + kI},
    {"blanks between a word and plain text stay", "=?UTF-8?B?44GC?= \t x", 0xFFFF,
     kA + QStringLiteral(" \t x")},
    {"words with nothing between", "=?UTF-8?B?44GC?==?UTF-8?B?44GE?=", 0xFFFF, kA + kI},
    {"reply prefix and its space stay", "Re: =?UTF-8?B?44GC?=", 0xFFFF, QStringLiteral("Re: ") + kA},
    {"space before plain text stays", "=?UTF-8?B?44GC?= abc", 0xFFFF, kA + QStringLiteral(" abc")},
    {"lower-case charset and encoding letter", "=?utf-8?q?=E3=81=82?=", 0xFFFF, kA},
    {"underscore is a space, =5F an underscore", "=?utf-8?q?a_b=5Fc?=", 0xFFFF, QStringLiteral("a b_c")},
    {"ISO-2022-JP Q word", "=?ISO-2022-JP?Q?=1B$BF|K\\=1B(B?=", 0xFFFF, kNihon},
    {"unknown charset left as written", "=?X-NO-SUCH-CHARSET?B?QUJD?=", 0xFFFF,
     QStringLiteral("=?X-NO-SUCH-CHARSET?B?QUJD?=")},
    {"unknown encoding gives its text", "=?UTF-8?X?abc?=", 0xFFFF, QStringLiteral("abc")},
    {"empty text of a word", "a=?UTF-8?B?\?=b", 0xFFFF, QStringLiteral("ab")},
    {"UTF-8 character split across two words", "=?UTF-8?B?44E=?= =?UTF-8?B?gg==?=", 0xFFFF,
     kReplacement + kReplacement},
    {"incomplete word stays", "abc =?not a word", 0xFFFF, QStringLiteral("abc =?not a word")},
    {"space before an incomplete word stays", "=?UTF-8?B?44GC?= =?x", 0xFFFF, kA + QStringLiteral(" =?x")},
    {"second word of an unknown charset still takes the space", "=?UTF-8?B?44GC?= =?BOGUS?B?QQ==?=", 0xFFFF,
     kA + QStringLiteral("=?BOGUS?B?QQ==?=")},
    {"bytes before and after =? both in the given code page", Bytes("\xA4\xA2=?\xA4\xA2"sv), 20932,
     kA + QStringLiteral("=?") + kA},
    {"bytes before a word in the given code page, not the ANSI one", Bytes("\xA4\xA2=?UTF-8?B?44GE?="sv), 20932,
     kA + kI},
    // 8-bit text around encoded words is read as a raw line is, not always
    // as Shift_JIS: UTF-8 "会議" (E4 BC 9A E8 AD B0) read as CP932 is noise.
    {"raw UTF-8 in front of a word", Bytes("\xE4\xBC\x9A\xE8\xAD\xB0 =?UTF-8?B?44GC?="sv), 0xFFFF,
     QStringLiteral("\u4F1A\u8B70 ") + kA},
    {"raw UTF-8 between two words", Bytes("=?UTF-8?B?44GC?= \xE3\x81\x84 =?UTF-8?B?44GC?="sv), 0xFFFF,
     kA + QStringLiteral(" ") + kI + QStringLiteral(" ") + kA},
    {"raw EUC-JP in front of a word is detected", Bytes("\xA4\xA2\xA4\xA4 <=?UTF-8?B?44GE?=>"sv), 0xFFFF,
     kA + kI + QStringLiteral(" <") + kI + QStringLiteral(">")},
    {"raw Shift_JIS in front of a word is detected", Bytes("\x82\xA0\x82\xA2 =?UTF-8?B?44GE?="sv), 0xFFFF,
     kA + kI + QStringLiteral(" ") + kI},
    {"raw ISO-2022-JP in front of a word is detected", "\x1B$BF|K\\\x1B(B =?UTF-8?B?44GC?=", 0xFFFF,
     kNihon + QStringLiteral(" ") + kA},
    {"no word: the whole value with the code page", Bytes("\xA4\xA2"sv), 20932, kA},
    {"no word: -1 detects", "\x1B$BF|K\\\x1B(B", -1, kNihon},
    {"no word: 0xFFFF detects", "\x1B$BF|K\\\x1B(B", 0xFFFF, kNihon},
    // UTF-8 of U+00E9 is C3 A9, which EUC-JP also reads as one character:
    // the detection ties, and text valid as UTF-8 is taken as UTF-8.
    {"raw UTF-8 the detection cannot decide", Bytes("Caf\xC3\xA9"sv), 0xFFFF, QStringLiteral("Caf\u00E9")},
    {"raw UTF-8 over a declared single-byte charset", "\xE3\x81\x82", 28591, kA},
    {"raw UTF-8 after a word, declared single-byte", "=?UTF-8?B?44GC?= \xE3\x81\x84", 1252,
     kA + QStringLiteral(" ") + kI},
    {"Latin-1 that is no UTF-8 keeps its charset", Bytes("caf\xE9"sv), 28591, QStringLiteral("caf\u00E9")},
    {"Shift_JIS is still detected", Bytes("\x82\xA0"sv), 0xFFFF, kA},
    {"EUC-JP is still detected", Bytes("\xA4\xA2"sv), 0xFFFF, kA},
    {"a declared multi-byte charset is kept", Bytes("\xA4\xA2"sv), 20932, kA},
    {"never read as UTF-16LE", "To: a@b", 1200, QStringLiteral("To: a@b")},
    {"never read as UTF-16BE, 8-bit text detected", Bytes("\x82\xA0"sv), 1201, kA},
};

TEST(Tcharnkfconv, DecodesHeaderValues)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TCharNkfConv::DecodeHeader(row.value, row.codePage), row.expected);
    }
}

struct ConvertRow {
    const char* name;
    QByteArray bytes;
    int codePage;
    QString expected;
};

const ConvertRow kConvertRows[] = {
    {"Shift_JIS", Bytes("\x82\xA0"sv), 932, kA},
    {"EUC-JP", Bytes("\xA4\xA2"sv), 20932, kA},
    {"ISO-2022-JP", "\x1B$B$\"\x1B(B", 50220, kA},
    {"UTF-8", "\xE3\x81\x82", 65001, kA},
    {"detected ISO-2022-JP", "\x1B$BF|K\\\x1B(B", 0xFFFF, kNihon},
    {"empty", "", 0xFFFF, QString()},
};

// "=?UTF-8?B?...?=" of one character U+0800..U+FFFF, its UTF-8 bytes made by
// RFC 3629's arithmetic: every such word has the same length.
QByteArray Utf8Word(char16_t c)
{
    const char bytes[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                          char(0x80 | (c & 0x3F))};
    return "=?UTF-8?B?" + QByteArray(bytes, 3).toBase64() + "?=";
}

// Decoded words are remembered; what is remembered must never hang on to
// the bytes a word was read from (readers hand over views of buffers they
// free), nor outlive a change of the multi-language service.
TEST(Tcharnkfconv, RememberedWordsAreTheirOwn)
{
    const QByteArray first = Utf8Word(0x3042);
    // Many words of the same length: some share a place with the first one
    // among those remembered, and would be mistaken for it if the first were
    // remembered as a view of bytes that are overwritten with them.
    for (char16_t c = 0x4E00; c < 0x4E00 + 2000; ++c) {
        QByteArray buffer(first.constData(), first.size());
        const QByteArray view = QByteArray::fromRawData(buffer.constData(), buffer.size());
        ASSERT_EQ(TCharNkfConv::DecodeHeader(view, 0xFFFF), kA);
        const QByteArray other = Utf8Word(c);
        std::memcpy(buffer.data(), other.constData(), size_t(other.size()));
        ASSERT_EQ(TCharNkfConv::DecodeHeader(other, 0xFFFF), QString(QChar(c)));
    }

    // A charset only the multi-language service names: latin1 is ICU's alias
    // of ISO-8859-1, whose E9 is U+00E9. Without the service the word stays
    // as written.
    const QByteArray latin("=?latin1?Q?=E9?=");
    EXPECT_EQ(TCharNkfConv::DecodeHeader(latin, 0xFFFF), QStringLiteral("\u00E9"));
    {
        Platform::TMultiLanguageOff off;
        EXPECT_EQ(TCharNkfConv::DecodeHeader(latin, 0xFFFF), QString::fromLatin1(latin));
    }
    EXPECT_EQ(TCharNkfConv::DecodeHeader(latin, 0xFFFF), QStringLiteral("\u00E9"));
}

QString DecodeHeaderWithShortcuts(const QByteArray& value, int codePage, bool shortcuts)
{
    TCharNkfConv::SetShortcuts(shortcuts);
    const QString text = TCharNkfConv::DecodeHeader(value, codePage);
    TCharNkfConv::SetShortcuts(true);
    return text;
}

TEST(Tcharnkfconv, PlainAsciiHeadersReadAsTheFullPathReadsThem)
{
    const int codePages[] = {-1, 0xFFFF, 1200, 1201, 12000, 12001, 932, 20932, 51932, 50220,
                             50221, 50222, 65001, 20127, 1252, 28591, 65000, 0, 437, 936};
    std::mt19937 random(25);
    // Printable ASCII, with now and then a tab, "=", "?", "+" (UTF-7 reads
    // it), "~" and "\\" (which JIS X 0201 reads otherwise), and a byte that
    // leaves the shortcut.
    const char fragments[] = "ab Z09=?+-~\\\t:;<>@\x1B\x0E\x80";
    for (int round = 0; round < 4000; ++round) {
        QByteArray value;
        for (int n = int(random() % 30); n > 0; --n)
            value += fragments[random() % (sizeof fragments - 1)];
        if (random() % 3 == 0)
            value = "Received: from mail.example.jp (" + value + ") by x; id 123";
        for (const int codePage : codePages) {
            ASSERT_EQ(DecodeHeaderWithShortcuts(value, codePage, true),
                      DecodeHeaderWithShortcuts(value, codePage, false))
                << codePage << " " << value.toHex(' ').toStdString();
        }
    }
}

TEST(Tcharnkfconv, ConvertsBytesWithACodePage)
{
    for (const auto& row : kConvertRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TCharNkfConv::ConvertToUnicode(row.bytes, row.codePage), row.expected);
    }
    EXPECT_EQ(TCharNkfConv::DetectAndConvertToUnicode("\x1B$BF|K\\\x1B(B"), kNihon);
}

TEST(Tcharnkfconv, TransferDecoders)
{
    EXPECT_EQ(TCharNkfConv::DecodeBase64Text("QU\r\nJD"), QByteArray("ABC"));
    EXPECT_EQ(TCharNkfConv::DecodeQuotedPrintableText("a_b=3D"), QByteArray("a_b="));
    EXPECT_EQ(TCharNkfConv::DecodeQuotedPrintableLines({"soft=", "break", "hard"}), QByteArray("softbreak\nhard"));
    EXPECT_EQ(TCharNkfConv::DecodeQuotedPrintableLines({}), QByteArray());
}

// A body's transfer-encoded lines to text: the lines [1, size - 1) of Lines
// (a header line and a boundary line stand around them), read as a whole.
struct TBodyRow {
    const char* Name;
    QList<QByteArray> Lines;
    int CodePage;
    QString LfBetween;      // quoted-printable, LF between the lines
    QString CrLfAfterEach;  // quoted-printable, CR LF after every line
    QString Base64;
};

TEST(Tcharnkfconv, TransferEncodedLinesToText)
{
    const TBodyRow rows[] = {
        {"a character cut by a soft break", {"To: x", "=E3=81=", "=82", "--b"}, 65001, kA, kA + "\r\n", QString()},
        {"a base64 packet cut between lines", {"To: x", "44", "GC44GE", "--b"}, 65001, "44\nGC44GE",
         "44\r\nGC44GE\r\n", kA + kI},
        {"an encoded line break at the end", {"To: x", "a=0D=0A", "--b"}, 20127, "a\n", "a\n\r\n", QString()},
        {"pads and junk in the middle", {"To: x", "QQ==", "*QUI=", "--b"}, 20127, "QQ=*QUI", "QQ=*QUI",
         "AAB"},
        {"a bad escape and an equals sign at the end", {"To: x", "=4G", "x=", "--b"}, 20127, "=4G\nx",
         "=4G\r\nx", QString()},
        {"Shift_JIS bytes declared ISO-2022-JP are detected",
         {"To: x", "=93=FA=96=7B=8C=EA=82=CC=83=65=83=4C=83=58=83=67", "--b"}, 50220,
         kNihon + QStringLiteral("\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"),
         kNihon + QStringLiteral("\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\r\n"), QString()},
        {"no lines", {"To: x", "--b"}, 65001, "", "", ""},
    };
    for (const TBodyRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const qsizetype last = row.Lines.size() - 1;
        const TEmlLines lines(row.Lines);
        using Join = TCharNkfConv::TLineJoin;
        EXPECT_EQ(TCharNkfConv::QuotedPrintableLinesToUnicode(lines, 1, last, Join::LfBetween, row.CodePage),
                  row.LfBetween);
        EXPECT_EQ(TCharNkfConv::QuotedPrintableLinesToUnicode(lines, 1, last, Join::CrLfAfterEach,
                                                              row.CodePage),
                  row.CrLfAfterEach);
        if (!row.Base64.isNull()) {
            EXPECT_EQ(TCharNkfConv::Base64LinesToUnicode(lines, 1, last, row.CodePage), row.Base64);
        }
    }
}

// The buffer a thread keeps between bodies: a body far larger than the ones
// before, then a short one, each read whole and nothing of the one before.
TEST(Tcharnkfconv, BodiesOfEverySizeReadWhole)
{
    const TEmlLines large(QList<QByteArray>(40000, QByteArray(76, 'Q')));
    const TEmlLines small(QList<QByteArray>{"=41=42", "c"});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(TCharNkfConv::QuotedPrintableLinesToUnicode(large, 0, 40000,
                                                              TCharNkfConv::TLineJoin::LfBetween, 20127)
                      .size(),
                  40000 * 77 - 1);
        EXPECT_EQ(TCharNkfConv::Base64LinesToUnicode(large, 0, 40000, 28591).size(), 40000 * 57);
        EXPECT_EQ(TCharNkfConv::QuotedPrintableLinesToUnicode(small, 0, 2, TCharNkfConv::TLineJoin::LfBetween,
                                                              20127),
                  "AB\nc");
        EXPECT_EQ(TCharNkfConv::Base64LinesToUnicode(small, 1, 2, 20127), "");
    }
}

} // namespace
