// The main window's export commands and the automatic run, driven through
// the window without a display: the export window is answered from inside
// its modal loop, boxes and pickers by scripted dialogs, and the
// export-progress window runs its real loop over a real store.
#include "ui/UnitFormMain.h"

#include "platform/TMemIniFile.h"
#include "project/TProjectConf.h"
#include "project/TSearchResult.h"
#include "ui/TAppConfig.h"
#include "ui/TErrorLog.h"
#include "ui/UnitFormErrorLog.h"
#include "ui/UnitFormExport.h"
#include "ui/UnitFormExportStatus.h"

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "project/BadExportSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Compared with the texts the scripted boxes recorded: SelectMails is expected when an export is
// asked for with no checked hit, NoMails when a search-and-export finds nothing.
const QString SelectMails = QStringLiteral("エクスポートするメールを選択してください。");
const QString NoMails = QStringLiteral("エクスポートするメールがありません。");

// Three mails, one of them with "needle" in its subject.
QString MailFolder(TUiTestScope& scope)
{
    // The path depends only on the scope, so each TUiTestScope gets its own mail folder under its
    // config home and no test sees another's mails.
    const QString folder = scope.ConfigHome() + QStringLiteral("/mail");
    QList<QByteArray> mails;
    // Three subjects give the three hits and the three pages that the searches and exports below
    // expect when no keyword narrows them.
    for (const char* subject : {"first", "needle", "third"}) {
        TTestMail mail;
        mail.Subject = subject;
        mails << MakeEml(mail);
    }
    WriteEmlFolder(folder, mails);
    return folder;
}

// An HTML export of the mail folder into out.
void SetHtmlExport(TProjectConf& project, const QString& out)
{
    // HTML output is what Pages counts: one .html file per exported mail under out/mail, plus an
    // index.html directly in out.
    project.SetFileType(TProjectConf::FileTypeHtml);
    project.SetHtmlSaveDir(out);
    project.SetHtmlCodePage(1);
}

// The auto-run flag is always set, so opening this file from the command line or by a drop starts
// a run; with the default empty keyword every mail matches, as the three-page expectations show.
void WriteProject(const QString& path, const QString& mail, const QString& out, const QString& keyword = {})
{
    TProjectConf project;
    // The same kind 0 and mail-folder pair that PrepareHtmlExport adds, so the run exports the
    // three mails.
    project.GetTargets()->emplace_back(0, mail);
    project.SetKeyword(keyword);
    SetHtmlExport(project, out);
    project.SetAutoExec(true);
    // SaveProject only fills the in-memory ini; UpdateFile writes it to disk, and without it the
    // run would open a missing or empty file.
    TMemIniFile ini(path);
    project.SaveProject(ini);
    ini.UpdateFile();
}

int Pages(const QString& out)
{
    // Only .html files directly inside out/mail are counted, so index.html in out never adds to
    // the count; a folder that was never made gives an empty list and so 0.
    return int(QDir(out + QStringLiteral("/mail")).entryList({QStringLiteral("*.html")}, QDir::Files).size());
}

// A main window on screen whose start-up handler has run; the export
// window is answered with OK, the export-progress window closed once done.
struct Window {
    // Held by reference: the scope must outlive the window, and its scripted answers and recorded
    // dialogs are shared with the test body.
    TUiTestScope& Scope;
    TFormMain Form;
    // Polls the progress window so each export ends without a person clicking its close button.
    QTimer CloseWhenDone;

