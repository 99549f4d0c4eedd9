/*
 * Checks ferrimont at three levels: the pure helpers DesktopExecValue, EditMimeApps and
 * FerrimontIcon; the Tferrimont library reading and executing requests with its user and system
 * roots moved into a temporary folder; and the built program, run in a TDesktopSandbox where gio,
 * xdg-mime and desktop-file-validate judge the result. Library tests go through
 * FerrimontLibrary::Read, which writes the request file and calls ReadRequest, so each value check
 * happens before Execute can write. Refusal tests compare folder snapshots taken before and after,
 * to show that nothing changed. The all-users tests depend on ownership and mode bits, and some of
 * them can only run as root.
 */
#include "Tferrimont.h"

#include "FerrimontTestSupport.h"

#include "platform/Exception.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The MIME types and desktop entry names that ferrimont uses for the two extensions; the
// desktop-level tests compare tool output against these.
const QString ProjectType = QStringLiteral("application/x-quorvane-project");
const QString AutoRunType = QStringLiteral("application/x-quorvane-autorun");
const QString ProjectDesktop = QStringLiteral("pellisand-quorvane-project.desktop");
const QString AutoRunDesktop = QStringLiteral("pellisand-quorvane-autorun.desktop");

// ---------------------------------------------------------------------------
// The desktop entry's Exec value.

struct ExecRow {
    const char* Name;
    // Path is the executable as given; Exec is the expected value exactly as it is stored in the
    // entry file, escapes included.
    const char16_t* Path;
    const char16_t* Exec;
};

class DesktopExec : public testing::TestWithParam<ExecRow> {};

TEST_P(DesktopExec, QuotesAndEscapesThePathForTheDesktopEntryNotForAShell)
{
    // Trace for the Backslash row: "a\b" becomes "a\\b" inside the quotes, then the key-file layer
    // doubles each backslash to give four. The literal writes these four as eight.
    EXPECT_EQ(DesktopExecValue(Text(GetParam().Path)), Text(GetParam().Exec));
}

