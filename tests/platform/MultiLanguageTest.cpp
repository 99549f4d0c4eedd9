/*
 * Checks TMultiLanguage, which maps charset names to code page numbers and back and converts text
 * between code pages. Name look-ups are checked against fixed answers. Every known name and code
 * page is then checked for a round trip that ends on a page TCodePageConverter can convert.
 * TMultiLanguageOff switches the service off for as long as it lives; meanwhile each call answers
 * std::nullopt, and the service answers again once it goes out of scope.
 */
#include "platform/MultiLanguage.h"

#include "platform/CodePageConverter.h"

#include <gtest/gtest.h>

using Platform::TCodePageConverter;
using Platform::TMultiLanguage;
using Platform::TMultiLanguageOff;

namespace {

TEST(MultiLanguage, CharsetNamesAsAJapaneseSystemAnswers)
{
    // Rows pair a name with its expected code page; std::nullopt means the name must be rejected.
    // Spellings such as utf-16 and UTF-16 give the same 1201, and the last four rows show that
    // empty, control-character, full-width and 200-character names are refused.
    const struct {
        const char* Name;
        QString Charset;
        std::optional<quint16> Expected;
    } rows[] = {
        {"euc-jp is its internet encoding 51932", QStringLiteral("euc-jp"), 51932},
        {"iso-2022-jp", QStringLiteral("ISO-2022-JP"), 50220},
        {"csISO2022JP", QStringLiteral("csISO2022JP"), 50221},
        {"_iso-2022-jp$SIO", QStringLiteral("_iso-2022-jp$SIO"), 50222},
        {"shift_jis", QStringLiteral("Shift_JIS"), 932},
        {"x-sjis", QStringLiteral("x-sjis"), 932},
        {"utf-8", QStringLiteral("utf-8"), 65001},
        {"utf-7", QStringLiteral("UTF-7"), 65000},
        {"utf-16", QStringLiteral("utf-16"), 1201},
        {"x-mac-japanese", QStringLiteral("x-mac-japanese"), 10001},
        {"iso-8859-1", QStringLiteral("iso-8859-1"), 28591},
        {"iso-8859-15", QStringLiteral("ISO-8859-15"), 28605},
        {"windows-1252", QStringLiteral("windows-1252"), 1252},
        {"windows-1250", QStringLiteral("Windows-1250"), 1250},
        {"gb2312", QStringLiteral("GB2312"), 936},
        {"gbk", QStringLiteral("gbk"), 936},
        {"gb18030", QStringLiteral("gb18030"), 54936},
        {"big5", QStringLiteral("Big5"), 950},
        {"euc-kr", QStringLiteral("EUC-KR"), 51949},
        {"ks_c_5601-1987", QStringLiteral("ks_c_5601-1987"), 949},
        {"koi8-r", QStringLiteral("KOI8-R"), 20866},
        {"koi8-u", QStringLiteral("koi8-u"), 21866},
        {"ICU alias latin2", QStringLiteral("latin2"), 28592},
        {"ICU alias cp1251", QStringLiteral("cp1251"), 1251},
        {"ICU alias ibm-943 family", QStringLiteral("ms932"), 932},
        {"unknown", QStringLiteral("x-no-such-charset"), std::nullopt},
        {"UTF-32 without a mark is big-endian", QStringLiteral("utf-32"), 12001},
        {"UTF-16 without a mark is big-endian", QStringLiteral("UTF-16"), 1201},
        {"ISO-10646-UCS-2 is UTF-16BE", QStringLiteral("iso-10646-ucs-2"), 1201},
        {"ISO-2022-JP-2 is not ours", QStringLiteral("iso-2022-jp-2"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"control character", QStringLiteral("utf-8\n"), std::nullopt},
        {"non-ASCII", QStringLiteral("ｕｔｆ－８"), std::nullopt},
        {"very long name", QString(200, QLatin1Char('a')), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TMultiLanguage::GetCharsetInfo(row.Charset), row.Expected);
    }
}

TEST(MultiLanguage, WebCharsetNames)
{
    // The reverse look-up is not an exact inverse: 50222 is named iso-2022-jp, and by the rows
    // above that name resolves to 50220. Code page 0 and an unused number give no name.
    const struct {
        quint16 CodePage;
        std::optional<QString> Expected;
    } rows[] = {
        {932, QStringLiteral("shift_jis")},
        {51932, QStringLiteral("euc-jp")},
        {50220, QStringLiteral("iso-2022-jp")},
        {50221, QStringLiteral("csISO2022JP")},
        {50222, QStringLiteral("iso-2022-jp")},
        {65001, QStringLiteral("utf-8")},
        {1252, QStringLiteral("Windows-1252")},
        {0, std::nullopt},
        {4711, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.CodePage);
        EXPECT_EQ(TMultiLanguage::GetCodePageInfo(row.CodePage), row.Expected);
    }
}

TEST(MultiLanguage, NeverNamesACodePageTheConverterCannotConvert)
{
    // A charset the service resolves must decode to something, or a mail in
    // it would come out empty.
    const QStringList names = TMultiLanguage::KnownCharsetNames();
    // More than 50 names are required, so an empty or cut-short list cannot pass the loop below
    // with nothing checked.
    ASSERT_GT(names.size(), 50);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto cp = TMultiLanguage::GetCharsetInfo(name);
        ASSERT_TRUE(cp.has_value());
        // UTF-32 is read by TStringUtils::ToUnicode itself.
        if (*cp == 12000 || *cp == 12001)
            continue;
        EXPECT_TRUE(TCodePageConverter::IsConvertible(*cp)) << *cp;
    }
    for (quint16 cp : TMultiLanguage::KnownCodePages()) {
        SCOPED_TRACE(cp);
        if (cp == 12000 || cp == 12001)
            continue;
        EXPECT_TRUE(TCodePageConverter::IsConvertible(cp));
        // Going from a code page to its name and back need not land on the same page, as with
        // 50222, so only the page reached must be convertible.
        const auto name = TMultiLanguage::GetCodePageInfo(cp);
        ASSERT_TRUE(name.has_value());
        const auto back = TMultiLanguage::GetCharsetInfo(*name);
        ASSERT_TRUE(back.has_value()) << name->toStdString();
        EXPECT_TRUE(TCodePageConverter::IsConvertible(*back));
    }
}

TEST(MultiLanguage, Conversions)
{
    // The bytes produced in 20932 here are the same bytes that decode to U+3042 in the
    // ConvertINetMultiByteToUnicode check below.
    EXPECT_EQ(TMultiLanguage::ConvertINetString(932, 20932, QByteArrayView("\x82\xA0")),
              QByteArray("\xA4\xA2"));
    // Empty input converts to an empty array, while an unusable target (12000) or an unknown
    // source (4711) gives no result at all.
    EXPECT_EQ(TMultiLanguage::ConvertINetString(932, 65001, QByteArrayView()), QByteArray());
    EXPECT_EQ(TMultiLanguage::ConvertINetString(932, 12000, QByteArrayView("a")), std::nullopt);
    EXPECT_EQ(TMultiLanguage::ConvertINetString(4711, 932, QByteArrayView("a")), std::nullopt);
    EXPECT_EQ(TMultiLanguage::ConvertINetMultiByteToUnicode(20932, QByteArrayView("\xA4\xA2")),
              QString(QChar(0x3042)));
    // Output in 50221 frames the single character's byte with one escape sequence before it and
    // another after it.
    EXPECT_EQ(TMultiLanguage::ConvertINetUnicodeToMultiByte(50221, QString(QChar(0xFF71))),
              QByteArray("\x1B(I\x31\x1B(B"));
}

TEST(MultiLanguage, SwitchedOffGivesNoAnswer)
{
    {
        // The switch holds only inside this block; the checks after it show the service answers
        // again once the object is destroyed.
        TMultiLanguageOff off;
        EXPECT_FALSE(TMultiLanguage::IsAvailable());
        EXPECT_EQ(TMultiLanguage::GetCharsetInfo(QStringLiteral("utf-8")), std::nullopt);
        EXPECT_EQ(TMultiLanguage::GetCodePageInfo(932), std::nullopt);
        EXPECT_EQ(TMultiLanguage::ConvertINetString(932, 20932, QByteArrayView("a")), std::nullopt);
        EXPECT_EQ(TMultiLanguage::ConvertINetMultiByteToUnicode(932, QByteArrayView("a")), std::nullopt);
        EXPECT_EQ(TMultiLanguage::ConvertINetUnicodeToMultiByte(932, QStringLiteral("a")), std::nullopt);
    }
    EXPECT_TRUE(TMultiLanguage::IsAvailable());
    EXPECT_EQ(TMultiLanguage::GetCharsetInfo(QStringLiteral("utf-8")), 65001);
}

} // namespace
