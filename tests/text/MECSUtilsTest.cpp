/*
 * Checks the conversions between code-page bytes, UTF-8, UTF-16 QString and UCS4String, plus the
 * mapping fixes and the cast helpers. The tables fix how each function treats zeros, terminators,
 * unknown or out-of-range code pages, unpaired surrogates and cut sequences. The MultiLanguage
 * conversions are checked as they normally run and again inside a TMultiLanguageOff scope. Results
 * are printed with Units or Hex, so a mismatch shows the exact code units or bytes.
 */
#include "text/MECSUtils.h"

#include "TestSupport.h"
#include "platform/MultiLanguage.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::string_view_literals;

namespace {

TEST(MECSUtils, AnsiToUTF16)
{
    const struct {
        const char* Name;
        std::string_view Bytes;
        // 0 is read as 932. An unknown page, one above 16 bits, or 12000 gives empty text rather
        // than an error.
        quint32 CodePage;
        std::u16string_view Text;
    } rows[] = {
        {"zero bytes are kept", "a\x00\x82\xA0"sv, 932, u"a\u0000\u3042"sv},
        {"0 is the byte string's code page, CP932", "\x82\xA0"sv, 0, u"\u3042"},
        {"no mapping fix here", "\xA1\xC1\xA1\xDD"sv, 20932, u"\uFF5E\uFF0D"},
        {"12000 gives empty text", "A\x00\x00\x00"sv, 12000, u""},
        {"a code page that does not exist", "abc"sv, 4711, u""},
        {"a number beyond 16 bits", "abc"sv, 0x10000 + 932, u""},
        {"empty input", ""sv, 932, u""},
        {"UTF8ToUTF16 path", "\xE3\x80\x9C"sv, 65001, u"\u301C"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Comparing code units makes an embedded U+0000 count; in the first row a zero byte comes
        // through as U+0000 rather than ending the input.
        EXPECT_EQ(Units(AnsiToUTF16(Bytes(row.Bytes), row.CodePage)), Units(Text(row.Text)));
    }
    EXPECT_EQ(UTF8ToUTF16(QByteArray("\xE3\x81\x82")), Text(u"\u3042"));
}

TEST(MECSUtils, UTF16ToAnsi)
{
    const struct {
        const char* Name;
        std::u16string_view Text;
        // Under 932 the base and voicing mark are composed first, giving 82 AA. Under 20932 they
        // are not, so the lone mark becomes "?".
        quint32 CodePage;
        std::string_view Bytes;
    } rows[] = {
        {"stops at the first U+0000", u"ab\u0000cd"sv, 932, "ab"sv},
        {"U+0000 first gives nothing", u"\u0000ab"sv, 932, ""sv},
        {"0 is CP932", u"\u3042", 0, "\x82\xA0"sv},
        {"932 composite check", u"\u304B\u3099", 932, "\x82\xAA"sv},
        {"no composite check for 20932: the lone mark has no JIS code", u"\u304B\u3099", 20932, "\xA4\xAB?"sv},
        {"default character", u"\u0E01", 932, "?"sv},
        {"UTF-8", u"\u3042", 65001, "\xE3\x81\x82"sv},
        {"12001 gives nothing", u"A", 12001, ""sv},
        {"empty text", u"", 932, ""sv},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Input stops at the first U+0000, so "ab\0cd" yields "ab" and a leading U+0000 yields
        // nothing.
        EXPECT_EQ(Hex(UTF16ToAnsi(Text(row.Text), row.CodePage)), Hex(Bytes(row.Bytes)));
    }
    EXPECT_EQ(UTF16ToUTF8(Text(u"\u3042")), QByteArray("\xE3\x81\x82"));
}

TEST(MECSUtils, ThroughText)
{
    EXPECT_EQ(Hex(AnsiToUTF8(QByteArray("\x82\xA0"), 932)), "e3 81 82");
    // With 65001 the bytes come back as given, even FF, which is not UTF-8.
    EXPECT_EQ(Hex(AnsiToUTF8(QByteArray("\xFF"), 65001)), "ff");  // unchanged for 65001
    EXPECT_EQ(Hex(UTF8ToAnsi(QByteArray("\xE3\x81\x82"), 20932)), "a4 a2");
    EXPECT_EQ(Hex(UTF8ToAnsi(QByteArray("\xFF"), 65001)), "ff");
    // The UCS4String result ends with a 0 element, and UTF32ToAnsi accepts that form.
    EXPECT_EQ(AnsiToUTF32(QByteArray("\x82\xA0"), 932), (UCS4String{0x3042, 0}));
    EXPECT_EQ(Hex(UTF32ToAnsi(UCS4String{0x3042, 0}, 932)), "82 a0");
}

TEST(MECSUtils, MultiLanguageConversions)
{
    // Both outputs start non-empty, so the checks show each call replaces them, on success and on
    // failure.
    QByteArray bytes("stale");
    QString text(QStringLiteral("stale"));
    EXPECT_TRUE(ConvertString(932, 20932, QByteArray("\x82\xA0"), bytes));
    EXPECT_EQ(Hex(bytes), "a4 a2");
    // The failing target 12000 leaves bytes empty, not "stale".
    EXPECT_FALSE(ConvertString(932, 12000, QByteArray("a"), bytes));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(ConvertMultiByteToUnicode(50220, QByteArray("\x1B$B\x24\x22\x1B(B"), text));
    EXPECT_EQ(text, Text(u"\u3042"));
    EXPECT_TRUE(ConvertUnicodeToMultiByte(932, Text(u"\u3042"), bytes));
    EXPECT_EQ(Hex(bytes), "82 a0");
    {
        // While off is in scope, each of the three calls returns false and clears its output.
        Platform::TMultiLanguageOff off;
        EXPECT_FALSE(ConvertString(932, 20932, QByteArray("\x82\xA0"), bytes));
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_FALSE(ConvertMultiByteToUnicode(932, QByteArray("a"), text));
        EXPECT_TRUE(text.isEmpty());
        bytes = "stale";
        EXPECT_FALSE(ConvertUnicodeToMultiByte(932, QStringLiteral("a"), bytes));
        EXPECT_TRUE(bytes.isEmpty());
    }
}

TEST(MECSUtils, Utf16ToUtf32)
{
    const struct {
        const char* Name;
        std::u16string_view Text;
        // Any non-empty input gets a 0 terminator and empty gives an empty vector; unpaired
        // surrogates vanish, but U+0000 is kept.
        UCS4String Expected;
    } rows[] = {
        {"empty", u"", {}},
        {"BMP", u"A\u3042", {0x41, 0x3042, 0}},
        {"surrogate pair", u"\U00020B9F", {0x20B9F, 0}},
        {"unpaired high dropped", u"\xD842" u"A", {0x41, 0}},
        {"unpaired low dropped", u"A\xDF9F", {0x41, 0}},
        {"high at the end dropped", u"A\xD842", {0x41, 0}},
        {"zero kept", u"\u0000A"sv, {0, 0x41, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(UTF16ToUTF32(Text(row.Text)), row.Expected);
    }
}

TEST(MECSUtils, Utf32ToUtf16)
{
    const struct {
        const char* Name;
        UCS4String Code;
        // Conversion stops at the first 0 element; without one, every element is converted.
        std::u16string_view Expected;
    } rows[] = {
        {"letter and astral", {0x41, 0x20B9F, 0}, u"A\xD842\xDF9F"},
        {"first element 0", {0, 0x41, 0}, u""},
        {"empty", {}, u""},
        {"zero in the middle", {0x41, 0, 0x42, 0}, u"A\u0000B"sv},
        {"no terminator", {0x41, 0x42}, u"AB"},
        {"low 16 bits", {0x3042, 0}, u"\u3042"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Units(UTF32ToUTF16(row.Code)), Units(Text(row.Expected)));
    }
}

TEST(MECSUtils, Utf32ToUtf8)
{
    const struct {
        const char* Name;
        UCS4String Code;
        // The last element is treated as the terminator and is never encoded, so {0x41, 0x42}
        // gives "A" and {0, 0} gives one zero byte. Values above U+10FFFF get five- and six-byte
        // forms.
        std::string_view Expected;
    } rows[] = {
        {"one byte", {0x41, 0}, "A"sv},
        {"two bytes", {0xE9, 0}, "\xC3\xA9"sv},
        {"three bytes", {0x3042, 0}, "\xE3\x81\x82"sv},
        {"four bytes", {0x20B9F, 0}, "\xF0\xA0\xAE\x9F"sv},
        {"five bytes, RFC 2279", {0x200000, 0}, "\xF8\x88\x80\x80\x80"sv},
        {"six bytes, RFC 2279", {0x4000000, 0}, "\xFC\x84\x80\x80\x80\x80"sv},
        {"last element not encoded", {0x41, 0x42}, "A"sv},
        {"zero is one byte", {0, 0}, "\x00"sv},
        {"empty", {}, ""sv},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Hex(UTF32ToUTF8(row.Code)), Hex(Bytes(row.Expected)));
    }
}

TEST(MECSUtils, Utf8ToUtf32)
{
    const struct {
        const char* Name;
        std::string_view Bytes;
        // C3 41 gives 0xC1, with 41 taken as if it were a continuation: (3 << 6) | 1. FE and FF
        // come out as 0x7E and 0x7F. A lead cut by the end is dropped with its bytes, and even
        // empty input gives {0}.
        UCS4String Expected;
    } rows[] = {
        {"three-byte lead with one byte left", "\xE3\x81"sv, {0}},
        {"hiragana", "\xE3\x81\x82"sv, {0x3042, 0}},
        {"stray continuation skipped", "\x80" "A"sv, {0x41, 0}},
        {"four bytes", "\xF0\xA0\xAE\x9F"sv, {0x20B9F, 0}},
        {"five bytes", "\xF8\x88\x80\x80\x80"sv, {0x200000, 0}},
        {"six bytes", "\xFC\x84\x80\x80\x80\x80"sv, {0x4000000, 0}},
        {"FE and FF count as one byte", "\xFE\xFF"sv, {0x7E, 0x7F, 0}},
        {"continuation bits not checked", "\xC3" "A"sv, {0xC1, 0}},
        {"cut lead skipped, its bytes stray", "A\xE3\x81"sv, {0x41, 0}},
        {"empty", ""sv, {0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(UTF8ToUTF32(Bytes(row.Bytes)), row.Expected);
    }
}

TEST(MECSUtils, CodePoints)
{
    // Zero gives an empty QString but a one-byte UTF-8 string.
    EXPECT_TRUE(CodePointToUTF16(0).isEmpty());
    EXPECT_EQ(CodePointToUTF8(0), QByteArray(1, '\0'));
    EXPECT_EQ(Units(CodePointToUTF16(0x20B9F)), "D842 DF9F ");
    EXPECT_EQ(Hex(CodePointToUTF8(0x3042)), "e3 81 82");

    QString w = Text(u"ab\u0000\u0000"sv);
    // Only trailing zeros are removed; the zero inside "a\0b" stays.
    TrimNullTerm(w);
    EXPECT_EQ(w, QStringLiteral("ab"));
    UCS4String u{0x41, 0, 0};
    TrimNullTerm(u);
    EXPECT_EQ(u, (UCS4String{0x41}));
    QByteArray b("a\0b\0\0", 5);
    TrimNullTerm(b);
    EXPECT_EQ(b, QByteArray("a\0b", 3));
}

// A fix function with its input and expected output, compared as code units.
struct TFixRow {
    const char* Name;
    QString (*Fix)(const QString&);
    std::u16string_view Text;
    std::u16string_view Expected;
};

// Each character is mapped once: in the one-pass row, U+2014 becomes U+2015 and is not mapped
// again. Unpaired surrogates stay for JISX0208ToUnicode but are dropped by UnicodeToCP932 and
// JISX0208ToJISX0213. A leading U+0000 does not end the text.
const TFixRow FixRows[] = {
    {"CP932 in changes nothing", MecsMappingFix_CP932ToUnicode, u"\u301C\u2212", u"\u301C\u2212"},
    {"JIS X 0208 in: wave dash", MecsMappingFix_JISX0208ToUnicode, u"\u301C", u"\uFF5E"},
    {"JIS X 0208 in: FULLWIDTH TILDE stays", MecsMappingFix_JISX0208ToUnicode, u"\uFF5E", u"\uFF5E"},
    {"JIS X 0208 in: the eight", MecsMappingFix_JISX0208ToUnicode,
     u"\u00A2\u00A3\u00AC\u2014\u2016\u203E\u2212\u301C", u"\uFFE0\uFFE1\uFFE2\u2015\u2225\uFFE3\uFF0D\uFF5E"},
    {"JIS X 0208 in: surrogates untouched", MecsMappingFix_JISX0208ToUnicode, u"\xD800" u"A", u"\xD800" u"A"},
    {"CP932 out: minus", MecsMappingFix_UnicodeToCP932, u"\u2212", u"\uFF0D"},
    {"CP932 out: dashes", MecsMappingFix_UnicodeToCP932, u"\u2011\u2012\u2013\u2014", u"---\u2015"},
    {"CP932 out: overline and small minus", MecsMappingFix_UnicodeToCP932, u"\u203E\uFE58\uFE63", u"\uFFE3\uFF0D\uFF0D"},
    {"CP932 out: astral JIS X 0213", MecsMappingFix_UnicodeToCP932, u"\U00020B9F", u"\u53F1"},
    {"CP932 out: unpaired surrogate dropped", MecsMappingFix_UnicodeToCP932, u"\xD800" u"A", u"A"},
    {"CP932 out: other astral kept", MecsMappingFix_UnicodeToCP932, u"\U0001F600", u"\U0001F600"},
    {"CP932 out: U+0000 first is kept", MecsMappingFix_UnicodeToCP932, u"\u0000\u525D"sv, u"\u0000\u5265"sv},
    {"CP932 out: em dash not turned back", MecsMappingFix_UnicodeToCP932, u"\u2015", u"\u2015"},
    {"JIS X 0208 out: the view of JIS", MecsMappingFix_UnicodeToJISX0208,
     u"\u2225\uFE58\uFE63\uFF0D\uFF5E\uFFE0\uFFE1\uFFE2", u"\u2016\u2212\u2212\u2212\u301C\u00A2\u00A3\u00AC"},
    {"JIS X 0208 out: dashes and overline", MecsMappingFix_UnicodeToJISX0208, u"\u2013\u2014\u203E", u"-\u2015\uFFE3"},
    {"JIS X 0208 out: JIS X 0213 forms", MecsMappingFix_UnicodeToJISX0208, u"\u525D\u5861\u9830", u"\u5265\u586B\u982C"},
    {"JIS X 0208 out: one pass, no second look", MecsMappingFix_UnicodeToJISX0208, u"\u2014\u2015", u"\u2015\u2015"},
    {"JIS X 0213 to 0208", MecsMappingFix_JISX0213ToJISX0208, u"\u525D\u5861\u9830\U00020B9F",
     u"\u5265\u586B\u982C\u53F1"},
    {"JIS X 0208 to 0213", MecsMappingFix_JISX0208ToJISX0213, u"\u5265\u53F1\u586B\u982C",
     u"\u525D\U00020B9F\u5861\u9830"},
    {"JIS X 0208 to 0213: nothing to do", MecsMappingFix_JISX0208ToJISX0213, u"abc", u"abc"},
    {"JIS X 0208 to 0213: unpaired low dropped", MecsMappingFix_JISX0208ToJISX0213, u"a\xDC00", u"a"},
};

TEST(MECSUtils, MappingFixes)
{
    for (const TFixRow& row : FixRows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Units(row.Fix(Text(row.Text))), Units(Text(row.Expected)));
    }
}

TEST(MECSUtils, CastsAndWidening)
{
    // BytesOf appends a zero terminator, one byte for a byte string and two for a QString, whose
    // units are written low byte first ("41 00 42 30").
    EXPECT_EQ(Hex(MecsBytesOf(QByteArray("abc"))), "61 62 63 00");
    EXPECT_EQ(Hex(MecsAnsiBytesOf(QByteArray())), "00");
    EXPECT_EQ(Hex(MecsBytesOf(Text(u"A\u3042"))), "41 00 42 30 00 00");
    EXPECT_EQ(Hex(MecsWideBytesOf(QString())), "00 00");
    // AnsiStringOf stops at the first zero byte.
    EXPECT_EQ(MecsAnsiStringOf(QByteArray("ab\0cd", 5)), QByteArray("ab"));
    EXPECT_EQ(MecsAnsiStringOf(QByteArray()), QByteArray());
    // Byte pairs are read low byte first up to a zero pair, and an odd last byte, 42 in the next
    // row, is left out.
    EXPECT_EQ(MecsWideStringOf(Bytes("A\x00\x42\x30\x00\x00" "C\x00"sv)), Text(u"A\u3042"));
    EXPECT_EQ(MecsWideStringOf(Bytes("A\x00\x42"sv)), QStringLiteral("A"));
    QString text;
    // BytesOf followed by StringOf gives back the original, for both string types.
    MecsStringOf(MecsBytesOf(Text(u"\u3042")), text);
    EXPECT_EQ(text, Text(u"\u3042"));
    QByteArray bytes;
    MecsStringOf(MecsBytesOf(QByteArray("xyz")), bytes);
    EXPECT_EQ(bytes, QByteArray("xyz"));

    const QByteArray raw = Bytes("\x00\x82\xA0\xFF"sv);
    // Each byte becomes one unit of the same value; shrinking keeps only the low byte, so U+3042
    // becomes 42.
    const QString wide = MecsStretchElement(raw);
    EXPECT_EQ(Units(wide), "0000 0082 00A0 00FF ");
    EXPECT_EQ(MecsShrinkElement(wide), raw);
    EXPECT_EQ(Hex(MecsShrinkElement(Text(u"\u3042"))), "42");
    EXPECT_TRUE(MecsStretchElement(QByteArray()).isEmpty());
}

TEST(MECSUtils, CodePageFunctions)
{
    // The code page reported for a QByteArray is 932.
    EXPECT_EQ(MecsGetCodePage(QByteArray("x")), 932u);
    for (int charset : {128, 129, 130, 134, 136})
        EXPECT_TRUE(IsFarEastCharSet(charset)) << charset;
    for (int charset : {0, 1, 2, 161, 177, 222})
        EXPECT_FALSE(IsFarEastCharSet(charset)) << charset;
    for (quint32 lcid : {1028u, 1041u, 1042u, 2052u, 3076u, 4100u})
        EXPECT_TRUE(IsFarEastLCID(lcid)) << lcid;
    for (quint32 lcid : {1033u, 1031u, 0u})
        EXPECT_FALSE(IsFarEastLCID(lcid)) << lcid;
}

} // namespace