// The format's quoting: ", `, $ and \ take a backslash inside the quotes,
// % is doubled, and the key-file layer doubles every backslash again.
INSTANTIATE_TEST_SUITE_P(
    Paths, DesktopExec,
    testing::Values(ExecRow{"Plain", u"/usr/bin/quorvane", u"\"/usr/bin/quorvane\" %f"},
                    ExecRow{"Space", u"/opt/my apps/quorvane", u"\"/opt/my apps/quorvane\" %f"},
                    ExecRow{"ShellCharacters", u"/opt/a;b&c|d/q", u"\"/opt/a;b&c|d/q\" %f"},
                    ExecRow{"QuoteDollarBacktick", u"/opt/a\"b$c`d/q",
                            u"\"/opt/a\\\\\"b\\\\$c\\\\`d/q\" %f"},
                    ExecRow{"Backslash", u"/opt/a\\b/q", u"\"/opt/a\\\\\\\\b/q\" %f"},
                    ExecRow{"Percent", u"/opt/100%/q", u"\"/opt/100%%/q\" %f"},
                    ExecRow{"Japanese", u"/home/太郎/quorvane", u"\"/home/太郎/quorvane\" %f"}),
    [](const testing::TestParamInfo<ExecRow>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// mimeapps.list: only our key changes.

struct MimeAppsRow {
    const char* Name;
    const char* Before;
    // Add true registers our entry and false removes it; Before and After are whole mimeapps.list
    // texts.
    bool Add;
    const char* After;
};

class MimeApps : public testing::TestWithParam<MimeAppsRow> {};

TEST_P(MimeApps, ChangesOnlyTheKeyOfOurType)
{
    const MimeAppsRow& row = GetParam();
    EXPECT_EQ(EditMimeApps(QString::fromUtf8(row.Before), ProjectType, ProjectDesktop, row.Add),
              QString::fromUtf8(row.After));
}

// Adding puts our entry first in the list, moving it ahead of any other program. For example,
// "other.desktop;ours;" becomes "ours;other.desktop;". Removing drops only our name, deletes a key
// that ends up empty, and never touches the same key in another group.
INSTANTIATE_TEST_SUITE_P(
    Edits, MimeApps,
    testing::Values(
        MimeAppsRow{"NewFile", "", true,
                    "[Default Applications]\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;\n"},
        MimeAppsRow{"OtherGroupsKept", "[Added Associations]\ntext/plain=gedit.desktop;\n", true,
                    "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                    "application/x-quorvane-project=pellisand-quorvane-project.desktop;\n"},
        MimeAppsRow{"InsertedInTheExistingGroup",
                    "[Default Applications]\ntext/plain=gedit.desktop;\n# note\n", true,
                    "[Default Applications]\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;\n"
                    "text/plain=gedit.desktop;\n# note\n"},
        MimeAppsRow{"PutFirstBeforeAnotherProgram",
                    "[Default Applications]\napplication/x-quorvane-project=other.desktop;pellisand-quorvane-project.desktop;\n",
                    true,
                    "[Default Applications]\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;other.desktop;\n"},
        MimeAppsRow{"RemoveKeepsAnotherProgram",
                    "[Default Applications]\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;other.desktop;\n",
                    false, "[Default Applications]\napplication/x-quorvane-project=other.desktop;\n"},
        MimeAppsRow{"RemoveDropsAnEmptyKey",
                    "[Default Applications]\ntext/plain=gedit.desktop;\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;\n",
                    false, "[Default Applications]\ntext/plain=gedit.desktop;\n"},
        MimeAppsRow{"RemoveWithoutKeyChangesNothing", "[Default Applications]\ntext/plain=a.desktop;",
                    false, "[Default Applications]\ntext/plain=a.desktop;"},
        MimeAppsRow{"SameKeyInAnotherGroupUntouched",
                    "[Added Associations]\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;\n",
                    false,
                    "[Added Associations]\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;\n"}),
    [](const testing::TestParamInfo<MimeAppsRow>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Requests through the library, with the roots in a temporary folder.

class FerrimontLibrary : public testing::Test {
protected:
    FerrimontLibrary()
    {
        // Each roots value pairs a data folder with a mimeapps.list path, all below FRoot, so no
        // library test touches the real desktop. The system mimeapps.list lies inside its own data
        // folder.
        FOptions.UserRoots = {FRoot.path() + QStringLiteral("/user"),
                              FRoot.path() + QStringLiteral("/user-config/mimeapps.list")};
        FOptions.SystemRoots = {FRoot.path() + QStringLiteral("/system"),
                                FRoot.path() + QStringLiteral("/system/applications/mimeapps.list")};
    }

    TFerrimontRequest Read(const QString& text, bool asRoot = false)
    {
        // The flag stays in FOptions after the call, so a later Read without asRoot resets it to
        // false.
        FOptions.RunningAsRoot = asRoot;
        const QString file = FRoot.path() + QStringLiteral("/request.tmp");
        EXPECT_TRUE(WriteFile(file, RequestBytes(text)));
        // A new Tferrimont is built on each call, so it reads the options as they stand at that
        // moment.
        return Tferrimont(FOptions).ReadRequest(file);
    }

    QString Program(const char* name, QFileDevice::Permissions permissions)
    {
        const QString path = FRoot.path() + QStringLiteral("/") + QLatin1String(name);
        EXPECT_TRUE(WriteFile(path, "#!/bin/sh\n"));
        // The mode set here decides whether the program passes the all-users checks.
        QFile::setPermissions(path, permissions);
        return path;
    }

    QTemporaryDir FRoot;
    TFerrimontOptions FOptions;
};

constexpr QFileDevice::Permissions ExecutableMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::ExeOther;

TEST_F(FerrimontLibrary, ReadsTheRequestTheSettingsWindowWrites)
{
    const QString program = Program("quorvane", ExecutableMode);
    const TFerrimontRequest request = Read(RegisterRequestText(QStringLiteral(".QVNX"), program, 1, false));
    EXPECT_EQ(request.Task, TFerrimontTask::Register);
    EXPECT_FALSE(request.AllUsers);
    EXPECT_EQ(request.Type.MimeType, AutoRunType);
    // The executable comes back as a canonical path. The lower-case ".qvn" in the removal below
    // still maps to the project type.
    EXPECT_EQ(request.Executable, QFileInfo(program).canonicalFilePath());
    EXPECT_EQ(request.Description, QStringLiteral("Quorvane 自動実行ファイル"));
    EXPECT_EQ(request.IconIndex, 1);

    const TFerrimontRequest removal = Read(UnregisterRequestText(QStringLiteral(".qvn"), false));
    EXPECT_EQ(removal.Task, TFerrimontTask::Unregister);
    EXPECT_EQ(removal.Type.MimeType, ProjectType);
}

TEST_F(FerrimontLibrary, ReadsUtf8WithItsMarkAndFilesWithLineFeedsOnly)
{
    const QString program = Program("quorvane", ExecutableMode);
    const QString file = FRoot.path() + QStringLiteral("/request.tmp");
    const QString text = RegisterRequestText(QStringLiteral(".QVN"), program, 2, false);
    auto read = [&](const QByteArray& bytes) {
        EXPECT_TRUE(WriteFile(file, bytes));
        return Tferrimont(FOptions).ReadRequest(file).Description;
    };
    // Prepends the UTF-8 byte-order mark and turns line ends into CR LF, the shape the settings
    // window writes.
    auto utf8 = [&](QString t) { return "\xEF\xBB\xBF" + t.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8(); };
    // The replacement characters come back unchanged, so the marked file was decoded as UTF-8.
    EXPECT_EQ(read(utf8(QString(text).replace(QStringLiteral("設定"), QStringLiteral("设定 ✉")))),
              QStringLiteral("Quorvane 设定 ✉ファイル"));
    // Separators CP932 cannot carry break the line as surely as a line feed.
    for (const char16_t separator : {u'\x85', u'\x2028', u'\x2029'})
        EXPECT_THROW(read(utf8(QString(text).replace(QStringLiteral("設定"), QString(QChar(separator))))), Exception);

    // A marked file with plain LF line ends is accepted too.
    EXPECT_EQ(read(text.toUtf8().prepend("\xEF\xBB\xBF")), QStringLiteral("Quorvane 設定ファイル"));
    // Without a mark: UTF-8 when the bytes are valid UTF-8, else CP932.
    EXPECT_EQ(read(text.toUtf8()), QStringLiteral("Quorvane 設定ファイル"));
    // CP932 bytes with CR LF, as RequestBytes makes them, read back to the same description.
    EXPECT_EQ(read(RequestBytes(text)), QStringLiteral("Quorvane 設定ファイル"));
    // An injected key is refused in a UTF-8 file as well, so the key check does not depend on the
    // encoding.
    EXPECT_THROW(read(QString(text).replace(QStringLiteral("ICON_INDEX=2"), QStringLiteral("ICON_INDEX=2\nExec=sh")).toUtf8().prepend("\xEF\xBB\xBF")),
                 Exception);
}

struct HostileRow {
    const char* Name;
    // From and To are substrings of a valid request. An "@" in either stands for the program path,
    // so "COMMAND=\"@\"" matches the real command line.
    const char16_t* From;
    const char16_t* To;
};

class HostileRequest : public FerrimontLibrary, public testing::WithParamInterface<HostileRow> {};

// Each row spoils one value of a valid request; the reason names the key,
// never the value (as root the request file could hold anything).
TEST_P(HostileRequest, IsRefusedBeforeAnythingIsWritten)
{
    const QString program = Program("quorvane", ExecutableMode);
    QString text = RegisterRequestText(QStringLiteral(".QVN"), program, 2, false);
    // QString::replace changes every occurrence, so a From that appears twice is spoiled in both
    // places.
    text.replace(Text(GetParam().From).replace(QStringLiteral("@"), program),
                 Text(GetParam().To).replace(QStringLiteral("@"), program));
    try {
        Read(text);
        FAIL() << "accepted";
    } catch (const Exception& e) {
        // The spoiled values contain "rm -rf" or "secret", so finding either in the message would
        // mean the value was echoed.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("rm -rf"))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << e.what();
    }
    // No entry named "user" may appear below FRoot, which shows the user data root was never
    // created.
    EXPECT_EQ(FolderTree(FRoot.path()).count(QStringLiteral("user")), 0u);
}

// Only icon indexes 1 and 2 pass; 0, 3 and -1 are refused. NoUserScope leaves an empty [USER]
// section. AllUsersAsANormalUser fails because Read runs with asRoot false.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileRequest,
    testing::Values(
        HostileRow{"ExtensionEscapingItsFolder", u"EXT=.QVN", u"EXT=../x"},
        HostileRow{"OtherExtension", u"EXT=.QVN", u"EXT=.desktop"},
        HostileRow{"NoExtension", u"EXT=.QVN\n", u"\n"},
        HostileRow{"CommandWithShellLine", u"\"%1\"", u"\"%1\"; rm -rf ~"},
        HostileRow{"CommandWithExtraArgument", u"\" \"%1\"", u"\" --secret \"%1\""},
        HostileRow{"CommandNotQuoted", u"COMMAND=\"@\" \"%1\"", u"COMMAND=@ %1"},
        HostileRow{"CommandRelative", u"COMMAND=\"@\"", u"COMMAND=\"quorvane\""},
        HostileRow{"CommandMissingProgram", u"COMMAND=\"@\"", u"COMMAND=\"/nonexistent/secret\""},
        HostileRow{"CommandNamesAFolder", u"COMMAND=\"@\"", u"COMMAND=\"/tmp\""},
        HostileRow{"CommandWithControlCharacter", u"quorvane\" \"%1\"", u"quorvane\x01\" \"%1\""},
        HostileRow{"TypeNameWithLineFeed", u"FILE_TYPE=Quorvane", u"FILE_TYPE=Quorvane<LF>Exec=sh"},
        HostileRow{"TypeNameWithCarriageReturn", u"FILE_TYPE=Quorvane", u"FILE_TYPE=Quo<CR>rvane"},
        HostileRow{"TypeNameWithControlCharacter", u"FILE_TYPE=Quorvane", u"FILE_TYPE=Quo\x0brvane"},
        HostileRow{"UnknownKey", u"ICON_INDEX=2", u"ICON_INDEX=2\nExec=sh"},
        HostileRow{"UnknownSection", u"[USER]", u"[Desktop Entry]\nExec=sh\n[USER]"},
        HostileRow{"LineWithoutValue", u"ICON_INDEX=2", u"ICON_INDEX=2\nExec"},
        HostileRow{"KeyTwice", u"ICON_INDEX=2", u"ICON_INDEX=2\nICON_INDEX=1"},
        HostileRow{"TypeNameEmpty", u"FILE_TYPE=Quorvane 設定ファイル", u"FILE_TYPE="},
        HostileRow{"IconIndexOutOfRange", u"ICON_INDEX=2", u"ICON_INDEX=3"},
        HostileRow{"IconIndexOfTheProgram", u"ICON_INDEX=2", u"ICON_INDEX=0"},
        HostileRow{"IconIndexNegative", u"ICON_INDEX=2", u"ICON_INDEX=-1"},
        HostileRow{"IconIndexNotANumber", u"ICON_INDEX=2", u"ICON_INDEX=secret"},
        HostileRow{"UnknownTask", u"COMMAND=1", u"COMMAND=3"},
        HostileRow{"NoUserScope", u"ALL=0", u""},
        HostileRow{"UserScopeOutOfRange", u"ALL=0", u"ALL=2"},
        HostileRow{"AllUsersAsANormalUser", u"ALL=0", u"ALL=1"}),
    [](const testing::TestParamInfo<HostileRow>& info) { return std::string(info.param.Name); });

TEST_F(FerrimontLibrary, RefusesALongTypeNameAndAnOversizedRequest)
{
    const QString program = Program("quorvane", ExecutableMode);
    QString text = RegisterRequestText(QStringLiteral(".QVN"), program, 2, false);
    // Exactly MaxDescriptionLength characters pass and one more fails. The limit is therefore not
    // on CP932 bytes, since that many two-byte あ would exceed it.
    EXPECT_NO_THROW(Read(QString(text).replace(QStringLiteral("Quorvane 設定ファイル"),
                                              QString(Tferrimont::MaxDescriptionLength, u'あ'))));
    EXPECT_THROW(Read(QString(text).replace(QStringLiteral("Quorvane 設定ファイル"),
                                           QString(Tferrimont::MaxDescriptionLength + 1, u'あ'))),
                 Exception);
    // The padding alone is MaxRequestSize / 2 copies of the two ASCII bytes "x=", which is
    // MaxRequestSize bytes on one line. With the real request in front, the file is larger than
    // the limit.
    EXPECT_THROW(Read(text + QStringLiteral("[PAD]\n")
                      + QStringLiteral("x=").repeated(Tferrimont::MaxRequestSize / 2)),
                 Exception);
}

TEST_F(FerrimontLibrary, RefusesARequestThatIsNoRegularFile)
{
    FOptions.RunningAsRoot = false;
    const QString link = FRoot.path() + QStringLiteral("/link.tmp");
    const QString program = Program("quorvane", ExecutableMode);
    ASSERT_TRUE(WriteFile(FRoot.path() + QStringLiteral("/real.tmp"),
                          RequestBytes(RegisterRequestText(QStringLiteral(".QVN"), program, 2, false))));
    ASSERT_TRUE(QFile::link(FRoot.path() + QStringLiteral("/real.tmp"), link));
    // A link to a valid request is refused, and so are a character device and a folder.
    EXPECT_THROW(Tferrimont(FOptions).ReadRequest(link), Exception);
    EXPECT_THROW(Tferrimont(FOptions).ReadRequest(QStringLiteral("/dev/zero")), Exception);
    EXPECT_THROW(Tferrimont(FOptions).ReadRequest(FRoot.path()), Exception);
}

// All users, with the system roots pointed at a temporary folder.
TEST_F(FerrimontLibrary, AllUsersTakesOnlyAProgramThatOnlyRootCanChange)
{
    // The system's true program serves as the root-owned executable; canonicalFilePath resolves
    // any links on the way to it.
    const QString rootOwned = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("true"))).canonicalFilePath();
    ASSERT_FALSE(rootOwned.isEmpty());
    const TFerrimontRequest request =
        Read(RegisterRequestText(QStringLiteral(".QVN"), rootOwned, 2, true), true);
    EXPECT_TRUE(request.AllUsers);

    // Write access for others or for the group would let someone other than root change the
    // program, so both are refused.
    const QString writable = Program("writable", ExecutableMode | QFileDevice::WriteOther);
    EXPECT_THROW(Read(RegisterRequestText(QStringLiteral(".QVN"), writable, 2, true), true), Exception);
    const QString groupWritable = Program("group", ExecutableMode | QFileDevice::WriteGroup);
    EXPECT_THROW(Read(RegisterRequestText(QStringLiteral(".QVN"), groupWritable, 2, true), true),
                 Exception);
    const QString userOwned = Program("owned", ExecutableMode);
    // As root the script would be root-owned, so it is handed to uid 65534. As a normal user it
    // already belongs to that user.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(userOwned).constData(), 65534, 65534), 0);
    }
    EXPECT_THROW(Read(RegisterRequestText(QStringLiteral(".QVN"), userOwned, 2, true), true), Exception);
    // The same programs serve the current user.
    EXPECT_NO_THROW(Read(RegisterRequestText(QStringLiteral(".QVN"), userOwned, 2, false), true));
}

TEST_F(FerrimontLibrary, AllUsersWritesBelowTheSystemRootAndRemovesOnlyItsOwn)
{
    const QString rootOwned = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("true"))).canonicalFilePath();
    const QString mimeApps = FOptions.SystemRoots.MimeAppsList;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mimeApps).absolutePath()));
    const QByteArray others = "[Default Applications]\ntext/plain=gedit.desktop;\n";
    ASSERT_TRUE(WriteFile(mimeApps, others));
    const QString foreign = FOptions.SystemRoots.DataFolder + QStringLiteral("/applications/other.desktop");
    ASSERT_TRUE(WriteFile(foreign, "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n"));

    // RunningAsRoot is set in FOptions before the copy is taken, and the Reads below set it again.
    const Tferrimont ferrimont([&] { FOptions.RunningAsRoot = true; return FOptions; }());
    ferrimont.Execute(Read(RegisterRequestText(QStringLiteral(".QVN"), rootOwned, 2, true), true));
    // The own files of the first file type, here those the .QVN request made, must exist and be
    // readable but not writable by others.
    for (const QString& file : Tferrimont::OwnFiles(FerrimontFileTypes().at(0), FOptions.SystemRoots)) {
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::ReadOther);
    }
    EXPECT_TRUE(ReadFile(mimeApps).contains("application/x-quorvane-project=pellisand-quorvane-project.desktop;"));
    // An all-users request writes nothing under the user roots.
    EXPECT_FALSE(QFileInfo::exists(FOptions.UserRoots.DataFolder));

    ferrimont.Execute(Read(UnregisterRequestText(QStringLiteral(".QVN"), true), true));
    for (const QString& file : Tferrimont::OwnFiles(FerrimontFileTypes().at(0), FOptions.SystemRoots))
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // Removal puts the system mimeapps.list back to its exact bytes and leaves the other program's
    // entry in place.
    EXPECT_EQ(ReadFile(mimeApps), others);
    EXPECT_TRUE(QFileInfo(foreign).isFile());
}

