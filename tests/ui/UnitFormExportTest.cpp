/*
 * Drives the export-conditions dialog against a hand-written project file. The fixture writes that
 * file into a temporary directory next to the output folders it names; OpenForm then loads it into
 * a TProjectConf, binds the dialog to it and shows the dialog. Edits go through the user-input
 * helpers, and after OK the project is saved to a second file. ChangedKeys then compares that file
 * key by key with the original, so each test states exactly which keys may change. The dialog
 * keeps one frame per file type and shows only the selected one, and only that frame's edits reach
 * the project.
 */
#include "ui/UnitFormExport.h"

#include "ExportFrameTestSupport.h"
#include "project/TProjectConf.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

// Some controls of different frames share a name ("ComboBoxCodePage"); look
// them up in their own frame.
QWidget* FrameOf(const TFormExport& form, int fileType)
{
    // Frame's result goes through dynamic_cast, which gives null if that object is not a QWidget.
    return dynamic_cast<QWidget*>(form.Frame(fileType));
}

class FormExport : public testing::Test {
protected:
    void SetUp() override
    {
        // Creates, under the temporary directory, the output folders the hand-written project
        // points into.
        for (const char* sub : {"eml", "text", "html", "only"})
            ASSERT_TRUE(QDir().mkpath(Dir.path() + u'/' + QLatin1String(sub)));
        // Original holds the bytes every later comparison starts from. Writing it makes
        // ProjectPath the file that OpenForm loads.
        Original = HandWrittenProject(Dir.path());
        ASSERT_TRUE(WriteFile(ProjectPath(), Original));
    }

    QString ProjectPath() const { return Dir.path() + QStringLiteral("/project.QVN"); }
    // The window bound to the project read from the hand-written file, on show.
    void OpenForm()
    {
        // Project is declared before Form, so it outlives the dialog that keeps a pointer to it.
        Project = LoadProjectFile(ProjectPath());
        Form.SetProjectConf(&Project);
        Form.show();
    }
    // The project as the save command would write it afterwards.
    QString Saved(const TProjectConf& project) const
    {
        const QString path = Dir.path() + QStringLiteral("/after.QVN");
        SaveProjectFile(project, path);
        return path;
    }

    TUiTestScope Scope;
    QTemporaryDir Dir;
    QByteArray Original;
    TProjectConf Project;
    TFormExport Form;
};

TEST_F(FormExport, HandWrittenProjectIsWhatTheProgramWrites)
{
    // The other tests compare files key by key and byte by byte against it.
    EXPECT_EQ(ReadFile(Saved(LoadProjectFile(ProjectPath()))), Original);
}

TEST_F(FormExport, WindowTextsAndFileTypes)
{
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("エクスポート条件"));
    const QStringList items = {QStringLiteral("eml形式(1メール1ファイル)"), QStringLiteral("テキスト形式(1メール1ファイル)"),
                               QStringLiteral("CSV形式"), QStringLiteral("HTML形式"), QStringLiteral("添付ファイルのみ")};
    QStringList shown;
    for (int i = 0; i < Form.FileTypeList()->count(); ++i)
        shown.append(Form.FileTypeList()->itemText(i));
    EXPECT_EQ(shown, items);
    // With no project bound, the list starts at the eml type and only frame 0 is visible.
    EXPECT_EQ(Form.FileTypeList()->currentIndex(), 0);
    EXPECT_TRUE(FrameOf(Form, 0)->isVisibleTo(&Form));
    EXPECT_EQ(Form.GetProjectConf(), nullptr);
}

TEST_F(FormExport, ProjectOfEachFileTypeOpensOnItsFrameWithEveryFrameLoaded)
{
    // For each of the five types, a fresh dialog on a project of that type selects it and shows
    // only its frame. Every frame's fields are still filled from the project, as the checks on the
    // hidden frames below show.
    for (int fileType = 0; fileType < 5; ++fileType) {
        SCOPED_TRACE(fileType);
        TProjectConf project = LoadProjectFile(ProjectPath());
        project.SetFileType(fileType);
        TFormExport form;
        form.SetProjectConf(&project);
        EXPECT_EQ(form.GetProjectConf(), &project);
        EXPECT_EQ(form.FileTypeList()->currentIndex(), fileType);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(FrameOf(form, i)->isVisibleTo(&form), i == fileType) << i;
        EXPECT_EQ(Child<QLineEdit>(&form, "LabeledEditEmlFormat")->text(), QStringLiteral("<s>(<n>).eml"));
        EXPECT_EQ(Child<QLineEdit>(&form, "LabeledEditTextFormat")->text(), QStringLiteral("Order:"));
        EXPECT_EQ(Child<QLineEdit>(&form, "EditCsvFileName")->text(), Dir.path() + QStringLiteral("/out.csv"));
        EXPECT_EQ(Child<QLineEdit>(&form, "LabeledEditHtmlDir")->text(), Dir.path() + QStringLiteral("/html"));
        // Looked up inside frame 4, since a control's name may be shared with another frame.
        EXPECT_EQ(Child<QLineEdit>(FrameOf(form, 4), "EditTextAttachedFileDir")->text(), Dir.path() + QStringLiteral("/only"));
    }
}