    explicit Window(TUiTestScope& scope, const QStringList& commandLine = {}, bool unattended = false)
        : Scope(scope)
    {
        // The export-progress window is left to run its own modal loop rather than being answered
        // by OnModal; CloseWhenDone ends it instead.
        scope.LetModalRun("TFormExportStatus");
        CloseWhenDone.setInterval(1);
        QObject::connect(&CloseWhenDone, &QTimer::timeout, [] {
            // Runs inside the progress window's own loop; BitBtn1 is clicked only once IsFinished
            // is true, so the timer never cuts a run short and does nothing when another window or
            // none is modal.
            auto* status = qobject_cast<TFormExportStatus*>(QApplication::activeModalWidget());
            if (status != nullptr && status->IsFinished())
                status->BitBtn1->click();
        });
        CloseWhenDone.start();
        // These are set before show() because the start-up handler, which reads the command line
        // and may start an automatic run, runs while the events below are processed.
        Form.SetSearchThreads(1);
        Form.SetUnattended(unattended);
        Form.SetCommandLine(commandLine);
        Form.show();
        // After this call a command-line auto-run project has already been searched and exported,
        // so tests check its results right after construction.
        QCoreApplication::processEvents();
    }
    // The mail folder as the one target, exported as HTML into a new
    // folder, which is returned.
    QString PrepareHtmlExport()
    {
        // The output folder is made beforehand, so these exports never depend on the form creating
        // it.
        const QString out = Scope.ConfigHome() + QStringLiteral("/out");
        QDir().mkpath(out);
        // Added to the project directly, without the target window, so no target box needs
        // answering.
        Form.GetProject()->GetTargets()->emplace_back(0, MailFolder(Scope));
        SetHtmlExport(*Form.GetProject(), out);
        return out;
    }
    // The user picks another format in the export window and confirms.
    void AnswerExportWindowWith(int fileType)
    {
        // OnModal answers the next modal window to open, so it must be queued before the action
        // that opens the export window.
        Scope.OnModal([fileType](QWidget* modal) {
            auto* form = qobject_cast<TFormExport*>(modal);
            ASSERT_NE(form, nullptr);
            form->FileTypeList()->setCurrentIndex(fileType);
            form->ComboBoxFileTypeChange();
            form->OkButton()->click();
        });
    }
    // OK lets the command go on with the project's current settings; Cancel ends it at the export
    // window.
    void AnswerExportWindow(bool ok)
    {
        Scope.OnModal([ok](QWidget* modal) {
            auto* form = qobject_cast<TFormExport*>(modal);
            ASSERT_NE(form, nullptr);
            if (ok)
                form->OkButton()->click();
            else
                form->CancelButton()->click();
        });
    }
};

TEST(ExportCommands, F7WantsCheckedHits)
{
    TUiTestScope scope;
    Window w(scope);
    // No search has run yet, so this first request is already refused with SelectMails.
    w.Form.ActionResultExport->trigger();
    w.Form.GetProject()->GetTargets()->emplace_back(0, MailFolder(scope));
    w.Form.ActionStartSearch->trigger();
    ASSERT_EQ(w.Form.GetSearchResult()->GetResults()->size(), 3u);
    // Unchecking all three hits leaves nothing to export, which gives the second SelectMails.
    w.Form.ActionResultSelectNo->trigger();
    w.Form.ActionResultExport->trigger();
    EXPECT_EQ(scope.DialogsSeen().Texts(), (QStringList{SelectMails, SelectMails}));
}

