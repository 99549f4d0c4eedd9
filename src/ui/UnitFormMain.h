#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "project/ExportRun.h"
#include "project/TSearchDriver.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class TTextView;
class QProgressBar;
class QPushButton;
class QSplitter;
class QWidget;
class TAppConfig;
class TFindResultGrid;
class TFormExportStatus;
class TProjectConf;
class TSearchMail;
class TSearchResult;
class TFileIconList;
class TFormErrorLog;
class TLinkLabel;
class TTargetGrid;
class TTaskTray;

// The main window: target list, search conditions, result grid with the
// mail preview, progress panel of a running search, menus, tool bar, status
// bar and task-tray icon. It owns the project, the settings, the current
// search run, the grids, the hidden error-log window and the file-icon cache.
class TFormMain : public QMainWindow, private ISearchProgress {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Replaces the task-tray icon (tests pass one that needs no desktop).
    void SetTaskTray(std::unique_ptr<TTaskTray> tray);
    TTaskTray* GetTaskTray() const { return FTaskTray.get(); }

    // Whether the one-shot start-up handler has run.
    bool IsStarted() const { return FStarted; }
    // The cancel flag of the search loop.
    bool IsCancelRequested() const { return FCancel; }
    // Threads that build mails while searching (one per core unless set).
    void SetSearchThreads(int threads) { FSearchThreads = threads; }

    TFormErrorLog* GetErrorLogForm() const { return FFormErrorLog; }
    TFindResultGrid* GetResultGrid() const { return FFindResultGrid; }
    TProjectConf* GetProject() const { return FProject.get(); }
    // The current search run; null before the first search and after a reset.
    TSearchResult* GetSearchResult() const { return FSearchResult.get(); }
    // Whether the search loop is running. While it runs, nothing may delete
    // or replace the run or change the targets: those commands are disabled,
    // and dropped files must be ignored.
    bool IsSearching() const { return FSearching; }

    // Runs one search over the project's targets with the window's
    // conditions. Returns true when every target was read, false when the
    // cancel flag stopped it. Failures of a target or a mail go into the
    // error log; an exception that escapes (creating a target's reader)
    // leaves the window in its idle state and reaches the caller.
    bool SearchMails();
    // "変換対象がありません。" without targets, else "".
    QString GetNoTargetMessage() const;
    // Shows the no-target message in an information box; true when it did.
    bool WarnIfNoTargets();
    // Empties the project, the run, the grids, the conditions and the preview.
    void ResetProject();
    // Hides the header panel and empties the body; the attachment list stays.
    void ClearMailPreview();
    // The conditions as the controls hold them, phrases trimmed and the end
    // date at 23:59:59.999 of its day.
    TSearchMail ReadConditions() const;
    // The settings, loaded at construction; the target window records its
    // path history here.
    TAppConfig* GetAppConfig() const { return FAppConfig.get(); }
    TTargetGrid* GetTargetGrid() const { return FTargetGrid; }

    // Shows the error-log window with the log's messages when the log holds
    // at least one; returns whether it did.
    bool ShowErrorLogIfAny();

    // The arguments after the program's name; the first names a project to
    // open at start-up. Taken from the application at construction; a
    // relative path is made absolute against the folder the program started in.
    void SetCommandLine(const QStringList& arguments);
    const QStringList& GetCommandLine() const { return FCommandLine; }

    // Names the project after path ("" = unnamed): caption and tray hint.
    // For a path, the settings file is then reloaded, path put at the head
    // of the recent projects when addHistory, and written; a failure there
    // raises Exception after the project is named.
    void SetProjectFileName(const QString& path, bool addHistory);
    // Copies the window's conditions into project and writes it to path
    // (its old content read, then replaced); "保存しました。" in the status bar
    // once written; then, when updateCaption, names the open project after
    // path. Raises Exception when the file cannot be read or written; the old
    // file then stays and nothing says it was saved.
    void SaveProjectFile(const QString& path, TProjectConf& project, bool updateCaption);
    // Opens a project file: a missing file is only reported; a damaged one is
    // reported and leaves an empty, unnamed project. Targets and conditions
    // are shown before the project is named. A command-line project whose
    // auto-run flag is set stays out of the recent projects.
    void OpenProjectFile(const QString& path, bool fromCommandLine);
    // The target window for a new target, path prefilled; OK appends it.
    void ShowAddTargetDialog(const QString& path);

