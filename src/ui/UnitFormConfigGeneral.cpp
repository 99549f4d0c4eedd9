/*
 * Builds the general settings dialog and drives file-type registration through a separate helper
 * program. The constructor loads the settings first, creates the actions, then builds the pages
 * whose buttons copy and trigger those actions. ShowSettings fills check lists that must already
 * exist. The link actions pass through InstallLink or UninstallLink to RegisterFileType or
 * UnregisterFileType. These write a request ini into a temporary file for RunFerrimont, which
 * reads the process-wide runner that SetFerrimontRunner swaps.
 */
#include "ui/UnitFormConfigGeneral.h"

#include "platform/TMemIniFile.h"
#include "text/TempFile.h"
#include "ui/HelpFile.h"
#include "ui/ProgramEntry.h"
#include "ui/TAppConfig.h"
#include "ui/UiActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// This is the client size the dialog is first resized to, once all its pages exist.
constexpr int DesignClientWidth = 413;
constexpr int DesignClientHeight = 383;

// These section names are shared by both request writers, so a register and an unregister request
// use the same layout.
const QString SectionExt = QStringLiteral("EXT");
const QString SectionTask = QStringLiteral("TASK");
const QString SectionUser = QStringLiteral("USER");

// TASK/COMMAND of a request.
constexpr int TaskRegister = 1;
// This value is written as TASK/COMMAND by WriteUnregisterIni, where WriteRegisterIni writes
// TaskRegister.
constexpr int TaskUnregister = 2;

// This is a function-local static, so RunFerrimont and SetFerrimontRunner share one runner,
// created on first use with default fields.
TFerrimontRunner& Runner()
{
    static TFerrimontRunner runner;
    return runner;
}

// A hint's part before "|" is the tool tip, the part after it the status
// text; without "|" both are the whole hint.
void ApplyHint(QObject* target, const QString& hint)
{
    // "A|B" gives tool tip A and status B. "A" gives A for both. "A|B|C" gives A and C, because
    // only the first and last parts are used.
    const QStringList parts = hint.split(QLatin1Char('|'));
    // Setting the values through properties works on any QObject, so the same routine serves
    // actions and push buttons.
    target->setProperty("toolTip", parts.constFirst());
    target->setProperty("statusTip", parts.constLast());
}

QAction* NewAction(QObject* owner, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, owner);
    ApplyHint(action, hint);
    return action;
}