TEST(ExportCommands, F7ExportsTheCheckedHitsWithTheConfirmedSettings)
{
    TUiTestScope scope;
    Window w(scope);
    const QString out = w.PrepareHtmlExport();
    w.Form.ActionStartSearch->trigger();
    (*w.Form.GetSearchResult()->GetResults())[1].Checked = false;
    w.AnswerExportWindow(true);
    w.Form.ActionResultExport->trigger();
    // Zero pending modals shows the queued export-window answer was used.
    EXPECT_EQ(scope.PendingModals(), 0u);
    EXPECT_EQ(Pages(out), 2);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/index.html")));
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(ExportCommands, F6WithTheExportWindowCancelledSearchesNothing)
{
    TUiTestScope scope;
    Window w(scope);
    w.Form.GetProject()->GetTargets()->emplace_back(0, MailFolder(scope));
    w.AnswerExportWindow(false);
    w.Form.ActionStartSearchAndExport->trigger();
    // Cancelling the export window stops the command before the search, so no result object
    // exists.
    EXPECT_EQ(w.Form.GetSearchResult(), nullptr);
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(ExportCommands, F6FindingNothingSaysSoAndKeepsTheConfirmedSettings)
{
    TUiTestScope scope;
    Window w(scope);
    const QString out = w.PrepareHtmlExport();
    // A second target that cannot be read logs an error.
    w.Form.GetProject()->GetTargets()->emplace_back(1, scope.ConfigHome() + QStringLiteral("/missing.dbx"));
    // Eml is set first so the check below shows the HTML type picked in the export window is kept
    // even though nothing was exported.
    w.Form.GetProject()->SetFileType(TProjectConf::FileTypeEml);
    w.Form.EditKeyword->setText(QStringLiteral("nowhere-to-be-found"));
    w.AnswerExportWindowWith(TProjectConf::FileTypeHtml);
    w.Form.ActionStartSearchAndExport->trigger();
    EXPECT_EQ(scope.DialogsSeen().Texts(), QStringList{NoMails});
    // The unreadable target's error does not open the error log window here; the one NoMails box
    // is all that is shown.
    EXPECT_FALSE(w.Form.GetErrorLogForm()->isVisible());
    EXPECT_EQ(w.Form.GetProject()->GetFileType(), TProjectConf::FileTypeHtml);
    EXPECT_EQ(Pages(out), 0);
}

TEST(ExportCommands, F6SearchesThenExportsEveryHit)
{
    TUiTestScope scope;
    Window w(scope);
    const QString out = w.PrepareHtmlExport();
    w.AnswerExportWindow(true);
    w.Form.ActionStartSearchAndExport->trigger();
    // No keyword and no unchecking, so all three mails become pages.
    EXPECT_EQ(Pages(out), 3);
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
    EXPECT_FALSE(w.Form.GetErrorLogForm()->isVisible());
}

TEST(ExportCommands, TheExportCommandsAreDisabledWhileASearchRuns)
{
    TUiTestScope scope;
    Window w(scope);
    w.Form.GetProject()->GetTargets()->emplace_back(0, MailFolder(scope));
    w.Form.ActionStartSearch->trigger();
    // The flag proves the checks below ran at least once during a search; without it they could be
    // skipped and the test would still pass.
    bool seen = false;
    // OnProcess is called while the search processes events, which is the only time IsSearching is
    // true.
    scope.Pump().OnProcess = [&] {
        if (!w.Form.IsSearching())
            return;
        seen = true;
        EXPECT_FALSE(w.Form.ActionResultExport->isEnabled());
        EXPECT_FALSE(w.Form.ActionStartSearchAndExport->isEnabled());
        EXPECT_FALSE(w.Form.ActionFileCreateExecFile->isEnabled());
        // A shortcut that still arrives does nothing.
        w.Form.ActionResultExportExecute();
    };
    w.Form.ActionStartSearch->trigger();
    EXPECT_TRUE(seen);
    // Once the search ends the export command is enabled again.
    EXPECT_TRUE(w.Form.ActionResultExport->isEnabled());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(ExportCommands, HidingInTheTrayDuringAnExportStopsTheRun)
{
    TUiTestScope scope;
    Window w(scope);
    auto tray = std::make_unique<TFakeTaskTray>(true);
    // The raw pointer is taken before the move, since the form owns the tray afterwards.
    TFakeTaskTray* fakeTray = tray.get();
    w.Form.SetTaskTray(std::move(tray));
    // With InTasktray on, minimizing hides the window into the tray, which is what ends the
    // running export.
    w.Form.GetAppConfig()->SetInTasktray(true);
    const QString out = w.PrepareHtmlExport();
    w.Form.ActionStartSearch->trigger();
    scope.Pump().OnProcess = [&] {
        TFormExportStatus* status = w.Form.GetExportStatusForm();
        // Minimizes once the progress bar reaches 1; the isMinimized check keeps it to a single
        // showMinimized even though OnProcess runs repeatedly.
        if (status != nullptr && status->ProgressBar1->value() == 1 && !w.Form.isMinimized())
            w.Form.showMinimized();
    };
    w.AnswerExportWindow(true);
    w.Form.ActionResultExport->trigger();
    // Fewer than three pages and no index.html show the run stopped before it finished.
    EXPECT_LT(Pages(out), 3);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/index.html")));
    EXPECT_FALSE(fakeTray->Visible);
}

// ---------------------------------------------------------------------------
// Creating an auto-run file
// ---------------------------------------------------------------------------

TEST(ExportCommands, AnAutoRunFileIsACopyWithTheFlagSet)
{
    TUiTestScope scope;
    Window w(scope);
    const QString out = w.PrepareHtmlExport();
    w.Form.EditKeyword->setText(QStringLiteral("needle"));
    // The picker answers with a name without extension; the form adds ".qvnx", as the path checked
    // below shows.
    scope.DialogsSeen().FileNames = {scope.ConfigHome() + QStringLiteral("/nightly")};
    w.AnswerExportWindow(true);
    w.Form.ActionFileCreateExecFile->trigger();

    const QString written = scope.ConfigHome() + QStringLiteral("/nightly.qvnx");
    ASSERT_TRUE(QFileInfo(written).isFile());
    TProjectConf saved;
    // The written file is read back through the project's own loader, so what is checked is what a
    // later run would see.
    saved.LoadProject(*TProjectConf::OpenProjectIni(written));
    EXPECT_TRUE(saved.GetAutoExec());
    EXPECT_EQ(saved.GetKeyword(), QStringLiteral("needle"));
    EXPECT_EQ(saved.GetHtmlSaveDir(), out);
    EXPECT_EQ(saved.GetFileType(), TProjectConf::FileTypeHtml);
    // The open project is still the unnamed one, without the flag.
    EXPECT_FALSE(w.Form.GetProject()->GetAutoExec());
    EXPECT_TRUE(w.Form.GetProject()->GetProjectFileName().isEmpty());
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane"));
    // The single box is the confirmation; the export window answer adds none.
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Confirmation);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Text, QStringLiteral("自動実行ファイルを作成しました。"));
}

TEST(ExportCommands, NoAutoRunFileWithoutTargetsOrWhenCancelled)
{
    TUiTestScope scope;
    Window w(scope);
    // With no targets the command stops at this box before any export window opens.
    w.Form.ActionFileCreateExecFile->trigger();
    EXPECT_EQ(scope.DialogsSeen().Texts(), QStringList{QStringLiteral("変換対象がありません。")});

    w.PrepareHtmlExport();
    w.Form.GetProject()->SetFileType(TProjectConf::FileTypeEml);
    // Cancelling the export window ends the command before the save picker, so no picker request
    // is recorded.
    w.AnswerExportWindow(false);
    w.Form.ActionFileCreateExecFile->trigger();
    EXPECT_TRUE(scope.DialogsSeen().Requests.empty());

    // The save picker cancelled: nothing written, the confirmed settings kept.
    w.AnswerExportWindowWith(TProjectConf::FileTypeHtml);
    w.Form.ActionFileCreateExecFile->trigger();
    // No file names are scripted, so the one picker request is answered as cancelled.
    EXPECT_EQ(scope.DialogsSeen().Requests.size(), 1u);
    EXPECT_EQ(w.Form.GetProject()->GetFileType(), TProjectConf::FileTypeHtml);
    EXPECT_EQ(QDir(scope.ConfigHome()).entryList({QStringLiteral("*.qvnx")}, QDir::Files), QStringList());
    // The one message is still the earlier no-targets box; both cancellations added none.
    EXPECT_EQ(scope.DialogsSeen().Messages.size(), 1u);
}

// ---------------------------------------------------------------------------
// The automatic run
// ---------------------------------------------------------------------------

TEST(AutoRun, ACommandLineProjectThatExportsEverythingClosesTheProgram)
{
    TUiTestScope scope;
    // Nothing under new/ exists yet, so the run must create out itself.
    const QString out = scope.ConfigHome() + QStringLiteral("/new/out");
    const QString project = scope.ConfigHome() + QStringLiteral("/run.qvnx");
    WriteProject(project, MailFolder(scope), out);
    Window w(scope, {project});
    // A run that exported everything closes the program: the window is hidden and the exit status
    // is 0.
    EXPECT_FALSE(w.Form.isVisible());
    EXPECT_EQ(w.Form.GetExitStatus(), 0);
    // The missing output folder was made without asking.
    EXPECT_EQ(Pages(out), 3);
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

struct FailedRunRow {
    const char* Name;
    // Every '@' is replaced with the scope's config home before use.
    QString Out;      // "@" stands for the settings folder
    QString Keyword;
    QString Target;   // the one target's folder ("@" as above); "": the mail folder
    // Adds a kind-1 target whose .dbx file does not exist, so one target fails to open.
    bool AddMissingTarget;
    // Written with SetPlace when not 0; the row with 9 expects the out-of-range error in the log.
    int Place;
    QString Said;     // the text of the one box shown; "": none
    // Whether a search result object exists after the run, i.e. whether the run got past its
    // checks.
    bool Searched;
    QString Logged;   // the start of the error log's first line ("@" as above); "": the log stays shut
    int Pages;        // mail pages exported
};

// Each row is run twice by the test below, attended and unattended, with a fresh scope each time.
const FailedRunRow FailedRuns[] = {
    {"OutputFolderCannotBeMade", QStringLiteral("@/a-file/out"), {}, {}, false, 0,
     QStringLiteral("保存先フォルダの作成に失敗しました。"), false, {}, 0},
    {"NoOutputFolder", {}, {}, {}, false, 0, QStringLiteral("ディレクトリを作成できません"), false, {}, 0},
    {"NothingFound", QStringLiteral("@/out"), QStringLiteral("nowhere-to-be-found"), {}, false, 0, NoMails, true, {}, 0},
    {"ATargetCannotBeRead", QStringLiteral("@/out"), {}, {}, true, 0, {}, true,
     QStringLiteral("ファイルのオープンに失敗しました。"), 3},
    // A moved store is why nothing was found: that is the reason given, not
    // an empty mailbox.
    {"TheOnlyStoreWasMoved", QStringLiteral("@/out"), {}, QStringLiteral("@/moved"), false, 0, {}, true,
     QStringLiteral("変換対象が見つかりません。\n@/moved"), 0},
    {"APlaceOutOfRange", QStringLiteral("@/out"), {}, {}, false, 9, {}, true,
     QStringLiteral("SearchPlage is out of range."), 0},
};

class AutoRunFailure : public testing::TestWithParam<FailedRunRow> {};

// Shown, and the program stays open; with nobody watching the same run
// writes its boxes to standard error, ends the program and says 1.
TEST_P(AutoRunFailure, KeepsTheWindowAndShowsWhy)
{
    // A fresh TUiTestScope per mode keeps the recorded dialogs and files of one pass out of the
    // other.
    const FailedRunRow& row = GetParam();
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        TUiTestScope scope;
        // a-file is a plain file, so the row whose Out is "@/a-file/out" cannot have its output
        // folder made.
        ASSERT_TRUE(WriteFile(scope.ConfigHome() + QStringLiteral("/a-file"), "not a folder"));
        // Replaces every '@', so a logged line that quotes a path can be matched against this
        // scope's home.
        const auto inHome = [&scope](QString text) { return text.replace(QLatin1Char('@'), scope.ConfigHome()); };
        const QString out = inHome(row.Out);
        const QString project = scope.ConfigHome() + QStringLiteral("/run.qvnx");
        WriteProject(project, row.Target.isEmpty() ? MailFolder(scope) : inHome(row.Target), out, row.Keyword);
        // The file is reopened and saved again only for rows that need what WriteProject cannot
        // set.
        if (row.AddMissingTarget || row.Place != 0) {
            TProjectConf edited;
            edited.LoadProject(*TProjectConf::OpenProjectIni(project));
            if (row.AddMissingTarget)
                edited.GetTargets()->emplace_back(1, scope.ConfigHome() + QStringLiteral("/missing.dbx"));
            edited.SetPlace(row.Place);
            TMemIniFile ini(project);
            edited.SaveProject(ini);
            ini.UpdateFile();
        }
        Window w(scope, {project}, unattended);
        EXPECT_EQ(w.Form.GetSearchResult() != nullptr, row.Searched);
        const QStringList& log = TErrorLog::GetInstance().GetList();
        if (row.Logged.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join(u'|').toStdString();
        } else {
            // Only the start of the first line is matched; the log is joined with '|' into the
            // failure message to show what was written.
            EXPECT_TRUE(!log.isEmpty() && log.constFirst().startsWith(inHome(row.Logged)))
                << log.join(u'|').toStdString();
        }
        EXPECT_EQ(Pages(out), row.Pages);
        if (unattended) {
            EXPECT_FALSE(w.Form.isVisible());
            EXPECT_EQ(w.Form.GetExitStatus(), 1);
            EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
            // With nobody watching no boxes are recorded, so the visibility, box and error-log
            // checks apply only to the attended pass.
            continue;
        }
        EXPECT_TRUE(w.Form.isVisible());
        EXPECT_EQ(w.Form.GetExitStatus(), 0);
        EXPECT_EQ(scope.DialogsSeen().Texts(), row.Said.isEmpty() ? QStringList() : QStringList{row.Said});
        EXPECT_EQ(w.Form.GetErrorLogForm()->isVisible(), !row.Logged.isEmpty());
        // When nothing was exported no index.html must be left in the output folder either.
        if (row.Pages == 0) {
            EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/index.html")));
        }
    }
}

// The generator names each case after its row, e.g. Projects/AutoRunFailure.NoOutputFolder.
INSTANTIATE_TEST_SUITE_P(Projects, AutoRunFailure, testing::ValuesIn(FailedRuns),
                         [](const testing::TestParamInfo<FailedRunRow>& info) { return std::string(info.param.Name); });

// The automatic run checks the settings as the export window does, before
// anything is searched or written: attended, the reason is shown and the
// window stays; with nobody watching, the program ends with 1.
TEST(AutoRun, SettingsTheExportWindowRefusesEndTheRunBeforeTheSearch)
{
    // Each row applies one setting the export window refuses; row.Said is the reason the attended
    // pass must show.
    for (const BadExportSettings::TRow& row : BadExportSettings::kRows) {
        for (const bool unattended : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.Name << (unattended ? ", unattended" : ", attended"));
            TUiTestScope scope;
            const QString out = scope.ConfigHome() + QStringLiteral("/out");
            ASSERT_TRUE(QDir().mkpath(out));
            const QString path = scope.ConfigHome() + QStringLiteral("/run.qvnx");
            {
                TProjectConf project;
                project.GetTargets()->emplace_back(0, MailFolder(scope));
                row.Apply(project, out);
                project.SetAutoExec(true);
                TMemIniFile ini(path);
                project.SaveProject(ini);
                ini.UpdateFile();
            }
            Window w(scope, {path}, unattended);
            EXPECT_EQ(w.Form.GetSearchResult(), nullptr);
            // out was made empty beforehand, so an empty listing shows nothing at all was written.
            EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
            if (unattended) {
                EXPECT_FALSE(w.Form.isVisible());
                EXPECT_EQ(w.Form.GetExitStatus(), 1);
                EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
            } else {
                EXPECT_TRUE(w.Form.isVisible());
                EXPECT_EQ(scope.DialogsSeen().Texts(), QStringList{QString::fromStdU16String(row.Said)});
            }
        }
    }
}

