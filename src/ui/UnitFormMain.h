#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include "project/TSearchDriver.h"

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QWidget;
class TAppConfig;
class TFindResultGrid;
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
    QPlainTextEdit* MemoMailBody = nullptr;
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

signals:
    // The window was closed: the program ends once control is back in the
    // message loop (a running search stops first at its next check).
    void ClosedForGood();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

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
