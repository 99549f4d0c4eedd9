/*
 * Checks that TkAppInfo reads version strings from a TVersionInfoBlock under the path built from
 * the block's translation, and maps key indexes to the eleven version-resource names. It also
 * checks that a null or empty block raises an Exception, and that the default constructor finds
 * the program's own block. Table rows run through one loop under SCOPED_TRACE, so a failing row is
 * named in the output.
 */
#include "ui/TkAppInfo.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

// The keys use the segment 041104B0 for translation 0x04B00411, which is the value's low half
// followed by its high half. The last entry sits under EnglishBlock's segment, so it shows that
// another translation's values are ignored.
const TVersionInfoBlock JapaneseBlock = {
    0x04B00411u,
    {
        {QStringLiteral("\\StringFileInfo\\041104B0\\FileVersion"), QStringLiteral("2.3.4.5")},
        {QStringLiteral("\\StringFileInfo\\041104B0\\LegalCopyright"), QStringLiteral("Pellisand")},
        {QStringLiteral("\\StringFileInfo\\041104B0\\ProductName"), QStringLiteral("Quorvane")},
        // Under another translation: never read.
        {QStringLiteral("\\StringFileInfo\\040904E4\\Comments"), QStringLiteral("english")},
    },
};

// Its second key ends in a bare backslash, which is the path asked for when a key index has no
// name.
const TVersionInfoBlock EnglishBlock = {
    0x04E40409u,
    {
        {QStringLiteral("\\StringFileInfo\\040904E4\\Comments"), QStringLiteral("english")},
        {QStringLiteral("\\StringFileInfo\\040904E4\\"), QStringLiteral("empty key")},
    },
};

struct ValueRow {
    const char* Name;
    const TVersionInfoBlock* Block;
    int KeyIndex;
    QString Expected;
};

// Indexes follow KeyName: 0 is Comments, 3 FileVersion, 5 LegalCopyright and 9 ProductName. Both
// 11 and -1 fall outside the names, so the query ends in an empty key name and finds a value only
// when the block has one.
const ValueRow Rows[] = {
    {"FileVersion is key 3", &JapaneseBlock, 3, QStringLiteral("2.3.4.5")},
    {"LegalCopyright is key 5", &JapaneseBlock, 5, QStringLiteral("Pellisand")},
    {"ProductName is key 9", &JapaneseBlock, 9, QStringLiteral("Quorvane")},
    {"a key the block lacks is empty", &JapaneseBlock, 1, QString()},
    {"values of another translation are not seen", &JapaneseBlock, 0, QString()},
    {"the translation picks the query path", &EnglishBlock, 0, QStringLiteral("english")},
    {"index 11 asks for the empty key name", &EnglishBlock, 11, QStringLiteral("empty key")},
    {"a negative index asks for the empty key name", &EnglishBlock, -1, QStringLiteral("empty key")},
    {"index 11 without an empty key", &JapaneseBlock, 11, QString()},
};

} // namespace

TEST(TkAppInfo, ReadsValuesUnderTheBlocksTranslation)
{
    for (const ValueRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        const TkAppInfo info(row.Block);
        EXPECT_EQ(info.GetValue(row.KeyIndex), row.Expected);
    }
}

TEST(TkAppInfo, KeyNamesFollowTheVersionResource)
{
    const char* const names[] = {"Comments",     "CompanyName",    "FileDescription",
                                 "FileVersion",  "InternalName",   "LegalCopyright",
                                 "LegalTradeMarks", "OriginalFilename", "PrivateBuild",
                                 "ProductName",  "ProductVersion"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(TkAppInfo::KeyName(i), QString::fromLatin1(names[i])) << i;
    EXPECT_EQ(TkAppInfo::KeyName(11), QString());
}

TEST(TkAppInfo, MissingOrEmptyBlockRaisesTheUsersMessage)
{
    const TVersionInfoBlock empty;
    for (const TVersionInfoBlock* block : {static_cast<const TVersionInfoBlock*>(nullptr), &empty}) {
        try {
            TkAppInfo info(block);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("バージョン情報を取得できません"));
        }
    }
}

TEST(TkAppInfo, TheBuildCarriesAVersionBlock)
{
    const TkAppInfo info;
    EXPECT_EQ(info.GetTranslation(), 0x04B00411u);
    EXPECT_EQ(info.GetValue(9), QStringLiteral("Quorvane"));
    EXPECT_EQ(info.GetValue(3).count(QLatin1Char('.')), 3) << info.GetValue(3).toStdString();
    EXPECT_FALSE(info.GetValue(5).isEmpty());
}