// A program for all users lies where only root can change it: every folder
// above it root's, none writable by others unless sticky (where others
// cannot rename root's entries). Owners other than root need root to make.
struct FolderStep {
    const char* Name;
    // Owner is used as both the uid and the gid in the chown below.
    uid_t Owner;
    mode_t Mode;
};

struct ProgramPlaceRow {
    const char* Name;
    std::vector<FolderStep> Folders; // from the temporary folder down to the program
    bool Accepted;
};

class FerrimontProgramPlace : public FerrimontLibrary,
                              public testing::WithParamInterface<ProgramPlaceRow> {};

// Any non-zero uid works here; chown does not need an account to exist.
constexpr uid_t OtherUser = 12345;

TEST_P(FerrimontProgramPlace, AllUsersTakesAProgramOnlyWhereNobodyButRootCanChangeIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of another user can only be made as root";
    // The temporary folder itself must pass, or no row can.
    const QString control = Program("control", ExecutableMode);
    try {
        Read(RegisterRequestText(QStringLiteral(".QVN"), control, 2, true), true);
    } catch (const Exception&) {
        GTEST_SKIP() << "the temporary folder lies below a folder others may change";
    }
    QString folder = FRoot.path();
    for (const FolderStep& step : GetParam().Folders) {
        folder += u'/' + QLatin1String(step.Name);
        const QByteArray path = QFile::encodeName(folder);
        // mkdir is called with 0700 and then chmod, because mkdir's mode is filtered by the umask:
        // 01777 under umask 022 would come out 01755. chmod sets the mode exactly.
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        ASSERT_EQ(::chmod(path.constData(), step.Mode), 0);
        // chown comes last, since root keeps full access to the folder even after it belongs to
        // OtherUser.
        ASSERT_EQ(::chown(path.constData(), step.Owner, step.Owner), 0);
    }
    const QString program = folder + QStringLiteral("/quorvane");
    ASSERT_TRUE(WriteFile(program, "#!/bin/sh\n"));
    QFile::setPermissions(program, ExecutableMode);
    const QString request = RegisterRequestText(QStringLiteral(".QVN"), program, 2, true);
    if (GetParam().Accepted) {
        // An accepted program comes back under the same path.
        EXPECT_EQ(Read(request, true).Executable, program);
    } else {
        try {
            Read(request, true);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            // A refusal must be the ownership one, recognised by its wording, not some other
            // error.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("root の所有"))) << e.Message().toStdString();
        }
    }
    // The current user may register a program wherever it lies.
    EXPECT_NO_THROW(Read(RegisterRequestText(QStringLiteral(".QVN"), program, 2, false), true));
}

