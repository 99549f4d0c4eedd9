/*
 * Throws an Exception holding a Japanese QString and checks that what() gives its UTF-8 bytes and
 * Message() gives the QString back.
 */
#include "platform/Exception.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesTheUsersMessageAndItsUtf8)
{
    try {
        throw Exception(QStringLiteral("フォルダの作成に失敗しました。"));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "フォルダの作成に失敗しました。");
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ASSERT_NE(ex, nullptr);
        EXPECT_EQ(ex->Message(), QStringLiteral("フォルダの作成に失敗しました。"));
    }
}