// A button that shows its action's caption and hints and triggers it.
QPushButton* ButtonFor(QAction* action, QWidget* parent)
{
    // The caption and hints are copied once. A later change to the action's text or tips does not
    // reach the button.
    auto* button = new QPushButton(action->text(), parent);
    button->setToolTip(action->toolTip());
    button->setStatusTip(action->statusTip());
    // Clicking triggers the action, so the handler bound by ConnectTriggers runs for the button as
    // well.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

QListWidget* CheckList(const QStringList& items, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        // Items are checkable but not editable, and each one starts unchecked until ShowSettings
        // sets its mark.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// The row must exist. The rows are fixed by the CheckList calls in the constructor.
void SetMark(QListWidget* list, int row, bool checked)
{
    list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool Mark(const QListWidget* list, int row)
{
    return list->item(row)->checkState() == Qt::Checked;
}

// This is the helper's default place, beside the running executable. RunFerrimont uses it when the
// runner names none.
QString DefaultFerrimont()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ferrimont");
}

} // namespace

// The type must be 0 or 1. InstallLink and UninstallLink check this before calling.
const TLinkFileType& LinkFileType(int type)
{
    // Built on first call and kept, so the returned reference stays valid. Index 0 carries icon
    // index 2 and index 1 carries icon index 1.
    static const TLinkFileType types[LinkFileTypeCount] = {
        {QStringLiteral(".QVN"), QStringLiteral("Quorvane 設定ファイル"), 2},
        {QStringLiteral(".QVNX"), QStringLiteral("Quorvane 自動実行ファイル"), 1},
    };
    return types[type];
}

TFormConfigGeneral::TFormConfigGeneral(QWidget* parent)
    : QDialog(parent)
{
    // Read first, so that an unreadable file raises before any widget exists.
    TAppConfig settings;
    // LoadSettings may throw. In that case the dialog is never built.
    settings.LoadSettings();

    setWindowTitle(QStringLiteral("全般設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);
    // The actions must exist before CreateLinkPage and ButtonFor, which copy their captions and
    // connect to them.
    CreateActions();

    auto* layout = new QVBoxLayout(this);
    PageControlConfig = new QTabWidget(this);
    auto* tabSheet1 = new QWidget(PageControlConfig);
    auto* startupLayout = new QVBoxLayout(tabSheet1);
    CheckListBoxConf = CheckList({QStringLiteral("終了時のウィンドウの位置とサイズを記憶する"),
                                  QStringLiteral("終了時に開いていたファイルを自動的に開く")},
                                 tabSheet1);
    startupLayout->addWidget(CheckListBoxConf);
    PageControlConfig->addTab(tabSheet1, QStringLiteral("起動時の動作(&1)"));

    auto* tabSheetWindow = new QWidget(PageControlConfig);
    auto* windowLayout = new QVBoxLayout(tabSheetWindow);
    CheckListBoxWindow = CheckList({QStringLiteral("最小化したときはタスクトレイに入れる")}, tabSheetWindow);
    windowLayout->addWidget(CheckListBoxWindow);
    PageControlConfig->addTab(tabSheetWindow, QStringLiteral("ウィンドウの動作(&2)"));

    PageControlConfig->addTab(CreateLinkPage(), QStringLiteral("関連づけ(&3)"));
    layout->addWidget(PageControlConfig, 1);

    auto* buttons = new QHBoxLayout;
    // Init and OK are built from actions so their hints come from the action. Cancel and Help take
    // their hints directly below.
    BtnInit = ButtonFor(ActionButtonInit, this);
    BtnOK = ButtonFor(ActionButtonOk, this);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ApplyHint(BtnCancel, QStringLiteral("キャンセル|変更を破棄し、前の画面に戻ります。"));
    BtnHelp = new QPushButton(QStringLiteral("ヘルプ(&H)"), this);
    ApplyHint(BtnHelp, QStringLiteral("ヘルプを表示します。|ヘルプを表示します。"));
    buttons->addWidget(BtnInit);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnHelp);
    layout->addLayout(buttons);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnHelp, &QPushButton::clicked, this, &TFormConfigGeneral::BtnHelpClick);

    // Resizing comes after all the pages exist, so the layouts do not push the size past the
    // design size.
    resize(DesignClientWidth, DesignClientHeight);
    // This runs after both check lists exist, because SetMark writes to rows 0 and 1 of them.
    ShowSettings(settings);
    // The last page added would otherwise be free to remain current, so the first tab is selected
    // explicitly.
    PageControlConfig->setCurrentIndex(0);
}

TFormConfigGeneral::~TFormConfigGeneral() = default;

void TFormConfigGeneral::CreateActions()
{
    // A hint with "|" gives a short tool tip and a longer status text.
    ActionButtonOk = NewAction(this, QStringLiteral("OK"), QStringLiteral("OK|設定を登録します。"));
    ActionButtonInit = NewAction(this, QStringLiteral("初期化(&R)"),
                                 QStringLiteral("初期化|全般設定を初期状態に戻します。"));
    // Every link button shares one of these two captions. Only the hints tell the four pairs
    // apart.
    const QString link = QStringLiteral("登録");
    const QString unlink = QStringLiteral("解除");
    ActionLinkIinstallQvnAll = NewAction(
        this, link, QStringLiteral("すべてのユーザーに拡張子「.QVN」(設定ファイル)の関連づけを登録する"));
    ActionLinkUninstallQvnAll =
        NewAction(this, unlink, QStringLiteral("すべてのユーザーの拡張子「.QVN」の関連づけを削除する"));
    ActionLinkIinstallQvnUser = NewAction(
        this, link,
        QStringLiteral("現在のユーザーに現在のすべての拡張子「.QVN」(設定ファイル)の関連づけを登録する"));
    ActionLinkUninstallQvnUser =
        NewAction(this, unlink, QStringLiteral("現在のユーザーの拡張子「.QVN」の関連づけを削除する"));
    ActionLinkIinstallQvnxAll =
        NewAction(this, link, QStringLiteral("すべてのユーザーに拡張子「.QVNX」の関連づけを登録する"));
    ActionLinkUninstallQvnxAll =
        NewAction(this, unlink, QStringLiteral("すべてのユーザーの拡張子「.QVNX」の関連づけを削除する"));
    ActionLinkIinstallQvnxUser =
        NewAction(this, link, QStringLiteral("現在のユーザーに拡張子「.QVNX」の関連づけを登録する"));
    ActionLinkUninstallQvnxUser =
        NewAction(this, unlink, QStringLiteral("現在ののユーザーの拡張子「.QVNX」の関連づけを削除する"));

    // Each of the ten actions is bound to its own handler. The eight link handlers only fix
    // allUsers and the type index.
    ConnectTriggers(this, {
        {ActionButtonOk, &TFormConfigGeneral::ActionButtonOkExecute},
        {ActionButtonInit, &TFormConfigGeneral::ActionButtonInitExecute},
        {ActionLinkIinstallQvnAll, &TFormConfigGeneral::ActionLinkIinstallQvnAllExecute},
        {ActionLinkUninstallQvnAll, &TFormConfigGeneral::ActionLinkUninstallQvnAllExecute},
        {ActionLinkIinstallQvnUser, &TFormConfigGeneral::ActionLinkIinstallQvnUserExecute},
        {ActionLinkUninstallQvnUser, &TFormConfigGeneral::ActionLinkUninstallQvnUserExecute},
        {ActionLinkIinstallQvnxAll, &TFormConfigGeneral::ActionLinkIinstallQvnxAllExecute},
        {ActionLinkUninstallQvnxAll, &TFormConfigGeneral::ActionLinkUninstallQvnxAllExecute},
        {ActionLinkIinstallQvnxUser, &TFormConfigGeneral::ActionLinkIinstallQvnxUserExecute},
        {ActionLinkUninstallQvnxUser, &TFormConfigGeneral::ActionLinkUninstallQvnxUserExecute},
    });
}

QWidget* TFormConfigGeneral::CreateLinkPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    // The buttons that act for every user ask for an administrator first.
    const QIcon elevation = style()->standardIcon(QStyle::SP_VistaShield);

    // The reference members let one loop assign the named member pointers of either file type's
    // panel.
    struct TPanel {
        QLabel*& Label;
        const char16_t* Text;
        QGroupBox*& AllUsers;
        QPushButton*& LinkAll;
        QAction* LinkAllAction;
        QPushButton*& UnlinkAll;
        QAction* UnlinkAllAction;
        QGroupBox*& CurrentUser;
        QPushButton*& Link;
        QAction* LinkAction;
        QPushButton*& Unlink;
        QAction* UnlinkAction;
    };
    // Row 0 holds the .QVN panel and row 1 the .QVNX panel. Each panel's actions pair all-users
    // and current-user, install and uninstall.
    const TPanel panels[] = {
        {LabelExtQvn, u"拡張子「.QVN」(設定ファイル)の関連づけの設定を行います。", GroupBoxExtAllUser,
         BtnExtLinkAllUser, ActionLinkIinstallQvnAll, BtnExtUnlinkAllUser, ActionLinkUninstallQvnAll,
         GroupBoxExtCurrentUser, BtnExtLink, ActionLinkIinstallQvnUser, BtnExtUnlink,
         ActionLinkUninstallQvnUser},
        {LabelExtQvnx, u"拡張子「.QVNX」(自動実行ファイル)の関連づけの設定を行います。", GroupBox1, Button1,
         ActionLinkIinstallQvnxAll, Button2, ActionLinkUninstallQvnxAll, GroupBox2, Button3,
         ActionLinkIinstallQvnxUser, Button4, ActionLinkUninstallQvnxUser},
    };
    int row = 0;
    for (const TPanel& panel : panels) {
        auto* frame = new QWidget(page);
        auto* frameLayout = new QGridLayout(frame);
        panel.Label = new QLabel(QString::fromUtf16(panel.Text), frame);
        panel.Label->setWordWrap(true);
        frameLayout->addWidget(panel.Label, 0, 0, 1, 2);

        panel.AllUsers = new QGroupBox(QStringLiteral("すべてのユーザーの関連づけ"), frame);
        auto* allLayout = new QHBoxLayout(panel.AllUsers);
        panel.LinkAll = ButtonFor(panel.LinkAllAction, panel.AllUsers);
        panel.UnlinkAll = ButtonFor(panel.UnlinkAllAction, panel.AllUsers);
        // Only the all-users buttons get the shield icon. The current-user buttons stay plain.
        for (QPushButton* button : {panel.LinkAll, panel.UnlinkAll}) {
            button->setIcon(elevation);
            allLayout->addWidget(button);
        }
        // All users sits in column 0 and the current user in column 1, beneath a label that spans
        // both.
        frameLayout->addWidget(panel.AllUsers, 1, 0);

        panel.CurrentUser = new QGroupBox(QStringLiteral("現在のユーザーの関連づけ"), frame);
        auto* userLayout = new QHBoxLayout(panel.CurrentUser);
        panel.Link = ButtonFor(panel.LinkAction, panel.CurrentUser);
        panel.Unlink = ButtonFor(panel.UnlinkAction, panel.CurrentUser);
        userLayout->addWidget(panel.Link);
        userLayout->addWidget(panel.Unlink);
        frameLayout->addWidget(panel.CurrentUser, 1, 1);
        grid->addWidget(frame, row++, 0);
    }
    // The stretch goes into the row after the last panel (row 2), so the panels stay at the top.
    grid->setRowStretch(row, 1);
    return page;
}