// For example, shared at 01777 with bin at 0755 under it passes. A folder owned by OtherUser
// inside the same sticky folder fails on ownership.
INSTANTIATE_TEST_SUITE_P(
    Folders, FerrimontProgramPlace,
    testing::Values(
        ProgramPlaceRow{"RootsOwnFolders", {{"opt", 0, 0755}, {"bin", 0, 0755}}, true},
        ProgramPlaceRow{"InAFolderAnotherUserOwns", {{"home", 0, 0755}, {"theirs", OtherUser, 0755}}, false},
        ProgramPlaceRow{"BelowAFolderAnotherUserOwns", {{"theirs", OtherUser, 0755}, {"bin", 0, 0755}}, false},
        ProgramPlaceRow{"BelowAFolderOthersMayWrite", {{"open", 0, 0777}, {"bin", 0, 0755}}, false},
        ProgramPlaceRow{"BelowAFolderItsGroupMayWrite", {{"group", 0, 0775}, {"bin", 0, 0755}}, false},
        ProgramPlaceRow{"InAFolderOthersMayWrite", {{"open", 0, 0777}}, false},
        ProgramPlaceRow{"BelowAStickyFolder", {{"shared", 0, 01777}, {"bin", 0, 0755}}, true},
        ProgramPlaceRow{"BelowAnotherUsersFolderInAStickyOne",
                        {{"shared", 0, 01777}, {"theirs", OtherUser, 0755}}, false}),
    [](const testing::TestParamInfo<ProgramPlaceRow>& info) { return std::string(info.param.Name); });

