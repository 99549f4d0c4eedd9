// The program itself, started as a user starts it on the demo auto-run
// project, without a display: it must run the whole job and end by itself,
// with exit status 0 only when everything was exported.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Far above the few seconds the demo takes; a run that waits for a person
// never ends and is stopped here.
constexpr int TimeLimitMs = 60000;

struct TProgramRun {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Err;
};

// A copy of the demo project with some keys of its [EXPORT] or [KEYWORD]
// section replaced, in a folder of its own.
QString DemoCopy(const QString& folder, const std::vector<std::pair<QByteArray, QByteArray>>& keys)
{
    QByteArray text = ReadFile(QStringLiteral(QV_SOURCE_DIR "/examples/demo.QVNX"));
    EXPECT_FALSE(text.isEmpty());
    for (const auto& [key, value] : keys) {
        const qsizetype at = text.indexOf("\r\n" + key + '=');
        EXPECT_GE(at, 0) << key.toStdString();
        const qsizetype end = text.indexOf("\r\n", at + 2);
        text.replace(at + 2, end - at - 2, key + '=' + value);
    }
    const QString path = folder + QStringLiteral("/demo.QVNX");
    EXPECT_TRUE(WriteFile(path, text));
    return path;
}

// Runs the program on project from the source folder (the demo's targets
// are named from there) or from workingFolder, with its own settings and
// temporary folders.
TProgramRun RunProgramOn(const QString& project, const QString& home,
                         const QString& workingFolder = QStringLiteral(QV_SOURCE_DIR))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    QDir().mkpath(home + QStringLiteral("/tmp"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(QV_PROGRAM), {project});
    TProgramRun run;
    run.Finished = process.waitForFinished(TimeLimitMs);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished();
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Err = process.readAllStandardError();
    return run;
}

// Standard error holds the program's own lines only, never Qt's.
void ExpectOnlyOwnLines(const QByteArray& err)
{
    for (const QByteArray& line : err.split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.startsWith("quorvane: ")) << line.toStdString();
        }
    }
}

QStringList FilesBelow(const QString& folder)
{
    QStringList names;
    for (const auto& [name, content] : FolderTree(folder))
        if (content != "<dir>")
            names << name;
    names.sort();
    return names;
}

TEST(DemoRun, ExportsTheWholeStoreAsHtmlAndEndsWithStatusZero)
{
    QTemporaryDir home;
    const QString out = home.path() + QStringLiteral("/out/html");
    const QString project = DemoCopy(home.path(), {{"HtmlSaveDir", QFile::encodeName(out)}});
    const TProgramRun run = RunProgramOn(project, home.path());
    ASSERT_TRUE(run.Finished) << "the automatic run did not end by itself";
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Nothing to say, and none of Qt's own chatter about the missing display.
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();

    const QStringList files = FilesBelow(out);
    for (const char* page : {"index.html", "thread.html", "mail.css", "mail.js"})
        EXPECT_TRUE(files.contains(QLatin1String(page))) << page;
    // One page per mail: five in the folder, three in the mbox file.
    EXPECT_EQ(files.filter(QRegularExpression(QStringLiteral("^mail/[^/]+\\.html$"))).size(), 8)
        << files.join(u' ').toStdString();
    // The attachments of the report, the Japanese name decoded.
    EXPECT_EQ(files.filter(QStringLiteral("report.csv")).size(), 1) << files.join(u' ').toStdString();
    EXPECT_EQ(files.filter(QStringLiteral("議事録.txt")).size(), 1) << files.join(u' ').toStdString();
    const QString index = QString::fromUtf8(ReadFile(out + QStringLiteral("/index.html")));
    for (const QString& subject : {QStringLiteral("週次ミーティングのお知らせ"), QStringLiteral("【確認】経費精算の締め切り"),
                                   QStringLiteral("ランチのお誘い"), QStringLiteral("Spring newsletter")})
        EXPECT_TRUE(index.contains(subject)) << subject.toStdString();
    // A command-line auto-run project stays out of the recent projects.
    EXPECT_FALSE(ReadFile(home.path() + QStringLiteral("/config/Pellisand/Quorvane/quorvane.ini")).contains("demo.QVNX"));
}

// With no screen a person sees, the window stood where the platform put
// it: the settings file, as the program writes it, stays byte for byte,
// its window place too, also one that had to be fitted onto the platform's
// stand-in screen.
TEST(DemoRun, LeavesTheSavedWindowPlaceAsItWas)
{
    const QByteArray places[] = {
        "StartupWindowTop=300\r\nStartupWindowLeft=300\r\nStartupWindowWidth=800\r\nStartupWindowHeight=600",
        "StartupWindowTop=100\r\nStartupWindowLeft=1200\r\nStartupWindowWidth=2400\r\nStartupWindowHeight=1500",
    };
    for (const QByteArray& place : places) {
        SCOPED_TRACE(place.toStdString());
        QTemporaryDir home;
        const QString settings = home.path() + QStringLiteral("/config/Pellisand/Quorvane/quorvane.ini");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        const QByteArray saved = "[STARTUP]\r\nStartupResizeWindow=1\r\n" + place
            + "\r\nStartupLoadLastFile=0\r\n\r\n[WINDOW]\r\nInTasktray=0\r\n\r\n[HISTORY]\r\nCount=0\r\n\r\n"
              "[TARGET_HISTORY]\r\nCount=0\r\n\r\n";
        ASSERT_TRUE(WriteFile(settings, saved));
        const QString out = home.path() + QStringLiteral("/out/html");
        const TProgramRun run = RunProgramOn(DemoCopy(home.path(), {{"HtmlSaveDir", QFile::encodeName(out)}}), home.path());
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(ReadFile(settings), saved);
    }
}

