// The main window's target and project commands, driven through the window
// without a display: the target window is answered from inside its own
// modal loop, file pickers and boxes by scripted dialogs.
#include "ui/UnitFormMain.h"

#include "platform/TMemIniFile.h"
#include "project/TProjectConf.h"
#include "project/TSearchResult.h"
#include "ui/TAppConfig.h"
#include "ui/TTargetGrid.h"
#include "ui/UnitFormSelectTarget.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Status bar text after a successful save; tests check that it is absent when a save fails.
const QString Saved = QStringLiteral("保存しました。");

// A window on screen whose start-up handler has run.
struct Window {
    TUiTestScope& Scope;
    TFormMain Form;
    explicit Window(TUiTestScope& scope, const QStringList& commandLine = {})
        : Scope(scope)
    {
        Form.SetCommandLine(commandLine);
        Form.show();
        QCoreApplication::processEvents();
    }
    // Reads the project's own target list, not the grid, so tests compare what would be saved; the
    // grid's rows are checked separately with RowCount.
    QList<std::pair<int, QString>> Targets() const
    {
        QList<std::pair<int, QString>> targets;
        for (const TExportTarget& target : *Form.GetProject()->GetTargets())
            targets.append({target.GetType(), target.GetPath()});
        return targets;
    }
    // Answers the next target window: kind and path as given, then OK.
    void AnswerTargetWindow(int kind, const QString& path)
    {
        // Queued for the next modal window, so it must be set before the action that opens the
        // target window.
        Scope.OnModal([kind, path](QWidget* modal) {
            auto* form = qobject_cast<TFormSelectTarget*>(modal);
            ASSERT_NE(form, nullptr);
            form->SetTargetType(kind);
            form->ComboBoxDirectory->setEditText(path);
            form->BtnOk->click();
            // A refused path leaves the window open: give up as a person would.
            if (form->isVisible())
                form->reject();
        });
    }
    // Goes through the target window like a person, so the path is checked for duplicates and
    // recorded in the target history.
    void AddTarget(int kind, const QString& path)
    {
        AnswerTargetWindow(kind, path);
        Form.ActionAddTarget->trigger();
    }
    // Row 0 is the grid's heading row, so row 1 is the first target; SelectTargetRow(2) picks the
    // second target.
    void SelectTargetRow(int row) { Form.GetTargetGrid()->SetCurrentCell(1, row); }
    // The message currently shown in the status bar, empty after clearMessage.
    QString Status() const { return Form.statusBar()->currentMessage(); }
};

QString Folder(TUiTestScope& scope, const QString& name)
{
    // Made on disk because the target window is given folder paths that exist.
    const QString path = scope.ConfigHome() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

// A project file written by the project's own code.
void WriteProject(const QString& path, const QList<std::pair<int, QString>>& targets,
                  const QString& keyword, bool autoExec = false)
{
    TProjectConf project;
    for (const auto& [type, target] : targets)
        project.GetTargets()->emplace_back(type, target);
    project.SetKeyword(keyword);
    // A place and a start date that differ from a new project, so a window filled from the file
    // can be told apart.
    project.SetPlace(2);
    project.SetStartDateEnabled(true);
    project.SetStartDate(TDateTime::FromQDateTime(QDateTime(QDate(2014, 3, 1), QTime(0, 0))));
    project.SetAutoExec(autoExec);
    TMemIniFile ini(path);
    project.SaveProject(ini);
    ini.UpdateFile();
}

// Loads from disk through OpenProjectIni, so checks see what was actually written.
TProjectConf ReadProject(const QString& path)
{
    TProjectConf project;
    project.LoadProject(*TProjectConf::OpenProjectIni(path));
    return project;
}

// A fresh TAppConfig loads the stored settings, so this returns the history on disk rather than
// the form's copy.
QStringList StoredHistory()
{
    TAppConfig stored;
    stored.LoadSettings();
    return stored.GetHistory();
}

} // namespace