// Root's umask must not hide what is registered for everyone from them.
TEST_F(FerrimontLibrary, AllUsersFilesAndFoldersAreReadableByEveryone)
{
    const QString rootOwned = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("true"))).canonicalFilePath();
    FOptions.RunningAsRoot = true;
    const TFerrimontRequest request = Read(RegisterRequestText(QStringLiteral(".QVN"), rootOwned, 2, true), true);
    // Umask 077 would make new files 0600 and new folders 0700; Execute must still produce 0644
    // and 0755.
    const mode_t oldMask = ::umask(077);
    // The catch lets the umask restore below run even when Execute throws.
    try {
        Tferrimont(FOptions).Execute(request);
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    ::umask(oldMask);
    for (const QString& file : Tferrimont::OwnFiles(FerrimontFileTypes().at(0), FOptions.SystemRoots)) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0644u) << file.toStdString();
        // Walks up from the file's folder and stops before the data root itself. For example, a
        // file in DataFolder/applications checks only that applications folder.
        for (QString folder = QFileInfo(file).path(); folder != FOptions.SystemRoots.DataFolder;
             folder = QFileInfo(folder).path()) {
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0755u) << folder.toStdString();
        }
    }
}

TEST(FerrimontIcons, AreOurOwnSvgPerIconIndex)
{
    // Indexes 1 and 2 give two different SVGs; 0 and 3, which a request may not carry, give
    // nothing.
    EXPECT_TRUE(FerrimontIcon(1).contains("<svg"));
    EXPECT_TRUE(FerrimontIcon(2).contains("<svg"));
    EXPECT_NE(FerrimontIcon(1), FerrimontIcon(2));
    EXPECT_TRUE(FerrimontIcon(0).isEmpty());
    EXPECT_TRUE(FerrimontIcon(3).isEmpty());
}

