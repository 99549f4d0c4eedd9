#include "ui/UiHooks.h"

#include "mail/MailHeader.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

TEST(InstallUiHooks, HeaderDecodingFailuresBecomeWarningBoxes)
{
    TUiTestScope scope;
    InstallUiHooks();
    THeaderWarningHandler installed = SetHeaderWarningHandler(nullptr);
    ASSERT_TRUE(installed);
    installed(QStringLiteral("<b>変換</b>に失敗しました。"));
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Warning);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Buttons, TMessageButtons::Ok);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Text, QStringLiteral("<b>変換</b>に失敗しました。"));
}