TEST(TargetCommands, AddEditAndDeleteGoThroughTheTargetWindow)
{
    TUiTestScope scope;
    Window w(scope);
    const QString a = Folder(scope, QStringLiteral("a")), b = Folder(scope, QStringLiteral("b")),
                  c = Folder(scope, QStringLiteral("c")), d = Folder(scope, QStringLiteral("d"));
    // Three targets through the window; with the heading row the grid then has 4 rows.
    w.AddTarget(0, a);
    w.AddTarget(2, b);
    w.AddTarget(0, c);
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, a}, {2, b}, {0, c}}));
    EXPECT_EQ(w.Form.GetTargetGrid()->RowCount(), 4);

    // Kept path and new kind: accepted in place.
    w.SelectTargetRow(2);
    // Row 2 is b; the same path with kind 3 is accepted in place.
    w.AnswerTargetWindow(3, b);
    w.Form.ActionUpdateTarget->trigger();
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, a}, {3, b}, {0, c}}));
    // Another target's path is refused; nothing changes.
    w.AnswerTargetWindow(0, a);
    w.Form.ActionUpdateTarget->trigger();
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, a}, {3, b}, {0, c}}));
    EXPECT_EQ(scope.DialogsSeen().Texts(), QStringList{QStringLiteral("選択されたファイルは既に登録されています。")});
    // A new path d replaces b in the still-selected row 2.
    w.AnswerTargetWindow(0, d);
    w.Form.ActionUpdateTarget->trigger();
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, a}, {0, d}, {0, c}}));

    // Deletes the current row, d, leaving a and c and three grid rows.
    w.Form.ActionDeleteTarget->trigger();
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, a}, {0, c}}));
    EXPECT_EQ(w.Form.GetTargetGrid()->RowCount(), 3);
    EXPECT_EQ(scope.PendingModals(), 0u);
    // The paths confirmed are remembered, newest first; the refused one is not.
    TAppConfig stored;
    stored.LoadSettings();
    EXPECT_EQ(stored.GetTargetHistory(), (QStringList{d, b, c, a}));
}

TEST(TargetCommands, EditingNeverAppendsWhenTheEditedRowWentAway)
{
    TUiTestScope scope;
    Window w(scope);
    const QString a = Folder(scope, QStringLiteral("a")), b = Folder(scope, QStringLiteral("b"));
    // Added through the grid directly, so no target window opens and no history is recorded.
    w.Form.GetTargetGrid()->AddTarget(0, a);
    w.Form.GetTargetGrid()->AddTarget(0, b);
    w.SelectTargetRow(2);
    // The window opens for row 2 (b); the handler deletes that row before clicking OK.
    scope.OnModal([&](QWidget* modal) {
        auto* form = qobject_cast<TFormSelectTarget*>(modal);
        ASSERT_NE(form, nullptr);
        // The edited target disappears (and the current row moves) while the window is open.
        w.Form.GetTargetGrid()->DeleteTarget(2);
        w.SelectTargetRow(1);
        form->ComboBoxDirectory->setEditText(Folder(scope, QStringLiteral("new")));
        form->BtnOk->click();
    });
    w.Form.ActionUpdateTarget->trigger();
    // Only a remains: the new path is neither appended nor written into row 1.
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, a}}));
}

TEST(TargetCommands, EditAndDeleteOnAnEmptyListDoNothing)
{
    TUiTestScope scope;
    Window w(scope);
    w.Form.ActionUpdateTarget->trigger();
    w.Form.ActionDeleteTarget->trigger();
    EXPECT_TRUE(w.Targets().isEmpty());
    // Even with no targets the grid shows 2 rows: the heading and one empty row.
    EXPECT_EQ(w.Form.GetTargetGrid()->RowCount(), 2);
}