// Row 0 of CheckListBoxConf is StartupResizeWindow, row 1 is StartupLoadLastFile, and
// CheckListBoxWindow row 0 is InTasktray.
void TFormConfigGeneral::ShowSettings(const TAppConfig& settings)
{
    SetMark(CheckListBoxConf, 0, settings.GetStartupResizeWindow());
    SetMark(CheckListBoxConf, 1, settings.GetStartupLoadLastFile());
    SetMark(CheckListBoxWindow, 0, settings.GetInTasktray());
}

void TFormConfigGeneral::ActionButtonOkExecute()
{
    try {
        // Read first: the bounds and the recent lists stay as the file holds them.
        TAppConfig settings;
        // Reloading rather than keeping the constructor's copy picks up any changes saved
        // elsewhere while the dialog was open.
        settings.LoadSettings();
        settings.SetStartupResizeWindow(Mark(CheckListBoxConf, 0));
        settings.SetStartupLoadLastFile(Mark(CheckListBoxConf, 1));
        settings.SetInTasktray(Mark(CheckListBoxWindow, 0));
        settings.SaveSettings();
    } catch (...) {
        // The exception is handed to ShowException, and the return keeps the dialog open instead
        // of accepting it.
        ShowException(std::current_exception());
        return;
    }
    accept();
}