// ---------------------------------------------------------------------------
// The program itself, as a desktop sees its work.

TEST(FerrimontProgram, RegistersAndUnregistersWhatTheDesktopSees)
{
    TDesktopSandbox desktop;
    // This probe, taken before registering, shows the sandbox does not already know the type.
    EXPECT_NE(desktop.GioContentType(QStringLiteral("before.qvn")), ProjectType);

    const TProgramRun run = desktop.Ferrimont(
        RequestBytes(RegisterRequestText(QStringLiteral(".QVN"), desktop.Executable(), 2, false)));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(desktop.GioContentType(QStringLiteral("search.qvn")), ProjectType);
    // An upper-case file name gets the type as well, so the registration matches regardless of
    // case.
    EXPECT_EQ(desktop.GioContentType(QStringLiteral("UPPER.QVN")), ProjectType);
    EXPECT_EQ(desktop.XdgFileType(QStringLiteral("search.qvn")), ProjectType);
    // The Generic session makes xdg-mime answer without gio, and that answer must agree too.
    EXPECT_EQ(desktop.XdgFileType(QStringLiteral("search.qvn"), TDesktopSandbox::TSession::Generic), ProjectType);
    EXPECT_EQ(desktop.XdgDefault(ProjectType), ProjectDesktop);
    // The other type is registered on its own.
    EXPECT_NE(desktop.GioContentType(QStringLiteral("run.qvnx")), AutoRunType);

    const QString entry = desktop.DataHome() + QStringLiteral("/applications/") + ProjectDesktop;
    // desktop-file-validate must exit 0 and print nothing, so warnings count as failures too.
    const TProgramRun validate = RunProgram(QStringLiteral("desktop-file-validate"), {entry},
                                            desktop.Environment());
    EXPECT_EQ(validate.ExitCode, 0) << validate.Out.toStdString();
    EXPECT_TRUE(validate.Out.trimmed().isEmpty()) << validate.Out.toStdString();
    const QByteArray entryText = ReadFile(entry);
    // Exec holds the canonical executable path in quotes, followed by %f.
    EXPECT_TRUE(entryText.contains("Exec=\"" + QFileInfo(desktop.Executable()).canonicalFilePath().toUtf8()
                                   + "\" %f\n"));
    EXPECT_TRUE(entryText.contains("Comment=Quorvane 設定ファイル\n"));
    // The description reaches both the entry's Comment and the MIME package's comment. The icon
    // file holds FerrimontIcon(2), matching the icon index sent.
    EXPECT_TRUE(ReadFile(desktop.DataHome() + QStringLiteral("/mime/packages/pellisand-quorvane-project.xml"))
                    .contains("<comment>Quorvane 設定ファイル</comment>"));
    EXPECT_EQ(ReadFile(desktop.DataHome()
                       + QStringLiteral("/icons/hicolor/scalable/mimetypes/application-x-quorvane-project.svg")),
              FerrimontIcon(2));

    const TProgramRun removal =
        desktop.Ferrimont(RequestBytes(UnregisterRequestText(QStringLiteral(".QVN"), false)));
    ASSERT_EQ(removal.ExitCode, 0) << removal.Err.toStdString();
    // After removal, every view loses the type: gio, xdg-mime in both sessions, and the default
    // application.
    EXPECT_NE(desktop.GioContentType(QStringLiteral("search.qvn")), ProjectType);
    EXPECT_NE(desktop.XdgFileType(QStringLiteral("search.qvn")), ProjectType);
    EXPECT_NE(desktop.XdgFileType(QStringLiteral("search.qvn"), TDesktopSandbox::TSession::Generic), ProjectType);
    EXPECT_NE(desktop.XdgDefault(ProjectType), ProjectDesktop);
    EXPECT_FALSE(QFileInfo::exists(entry));
    // mimeapps.list keeps no trace of the program's names.
    EXPECT_FALSE(ReadFile(desktop.ConfigHome() + QStringLiteral("/mimeapps.list")).contains("quorvane"));
}

