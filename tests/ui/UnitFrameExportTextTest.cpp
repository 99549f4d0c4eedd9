/*
 * Tests the text-export settings frame by driving its child widgets, found by object name, and by
 * loading and saving a project configuration through it. Each test gets a fresh fixture: a UI test
 * scope that records the message boxes and folder pickers shown and feeds them scripted answers, a
 * temporary folder, and the frame. LoadFromConf has to run before the widgets are read. The sample
 * file names only appear once the event loop has run. A table of rows drives CheckInput through
 * its failure cases and checks both the messages shown and where focus ends up.
 */
#include "ui/UnitFrameExportText.h"

#include "ExportFrameTestSupport.h"
#include "project/TProjectConf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>

namespace {

class FrameExportText : public testing::Test {
protected:
    QCheckBox* Box(const char* name) { return Child<QCheckBox>(&Frame, name); }
    QLineEdit* Field(const char* name) { return Child<QLineEdit>(&Frame, name); }
    QComboBox* CodePage() { return Child<QComboBox>(&Frame, "ComboBoxCodePage"); }

    // From, To, Date, Subject, Other and All.
    std::array<bool, 6> Headers()
    {
        return {Box("CheckBoxHeaderFrom")->isChecked(), Box("CheckBoxHeaderTo")->isChecked(),
                Box("CheckBoxHeaderDate")->isChecked(), Box("CheckBoxHeaderSubject")->isChecked(),
                Box("CheckBoxHeaderOther")->isChecked(), Box("CheckBoxHeaderAll")->isChecked()};
    }