void TFormConfigGeneral::ActionButtonInitExecute()
{
    // A default-constructed TAppConfig is shown without LoadSettings. Nothing is saved unless OK
    // follows.
    ShowSettings(TAppConfig());
}

void TFormConfigGeneral::InstallLink(bool allUsers, int type)
{
    if (type < 0 || type >= LinkFileTypeCount)
        return;
    const TLinkFileType& fileType = LinkFileType(type);
    // The running executable is both the command registered for the extension and the file its
    // icon is taken from.
    const QString program = QCoreApplication::applicationFilePath();
    try {
        // Errors from writing the request reach ShowException. What the helper itself does is
        // never reported back.
        RegisterFileType(this, program, fileType.Extension, fileType.Description, program,
                         fileType.IconIndex, allUsers);
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TFormConfigGeneral::UninstallLink(bool allUsers, int type)
{
    if (type < 0 || type >= LinkFileTypeCount)
        return;
    try {
        // Only the extension and the user scope are needed to remove a registration.
        UnregisterFileType(this, LinkFileType(type).Extension, allUsers);
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TFormConfigGeneral::BtnHelpClick()
{
    const QString help = ApplicationHelpFile();
    // A missing help file, or one that is not a regular file, makes the button do nothing.
    if (QFileInfo(help).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void WriteRegisterIni(const QString& fileName, const QString& commandFile, const QString& extension,
                      const QString& description, const QString& iconFile, int iconIndex,
                      bool allUsers)
{
    // Clear drops anything already in the file, so only this request's keys are written.
    TMemIniFile ini(fileName);
    ini.Clear();
    ini.WriteString(SectionExt, QStringLiteral("EXT"), extension);
    // The %1 is written literally, and the program path is quoted. For example, /opt/app/prog
    // gives "/opt/app/prog" "%1".
    ini.WriteString(SectionExt, QStringLiteral("COMMAND"),
                    QLatin1Char('"') + commandFile + QStringLiteral("\" \"%1\""));
    ini.WriteString(SectionExt, QStringLiteral("FILE_TYPE"), description);
    ini.WriteString(SectionExt, QStringLiteral("ICON_FILE"), iconFile);
    ini.WriteInteger(SectionExt, QStringLiteral("ICON_INDEX"), iconIndex);
    ini.WriteBool(SectionTask, QStringLiteral("CLOSE"), true);
    ini.WriteInteger(SectionTask, QStringLiteral("COMMAND"), TaskRegister);
    ini.WriteBool(SectionUser, QStringLiteral("ALL"), allUsers);
    // Nothing reaches the disk before UpdateFile.
    ini.UpdateFile();
}

void WriteUnregisterIni(const QString& fileName, const QString& extension, bool allUsers)
{
    TMemIniFile ini(fileName);
    ini.Clear();
    ini.WriteString(SectionExt, QStringLiteral("EXT"), extension);
    ini.WriteBool(SectionTask, QStringLiteral("CLOSE"), true);
    // This request has no COMMAND, FILE_TYPE or icon keys in EXT, only the extension.
    ini.WriteInteger(SectionTask, QStringLiteral("COMMAND"), TaskUnregister);
    ini.WriteBool(SectionUser, QStringLiteral("ALL"), allUsers);
    ini.UpdateFile();
}

void RegisterFileType(QWidget* owner, const QString& commandFile, const QString& extension,
                      const QString& description, const QString& iconFile, int iconIndex,
                      bool allUsers)
{
    // The request object is held until RunFerrimont returns, and RunFerrimont waits for the helper
    // to finish or be killed.
    const std::shared_ptr<ITempFile> request = CreateTempFile();
    WriteRegisterIni(request->GetFileName(), commandFile, extension, description, iconFile,
                     iconIndex, allUsers);
    RunFerrimont(request->GetFileName(), owner, allUsers);
}

void UnregisterFileType(QWidget* owner, const QString& extension, bool allUsers)
{
    const std::shared_ptr<ITempFile> request = CreateTempFile();
    WriteUnregisterIni(request->GetFileName(), extension, allUsers);
    RunFerrimont(request->GetFileName(), owner, allUsers);
}

// There are three cases. All users without root gives the elevator with the arguments ferrimont
// and request. All users as root, or the current user only, gives ferrimont with just the request.
// An empty elevator leaves Program empty.
TFerrimontLaunch FerrimontLaunch(const QString& ferrimont, const QString& elevator,
                                 const QString& requestFile, bool allUsers, bool runningAsRoot)
{
    if (allUsers && !runningAsRoot)
        return {elevator, {ferrimont, requestFile}};
    return {ferrimont, {requestFile}};
}

void RunFerrimont(const QString& requestFile, QWidget* owner, bool allUsers)
{
    // owner plays no part here. No window is parented or disabled while waiting.
    Q_UNUSED(owner);
    const TFerrimontRunner& runner = Runner();
    // Each empty runner field falls back to its default, so a default runner means the real helper
    // and pkexec.
    const QString ferrimont = runner.Ferrimont.isEmpty() ? DefaultFerrimont() : runner.Ferrimont;
    // A missing helper returns at once, without a message.
    if (!QFileInfo(ferrimont).isFile())
        return;
    // findExecutable returns an empty string when pkexec is not on the PATH. That empties Program
    // for an all-users request without root.
    const QString elevator = runner.Elevator.isEmpty()
        ? QStandardPaths::findExecutable(QStringLiteral("pkexec"))
        : runner.Elevator;
    const TFerrimontLaunch launch =
        FerrimontLaunch(ferrimont, elevator, requestFile, allUsers, ::geteuid() == 0);
    if (launch.Program.isEmpty())
        return;
    QProcess process;
    // Its reasons go where the program's own output goes.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(launch.Program, launch.Arguments);
    // This uses Qt's default wait of 30 seconds for the process to start. A program that cannot be
    // started ends the call quietly.
    if (!process.waitForStarted())
        return;
    // The wait blocks this thread, and a TimeLimitMs of -1 means Qt waits without limit. Past the
    // limit the process is killed and then waited for again, so it is reaped before returning.
    if (!process.waitForFinished(runner.TimeLimitMs)) {
        process.kill();
        process.waitForFinished();
    }
}

TFerrimontRunner SetFerrimontRunner(const TFerrimontRunner& runner)
{
    // The old runner is copied before the new one is assigned, so the caller can put it back
    // later.
    const TFerrimontRunner previous = Runner();
    Runner() = runner;
    return previous;
}