TEST(ProjectCommands, SaveReopenAndSaveAsKeepTargetsConditionsAndCaption)
{
    TUiTestScope scope;
    Window w(scope);
    const QString mail = Folder(scope, QStringLiteral("mail"));
    w.AddTarget(2, mail);
    // A keyword with a space and non-ASCII text, to check it survives the save and reload
    // unchanged.
    w.Form.EditKeyword->setText(QStringLiteral("見積 書"));
    w.Form.ComboBoxPlace->setCurrentIndex(2);
    w.Form.CheckBoxEndDate->setChecked(true);
    w.Form.DateTimePickerEnd->setDate(QDate(2014, 3, 31));

    // Save on a never-saved project asks for a name; one without an extension gets ".qvn".
    scope.DialogsSeen().FileNames = {scope.ConfigHome() + QStringLiteral("/search")};
    w.Form.ActionFileSave->trigger();
    const QString saved = scope.ConfigHome() + QStringLiteral("/search.qvn");
    ASSERT_TRUE(QFileInfo(saved).isFile());
    EXPECT_EQ(w.Status(), Saved);
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane - search.qvn"));
    // The tray tooltip follows the window title.
    EXPECT_EQ(w.Form.GetTaskTray()->GetToolTip(), w.Form.windowTitle());
    EXPECT_EQ(w.Form.GetProject()->GetProjectFileName(), saved);
    // A successful save records the file as the one entry in the recent list.
    EXPECT_EQ(StoredHistory(), QStringList{saved});
    const TProjectConf file = ReadProject(saved);
    EXPECT_EQ(file.GetKeyword(), QStringLiteral("見積 書"));
    EXPECT_EQ(file.GetPlace(), 2);
    EXPECT_TRUE(file.GetEndDateEnabled());
    EXPECT_EQ(file.GetEndDate().ToQDateTime().date(), QDate(2014, 3, 31));

    // A new project clears the targets, keyword and title, so the reopen below is what refills
    // them.
    w.Form.ActionFileNew->trigger();
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_TRUE(w.Targets().isEmpty());
    EXPECT_TRUE(w.Form.EditKeyword->text().isEmpty());

    // The reopen menu is built when the File menu opens.
    w.Form.MenuFileClick();
    ASSERT_EQ(w.Form.MenuFileReOpen->actions().size(), 1);
    EXPECT_TRUE(w.Form.MenuFileReOpen->menuAction()->isEnabled());
    // The menu entry shows the project's full path.
    EXPECT_EQ(w.Form.MenuFileReOpen->actions()[0]->text(), saved);
    w.Form.MenuFileReOpen->actions()[0]->trigger();
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{2, mail}}));
    EXPECT_EQ(w.Form.GetTargetGrid()->RowCount(), 2);
    EXPECT_EQ(w.Form.EditKeyword->text(), QStringLiteral("見積 書"));
    EXPECT_EQ(w.Form.ComboBoxPlace->currentIndex(), 2);
    EXPECT_TRUE(w.Form.CheckBoxEndDate->isChecked());
    EXPECT_EQ(w.Form.DateTimePickerEnd->date(), QDate(2014, 3, 31));
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane - search.qvn"));

    // Save As with another extension keeps it and puts the new name first.
    const QString other = scope.ConfigHome() + QStringLiteral("/copy.txt");
    scope.DialogsSeen().FileNames = {other};
    w.Form.ActionFileSaveAs->trigger();
    EXPECT_TRUE(QFileInfo(other).isFile());
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane - copy.txt"));
    // The Save As name goes to the front of the recent list, ahead of the earlier file.
    EXPECT_EQ(StoredHistory(), (QStringList{other, saved}));
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(ProjectCommands, SaveKeepsTheAutoRunFlagAndSaveAsClearsItOnceWritten)
{
    TUiTestScope scope;
    const QString mail = Folder(scope, QStringLiteral("mail"));
    const QString autoRun = scope.ConfigHome() + QStringLiteral("/run.qvnx");
    WriteProject(autoRun, {{0, mail}}, QStringLiteral("k"), true);
    Window w(scope);
    // Opened directly, so the project keeps the auto-run flag it was written with.
    w.Form.OpenProjectFile(autoRun, false);
    ASSERT_TRUE(w.Form.GetProject()->GetAutoExec());

    // The project already has a name, so Save writes straight to it with no picker, and the flag
    // stays in the file.
    w.Form.ActionFileSave->trigger();
    EXPECT_TRUE(ReadProject(autoRun).GetAutoExec());
    EXPECT_TRUE(w.Form.GetProject()->GetAutoExec());

    // A Save As that fails keeps the flag of the open project.
    scope.DialogsSeen().FileNames = {scope.ConfigHome() + QStringLiteral("/missing/folder/a.qvn")};
    w.Form.ActionFileSaveAs->trigger();
    EXPECT_TRUE(w.Form.GetProject()->GetAutoExec());
    // The failed write into a folder that does not exist is reported with one box.
    EXPECT_EQ(scope.DialogsSeen().Messages.size(), 1u);

    const QString plain = scope.ConfigHome() + QStringLiteral("/plain.qvn");
    scope.DialogsSeen().FileNames = {plain};
    // A successful Save As clears the flag both in the new file and in the open project.
    w.Form.ActionFileSaveAs->trigger();
    EXPECT_FALSE(ReadProject(plain).GetAutoExec());
    EXPECT_FALSE(w.Form.GetProject()->GetAutoExec());
}