// One frame edited as a person would and confirmed with OK.
struct TFrameEdit {
    // Edit changes one frame's controls as a user would. Expected gives the keys that must differ
    // between the original and the saved project, each as an old and new text, with dir the
    // temporary directory.
    const char* Name;
    int FileType;
    void (*Edit)(TFormExport& form, const QString& dir);
    TKeyChanges (*Expected)(const QString& dir);
};

// The radio buttons of a group box, in the order findChildren returns them.
QRadioButton* Radio(TFormExport& form, const char* group, int position)
{
    return Child<QGroupBox>(&form, group)->findChildren<QRadioButton*>().at(position);
}

// The hand-written project has file type 3, so every non-HTML row also changes EXPORT/FileType
// from 3. An unedited HTML frame changes nothing at all.
const TFrameEdit FrameEdits[] = {
    {"EmlUnedited", 0, [](TFormExport&, const QString&) {},
     [](const QString&) { return TKeyChanges{{"EXPORT/FileType", {"3", "0"}}}; }},
    {"EmlEdited", 0,
     [](TFormExport& form, const QString& dir) {
         UserTypes(Child<QLineEdit>(&form, "LabeledEditEmlDir"), dir + QStringLiteral("/text"));
         UserClicks(Child<QCheckBox>(&form, "CheckBoxEmlTimeStamp"));
         UserTypes(Child<QLineEdit>(&form, "LabeledEditEmlDigit"), QStringLiteral("4"));
     },
     [](const QString& dir) {
         return TKeyChanges{{"EXPORT/FileType", {"3", "0"}},
                            {"EXPORT/EmlSaveDir", {dir + "/eml", dir + "/text"}},
                            {"EXPORT/EmlTimeStamp", {"0", "1"}},
                            {"EXPORT/EmlDigit", {"12", "4"}}};
     }},
    {"TextUnedited", 1, [](TFormExport&, const QString&) {},
     [](const QString&) { return TKeyChanges{{"EXPORT/FileType", {"3", "1"}}}; }},
    {"TextEdited", 1,
     [](TFormExport& form, const QString&) {
         UserClicks(Child<QCheckBox>(&form, "CheckBoxHeaderTo"));
         UserSelects(Child<QComboBox>(FrameOf(form, 1), "ComboBoxCodePage"), 1);
         UserSelects(Child<QComboBox>(&form, "ComboBoxTextNameType"), 0);
     },
     [](const QString&) {
         // Choosing name type 0 also changes the text format to "<n>.txt" without any typing, so
         // this row expects a fifth key.
         return TKeyChanges{{"EXPORT/FileType", {"3", "1"}},
                            {"EXPORT/TextHeaderTo", {"0", "1"}},
                            {"EXPORT/TextCodePage", {"0", "1"}},
                            {"EXPORT/TextNameType", {"2", "0"}},
                            {"EXPORT/TextFormat", {"Order:", "<n>.txt"}}};
     }},
    {"CsvUnedited", 2, [](TFormExport&, const QString&) {},
     [](const QString&) { return TKeyChanges{{"EXPORT/FileType", {"3", "2"}}}; }},
    {"CsvEdited", 2,
     [](TFormExport& form, const QString& dir) {
         UserTypes(Child<QLineEdit>(&form, "EditCsvFileName"), dir + QStringLiteral("/new.csv"));
         UserClicks(Radio(form, "RadioGroupCsvAppend", 0));
         UserClicks(Radio(form, "RadioGroupCsvLineFeed", 0));
     },
     [](const QString& dir) {
         return TKeyChanges{{"EXPORT/FileType", {"3", "2"}},
                            {"EXPORT/ExportCsvFileName", {dir + "/out.csv", dir + "/new.csv"}},
                            {"EXPORT/ExportCsvAppend", {"1", "0"}},
                            {"EXPORT/ExportCsvLineFeed", {"1", "0"}}};
     }},
    {"HtmlUnedited", 3, [](TFormExport&, const QString&) {}, [](const QString&) { return TKeyChanges{}; }},
    {"HtmlEdited", 3,
     [](TFormExport& form, const QString&) {
         UserClicks(Child<QCheckBox>(&form, "CheckBoxHtmlMakeDir"));
         UserSelects(Child<QComboBox>(FrameOf(form, 3), "ComboBoxCodePage"), 0);
     },
     [](const QString&) {
         return TKeyChanges{{"EXPORT/HtmlMakeDir", {"1", "0"}}, {"EXPORT/HtmlCodePage", {"1", "0"}}};
     }},
    {"AttachedFileUnedited", 4, [](TFormExport&, const QString&) {},
     [](const QString&) { return TKeyChanges{{"EXPORT/FileType", {"3", "4"}}}; }},
    {"AttachedFileEdited", 4,
     [](TFormExport& form, const QString& dir) {
         UserTypes(Child<QLineEdit>(FrameOf(form, 4), "EditTextAttachedFileDir"), dir + QStringLiteral("/html"));
     },
     [](const QString& dir) {
         return TKeyChanges{{"EXPORT/FileType", {"3", "4"}},
                            {"EXPORT/ExportAttachedFileOnly", {dir + "/only", dir + "/html"}}};
     }},
};

