/*
 * Tests the CSV export frame. Its file name, append, code page and line-feed settings pass through
 * TProjectConf unchanged. CheckInput refuses a blank name but accepts a name in a folder that does
 * not exist yet, and makes no folder. The last test opens the save dialog twice through the
 * recording scope. It shows that the dialog fills the name and the code page, and that a cancelled
 * second call starts from the dialog's own last choice.
 */
#include "ui/UnitFrameExportCsv.h"

#include "ExportFrameTestSupport.h"
#include "project/TProjectConf.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

class FrameExportCsv : public testing::Test {
protected:
    QLineEdit* FileName() { return Child<QLineEdit>(&Frame, "EditCsvFileName"); }
    // The checked position of a radio group, -1 for none.
    int Position(const char* group)
    {
        // The index counts radio buttons in the order findChildren returns them, and the tests
        // compare it directly with the loaded value: code page 1 must give position 1.
        const auto buttons = Child<QGroupBox>(&Frame, group)->findChildren<QRadioButton*>();
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->isChecked())
                return i;
        }
        return -1;
    }

    TUiTestScope Scope;
    QTemporaryDir Dir;
    TFrameExportCsv Frame;
};

TEST_F(FrameExportCsv, LoadsAndSavesTheFourSettings)
{
    TProjectConf project;
    project.SetExportCsvFileName(QStringLiteral("/out/mails.csv"));
    project.SetExportCsvAppend(true);
    project.SetExportCsvCodepage(1);
    project.SetExportCsvLineFeed(1);
    Frame.LoadFromConf(project);
    EXPECT_EQ(FileName()->text(), QStringLiteral("/out/mails.csv"));
    EXPECT_EQ(Position("RadioGroupCsvAppend"), 1);
    EXPECT_EQ(Position("RadioGroupCsvCodePage"), 1);
    EXPECT_EQ(Position("RadioGroupCsvLineFeed"), 1);

    // Clicking the first append button turns the loaded true into false, while the other three
    // settings must come back from saving unchanged.
    UserClicks(Child<QGroupBox>(&Frame, "RadioGroupCsvAppend")->findChildren<QRadioButton*>().at(0));
    TProjectConf saved;
    Frame.SaveToConf(saved);
    EXPECT_EQ(saved.GetExportCsvFileName(), QStringLiteral("/out/mails.csv"));
    EXPECT_FALSE(saved.GetExportCsvAppend());
    EXPECT_EQ(saved.GetExportCsvCodepage(), 1);
    EXPECT_EQ(saved.GetExportCsvLineFeed(), 1);
}

TEST_F(FrameExportCsv, FileNameOfWhiteSpaceOnlyIsRefused)
{
    Frame.show();
    // An empty name, spaces alone, and a tab with a control character all count as blank. Messages
    // are cleared on each pass, so every name must give exactly one warning and move focus from
    // the button to the name field.
    for (const QString& name : {QString(), QStringLiteral("   "), QStringLiteral("\t \x01")}) {
        SCOPED_TRACE(name.toStdString());
        Scope.DialogsSeen().Messages.clear();
        Child<QPushButton>(&Frame, "BtnCsvSelectFile")->setFocus();
        UserTypes(FileName(), name);
        EXPECT_FALSE(Frame.CheckInput());
        ASSERT_EQ(Scope.DialogsSeen().Messages.size(), 1u);
        EXPECT_EQ(Scope.DialogsSeen().Messages[0].Kind, TMessageKind::Warning);
        EXPECT_EQ(Scope.DialogsSeen().Messages[0].Text, Text(u"保存するCSVファイルのパスが指定されていません。"));
        EXPECT_EQ(FocusedName(&Frame), QStringLiteral("EditCsvFileName"));
    }
}

TEST_F(FrameExportCsv, NameInAMissingFolderPassesAndMakesNothing)
{
    // Unlike the attachment and HTML frames, a missing folder here raises no question and is not
    // created at check time.
    UserTypes(FileName(), Dir.path() + QStringLiteral("/missing/out.csv"));
    EXPECT_TRUE(Frame.CheckInput());
    EXPECT_TRUE(Scope.DialogsSeen().Messages.empty());
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + QStringLiteral("/missing")));
}

TEST_F(FrameExportCsv, SaveDialogFillsNameAndCodePageAndRemembersItsOwnChoice)
{
    TProjectConf project;
    Frame.LoadFromConf(project);
    auto& dialogs = Scope.DialogsSeen();
    // One name and one encoding index are queued for the first dialog; the second click finds
    // nothing queued, which the test treats as a cancel.
    dialogs.FileNames = {QStringLiteral("/a/first.CSV")};
    dialogs.Encodings = {1};
    UserClicks(Child<QPushButton>(&Frame, "BtnCsvSelectFile"));
    EXPECT_EQ(FileName()->text(), QStringLiteral("/a/first.CSV"));
    EXPECT_EQ(Position("RadioGroupCsvCodePage"), 1);

    // Cancelled: nothing changes, and the dialog starts from its own last
    // choice, not from what was typed since.
    UserTypes(FileName(), QStringLiteral("/typed.csv"));
    // Choosing code page 0 by hand shows that the cancelled dialog neither puts back 1 nor starts
    // from the 0 now shown.
    UserClicks(Child<QGroupBox>(&Frame, "RadioGroupCsvCodePage")->findChildren<QRadioButton*>().at(0));
    UserClicks(Child<QPushButton>(&Frame, "BtnCsvSelectFile"));
    EXPECT_EQ(FileName()->text(), QStringLiteral("/typed.csv"));
    EXPECT_EQ(Position("RadioGroupCsvCodePage"), 0);

    ASSERT_EQ(dialogs.Pickers.size(), 2u);
    const auto& first = dialogs.Pickers[0];
    // The first call offers both encodings, forces a CSV suffix and overwrite confirmation, and
    // starts empty at encoding 0 since nothing was loaded; the second starts at /a/first.CSV and
    // encoding 1 despite the typed /typed.csv.
    EXPECT_EQ(first.Encodings, (QStringList{"ANSI (Shift_JIS)", "UTF-8"}));
    EXPECT_EQ(first.File.DefaultSuffix, QStringLiteral("CSV"));
    EXPECT_TRUE(first.File.Filter.contains(QStringLiteral("*.CSV")));
    EXPECT_TRUE(first.File.ConfirmOverwrite);
    EXPECT_EQ(first.Start, QString());
    EXPECT_EQ(first.Encoding, 0);
    EXPECT_EQ(dialogs.Pickers[1].Start, QStringLiteral("/a/first.CSV"));
    EXPECT_EQ(dialogs.Pickers[1].Encoding, 1);
}

} // namespace