TEST(ProjectCommands, AFailingSaveIsReportedAndNotAnnouncedAsSaved)
{
    TUiTestScope scope;
    Window w(scope);
    const QString mail = Folder(scope, QStringLiteral("mail"));
    w.Form.GetTargetGrid()->AddTarget(0, mail);
    // A folder stands where the project file should be written.
    const QString blocked = Folder(scope, QStringLiteral("blocked.qvn"));
    scope.DialogsSeen().FileNames = {blocked};
    w.Form.ActionFileSave->trigger();
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_FALSE(scope.DialogsSeen().Messages[0].Text.isEmpty());
    EXPECT_NE(w.Status(), Saved);
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_TRUE(w.Form.GetProject()->GetProjectFileName().isEmpty());
    // No settings file exists, so a failed save added nothing to the recent list.
    EXPECT_FALSE(QFileInfo::exists(TAppConfig::GetSettingsFileName()));

    // Saving over a named project whose file went read-only-by-folder likewise.
    const QString good = scope.ConfigHome() + QStringLiteral("/good.qvn");
    scope.DialogsSeen().FileNames = {good};
    w.Form.ActionFileSaveAs->trigger();
    ASSERT_EQ(w.Status(), Saved);
    w.Form.statusBar()->clearMessage();
    // The file is replaced by a folder of the same name, so the next plain Save fails as well.
    QFile::remove(good);
    QDir().mkpath(good);
    w.Form.ActionFileSave->trigger();
    // A second box, from this save.
    EXPECT_EQ(scope.DialogsSeen().Messages.size(), 2u);
    EXPECT_NE(w.Status(), Saved);
}