TEST(AutoRun, NobodyWatchingAMissingProjectEndsTheProgramWithOne)
{
    TUiTestScope scope;
    // This project path is never written, so the run cannot even open its file.
    Window w(scope, {scope.ConfigHome() + QStringLiteral("/none.qvnx")}, true);
    EXPECT_FALSE(w.Form.isVisible());
    EXPECT_EQ(w.Form.GetExitStatus(), 1);
}

// Nobody could ever work on these in the window: the program ends at once.
TEST(AutoRun, NobodyWatchingAProjectThatStartsNoRunEndsTheProgramWithOne)
{
    // The third entry's bytes are unused: the loop writes a real project for it and then clears
    // its flag.
    const std::pair<const char*, QByteArray> files[] = {
        {"an empty file", QByteArray()},
        {"random bytes", QByteArray("\x89\x00\xff\x13PNG\r\n\x1a\n\xde\xad", 12)},
        {"a project without the auto-run flag", QByteArray()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        TUiTestScope scope;
        const QString project = scope.ConfigHome() + QStringLiteral("/run.qvnx");
        // Chosen by the entry's name, since the third case needs a project written by TProjectConf
        // rather than raw bytes.
        if (QByteArray(name).startsWith("a project")) {
            const QString out = scope.ConfigHome() + QStringLiteral("/out");
            WriteProject(project, MailFolder(scope), out);
            TProjectConf edited;
            edited.LoadProject(*TProjectConf::OpenProjectIni(project));
            edited.SetAutoExec(false);
            TMemIniFile ini(project);
            edited.SaveProject(ini);
            ini.UpdateFile();
        } else {
            ASSERT_TRUE(WriteFile(project, bytes));
        }
        Window w(scope, {project}, true);
        EXPECT_FALSE(w.Form.isVisible());
        EXPECT_EQ(w.Form.GetExitStatus(), 1);
        EXPECT_EQ(w.Form.GetSearchResult(), nullptr);
    }
}

TEST(AutoRun, ADroppedAutoRunProjectRunsAndTheProgramStaysOpen)
{
    TUiTestScope scope;
    const QString out = scope.ConfigHome() + QStringLiteral("/out");
    const QString project = scope.ConfigHome() + QStringLiteral("/run.qvnx");
    WriteProject(project, MailFolder(scope), out);
    Window w(scope);
    // The drop is queued; processEvents lets the dropped project open and run.
    Drop(&w.Form, {project});
    QCoreApplication::processEvents();
    EXPECT_EQ(Pages(out), 3);
    // Unlike a command-line run, a dropped one leaves the program open.
    EXPECT_TRUE(w.Form.isVisible());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
    // The dropped file becomes the open project, named after its path.
    EXPECT_EQ(w.Form.GetProject()->GetProjectFileName(), project);
}

} // namespace
