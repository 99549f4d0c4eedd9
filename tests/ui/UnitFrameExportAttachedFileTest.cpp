/*
 * Tests the frame that edits the folder for exporting attachments alone. One fixed case passes the
 * folder through TProjectConf and the folder picker. A parameterized table runs CheckInput over
 * empty, existing and missing folders. Each test owns a UI scope that the test fills with answers
 * and reads recorded dialogs from, a temporary directory, and the frame. The frame is declared
 * last, so it is destroyed before the directory and the scope.
 */
#include "ui/UnitFrameExportAttachedFile.h"

#include "ExportFrameTestSupport.h"
#include "project/TProjectConf.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class FrameExportAttachedFile : public testing::Test {
protected:
    QLineEdit* Folder() { return Child<QLineEdit>(&Frame, "EditTextAttachedFileDir"); }

    TUiTestScope Scope;
    QTemporaryDir Dir;
    TFrameExportAttachedFile Frame;
};

TEST_F(FrameExportAttachedFile, LoadsSavesAndPicksTheFolder)
{
    TProjectConf project;
    project.ExportAttachedFileOnly = Dir.path();
    Frame.LoadFromConf(project);
    EXPECT_EQ(Folder()->text(), Dir.path());
    EXPECT_EQ(Folder()->placeholderText(), Text(u"添付ファイルを保存するフォルダー"));

    // The queued name answers the picker, which must start from the loaded folder; SaveToConf then
    // has to store the pick.
    Scope.DialogsSeen().FileNames = {QStringLiteral("/picked")};
    UserClicks(Child<QPushButton>(&Frame, "BtnTextAttachedFileDir"));
    ASSERT_EQ(Scope.DialogsSeen().Pickers.size(), 1u);
    EXPECT_EQ(Scope.DialogsSeen().Pickers[0].Caption, Text(u"添付ファイルの保存先フォルダーを選択してください。"));
    EXPECT_EQ(Scope.DialogsSeen().Pickers[0].Start, Dir.path());
    TProjectConf saved;
    Frame.SaveToConf(saved);
    EXPECT_EQ(saved.ExportAttachedFileOnly, QStringLiteral("/picked"));
}

struct TAttachedFileCheck {
    const char* Name;
    const char* Folder;  // "$D" stands for the test's folder
    std::vector<TMessageAnswer> Answers;
    std::vector<std::u16string> Messages;
    bool Passes;
};

const std::u16string MissingFolder = u"添付ファイルの保存先フォルダが見つかりません。\n作成しますか？";

// Each row types Folder into the field, queues Answers for the questions CheckInput asks, and
// expects exactly Messages in order. BelowAFile answers Yes and still fails, because a plain file
// named "file" sits where a parent folder would be.
const TAttachedFileCheck AttachedFileChecks[] = {
    {"Empty", "", {}, {u"添付ファイルの保存先が選択されていません。"}, false},
    {"Existing", "$D", {}, {}, true},
    {"MissingDeclined", "$D/new", {TMessageAnswer::No}, {MissingFolder}, false},
    {"MissingMade", "$D/new/files", {TMessageAnswer::Yes}, {MissingFolder}, true},
    {"BelowAFile", "$D/file/files", {TMessageAnswer::Yes},
     {MissingFolder, u"添付ファイルの保存先フォルダの作成に失敗しました。"}, false},
};

class FrameExportAttachedFileCheck : public FrameExportAttachedFile,
                                     public testing::WithParamInterface<TAttachedFileCheck> {};

TEST_P(FrameExportAttachedFileCheck, ToldAsExpectedAndTheFocusStays)
{
    const TAttachedFileCheck& row = GetParam();
    const QString folder = InFolder(row.Folder, Dir.path());
    // Written for every row so BelowAFile finds a file in its path; the other rows never touch it.
    ASSERT_TRUE(WriteFile(Dir.path() + QStringLiteral("/file"), "x"));
    UserTypes(Folder(), folder);
    Frame.show();
    // Focus goes to the button first so the test can show that CheckInput leaves it there, whether
    // it passes or fails.
    Child<QPushButton>(&Frame, "BtnTextAttachedFileDir")->setFocus();
    auto& dialogs = Scope.DialogsSeen();
    dialogs.Answers.assign(row.Answers.begin(), row.Answers.end());

    EXPECT_EQ(Frame.CheckInput(), row.Passes);
    EXPECT_EQ(MessageTexts(dialogs), row.Messages);
    EXPECT_EQ(FocusedName(&Frame), QStringLiteral("BtnTextAttachedFileDir"));
    // A folder exists afterwards exactly when the check passes: Existing already had it,
    // MissingMade had both new and new/files made, and declined or failed rows leave none.
    EXPECT_EQ(QFileInfo(folder).isDir(), row.Passes);
}

// Each row's Name becomes the test name suffix, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Checks, FrameExportAttachedFileCheck, testing::ValuesIn(AttachedFileChecks),
                         [](const testing::TestParamInfo<TAttachedFileCheck>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