// The demo as shipped writes into "demo-output" of the folder it is started
// from, which git ignores there: no fixed folder under /tmp that another
// user may already own. Run here on a copy of the examples.
TEST(DemoRun, TheShippedDemoExportsIntoTheFolderItIsStartedFrom)
{
    QTemporaryDir home;
    const QString checkout = home.path() + QStringLiteral("/checkout");
    for (const auto& [name, content] : FolderTree(QStringLiteral(QV_SOURCE_DIR "/examples"))) {
        const QString path = checkout + QStringLiteral("/examples/") + name;
        if (content == "<dir>")
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()) && WriteFile(path, content));
    }
    const TProgramRun run = RunProgramOn(QStringLiteral("examples/demo.QVNX"), home.path(), checkout);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo(checkout + QStringLiteral("/demo-output/index.html")).isFile());
    for (const char* project : {"/examples/demo.QVN", "/examples/demo.QVNX"})
        EXPECT_TRUE(ReadFile(QStringLiteral(QV_SOURCE_DIR) + QLatin1String(project)).contains("\r\nHtmlSaveDir=demo-output\r\n"))
            << project;
    EXPECT_TRUE(ReadFile(QStringLiteral(QV_SOURCE_DIR "/.gitignore")).split('\n').contains("/demo-output/"));
}

// Any box a person would have had to read ends the run as failed.
TEST(DemoRun, AnUnreadableSettingsFileIsToldOnStandardErrorAndFailsTheRun)
{
    QTemporaryDir home;
    // A folder where the settings file belongs: refused when read and written.
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/config/Pellisand/Quorvane/quorvane.ini")));
    const QString out = home.path() + QStringLiteral("/out");
    const TProgramRun run = RunProgramOn(DemoCopy(home.path(), {{"HtmlSaveDir", QFile::encodeName(out)}}), home.path());
    ASSERT_TRUE(run.Finished) << "a box about the settings file waited for a person";
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(QStringLiteral("quorvane.ini"))) << run.Err.toStdString();
}

struct BrokenRow {
    const char* Name;
    std::vector<std::pair<QByteArray, QByteArray>> Keys;  // "@" stands for the test's folder
    QString Said;                                         // on standard error
};

const BrokenRow BrokenRows[] = {
    {"OutputFolderCannotBeMade", {{"HtmlSaveDir", "@/a-file/html"}}, QStringLiteral("保存先フォルダの作成に失敗しました。")},
    {"NoOutputFolder", {{"HtmlSaveDir", ""}}, QStringLiteral("ディレクトリを作成できません")},
    {"NothingFound", {{"HtmlSaveDir", "@/out"}, {"KEYWORD", "no-such-word-anywhere"}},
     QStringLiteral("エクスポートするメールがありません。")},
    // A store moved away is the reason, never a day without mail.
    {"TheStoresWereMoved", {{"HtmlSaveDir", "@/out"}, {"PATH_0", "@/moved"}, {"PATH_1", "@/moved.mbox"}},
     QStringLiteral("変換対象が見つかりません。")},
    {"APlaceOutOfRange", {{"HtmlSaveDir", "@/out"}, {"PLACE", "9"}}, QStringLiteral("SearchPlage is out of range.")},
};

class BrokenDemoRun : public testing::TestWithParam<BrokenRow> {};

TEST_P(BrokenDemoRun, EndsByItselfWithANonZeroStatusAndSaysWhy)
{
    QTemporaryDir home;
    ASSERT_TRUE(WriteFile(home.path() + QStringLiteral("/a-file"), "not a folder"));
    std::vector<std::pair<QByteArray, QByteArray>> keys = GetParam().Keys;
    for (auto& [key, value] : keys)
        value.replace("@", QFile::encodeName(home.path()));
    const TProgramRun run = RunProgramOn(DemoCopy(home.path(), keys), home.path());
    ASSERT_TRUE(run.Finished) << "the failed run waited for a person";
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(GetParam().Said)) << run.Err.toStdString();
    ExpectOnlyOwnLines(run.Err);
    // Nothing was exported anywhere.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/out/index.html")));
}

INSTANTIATE_TEST_SUITE_P(Projects, BrokenDemoRun, testing::ValuesIn(BrokenRows),
                         [](const testing::TestParamInfo<BrokenRow>& info) { return std::string(info.param.Name); });

// Projects that start no automatic run would leave a window waiting for a
// person who is not there: the program ends at once and says why.
TEST(DemoRun, AProjectThatStartsNoRunEndsAtOnceWithOne)
{
    QTemporaryDir home;
    const std::pair<const char*, QByteArray> files[] = {
        {"empty.QVNX", QByteArray()},
        {"random.QVNX", QByteArray("\x89\x00\xff\x13PNG\r\n\x1a\n\xde\xad", 12)},
    };
    QStringList projects;
    for (const auto& [name, bytes] : files) {
        projects << home.path() + u'/' + QLatin1String(name);
        ASSERT_TRUE(WriteFile(projects.constLast(), bytes));
    }
    QTemporaryDir copy;
    projects << DemoCopy(copy.path(), {{"AutoExec", "0"}});
    projects << QStringLiteral(QV_SOURCE_DIR "/examples/demo.QVN");
    for (const QString& project : projects) {
        SCOPED_TRACE(project.toStdString());
        const TProgramRun run = RunProgramOn(project, home.path());
        ASSERT_TRUE(run.Finished) << "the window waited for a person";
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(run.Err).contains(project + QStringLiteral(" 自動実行ファイルではない")))
            << run.Err.toStdString();
        ExpectOnlyOwnLines(run.Err);
    }
}

} // namespace