TEST(ProjectCommands, AProjectFromTheCommandLineFillsGridAndConditions)
{
    TUiTestScope scope;
    const QString mail = Folder(scope, QStringLiteral("mail"));
    const QString project = scope.ConfigHome() + QStringLiteral("/p.qvn");
    WriteProject(project, {{0, mail}, {2, mail + QStringLiteral("/x")}}, QStringLiteral("needle"));
    // Given relative to the folder the program started in.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(scope.ConfigHome());
    Window w(scope, {QStringLiteral("p.qvn")});
    // Restored right after construction, since the start-up handler has already turned the
    // relative name into a full path by then.
    QDir::setCurrent(previous);
    // The stored command line holds the absolute path, not the relative name given.
    EXPECT_EQ(w.Form.GetCommandLine().value(0), project);
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, mail}, {2, mail + QStringLiteral("/x")}}));
    // Two targets plus the heading row.
    EXPECT_EQ(w.Form.GetTargetGrid()->RowCount(), 3);
    EXPECT_EQ(w.Form.EditKeyword->text(), QStringLiteral("needle"));
    EXPECT_EQ(w.Form.ComboBoxPlace->currentIndex(), 2);
    EXPECT_TRUE(w.Form.CheckBoxStartDate->isChecked());
    EXPECT_EQ(w.Form.DateTimePickerStart->date(), QDate(2014, 3, 1));
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane - p.qvn"));
    EXPECT_EQ(StoredHistory(), QStringList{project});
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(ProjectCommands, StartUpOpensTheCommandLineProjectOrTheLastOne)
{
    struct Row {
        const char* Name;
        bool LoadLast;
        bool LastExists;
        QStringList CommandLine;  // "last" and "other" stand for the two files
        QString Opened;           // "" when nothing opens
    } const rows[] = {
        {"no argument, load-last on", true, true, {}, QStringLiteral("last")},
        {"no argument, load-last off", false, true, {}, {}},
        {"no argument, the last project deleted", true, false, {}, {}},
        {"an argument wins over the last project", true, true, {QStringLiteral("other")}, QStringLiteral("other")},
        {"a missing argument opens nothing, not even the last", true, true, {QStringLiteral("none")}, {}},
        {"an auto-run project from the command line opens, then runs (it has no targets)", false, true,
         {QStringLiteral("run")}, QStringLiteral("run")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TUiTestScope scope;
        // Every name gets ".qvn"; "none" is never written, so that row's argument points at a
        // missing file.
        auto path = [&](const QString& name) { return scope.ConfigHome() + QLatin1Char('/') + name + ".qvn"; };
        WriteProject(path(QStringLiteral("other")), {}, QStringLiteral("other"));
        // The auto-run project has no targets, so its run stops at the no-targets box.
        WriteProject(path(QStringLiteral("run")), {}, QStringLiteral("run"), true);
        if (row.LastExists)
            WriteProject(path(QStringLiteral("last")), {}, QStringLiteral("last"));
        TAppConfig stored;
        stored.SetStartupLoadLastFile(row.LoadLast);
        // The recent list always names "last", even in the row where its file was not written.
        stored.AddHistory(path(QStringLiteral("last")));
        stored.SaveSettings();
        QStringList commandLine;
        for (const QString& name : row.CommandLine)
            commandLine << path(name);
        Window w(scope, commandLine);
        EXPECT_EQ(w.Form.EditKeyword->text(), row.Opened);
        // When nothing opens the project stays unnamed.
        EXPECT_EQ(w.Form.GetProject()->GetProjectFileName(), row.Opened.isEmpty() ? QString() : path(row.Opened));
        const bool autoRun = row.Opened == QStringLiteral("run");
        EXPECT_EQ(scope.DialogsSeen().Texts(),
                  autoRun ? QStringList{QStringLiteral("変換対象がありません。")} : QStringList());
        if (autoRun) {
            // A run that did not succeed leaves the program open.
            EXPECT_TRUE(w.Form.isVisible());
            // Started from the command line with its flag set: kept out of the recent list.
            EXPECT_EQ(StoredHistory(), QStringList{path(QStringLiteral("last"))});
        }
    }
}

TEST(ProjectCommands, ADamagedProjectWarnsAndLeavesAnEmptyUnnamedProject)
{
    TUiTestScope scope;
    const QString mail = Folder(scope, QStringLiteral("mail"));
    const QString good = scope.ConfigHome() + QStringLiteral("/good.qvn");
    WriteProject(good, {{0, mail}}, QStringLiteral("k"));
    const QString damaged = scope.ConfigHome() + QStringLiteral("/damaged.qvn");
    // The TARGET section claims 99999 entries and lists none.
    ASSERT_TRUE(WriteFile(damaged, "[TARGET]\r\nSIZE=99999\r\n[KEYWORD]\r\nKEYWORD=x\r\n"));
    Window w(scope);
    w.Form.OpenProjectFile(good, false);
    ASSERT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane - good.qvn"));

    w.Form.OpenProjectFile(damaged, false);
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Warning);
    EXPECT_FALSE(scope.DialogsSeen().Messages[0].Text.isEmpty());
    EXPECT_TRUE(w.Targets().isEmpty());
    EXPECT_TRUE(w.Form.EditKeyword->text().isEmpty());
    EXPECT_TRUE(w.Form.GetProject()->GetProjectFileName().isEmpty());
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(w.Form.GetTaskTray()->GetToolTip(), QStringLiteral("Quorvane"));
    // The damaged file is not added to the recent list; only good is there.
    EXPECT_EQ(StoredHistory(), QStringList{good});

    // A missing file is only reported: the open project stays.
    w.Form.OpenProjectFile(good, false);
    const QString missing = scope.ConfigHome() + QStringLiteral("/gone.qvn");
    w.Form.OpenProjectFile(missing, false);
    // The box names the missing path followed by the fixed text.
    EXPECT_EQ(scope.DialogsSeen().Messages.back().Text, missing + QStringLiteral("が見つかりませんでした。"));
    EXPECT_EQ(w.Targets().size(), 1);
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane - good.qvn"));
}

TEST(ProjectCommands, AFailedHistoryWriteStillLeavesTheOpenedProjectWhole)
{
    TUiTestScope scope;
    const QString mail = Folder(scope, QStringLiteral("mail"));
    const QString project = scope.ConfigHome() + QStringLiteral("/p.qvn");
    WriteProject(project, {{0, mail}}, QStringLiteral("needle"));
    Window w(scope);
    // The settings file can be neither read nor written.
    QDir().mkpath(TAppConfig::GetSettingsFileName());
    scope.DialogsSeen().FileNames = {project};
    w.Form.ActionFileOpen->trigger();
    // One box, from the failed settings write; the opened project still fills the window.
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(w.Form.EditKeyword->text(), QStringLiteral("needle"));
    EXPECT_EQ(w.Targets().size(), 1);
    // Saving now writes what was opened, not empty conditions.
    w.Form.ActionFileSave->trigger();
    EXPECT_EQ(ReadProject(project).GetKeyword(), QStringLiteral("needle"));
    EXPECT_EQ(ReadProject(project).GetTargets()->size(), 1u);
}