    // Shows the export window on the project itself (OK changes it in
    // place); true when it was closed with OK.
    bool EditExportSettings();
    // Exports the checked hits of the current search run in the
    // export-progress window and tells how the run ended. autoClose closes
    // that window by itself after a complete run. Needs a search run.
    TExportRunResult RunExport(bool autoClose);
    // Whether a search run exists with at least one hit checked.
    bool HasCheckedMails() const;
    // The export-progress window while an export runs, else null.
    TFormExportStatus* GetExportStatusForm() const { return FExportStatus; }
    // The automatic run of the open project: the export settings checked
    // without questions, the search, the export of every checked hit. True
    // only when every hit was exported and the search logged no error;
    // otherwise the reason has been shown.
    bool AutoRun();
    // Nobody watches the program (no display): an automatic run shows its
    // boxes on standard error instead of waiting for a click and ends the
    // program however it ends, with exit status 0 only after success. A
    // command-line project that starts no automatic run ends the program at
    // once with its reason and status 1. The window's place is then not
    // saved.
    void SetUnattended(bool unattended) { FUnattended = unattended; }
    // The status the program ends with: 1 after an automatic run that failed
    // while nobody watched, else 0.
    int GetExitStatus() const { return FExitStatus; }

    // Condition controls and panels, for the commands of other units and tests.
    QLineEdit* EditKeyword = nullptr;
    QLineEdit* EditAnyWord = nullptr;
    QLineEdit* EditNoWord = nullptr;
    QComboBox* ComboBoxPlace = nullptr;
    QCheckBox* CheckBoxStartDate = nullptr;
    QDateEdit* DateTimePickerStart = nullptr;
    QCheckBox* CheckBoxEndDate = nullptr;
    QDateEdit* DateTimePickerEnd = nullptr;
    TLinkLabel* StaticTextConditionDetail = nullptr;
    QWidget* PanelConditionDetail = nullptr;
    QWidget* PanelResultButton = nullptr;
    QWidget* PanelFindStatus = nullptr;
    QProgressBar* ProgressBarTarget = nullptr;
    QProgressBar* ProgressBarMail = nullptr;
    QLabel* StaticTextStatus = nullptr;
    QPushButton* BtnStartSearch = nullptr;
    QWidget* PanelMailHeader = nullptr;
    QPlainTextEdit* MemoHeader = nullptr;
    TTextView* MemoMailBody = nullptr;
    QListWidget* ListViewAttachedFile = nullptr;
    QMenu* MenuFileReOpen = nullptr;
    QMenu* PopupMenuTaskTray = nullptr;

    // Actions, named as the menus and buttons bind them.
    QAction* ActionExportCancel = nullptr;
    QAction* ActionTaskTrayWindowShow = nullptr;
    QAction* ActionFileNew = nullptr;
    QAction* ActionFileOpen = nullptr;
    QAction* ActionFileSave = nullptr;
    QAction* ActionFileSaveAs = nullptr;
    QAction* ActionFileClose = nullptr;
    QAction* ActionFileCreateExecFile = nullptr;
    QAction* ActionHelpVersion = nullptr;
    QAction* ActionStartSearch = nullptr;
    QAction* ActionClearCondition = nullptr;
    QAction* ActionStartSearchAndExport = nullptr;
    QAction* ActionResultSelectAll = nullptr;
    QAction* ActionResultSelectNo = nullptr;
    QAction* ActionResultExport = nullptr;
    QAction* ActionResultMailPreview = nullptr;
    QAction* ActionConfigGeneral = nullptr;
    QAction* ActionAddTarget = nullptr;
    QAction* ActionUpdateTarget = nullptr;
    QAction* ActionDeleteTarget = nullptr;
    QAction* MenuTaskTrayClose = nullptr;

