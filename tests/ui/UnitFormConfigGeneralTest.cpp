#include "ui/UnitFormConfigGeneral.h"

#include "ui/TAppConfig.h"
#include "ui/UnitFormMain.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QByteArray Crlf = "\r\n";
// "設定ファイル" and "自動実行ファイル" in CP932.
const QByteArray ProjectDescription = "Quorvane \x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b";
const QByteArray AutoRunDescription =
    "Quorvane \x8e\xa9\x93\xae\x8e\xc0\x8d\x73\x83\x74\x83\x40\x83\x43\x83\x8b";

// Precondition: the row exists, since item returns null past the end.
bool Marked(const QListWidget* list, int row)
{
    return list->item(row)->checkState() == Qt::Checked;
}

void SetMarked(QListWidget* list, int row, bool on)
{
    list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A settings file with bounds, recent lists and the three flags given.
void WriteSettings(bool resize, bool loadLast, bool tray)
{
    // The bounds and the two history lists are fixed values. Later tests look for them to prove
    // that OK keeps the parts of the file the window does not own.
    TAppConfig settings;
    settings.SetStartupResizeWindow(resize);
    settings.SetStartupLoadLastFile(loadLast);
    settings.SetInTasktray(tray);
    settings.SetStartupWindowTop(12);
    settings.SetStartupWindowLeft(34);
    settings.SetStartupWindowWidth(640);
    settings.SetStartupWindowHeight(480);
    settings.AddHistory(QStringLiteral("/home/user/検索.qvn"));
    settings.AddTargetHistory(QStringLiteral("/home/user/Mail"));
    settings.SaveSettings();
}

TEST(TFormConfigGeneral, ShowsTheFlagsOfTheFileOnTheFirstPage)
{
    TUiTestScope scope;
    // The two tuples flip every flag, so each mark is seen both on and off. Rows 0 and 1 of
    // CheckListBoxConf hold resize and load-last; row 0 of CheckListBoxWindow holds the tray flag.
    for (const auto& [resize, loadLast, tray] :
         {std::tuple{true, false, true}, std::tuple{false, true, false}}) {
        WriteSettings(resize, loadLast, tray);
        TFormConfigGeneral form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("全般設定"));
        EXPECT_EQ(form.PageControlConfig->currentIndex(), 0);
        EXPECT_EQ(Marked(form.CheckListBoxConf, 0), resize);
        EXPECT_EQ(Marked(form.CheckListBoxConf, 1), loadLast);
        EXPECT_EQ(Marked(form.CheckListBoxWindow, 0), tray);
    }
}

TEST(TFormConfigGeneral, WithoutAFileEveryMarkIsOff)
{
    TUiTestScope scope;
    TFormConfigGeneral form;
    EXPECT_FALSE(Marked(form.CheckListBoxConf, 0));
    EXPECT_FALSE(Marked(form.CheckListBoxConf, 1));
    EXPECT_FALSE(Marked(form.CheckListBoxWindow, 0));
    // Opening the window with no file must not create one.
    EXPECT_FALSE(QFileInfo::exists(TAppConfig::GetSettingsFileName()));
}

TEST(TFormConfigGeneral, InitClearsTheMarksOnScreenAndCancelWritesNothing)
{
    TUiTestScope scope;
    WriteSettings(true, true, true);
    const QByteArray before = ReadFile(TAppConfig::GetSettingsFileName());
    TFormConfigGeneral form;
    EXPECT_EQ(form.BtnInit->text(), QStringLiteral("初期化(&R)"));
    // Init only changes the marks on screen, and the byte-for-byte compare shows the file is
    // untouched.
    form.BtnInit->click();
    EXPECT_FALSE(Marked(form.CheckListBoxConf, 0));
    EXPECT_FALSE(Marked(form.CheckListBoxConf, 1));
    EXPECT_FALSE(Marked(form.CheckListBoxWindow, 0));
    EXPECT_EQ(ReadFile(TAppConfig::GetSettingsFileName()), before);
    form.BtnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(ReadFile(TAppConfig::GetSettingsFileName()), before);
}