TEST(ProjectCommands, TheReopenMenuOpensByPositionAndKeepsAMissingEntry)
{
    TUiTestScope scope;
    // '&' in the name checks how menu entries show it.
    const QString a = scope.ConfigHome() + QStringLiteral("/a&b.qvn");
    const QString b = scope.ConfigHome() + QStringLiteral("/b.qvn");
    WriteProject(a, {}, QStringLiteral("a"));
    TAppConfig stored;
    stored.AddHistory(a);
    stored.AddHistory(b);  // never written: missing
    stored.SaveSettings();
    Window w(scope);
    w.Form.MenuFileClick();
    ASSERT_EQ(w.Form.MenuFileReOpen->actions().size(), 2);
    // Newest first, so a is entry 1; its '&' is doubled because Qt takes a single '&' in a menu
    // text as a shortcut marker.
    EXPECT_EQ(w.Form.MenuFileReOpen->actions()[1]->text(), QString(a).replace(u'&', QStringLiteral("&&")));
    // Entry 0 is b, whose file does not exist: it is reported but kept in the list.
    w.Form.MenuFileReOpen->actions()[0]->trigger();
    EXPECT_EQ(scope.DialogsSeen().Texts(), QStringList{b + QStringLiteral("が見つかりませんでした。")});
    EXPECT_EQ(StoredHistory(), (QStringList{b, a}));
    // The menu is rebuilt on each File click, so positions follow the updated history.
    w.Form.MenuFileClick();
    w.Form.MenuFileReOpen->actions()[1]->trigger();
    EXPECT_EQ(w.Form.EditKeyword->text(), QStringLiteral("a"));
    // Opening a moves it to the front.
    EXPECT_EQ(StoredHistory(), (QStringList{a, b}));
}

// As a person reaches it: File by its key, then 開き直す(R), then the first
// recent project, each key given to the menu that is open at the time.
TEST(ProjectCommands, TheReopenMenuOpensByKeysAndOpensItsFirstEntry)
{
    TUiTestScope scope;
    const QString a = scope.ConfigHome() + QStringLiteral("/a.qvn");
    const QString b = scope.ConfigHome() + QStringLiteral("/b.qvn");
    WriteProject(a, {}, QStringLiteral("from a"));
    WriteProject(b, {}, QStringLiteral("from b"));
    TAppConfig stored;
    stored.AddHistory(b);
    stored.AddHistory(a);
    stored.SaveSettings();
    Window w(scope);
    w.Form.activateWindow();
    // Key clicks reach the menus only while the form is the active window.
    QApplication::setActiveWindow(&w.Form);

    // Alt+F opens the File menu by its mnemonic.
    QTest::keyClick(&w.Form, Qt::Key_F, Qt::AltModifier);
    QMenu* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(file, nullptr) << "the File menu did not open";
    // R is the mnemonic that opens the reopen submenu, checked below to be MenuFileReOpen.
    QTest::keyClick(file, Qt::Key_R);
    QMenu* reopen = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(reopen, w.Form.MenuFileReOpen) << "the reopen submenu did not open";
    ASSERT_TRUE(reopen->isEnabled());
    ASSERT_EQ(reopen->actions().size(), 2);
    // a was added last, so it is listed first.
    EXPECT_EQ(reopen->actions()[0]->text(), a);
    EXPECT_EQ(reopen->actions()[1]->text(), b);
    // The first entry is not selected until a key moves there.
    if (reopen->activeAction() == nullptr)
        QTest::keyClick(reopen, Qt::Key_Down);
    ASSERT_EQ(reopen->activeAction(), reopen->actions()[0]);
    // Return triggers the highlighted entry, which closes every open menu.
    QTest::keyClick(reopen, Qt::Key_Return);
    QCoreApplication::processEvents();

    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(w.Form.EditKeyword->text(), QStringLiteral("from a"));
    EXPECT_EQ(w.Form.GetProject()->GetProjectFileName(), a);
    EXPECT_EQ(w.Form.windowTitle(), QStringLiteral("Quorvane - a.qvn"));
    EXPECT_TRUE(scope.DialogsSeen().Texts().isEmpty());
}