TEST(FerrimontProgram, TheTwoTypesComeAndGoIndependently)
{
    TDesktopSandbox desktop;
    // Both types are registered, .QVN with icon 2 and .QVNX with icon 1.
    for (const auto& [extension, icon] : {std::pair{".QVN", 2}, std::pair{".QVNX", 1}}) {
        const TProgramRun run = desktop.Ferrimont(RequestBytes(
            RegisterRequestText(QLatin1String(extension), desktop.Executable(), icon, false)));
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    }
    EXPECT_EQ(desktop.GioContentType(QStringLiteral("a.qvnx")), AutoRunType);
    EXPECT_EQ(desktop.XdgDefault(AutoRunType), AutoRunDesktop);

    // Removing the project type leaves the autorun type and its default in place.
    ASSERT_EQ(desktop.Ferrimont(RequestBytes(UnregisterRequestText(QStringLiteral(".QVN"), false))).ExitCode, 0);
    EXPECT_NE(desktop.GioContentType(QStringLiteral("a.qvn")), ProjectType);
    EXPECT_EQ(desktop.GioContentType(QStringLiteral("a.qvnx")), AutoRunType);
    EXPECT_EQ(desktop.XdgDefault(AutoRunType), AutoRunDesktop);
}

struct ProgramRefusalRow {
    const char* Name;
    const char* From;
    const char* To;
};

class FerrimontProgramRefusal : public testing::TestWithParam<ProgramRefusalRow> {};

TEST_P(FerrimontProgramRefusal, ExitsNonZeroWithAReasonAndWritesNothing)
{
    TDesktopSandbox desktop;
    QString text = RegisterRequestText(QStringLiteral(".QVN"), desktop.Executable(), 2, false);
    // Unlike in HostileRequest, From and To carry no "@" placeholder.
    text.replace(QString::fromUtf8(GetParam().From), QString::fromUtf8(GetParam().To));
    const TProgramRun run = desktop.Ferrimont(RequestBytes(text));
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Err.startsWith("ferrimont: ")) << run.Err.toStdString();
    // Nothing may appear under data or config, not even an empty folder.
    EXPECT_EQ(desktop.Written(), TFiles());
}

// AnotherKeyInjected uses a real "\n", which RequestBytes turns into CR LF and which therefore
// starts a new line. TypeNameWithLineFeed instead puts a lone LF inside the value.
INSTANTIATE_TEST_SUITE_P(
    Rows, FerrimontProgramRefusal,
    testing::Values(ProgramRefusalRow{"ExtensionEscapingItsFolder", "EXT=.QVN", "EXT=../x"},
                    ProgramRefusalRow{"CommandWithSemicolon", "\"%1\"", "\"%1\";touch /tmp/ferrimont-owned"},
                    ProgramRefusalRow{"TypeNameWithLineFeed", "FILE_TYPE=Quorvane 設定ファイル",
                                      "FILE_TYPE=Quorvane<LF>[Desktop Entry]<LF>Exec=sh"},
                    ProgramRefusalRow{"AnotherKeyInjected", "FILE_TYPE=Quorvane 設定ファイル",
                                      "FILE_TYPE=Quorvane\nExec=sh"},
                    ProgramRefusalRow{"IconIndexOutOfRange", "ICON_INDEX=2", "ICON_INDEX=7"}),
    [](const testing::TestParamInfo<ProgramRefusalRow>& info) { return std::string(info.param.Name); });

// A link where ferrimont writes or removes, or on the way there below the
// XDG folders, is refused before anything changes: as root a link would lead
// the write into any file of the system.
struct LinkRow {
    const char* Name;
    const char* Link;   // below the sandbox
    const char* Target; // below the sandbox's "outside" folder
};

class FerrimontLink : public testing::TestWithParam<LinkRow> {};

TEST_P(FerrimontLink, IsRefusedAndNothingChangesInsideOrOutside)
{
    const QByteArray mimeApps =
        "[Default Applications]\napplication/x-quorvane-project=pellisand-quorvane-project.desktop;\n";
    // Each direction runs in a fresh sandbox, so the register pass leaves nothing behind for the
    // unregister pass.
    for (const bool registering : {true, false}) {
        SCOPED_TRACE(registering ? "register" : "unregister");
        TDesktopSandbox desktop;
        const QString outside = desktop.Root() + QStringLiteral("/outside");
        // Every name ferrimont uses, where each link would lead it.
        for (const char* name :
             {"secret", "dir/pellisand-quorvane-project.desktop", "dir/pellisand-quorvane-project.xml",
              "dir/application-x-quorvane-project.svg", "dir/packages/pellisand-quorvane-project.xml",
              "dir/hicolor/scalable/mimetypes/application-x-quorvane-project.svg"}) {
            // Every name ferrimont uses is made outside with fixed content, so a write or removal
            // through any link would show up in the outside snapshot.
            const QString file = outside + u'/' + QLatin1String(name);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
            ASSERT_TRUE(WriteFile(file, "outside\n"));
        }
        // The outside mimeapps.list holds our key, so an unregister through the link would have
        // something to remove.
        ASSERT_TRUE(WriteFile(outside + QStringLiteral("/dir/mimeapps.list"), mimeApps));
        const QString link = desktop.Root() + u'/' + QLatin1String(GetParam().Link);
        // Making the link's parent also makes the folders above it, for example data/mime for the
        // MimePackagesFolder row.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(outside + u'/' + QLatin1String(GetParam().Target), link));
        // Both snapshots are taken after the link exists, so the link itself is among what must
        // stay.
        const TFiles inside = desktop.Written();
        const TFiles outsideBefore = FolderTree(outside);

        const TProgramRun run = desktop.Ferrimont(RequestBytes(
            registering ? RegisterRequestText(QStringLiteral(".QVN"), desktop.Executable(), 2, false)
                        : UnregisterRequestText(QStringLiteral(".QVN"), false)));
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_TRUE(run.Err.startsWith("ferrimont: ")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("シンボリックリンク").toUtf8())) << run.Err.toStdString();
        // The error must name the link's path, in the file-name encoding.
        EXPECT_TRUE(run.Err.contains(QFile::encodeName(link))) << run.Err.toStdString();
        EXPECT_EQ(FolderTree(outside), outsideBefore);
        EXPECT_EQ(desktop.Written(), inside);
    }
}