    // Declared before Frame, so the scope already exists when the frame is built and is destroyed
    // only after the frame, because members are destroyed in reverse order.
    TUiTestScope Scope;
    QTemporaryDir Dir;
    TFrameExportText Frame;
};

TEST_F(FrameExportText, HeaderBoxesAndTheirAllBox)
{
    TProjectConf project;
    Frame.LoadFromConf(project);
    // A default project checks every header, and "All" comes up checked as well.
    EXPECT_EQ(Headers(), (std::array<bool, 6>{true, true, true, true, true, true}));

    // Unchecking one clears only "すべてのヘッダ"; checking the last one back sets it.
    UserClicks(Box("CheckBoxHeaderFrom"));
    EXPECT_EQ(Headers(), (std::array<bool, 6>{false, true, true, true, true, false}));
    UserClicks(Box("CheckBoxHeaderDate"));
    EXPECT_EQ(Headers(), (std::array<bool, 6>{false, true, false, true, true, false}));
    UserClicks(Box("CheckBoxHeaderFrom"));
    UserClicks(Box("CheckBoxHeaderDate"));
    EXPECT_EQ(Headers(), (std::array<bool, 6>{true, true, true, true, true, true}));

    UserClicks(Box("CheckBoxHeaderAll"));
    EXPECT_EQ(Headers(), (std::array<bool, 6>{false, false, false, false, false, false}));
    // With only To checked, "All" is unchecked, so clicking it checks every box again instead of
    // clearing them.
    UserClicks(Box("CheckBoxHeaderTo"));
    UserClicks(Box("CheckBoxHeaderAll"));
    EXPECT_EQ(Headers(), (std::array<bool, 6>{true, true, true, true, true, true}));

    // "All" comes from the other five on load: with Other off it loads unchecked, and saving keeps
    // Other off and From on.
    project.SetTextHeaderOther(false);
    Frame.LoadFromConf(project);
    EXPECT_EQ(Headers(), (std::array<bool, 6>{true, true, true, true, false, false}));
    Frame.SaveToConf(project);
    EXPECT_FALSE(project.GetTextHeaderOther());
    EXPECT_TRUE(project.GetTextHeaderFrom());
}

TEST_F(FrameExportText, LoadedParameterStaysAndSamplesFollowOnTheNextTurn)
{
    TProjectConf project;
    project.SetTextNameType(2);
    project.SetTextFormat(QStringLiteral("Order:"));
    project.SetTextSaveDir(Dir.path());
    Frame.LoadFromConf(project);
    EXPECT_EQ(Field("LabeledEditTextFormat")->text(), QStringLiteral("Order:"));
    // Loading only schedules the sample refresh; processEvents runs it, and after that the list
    // holds three sample rows.
    EXPECT_TRUE(Frame.SampleRefreshPending());
    QCoreApplication::processEvents();
    const auto* list = Child<QTreeWidget>(&Frame, "ListViewText");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), Text(u"パラメータにマッチした文字.txt"));
    EXPECT_TRUE(Frame.CheckInput());
    EXPECT_TRUE(Scope.DialogsSeen().Messages.empty());

    // Choosing a naming type replaces the format field with that type's pattern, while loading
    // keeps the stored text unchanged; the samples follow on the next event turn.
    UserSelects(Child<QComboBox>(&Frame, "ComboBoxTextNameType"), 1);
    EXPECT_EQ(Field("LabeledEditTextFormat")->text(), QStringLiteral("<s>(<n>).txt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->topLevelItem(2)->text(0), Text(u"メールの件名(2).txt"));
}

TEST_F(FrameExportText, ProjectWithoutCodePageKeyShowsUtf8)
{
    const QString path = Dir.path() + QStringLiteral("/bare.QVN");
    // A project file with a TARGET section and no code page key, which loads as UTF-8.
    ASSERT_TRUE(WriteFile(path, "[TARGET]\r\nSIZE=0\r\n\r\n"));
    Frame.LoadFromConf(LoadProjectFile(path));
    EXPECT_EQ(CodePage()->currentText(), QStringLiteral("UTF-8"));
    // "ANSI" alone means nothing on Linux: the list names the code page.
    EXPECT_EQ(CodePage()->itemText(0), QStringLiteral("ANSI (Shift_JIS)"));
}

TEST_F(FrameExportText, PickerTitlesAndUnselectedCodePageSavedAsAnsi)
{
    // The scripted folder the picker returns; the pickers are recorded in click order, so index 0
    // is the text folder and index 1 is the attachment folder.
    Scope.DialogsSeen().FileNames = {QStringLiteral("/chosen")};
    UserClicks(Child<QPushButton>(&Frame, "SpeedButton1"));
    EXPECT_EQ(Field("LabeledEditTextDir")->text(), QStringLiteral("/chosen"));
    UserClicks(Box("CheckBoxTextAttachedFileDir"));
    UserClicks(Child<QPushButton>(&Frame, "BtnTextAttachedFileDir"));
    const auto& pickers = Scope.DialogsSeen().Pickers;
    ASSERT_EQ(pickers.size(), 2u);
    EXPECT_EQ(pickers[0].Caption, Text(u"テキストファイルの保存先フォルダーを選択してください。"));
    EXPECT_EQ(pickers[1].Caption, Text(u"添付ファイルの保存先フォルダーを選択してください。"));

    TProjectConf project;
    project.SetTextCodePage(1);
    // Index -1 leaves no code page selected, and saving then stores 0, which replaces the 1 set
    // just before.
    CodePage()->setCurrentIndex(-1);
    Frame.SaveToConf(project);
    EXPECT_EQ(project.GetTextCodePage(), 0);
}

// One CheckInput case. Answers are handed to the message boxes in order, and Messages lists the
// texts expected to be shown, in order.
struct TTextCheck {
    const char* Name;
    int NameType;
    const char16_t* Pattern;
    const char* SaveDir;  // "$D" stands for the test's folder
    const char* AttachedFileDir;
    int CodePage;
    std::vector<TMessageAnswer> Answers;
    std::vector<std::u16string> Messages;
    bool Passes;
    const char* Focus;  // "" when the focus stays on CheckBoxTextMakeDir
};

const std::u16string NoNumber = u"フォーマット形式に連番記号(<n>)がありません。";
const std::u16string NoCodePage = u"出力するファイルの文字コードが選択されていません。";

// A row with no save folder passes even with no code page when an attachment folder is set and the
// user answers Yes. A missing save folder prompts to create it, and declining puts focus on the
// folder field.
const TTextCheck TextChecks[] = {
    {"SubjectWithoutNumber", 1, u"<s>.txt", "$D", "", 0, {}, {NoNumber}, false, "LabeledEditTextFormat"},
    // A naming type the frame does not know, from a file without a pattern:
    // the exporter would number by sequence with an empty name.
    {"UnknownNamingTypeWithoutPattern", 7, u"", "$D", "", 0, {}, {NoNumber}, false, "LabeledEditTextFormat"},
    {"UnknownNamingTypeWithNumber", 7, u"<n>.txt", "$D", "", 0, {}, {}, true, ""},
    {"EmptyParameter", 2, u"", "$D", "", 0, {}, {u"パラメータ文字が入力されていません。"}, false,
     "LabeledEditTextFormat"},
    {"NoFolderAtAll", 0, u"<n>.txt", "", "", 0, {}, {u"保存先フォルダが指定されていません。"}, false, ""},
    {"AttachmentsOnlyNeedNoCodePage", 0, u"<n>.txt", "", "$D/att", -1, {TMessageAnswer::Yes},
     {u"添付ファイルだけをエクスポートします。\nよろしいですか？"}, true, ""},
    {"MissingFolderDeclined", 0, u"<n>.txt", "$D/new", "", 0, {TMessageAnswer::No},
     {u"保存先フォルダが見つかりません。\n作成しますか？"}, false, "LabeledEditTextDir"},
    {"NoCodePage", 0, u"<n>.txt", "$D", "", -1, {}, {NoCodePage}, false, "ComboBoxCodePage"},
    {"Utf8", 0, u"<n>.txt", "$D", "", 1, {}, {}, true, ""},
};

class FrameExportTextCheck : public FrameExportText, public testing::WithParamInterface<TTextCheck> {};

TEST_P(FrameExportTextCheck, ToldAndFocusedAsExpected)
{
    const TTextCheck& row = GetParam();
    const auto path = [&](const char* text) { return InFolder(text, Dir.path()); };
    TProjectConf project;
    project.SetTextNameType(row.NameType);
    project.SetTextFormat(Text(row.Pattern));
    project.SetTextSaveDir(path(row.SaveDir));
    project.SetTextAttachedFileDir(path(row.AttachedFileDir));
    Frame.LoadFromConf(project);
    // Set after loading so that it overrides whatever the load selected; -1 selects nothing.
    CodePage()->setCurrentIndex(row.CodePage);
    // The frame has to be shown for focus to move. Focus starts on CheckBoxTextMakeDir, so a row
    // with an empty Focus proves that CheckInput moved focus nowhere.
    Frame.show();
    Box("CheckBoxTextMakeDir")->setFocus();
    auto& dialogs = Scope.DialogsSeen();
    // Queued before CheckInput because its questions are answered as they are asked.
    dialogs.Answers.assign(row.Answers.begin(), row.Answers.end());

    EXPECT_EQ(Frame.CheckInput(), row.Passes);
    EXPECT_EQ(MessageTexts(dialogs), row.Messages);
    EXPECT_EQ(FocusedName(&Frame), QString::fromUtf8(*row.Focus ? row.Focus : "CheckBoxTextMakeDir"));
}

// Each case is named after its row's Name; gtest needs these names to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Checks, FrameExportTextCheck, testing::ValuesIn(TextChecks),
                         [](const testing::TestParamInfo<TTextCheck>& info) { return std::string(info.param.Name); });

} // namespace