TEST(DroppedFiles, AProjectAFolderAndAMissingPathAreHandledAfterTheDrop)
{
    TUiTestScope scope;
    const QString mail = Folder(scope, QStringLiteral("mail"));
    const QString other = Folder(scope, QStringLiteral("other"));
    // An upper-case extension is still taken as a project file.
    const QString project = scope.ConfigHome() + QStringLiteral("/p.QVN");
    WriteProject(project, {{0, mail}}, QStringLiteral("dropped"));
    Window w(scope);
    QString prefilled;
    scope.OnModal([&prefilled](QWidget* modal) {
        auto* form = qobject_cast<TFormSelectTarget*>(modal);
        ASSERT_NE(form, nullptr);
        prefilled = form->ComboBoxDirectory->currentText();
        form->BtnOk->click();
    });
    // Three paths in one drop: a project, a folder and a path that does not exist.
    Drop(&w.Form, {project, other, scope.ConfigHome() + QStringLiteral("/none")});
    // Nothing happens inside the drop itself.
    EXPECT_TRUE(w.Targets().isEmpty());
    // The target window answer is still queued, so no window opened inside the drop.
    EXPECT_EQ(scope.PendingModals(), 1u);
    // Processing events runs the deferred handling: the project opens, the folder opens the target
    // window prefilled with its path, and the missing path shows no box.
    QCoreApplication::processEvents();
    EXPECT_EQ(prefilled, other);
    // The project's target comes first, the dropped folder is appended after it.
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, mail}, {0, other}}));
    EXPECT_EQ(w.Form.EditKeyword->text(), QStringLiteral("dropped"));
    EXPECT_EQ(StoredHistory(), QStringList{project});
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(DroppedFiles, AFolderAlreadyListedIsRefusedAsADuplicate)
{
    TUiTestScope scope;
    const QString mail = Folder(scope, QStringLiteral("mail"));
    Window w(scope);
    w.Form.GetTargetGrid()->AddTarget(0, mail);
    // The window is given the listed path, so OK is refused and the handler closes it.
    w.AnswerTargetWindow(0, mail);
    Drop(&w.Form, {mail});
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Targets().size(), 1);
    EXPECT_EQ(scope.DialogsSeen().Texts(), QStringList{QStringLiteral("選択されたファイルは既に登録されています。")});
}

TEST(DroppedFiles, ADropWhileAModalWindowIsOpenIsIgnored)
{
    TUiTestScope scope;
    const QString mail = Folder(scope, QStringLiteral("mail"));
    const QString other = Folder(scope, QStringLiteral("other"));
    Window w(scope);
    scope.OnModal([&](QWidget* modal) {
        // Dropped while the target window is modal; the event loop runs here so the drop would be
        // handled now if it were not ignored.
        Drop(&w.Form, {other});
        QCoreApplication::processEvents();
        auto* form = qobject_cast<TFormSelectTarget*>(modal);
        ASSERT_NE(form, nullptr);
        form->ComboBoxDirectory->setEditText(mail);
        form->BtnOk->click();
    });
    w.Form.ActionAddTarget->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Targets(), (QList<std::pair<int, QString>>{{0, mail}}));
    // No modal is left waiting, so the drop opened no second target window.
    EXPECT_EQ(scope.PendingModals(), 0u);
}

TEST(DroppedFiles, ADropDuringASearchIsIgnored)
{
    TUiTestScope scope;
    const QString mail = scope.ConfigHome() + QStringLiteral("/mail");
    WriteEmlFolder(mail, {MakeEml(TTestMail()), MakeEml(TTestMail())});
    const QString other = Folder(scope, QStringLiteral("other"));
    Window w(scope);
    w.Form.GetTargetGrid()->AddTarget(0, mail);
    bool opened = false;
    // Records whether any modal opens; a target window for the dropped folder would set it.
    scope.OnModal([&opened](QWidget* modal) {
        opened = true;
        modal->close();
    });
    bool dropped = false;
    scope.Pump().OnProcess = [&] {
        // Drops once, on the first event processing while the search is running.
        if (!dropped && w.Form.IsSearching()) {
            dropped = true;
            Drop(&w.Form, {other});
        }
    };
    w.Form.ActionStartSearch->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(opened);
    // Only the original target remains: the drop added nothing.
    EXPECT_EQ(w.Targets().size(), 1);
}