TEST(TFormConfigGeneral, OkWritesOnlyTheThreeFlags)
{
    TUiTestScope scope;
    WriteSettings(false, false, false);
    TFormConfigGeneral form;
    SetMarked(form.CheckListBoxConf, 0, true);
    SetMarked(form.CheckListBoxWindow, 0, true);
    // Another writer changed the file while the window was open: OK reads it again.
    TAppConfig other;
    // After OK, the newer history entry must come first in the saved list and the older one must
    // remain, beside the marks OK changed.
    other.LoadSettings();
    other.AddHistory(QStringLiteral("/home/user/後から.qvn"));
    other.SaveSettings();

    form.BtnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TAppConfig saved;
    saved.LoadSettings();
    EXPECT_TRUE(saved.GetStartupResizeWindow());
    EXPECT_FALSE(saved.GetStartupLoadLastFile());
    EXPECT_TRUE(saved.GetInTasktray());
    EXPECT_EQ(saved.GetStartupWindowTop(), 12);
    EXPECT_EQ(saved.GetStartupWindowLeft(), 34);
    EXPECT_EQ(saved.GetStartupWindowWidth(), 640);
    EXPECT_EQ(saved.GetStartupWindowHeight(), 480);
    EXPECT_EQ(saved.GetHistory(),
              QStringList({QStringLiteral("/home/user/後から.qvn"), QStringLiteral("/home/user/検索.qvn")}));
    EXPECT_EQ(saved.GetTargetHistory(), QStringList{QStringLiteral("/home/user/Mail")});
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(TFormConfigGeneral, OkThatCannotWriteShowsWhyAndStaysOpen)
{
    TUiTestScope scope;
    TFormConfigGeneral form;
    // A folder where the file should be: it cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(TAppConfig::GetSettingsFileName()));
    SetMarked(form.CheckListBoxWindow, 0, true);
    // This value is neither Accepted nor Rejected, so an unchanged result shows the window was not
    // closed.
    form.setResult(-1);
    form.BtnOK->click();
    EXPECT_EQ(form.result(), -1);
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages.front().Kind, TMessageKind::Error);
    EXPECT_FALSE(scope.DialogsSeen().Messages.front().Text.isEmpty());
}

// The main window opens the window modally and reads the file again after OK only.
TEST(TFormConfigGeneral, TheMainWindowPicksUpWhatOkWrote)
{
    TUiTestScope scope;
    WriteSettings(false, false, false);
    TFormMain main;
    ASSERT_FALSE(main.GetAppConfig()->GetInTasktray());

    for (const bool ok : {false, true}) {
        bool seen = false;
        // A zero-time timer fires inside the modal event loop that trigger starts, so trigger
        // returns only after the click closes the window.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TFormConfigGeneral*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            seen = true;
            SetMarked(form->CheckListBoxWindow, 0, true);
            SetMarked(form->CheckListBoxConf, 1, true);
            (ok ? form->BtnOK : form->BtnCancel)->click();
        });
        main.ActionConfigGeneral->trigger();
        EXPECT_TRUE(seen);
        // Cancel in the first pass leaves both flags off; OK in the second pass turns them on.
        EXPECT_EQ(main.GetAppConfig()->GetInTasktray(), ok);
        EXPECT_EQ(main.GetAppConfig()->GetStartupLoadLastFile(), ok);
    }
    // The width still comes from the file, so rereading after OK kept the fields the window never
    // showed.
    EXPECT_EQ(main.GetAppConfig()->GetStartupWindowWidth(), 640);
}

TEST(TFormConfigGeneral, LinkButtonsCarryTheirCaptionsAndHints)
{
    TUiTestScope scope;
    TFormConfigGeneral form;
    const struct {
        QPushButton* Button;
        const char* Caption;
        const char* Hint;
    } rows[] = {
        {form.BtnExtLinkAllUser, "登録", "すべてのユーザーに拡張子「.QVN」(設定ファイル)の関連づけを登録する"},
        {form.BtnExtUnlinkAllUser, "解除", "すべてのユーザーの拡張子「.QVN」の関連づけを削除する"},
        {form.BtnExtLink, "登録", "現在のユーザーに現在のすべての拡張子「.QVN」(設定ファイル)の関連づけを登録する"},
        {form.BtnExtUnlink, "解除", "現在のユーザーの拡張子「.QVN」の関連づけを削除する"},
        {form.Button1, "登録", "すべてのユーザーに拡張子「.QVNX」の関連づけを登録する"},
        {form.Button2, "解除", "すべてのユーザーの拡張子「.QVNX」の関連づけを削除する"},
        {form.Button3, "登録", "現在のユーザーに拡張子「.QVNX」の関連づけを登録する"},
        {form.Button4, "解除", "現在ののユーザーの拡張子「.QVNX」の関連づけを削除する"},
        {form.BtnOK, "OK", "OK"},
        {form.BtnCancel, "キャンセル", "キャンセル"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Hint);
        // Captions and hints are compared as UTF-8, the encoding of the literals in this table.
        EXPECT_EQ(row.Button->text(), QString::fromUtf8(row.Caption));
        EXPECT_EQ(row.Button->toolTip(), QString::fromUtf8(row.Hint));
    }
    EXPECT_EQ(form.BtnOK->statusTip(), QStringLiteral("設定を登録します。"));
    EXPECT_EQ(form.BtnCancel->statusTip(), QStringLiteral("変更を破棄し、前の画面に戻ります。"));
    EXPECT_EQ(form.PageControlConfig->tabText(2), QStringLiteral("関連づけ(&3)"));
}

