/*
 * Checks the UI hooks. The mail-parse options route header warnings to a warning box, the
 * hourglass guards set and restore the override cursor in nested order, and reading an EML folder
 * pumps messages once per mail file.
 */
#include "ui/UiHooks.h"

#include "mail/stores/EMLParser.h"
#include "text/Utility.VclUtils.h"

#include <QApplication>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

TEST(UiMailParseOptions, HeaderDecodingFailuresBecomeWarningBoxes)
{
    TUiTestScope scope;
    // The handler is taken from a fresh options value. The text, markup included, must reach the
    // box unchanged, and the box must have only an OK button.
    const THeaderWarningHandler installed = UiMailParseOptions().HeaderWarning;
    ASSERT_TRUE(installed);
    installed(QStringLiteral("<b>変換</b>に失敗しました。"));
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Warning);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Buttons, TMessageButtons::Ok);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Text, QStringLiteral("<b>変換</b>に失敗しました。"));
}

TEST(InstallUiHooks, TheHourglassShowsWhileAGuardLivesAndStacks)
{
    TUiTestScope scope;
    InstallUiHooks();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        auto outer = CreateCursorHourGlass(crHourGlass);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            auto inner = CreateCursorHourGlass(crDefault);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(UiMailParseOptions, ListingAFolderPumpsOncePerEntry)
{
    TUiTestScope scope;
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    WriteEmlFolder(folder, {MakeEml(TTestMail()), MakeEml(TTestMail()), MakeEml(TTestMail())});
    // Counting from here leaves out pumps made earlier by the scope or setup, so three mails must
    // cost exactly three calls.
    const int before = scope.Pump().Calls;
    TEMLParser reader(folder, UiMailParseOptions());
    EXPECT_EQ(reader.GetCount(), 3);
    EXPECT_EQ(scope.Pump().Calls - before, 3);
}
