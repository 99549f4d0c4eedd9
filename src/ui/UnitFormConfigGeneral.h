#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class TAppConfig;

// The project file types the settings window registers: index 0 the
// project (".QVN"), 1 the auto-run project (".QVNX"). The icon index counts
// the program's icon groups: 0 the program, 1 the auto-run file, 2 the project.
struct TLinkFileType {
    QString Extension;
    QString Description;
    int IconIndex;
};
const TLinkFileType& LinkFileType(int type);
constexpr int LinkFileTypeCount = 2;

// The modal "全般設定" window: the three start-up and window preferences of
// the settings file, and the registration of the project file types for all
// users or the current user, carried out by the sibling program ferrimont.
class TFormConfigGeneral : public QDialog {
    Q_OBJECT
public:
    // Shows the flags of the settings file as it is now, first page selected.
    // Raises Exception when the file exists but cannot be read.
    explicit TFormConfigGeneral(QWidget* parent = nullptr);
    ~TFormConfigGeneral() override;

    // Check marks from settings: StartupResizeWindow, StartupLoadLastFile,
    // InTasktray.
    void ShowSettings(const TAppConfig& settings);

    // OK: a fresh settings object reads the file, takes the three marks and
    // writes the whole file; the window then ends with OK. A failure is shown
    // and the window stays open.
    void ActionButtonOkExecute();
    // The marks of a cleared settings object (all off); nothing is written.
    void ActionButtonInitExecute();
    // Registers or removes type 0 or 1 through ferrimont; other types do
    // nothing. A failure to write the request is shown; ferrimont's own
    // outcome is not.
    void InstallLink(bool allUsers, int type);
    void UninstallLink(bool allUsers, int type);

    void ActionLinkIinstallQvnAllExecute() { InstallLink(true, 0); }
    void ActionLinkUninstallQvnAllExecute() { UninstallLink(true, 0); }
    void ActionLinkIinstallQvnUserExecute() { InstallLink(false, 0); }
    void ActionLinkUninstallQvnUserExecute() { UninstallLink(false, 0); }
    void ActionLinkIinstallQvnxAllExecute() { InstallLink(true, 1); }
    void ActionLinkUninstallQvnxAllExecute() { UninstallLink(true, 1); }
    void ActionLinkIinstallQvnxUserExecute() { InstallLink(false, 1); }
    void ActionLinkUninstallQvnxUserExecute() { UninstallLink(false, 1); }

    QTabWidget* PageControlConfig = nullptr;
    QListWidget* CheckListBoxConf = nullptr;
    QListWidget* CheckListBoxWindow = nullptr;
    QLabel* LabelExtQvn = nullptr;
    QLabel* LabelExtQvnx = nullptr;
    QGroupBox* GroupBoxExtAllUser = nullptr;
    QGroupBox* GroupBoxExtCurrentUser = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* BtnExtLinkAllUser = nullptr;
    QPushButton* BtnExtUnlinkAllUser = nullptr;
    QPushButton* BtnExtLink = nullptr;
    QPushButton* BtnExtUnlink = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnInit = nullptr;
    QPushButton* BtnHelp = nullptr;

    QAction* ActionButtonOk = nullptr;
    QAction* ActionButtonInit = nullptr;
    QAction* ActionLinkIinstallQvnAll = nullptr;
    QAction* ActionLinkUninstallQvnAll = nullptr;
    QAction* ActionLinkIinstallQvnUser = nullptr;
    QAction* ActionLinkUninstallQvnUser = nullptr;
    QAction* ActionLinkIinstallQvnxAll = nullptr;
    QAction* ActionLinkUninstallQvnxAll = nullptr;
    QAction* ActionLinkIinstallQvnxUser = nullptr;
    QAction* ActionLinkUninstallQvnxUser = nullptr;

private:
    void CreateActions();
    QWidget* CreateLinkPage();
    void BtnHelpClick();
};

// Registration requests, handed to ferrimont in a temporary ini file.

// Writes the request (sections EXT, TASK, USER in the program's order) into
// fileName, replacing it: CP932 with CR LF, or UTF-8 with a byte-order mark
// when CP932 cannot hold a value. Raises Exception when it cannot be written.
void WriteRegisterIni(const QString& fileName, const QString& commandFile, const QString& extension,
                      const QString& description, const QString& iconFile, int iconIndex,
                      bool allUsers);
void WriteUnregisterIni(const QString& fileName, const QString& extension, bool allUsers);

// A request in a new temporary file, ferrimont run on it and waited for,
// the file deleted. Raises Exception only when the request cannot be
// written; ferrimont missing, refused elevation or a failure of ferrimont
// pass silently.
void RegisterFileType(QWidget* owner, const QString& commandFile, const QString& extension,
                      const QString& description, const QString& iconFile, int iconIndex,
                      bool allUsers);
void UnregisterFileType(QWidget* owner, const QString& extension, bool allUsers);

// How long the window waits for ferrimont: long enough for a person to type
// a password into pkexec's prompt, never forever.
constexpr int FerrimontTimeLimitMs = 10 * 60 * 1000;

// What is started: ferrimont on the request, or, for all users when the
// program does not run as root, pkexec with ferrimont and the request. An
// argument list, never a shell line.
struct TFerrimontLaunch {
    QString Program;
    QStringList Arguments;
};
TFerrimontLaunch FerrimontLaunch(const QString& ferrimont, const QString& elevator,
                                 const QString& requestFile, bool allUsers, bool runningAsRoot);

// Starts ferrimont on the request and waits for it (blocking, as the modal
// window does), ending it when the time limit passes. Nothing is reported.
void RunFerrimont(const QString& requestFile, QWidget* owner, bool allUsers);

// Where RunFerrimont finds its programs. Empty texts mean the defaults:
// "ferrimont" in the running executable's folder, "pkexec" on the PATH.
// Tests put stand-ins here; the previous runner is handed back.
struct TFerrimontRunner {
    QString Ferrimont;
    QString Elevator;
    int TimeLimitMs = FerrimontTimeLimitMs;
};
TFerrimontRunner SetFerrimontRunner(const TFerrimontRunner& runner);