// ---------------------------------------------------------------------------
// Requests handed to ferrimont.

// Stand-ins for ferrimont and pkexec that record what they were given.
class FerrimontStandIn {
public:
    FerrimontStandIn(const QByteArray& extraScript = QByteArray())
    {
        Script(Ferrimont(), "printf '%s\\n' \"$@\" > '" + Path("args") + "'\ncp \"$1\" '"
                                + Path("request") + "'\n" + extraScript);
        Script(Elevator(), "echo elevated > '" + Path("elevated") + "'\nexec \"$@\"\n");
        // The previous runner is put back by the destructor; the default time limit is kept
        // meanwhile.
        FPrevious = SetFerrimontRunner({Ferrimont(), Elevator(), FerrimontTimeLimitMs});
    }
    ~FerrimontStandIn() { SetFerrimontRunner(FPrevious); }

    QString Ferrimont() const { return FFolder.path() + QStringLiteral("/ferrimont"); }
    QString Elevator() const { return FFolder.path() + QStringLiteral("/pkexec"); }
    // The path is encoded with the local file name encoding because it is spliced into shell text.
    QByteArray Path(const char* name) const { return QFile::encodeName(FFolder.path()) + '/' + name; }
    QByteArray Seen(const char* name) const { return ReadFile(QString::fromUtf8(Path(name))); }
    QStringList Arguments() const
    {
        // printf ends every argument with a newline, so the split leaves one empty item at the
        // end. For example, one argument /tmp/x reads as "/tmp/x\n", splits into "/tmp/x" and "",
        // and the last is dropped. An unread file gives a single item, which is dropped too.
        QStringList arguments = QString::fromUtf8(Seen("args")).split(u'\n');
        arguments.removeLast();
        return arguments;
    }

private:
    static void Script(const QString& path, const QByteArray& body)
    {
        EXPECT_TRUE(WriteFile(path, "#!/bin/sh\n" + body));
        // Owner read, write and execute let the file run through its #!/bin/sh line.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir FFolder;
    TFerrimontRunner FPrevious;
};

struct LinkRow {
    const char* Name;
    // Member function of the form that performs the row's request.
    void (TFormConfigGeneral::*Handler)();
    QByteArray Extension;
    bool Register;
    bool AllUsers;
    QByteArray Description;
    // Written as a single byte after ICON_INDEX=; unused for rows that unregister.
    char Icon;
};

// Builds the request byte for byte. [EXT] names the extension and, only when registering, the
// command, description and icon; [TASK] gives COMMAND=1 to register and 2 to unregister; [USER]
// gives ALL=1 for all users. For UnregisterQvnCurrentUser this is
// "[EXT]\r\nEXT=.QVN\r\n\r\n[TASK]\r\nCLOSE=1\r\nCOMMAND=2\r\n\r\n[USER]\r\nALL=0\r\n\r\n".
QByteArray ExpectedRequest(const LinkRow& row)
{
    const QByteArray program = QCoreApplication::applicationFilePath().toUtf8();
    QByteArray text = "[EXT]" + Crlf + "EXT=" + row.Extension + Crlf;
    if (row.Register) {
        text += "COMMAND=\"" + program + "\" \"%1\"" + Crlf;
        text += "FILE_TYPE=" + row.Description + Crlf;
        text += "ICON_FILE=" + program + Crlf;
        text += QByteArray("ICON_INDEX=") + row.Icon + Crlf;
    }
    text += Crlf + "[TASK]" + Crlf + "CLOSE=1" + Crlf + "COMMAND=" + (row.Register ? "1" : "2") + Crlf;
    text += Crlf + "[USER]" + Crlf + "ALL=" + (row.AllUsers ? "1" : "0") + Crlf + Crlf;
    return text;
}

class LinkAction : public testing::TestWithParam<LinkRow> {};

TEST_P(LinkAction, WritesTheRequestRunsFerrimontAndDeletesTheRequest)
{
    const LinkRow& row = GetParam();
    TUiTestScope scope;
    QTemporaryDir temp;
    FerrimontStandIn standIn;
    // TMPDIR points at a folder of the test's own, so the request lands where the test can check
    // that it is gone afterwards.
    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    TFormConfigGeneral form;
    (form.*row.Handler)();

    EXPECT_EQ(Hex(standIn.Seen("request")), Hex(ExpectedRequest(row)));
    const QStringList arguments = standIn.Arguments();
    const bool elevated = row.AllUsers && ::geteuid() != 0;
    EXPECT_EQ(standIn.Seen("elevated") != "<unreadable>", elevated);
    // Even through pkexec, ferrimont gets exactly one argument: the request file created under
    // TMPDIR.
    ASSERT_EQ(arguments.size(), 1);
    EXPECT_TRUE(arguments.front().startsWith(temp.path() + QStringLiteral("/tmp")));
    // The request lives only while ferrimont runs.
    EXPECT_EQ(FolderContents(temp.path()), TFiles());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, LinkAction,
    testing::Values(
        LinkRow{"RegisterQvnCurrentUser", &TFormConfigGeneral::ActionLinkIinstallQvnUserExecute, ".QVN",
                true, false, ProjectDescription, '2'},
        LinkRow{"RegisterQvnAllUsers", &TFormConfigGeneral::ActionLinkIinstallQvnAllExecute, ".QVN", true,
                true, ProjectDescription, '2'},
        LinkRow{"UnregisterQvnCurrentUser", &TFormConfigGeneral::ActionLinkUninstallQvnUserExecute,
                ".QVN", false, false, {}, 0},
        LinkRow{"UnregisterQvnAllUsers", &TFormConfigGeneral::ActionLinkUninstallQvnAllExecute, ".QVN",
                false, true, {}, 0},
        LinkRow{"RegisterQvnxCurrentUser", &TFormConfigGeneral::ActionLinkIinstallQvnxUserExecute,
                ".QVNX", true, false, AutoRunDescription, '1'},
        LinkRow{"RegisterQvnxAllUsers", &TFormConfigGeneral::ActionLinkIinstallQvnxAllExecute, ".QVNX",
                true, true, AutoRunDescription, '1'},
        LinkRow{"UnregisterQvnxCurrentUser", &TFormConfigGeneral::ActionLinkUninstallQvnxUserExecute,
                ".QVNX", false, false, {}, 0},
        LinkRow{"UnregisterQvnxAllUsers", &TFormConfigGeneral::ActionLinkUninstallQvnxAllExecute,
                ".QVNX", false, true, {}, 0}),
    [](const testing::TestParamInfo<LinkRow>& info) { return std::string(info.param.Name); });

TEST(RegisterFileType, WritesUtf8WithItsMarkWhenCp932CannotHoldThePath)
{
    QTemporaryDir temp;
    const QString file = temp.path() + QStringLiteral("/request.tmp");
    // Hangul letters cannot be held in CP932, so the request is written as UTF-8 preceded by the
    // UTF-8 byte order mark.
    const QString program = QStringLiteral("/home/한국/quorvane");
    WriteRegisterIni(file, program, QStringLiteral(".QVN"), QStringLiteral("Quorvane 設定ファイル"), program,
                     2, false);
    const QByteArray path = program.toUtf8();
    EXPECT_EQ(Hex(ReadFile(file)),
              Hex("\xEF\xBB\xBF[EXT]\r\nEXT=.QVN\r\nCOMMAND=\"" + path + "\" \"%1\"\r\nFILE_TYPE="
                  + QStringLiteral("Quorvane 設定ファイル").toUtf8() + "\r\nICON_FILE=" + path
                  + "\r\nICON_INDEX=2\r\n\r\n[TASK]\r\nCLOSE=1\r\nCOMMAND=1\r\n\r\n[USER]\r\nALL=0\r\n\r\n"));
}

TEST(RegisterFileType, WithoutFerrimontNothingIsShownAndTheRequestIsGone)
{
    TUiTestScope scope;
    QTemporaryDir temp;
    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    // The program path points at nothing, so starting ferrimont fails. Neither action may show a
    // box, and both requests must still be deleted.
    const TFerrimontRunner previous =
        SetFerrimontRunner({temp.path() + QStringLiteral("/no-ferrimont"), QString(), FerrimontTimeLimitMs});
    TFormConfigGeneral form;
    form.ActionLinkIinstallQvnUser->trigger();
    form.ActionLinkUninstallQvnxAll->trigger();
    SetFerrimontRunner(previous);
    EXPECT_EQ(FolderContents(temp.path()), TFiles());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(RegisterFileType, AFerrimontThatHangsIsEndedAtTheTimeLimit)
{
    QTemporaryDir temp;
    // The sleep lets go of the test's output, so that nothing waits for it
    // once the script is ended.
    FerrimontStandIn standIn("sleep 30 </dev/null >/dev/null 2>&1\ntouch '" + QFile::encodeName(temp.path())
                             + "/finished'\n");
    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const TFerrimontRunner runner = SetFerrimontRunner({});
    SetFerrimontRunner({runner.Ferrimont, runner.Elevator, 500});
    UnregisterFileType(nullptr, QStringLiteral(".QVN"), false);
    SetFerrimontRunner(runner);
    EXPECT_EQ(standIn.Seen("request").left(5), "[EXT]");
    EXPECT_EQ(FolderContents(temp.path()), TFiles());
}

TEST(RegisterFileType, AFailedWriteOfTheRequestIsShown)
{
    TUiTestScope scope;
    QTemporaryDir temp;
    FerrimontStandIn standIn;
    TFormConfigGeneral form;
    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    {
        // The limit is held only around the trigger, so only the request write is affected. No
        // partial request may remain, and ferrimont must not have run.
        const TFileSizeLimit full(20);
        form.ActionLinkIinstallQvnUser->trigger();
    }
    EXPECT_EQ(FolderContents(temp.path()), TFiles());
    EXPECT_EQ(standIn.Seen("args"), "<unreadable>");
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages.front().Kind, TMessageKind::Error);
}

TEST(RegisterFileType, AllUsersGoesThroughPkexecUnlessAlreadyRoot)
{
    const struct {
        bool AllUsers;
        bool Root;
        TFerrimontLaunch Expected;
    } rows[] = {
        {false, false, {QStringLiteral("/opt/q/ferrimont"), {QStringLiteral("/tmp/tmp0001.tmp")}}},
        {true, false,
         {QStringLiteral("/usr/bin/pkexec"),
          {QStringLiteral("/opt/q/ferrimont"), QStringLiteral("/tmp/tmp0001.tmp")}}},
        {true, true, {QStringLiteral("/opt/q/ferrimont"), {QStringLiteral("/tmp/tmp0001.tmp")}}},
        {false, true, {QStringLiteral("/opt/q/ferrimont"), {QStringLiteral("/tmp/tmp0001.tmp")}}},
    };
    for (const auto& row : rows) {
        // FerrimontLaunch only decides the command line. pkexec is put in front, with ferrimont as
        // its first argument, only when all users are meant and the process is not root.
        const TFerrimontLaunch launch =
            FerrimontLaunch(QStringLiteral("/opt/q/ferrimont"), QStringLiteral("/usr/bin/pkexec"),
                            QStringLiteral("/tmp/tmp0001.tmp"), row.AllUsers, row.Root);
        EXPECT_EQ(launch.Program, row.Expected.Program);
        EXPECT_EQ(launch.Arguments, row.Expected.Arguments);
    }
}

// The window and the real ferrimont together, in a desktop of the test's own.
TEST(RegisterFileType, TheRealFerrimontRegistersForTheCurrentUser)
{
    TUiTestScope scope;
    QTemporaryDir data;
    const ScopedEnvironment dataHome("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // The real ferrimont program is taken from the QV_FERRIMONT macro.
    const TFerrimontRunner previous =
        SetFerrimontRunner({QStringLiteral(QV_FERRIMONT), QString(), FerrimontTimeLimitMs});
    TFormConfigGeneral form;
    form.BtnExtLink->click();
    // The entry lives under XDG_DATA_HOME and the association in mimeapps.list under the scope's
    // config folder. Both folders are temporary, so the user's own desktop is not touched.
    const QString entry = data.path() + QStringLiteral("/applications/pellisand-quorvane-project.desktop");
    EXPECT_TRUE(ReadFile(entry).contains(
        "Exec=\"" + QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath().toUtf8()
        + "\" %f\n"));
    EXPECT_TRUE(ReadFile(scope.ConfigHome() + QStringLiteral("/mimeapps.list"))
                    .contains("application/x-quorvane-project=pellisand-quorvane-project.desktop;"));
    form.BtnExtUnlink->click();
    SetFerrimontRunner(previous);
    // Unlinking removes the entry and every line mentioning the product from mimeapps.list.
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(ReadFile(scope.ConfigHome() + QStringLiteral("/mimeapps.list")).contains("quorvane"));
}

} // namespace