class FormExportFrameEdit : public FormExport, public testing::WithParamInterface<TFrameEdit> {};

TEST_P(FormExportFrameEdit, OkWritesFileTypeAndExactlyTheVisibleFramesKeys)
{
    const TFrameEdit& row = GetParam();
    OpenForm();
    // Only rows whose type differs from the project's select a new one, so the HTML rows stay on
    // the loaded type.
    if (row.FileType != Project.GetFileType())
        UserSelects(Form.FileTypeList(), row.FileType);
    // Only the frame on show is written; each of them has been loaded.
    EXPECT_TRUE(FrameOf(Form, row.FileType)->isVisible());
    row.Edit(Form, Dir.path());
    UserClicks(Form.OkButton());
    // gtest evaluates the streamed text only when the expectation fails, so front() is read only
    // after some box has appeared.
    EXPECT_TRUE(Scope.DialogsSeen().Messages.empty()) << Scope.DialogsSeen().Messages.front().Text.toStdString();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    // Must equal the row's list exactly: any extra changed key fails the test.
    EXPECT_EQ(ChangedKeys(ProjectPath(), Saved(Project)), row.Expected(Dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Frames, FormExportFrameEdit, testing::ValuesIn(FrameEdits),
                         [](const testing::TestParamInfo<TFrameEdit>& info) { return std::string(info.param.Name); });

// The CSV name typed before switching back to eml is dropped, so only FileType changes.
TEST_F(FormExport, SwitchingAwayDropsTheEditsOfTheFrameLeft)
{
    OpenForm();
    UserSelects(Form.FileTypeList(), 2);
    UserTypes(Child<QLineEdit>(&Form, "EditCsvFileName"), QStringLiteral("/elsewhere.csv"));
    UserSelects(Form.FileTypeList(), 0);
    UserClicks(Form.OkButton());
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(ChangedKeys(ProjectPath(), Saved(Project)), (TKeyChanges{{"EXPORT/FileType", {"3", "0"}}}));
}

// A format without the <n> sequence is refused on OK. Exactly one box appears, the window stays
// open, and the project saves byte for byte as the original.
TEST_F(FormExport, RefusedCheckLeavesProjectUntouchedAndWindowOpen)
{
    OpenForm();
    UserSelects(Form.FileTypeList(), 0);
    UserClicks(Child<QCheckBox>(&Form, "CheckBoxEmlMakeDir"));
    UserTypes(Child<QLineEdit>(&Form, "LabeledEditEmlFormat"), QStringLiteral("mail.eml"));
    UserClicks(Form.OkButton());
    ASSERT_EQ(Scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(Scope.DialogsSeen().Messages[0].Text, QStringLiteral("フォーマット形式に連番記号(<n>)がありません。"));
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(ReadFile(Saved(Project)), Original);
}

// Cancel after edits in two frames rejects the dialog and leaves the project byte-identical to the
// original.
TEST_F(FormExport, CancelAfterSwitchingAndEditingWritesNothing)
{
    OpenForm();
    UserSelects(Form.FileTypeList(), 2);
    UserTypes(Child<QLineEdit>(&Form, "EditCsvFileName"), QStringLiteral("/elsewhere.csv"));
    UserSelects(Form.FileTypeList(), 1);
    UserClicks(Child<QCheckBox>(&Form, "CheckBoxHeaderAll"));
    UserClicks(Form.CancelButton());
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(ReadFile(Saved(Project)), Original);
}

} // namespace
