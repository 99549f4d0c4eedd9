/*
 * Tests the HTML export frame. Its save folder, make-dir flag and code page pass through
 * TProjectConf unchanged, and its folder button opens a picker. CheckInput runs over a table. It
 * asks about a missing or empty folder, makes the folder on Yes, and refuses an unselected code
 * page. The recording scope supplies queued answers and keeps every dialog shown.
 */
#include "ui/UnitFrameExportHtml.h"

#include "ExportFrameTestSupport.h"
#include "project/TProjectConf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class FrameExportHtml : public testing::Test {
protected:
    TUiTestScope Scope;
    QTemporaryDir Dir;
    TFrameExportHtml Frame;
};

TEST_F(FrameExportHtml, LoadsAndSavesTheThreeSettingsAndPicksAFolder)
{
    TProjectConf project;
    project.SetHtmlSaveDir(QStringLiteral("/out/html"));
    project.SetHtmlMakeDir(true);
    project.SetHtmlCodePage(1);
    Frame.LoadFromConf(project);
    EXPECT_EQ(Child<QComboBox>(&Frame, "ComboBoxCodePage")->currentText(), QStringLiteral("UTF-8"));
    EXPECT_TRUE(Child<QCheckBox>(&Frame, "CheckBoxHtmlMakeDir")->isChecked());

    // The loaded /out/html does not exist, and the picker is expected to start empty; the picked
    // folder must then be saved along with the loaded flag and code page.
    Scope.DialogsSeen().FileNames = {QStringLiteral("/picked")};
    UserClicks(Child<QPushButton>(&Frame, "BtnHtmlDir"));
    ASSERT_EQ(Scope.DialogsSeen().Pickers.size(), 1u);
    EXPECT_EQ(Scope.DialogsSeen().Pickers[0].Caption, Text(u"保存先フォルダの選択"));
    EXPECT_EQ(Scope.DialogsSeen().Pickers[0].Start, QString());
    TProjectConf saved;
    Frame.SaveToConf(saved);
    EXPECT_EQ(saved.GetHtmlSaveDir(), QStringLiteral("/picked"));
    EXPECT_TRUE(saved.GetHtmlMakeDir());
    EXPECT_EQ(saved.GetHtmlCodePage(), 1);
}

struct THtmlCheck {
    const char* Name;
    const char* SaveDir;  // "$D" stands for the test's folder
    int CodePage;
    std::vector<TMessageAnswer> Answers;
    std::vector<std::u16string> Messages;
    bool Passes;
    const char* Focus;  // "" when the focus stays on CheckBoxHtmlMakeDir
};

const std::u16string MissingFolder = u"保存先フォルダが見つかりません。\n作成しますか？";

// Even an empty folder field gets the missing-folder question, and Yes then fails with its own
// warning. NoCodePage sets index -1, which clears the combo box selection, and expects focus on
// the combo box.
const THtmlCheck HtmlChecks[] = {
    {"ExistingFolderWithUtf8", "$D", 1, {}, {}, true, ""},
    {"EmptyFieldCannotBeMade", "", 0, {TMessageAnswer::Yes}, {MissingFolder, u"ディレクトリを作成できません"}, false,
     "LabeledEditHtmlDir"},
    {"MissingFolderDeclined", "$D/new", 0, {TMessageAnswer::No}, {MissingFolder}, false, "LabeledEditHtmlDir"},
    {"MissingFolderMade", "$D/new/html", 0, {TMessageAnswer::Yes}, {MissingFolder}, true, ""},
    {"FolderBelowAFile", "$D/file/html", 0, {TMessageAnswer::Yes},
     {MissingFolder, u"保存先フォルダの作成に失敗しました。"}, false, "LabeledEditHtmlDir"},
    {"NoCodePage", "$D", -1, {}, {u"出力するファイルの文字コードが選択されていません。"}, false, "ComboBoxCodePage"},
};

class FrameExportHtmlCheck : public FrameExportHtml, public testing::WithParamInterface<THtmlCheck> {};

TEST_P(FrameExportHtmlCheck, ToldAndFocusedAsExpected)
{
    const THtmlCheck& row = GetParam();
    const QString saveDir = InFolder(row.SaveDir, Dir.path());
    ASSERT_TRUE(WriteFile(Dir.path() + QStringLiteral("/file"), "x"));
    TProjectConf project;
    project.SetHtmlSaveDir(saveDir);
    Frame.LoadFromConf(project);
    // Set after loading so the row's index overrides the default code page from the project.
    Child<QComboBox>(&Frame, "ComboBoxCodePage")->setCurrentIndex(row.CodePage);
    Frame.show();
    // Focus starts on the make-dir box, which stays focused whenever the check passes.
    Child<QCheckBox>(&Frame, "CheckBoxHtmlMakeDir")->setFocus();
    auto& dialogs = Scope.DialogsSeen();
    dialogs.Answers.assign(row.Answers.begin(), row.Answers.end());

    EXPECT_EQ(Frame.CheckInput(), row.Passes);
    EXPECT_EQ(MessageTexts(dialogs), row.Messages);
    EXPECT_EQ(FocusedName(&Frame), QString::fromUtf8(*row.Focus ? row.Focus : "CheckBoxHtmlMakeDir"));
    // Only passing rows check the folder; MissingFolderMade needs both new and new/html to have
    // been made.
    if (row.Passes) {
        EXPECT_TRUE(QFileInfo(saveDir).isDir());
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, FrameExportHtmlCheck, testing::ValuesIn(HtmlChecks),
                         [](const testing::TestParamInfo<THtmlCheck>& info) { return std::string(info.param.Name); });

} // namespace