    void ActionHelpVersionExecute();
    void ActionClearConditionExecute();
    void StaticTextConditionDetailClick();
    void ActionFileCloseExecute();
    void ActionExportCancelExecute();
    void ActionTaskTrayWindowShowExecute();
    void ActionStartSearchExecute();
    void ActionResultSelectAllExecute();
    void ActionResultSelectNoExecute();
    void ActionResultMailPreviewExecute();
    // Shows the settings window; after OK the settings are read again from
    // the file that window wrote.
    void ActionConfigGeneralExecute();
    void ActionFileNewExecute();
    void ActionFileOpenExecute();
    void ActionFileSaveExecute();
    void ActionFileSaveAsExecute();
    void ActionAddTargetExecute();
    void ActionUpdateTargetExecute();
    void ActionDeleteTargetExecute();
    // The File menu opens: the reopen submenu is rebuilt from the recent projects.
    void MenuFileClick();
    void ActionStartSearchAndExportExecute();
    void ActionResultExportExecute();
    void ActionFileCreateExecFileExecute();

signals:
    // The window was closed: the program ends once control is back in the
    // message loop (a running search stops first at its next check).
    void ClosedForGood();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QWidget* CreateLeftPanel();
    QWidget* CreateClientPanel();
    void FormStartup();
    void ApplicationMinimize();
    void HideInTaskTray();
    void RestoreWindowBounds();
    void SaveWindowBounds();
    void EndSearch();
    // What the search shows while it runs.
    void TargetStarted(int targetPos) override;
    void MailCountKnown(int mailCount) override;
    void MailStarted(int mailPos) override;
    void MailSearched(bool hit) override;
    void ProcessMessages() override;
    bool Cancelled() const override { return FCancel; }
    void ShowStatus();
    void LogError(const QString& message) override;
    void UpdateCommandStates();
    void ResultRowChanged();
    void FitMailHeaderHeight();
    // Runs a command; an Exception is shown in an information box, any other
    // failure by the application's exception display.
    void RunCommand(const std::function<void()>& command);
    void WriteProjectFile(const QString& path, TProjectConf& project);
    void ShowProjectConditions();
    void MenuFileReOpenClick(int index);
    // Whether files dropped now may be taken: not during a search, not while
    // a modal window is open.
    bool CanTakeDrop() const;
    void HandleDroppedFiles(const QStringList& names);
    // Opens the command-line project and runs it when its auto-run flag is set.
    void StartCommandLineProject(const QString& path);
    // The same, nobody watching: every box goes to standard error, and the
    // program ends with the run.
    void StartCommandLineProjectUnattended(const QString& path);
    // What the search of an export command says when it found nothing to
    // export: always that there is no mail to export (the commands of the
    // window), or the errors it logged, when there are any (the automatic
    // run: a store not there, a place out of range, is the reason).
    enum class TNothingFound { SayNoMails, TellSearchErrors };
    // The search of the export commands: true when it ran to its end with
    // hits checked; otherwise what happened has been shown.
    bool SearchForExport(TNothingFound nothingFound = TNothingFound::SayNoMails);
    // ShowErrorLogIfAny; with nobody watching, the log's lines also go out
    // as one warning, which fails the run.
    bool TellSearchErrors();

    QMenu* MenuFile = nullptr;
    QStringList FCommandLine;
    QWidget* PanelResultGrid = nullptr;
    QLabel* LabelResultGrid = nullptr;
    TFindResultGrid* FFindResultGrid = nullptr;
    std::unique_ptr<TSearchResult> FSearchResult;
    std::unique_ptr<TProjectConf> FProject;
    TTargetGrid* FTargetGrid = nullptr;
    TFormErrorLog* FFormErrorLog = nullptr;
    QList<QIcon> FImageListFileIcon;
    std::unique_ptr<TFileIconList> FFileIconList;
    std::unique_ptr<TTaskTray> FTaskTray;
    // Windows that were visible when the program hid in the task tray; only
    // these come back with the main window.
    QList<QPointer<QWidget>> FHiddenInTray;
    std::unique_ptr<TAppConfig> FAppConfig;
    bool FCancel = false;
    int FSearchThreads = DefaultSearchThreads();
    bool FStarted = false;
    bool FSearching = false;
    bool FClosed = false;
    bool FUnattended = false;
    int FExitStatus = 0;
    TFormExportStatus* FExportStatus = nullptr;
    // Set while the grid's current row is moved by the program, which then
    // refreshes the preview itself.
    bool FMovingResultRow = false;
    // Counters of the status line: target position and count, mail position
    // and count within the target, hits so far.
    int FTargetPos = 0;
    int FTargetMax = 0;
    int FMailPos = 0;
    int FMailMax = 0;
    int FHitCount = 0;
};