// DesktopEntryToNothing points at a missing target, so even a link that leads nowhere is refused.
INSTANTIATE_TEST_SUITE_P(
    Places, FerrimontLink,
    testing::Values(
        LinkRow{"MimeAppsListToAFile", "config/mimeapps.list", "secret"},
        LinkRow{"MimeAppsListToAList", "config/mimeapps.list", "dir/mimeapps.list"},
        LinkRow{"MimeAppsListToAFolder", "config/mimeapps.list", "dir"},
        LinkRow{"DesktopEntryToAFile", "data/applications/pellisand-quorvane-project.desktop", "secret"},
        LinkRow{"DesktopEntryToNothing", "data/applications/pellisand-quorvane-project.desktop", "new"},
        LinkRow{"ApplicationsFolder", "data/applications", "dir"},
        LinkRow{"MimeFolder", "data/mime", "dir"},
        LinkRow{"MimePackagesFolder", "data/mime/packages", "dir"},
        LinkRow{"MimePackageToAFile", "data/mime/packages/pellisand-quorvane-project.xml", "secret"},
        LinkRow{"IconsFolder", "data/icons", "dir"},
        LinkRow{"IconFolder", "data/icons/hicolor/scalable/mimetypes", "dir"},
        LinkRow{"IconToAFile", "data/icons/hicolor/scalable/mimetypes/application-x-quorvane-project.svg",
                "secret"}),
    [](const testing::TestParamInfo<LinkRow>& info) { return std::string(info.param.Name); });

// Removing takes only regular files: a folder under one of ferrimont's
// names stays, and so does everything else.
TEST(FerrimontProgram, UnregisteringRemovesNoFolderUnderItsName)
{
    TDesktopSandbox desktop;
    ASSERT_EQ(desktop.Ferrimont(RequestBytes(RegisterRequestText(QStringLiteral(".QVN"), desktop.Executable(), 2, false)))
                  .ExitCode,
              0);
    const QString entry = desktop.DataHome() + QStringLiteral("/applications/") + ProjectDesktop;
    // The entry file is swapped for a folder of the same name holding a file.
    ASSERT_TRUE(QFile::remove(entry));
    ASSERT_TRUE(QDir().mkpath(entry));
    ASSERT_TRUE(WriteFile(entry + QStringLiteral("/kept"), "kept"));
    const TFiles before = desktop.Written();
    const TProgramRun run = desktop.Ferrimont(RequestBytes(UnregisterRequestText(QStringLiteral(".QVN"), false)));
    EXPECT_NE(run.ExitCode, 0);
    // The removal fails, names the entry, and leaves both the folder and its file in place.
    EXPECT_TRUE(run.Err.contains(QFile::encodeName(entry))) << run.Err.toStdString();
    EXPECT_EQ(desktop.Written(), before);
}

TEST(FerrimontProgram, RefusesWrongArguments)
{
    TDesktopSandbox desktop;
    // A wrong argument count exits with 2; a request file that does not exist exits with 1.
    EXPECT_EQ(RunProgram(QStringLiteral(QV_FERRIMONT), {}, desktop.Environment()).ExitCode, 2);
    EXPECT_EQ(RunProgram(QStringLiteral(QV_FERRIMONT), {QStringLiteral("a"), QStringLiteral("b")},
                         desktop.Environment())
                  .ExitCode,
              2);
    EXPECT_EQ(RunProgram(QStringLiteral(QV_FERRIMONT), {desktop.Root() + QStringLiteral("/missing")},
                         desktop.Environment())
                  .ExitCode,
              1);
    EXPECT_EQ(desktop.Written(), TFiles());
}

// A normal user asking for all users is refused by the program itself (the
// settings window starts it through pkexec instead). Under root the test
// runs the program as the unprivileged "nobody".
TEST(FerrimontProgram, AllUsersAsANormalUserIsRefused)
{
    TDesktopSandbox desktop;
    const QString request = desktop.Root() + QStringLiteral("/request.tmp");
    ASSERT_TRUE(WriteFile(request, RequestBytes(RegisterRequestText(
                                       QStringLiteral(".QVN"), desktop.Executable(), 2, true))));
    QString program = QStringLiteral(QV_FERRIMONT);
    QStringList arguments{request};
    // As root, the program is started through setpriv as uid and gid 65534 with no extra groups.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "running as root without setpriv to become a normal user";
        // The sandbox root gets owner rwx plus execute for others, so uid 65534 can reach the
        // request by name without listing the folder. The request itself is made readable by
        // others.
        QFile::setPermissions(desktop.Root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ExeOther);
        QFile::setPermissions(request, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), program}
            + arguments;
        program = setpriv;
    }
    const TProgramRun run = RunProgram(program, arguments, desktop.Environment());
    // Exit 1 together with the message's wording shows that the all-users check refused the
    // request, not a failed read.
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("管理者")) << run.Err.toStdString();
    EXPECT_EQ(desktop.Written(), TFiles());
}

} // namespace
