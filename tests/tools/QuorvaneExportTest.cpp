/*
 * Runs the export tool on a saved project file and checks its JSON lines, its exit code and the
 * files it writes. The fixture makes a store of three EML mails, two of which carry the search
 * word in the subject, and a project that searches for that word and exports HTML into Out. Each
 * test changes the project, writes it with SaveProject, runs the tool and reads run.Lines. The
 * last line is a summary of hits, exported and failed, and lines before it report search or export
 * problems. Exit code 1 marks a failed run and 2 a usage error.
 */
#include "ToolRunSupport.h"

#include "TestSupport.h"
#include "platform/TMemIniFile.h"
#include "project/BadExportSettings.h"
#include "project/TProjectConf.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the tool at the path QV_EXPORT_TOOL gives, through the shared runner.
TToolRun RunExport(const QStringList& arguments)
{
    return RunTool(QStringLiteral(QV_EXPORT_TOOL), arguments);
}

// Converts to std::string so that EXPECT_EQ prints both sides as text.
std::string S(const QString& text)
{
    return text.toStdString();
}

// The ini is cleared first so that no key from an earlier save to the same path survives; the
// refused-settings loop saves many times to one file. UpdateFile then writes the result to disk.
void SaveProject(const TProjectConf& project, const QString& path)
{
    std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
    ini->Clear();
    project.SaveProject(*ini);
    ini->UpdateFile();
}

// "検索" (E6 A4 9C E7 B4 A2) in the subjects, as UTF-8 encoded words.
const QByteArray kSearchWord = "=?UTF-8?B?5qSc57Si?=";

// Mails 1 and 3 hold the keyword, and mail 3 replies to mail 1 through In-Reply-To. Mail 2 has
// neither, so a plain run finds two hits.
class QuorvaneExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        Store = Root.path() + "/store/";
        Out = Root.path() + "/out/";
        ProjectFile = Root.path() + "/project.qvn";
        ASSERT_TRUE(QDir().mkpath(Store));
        ASSERT_TRUE(WriteFile(Store + "1.eml", "Subject: " + kSearchWord + " one\r\nMessage-ID: <1@x>\r\n"
                                                 "Date: Sat, 1 Mar 2014 12:00:00 +0900\r\n\r\nfirst"));
        ASSERT_TRUE(WriteFile(Store + "2.eml", "Subject: other\r\n\r\nsecond"));
        ASSERT_TRUE(WriteFile(Store + "3.eml", "Subject: Re: " + kSearchWord + "\r\nIn-Reply-To: <1@x>\r\n"
                                                 "Date: Sun, 2 Mar 2014 12:00:00 +0900\r\n\r\nthird"));
        // HTML export into Out. The target list holds only the store folder until a test adds more
        // targets.
        Project.SetFileType(TProjectConf::FileTypeHtml);
        Project.SetHtmlSaveDir(Out);
        Project.SetHtmlCodePage(1);
        // The same word as kSearchWord, given here as UTF-8 bytes.
        Project.SetKeyword(QString::fromUtf8("\xE6\xA4\x9C\xE7\xB4\xA2"));
        Project.SetPlace(2);
        Project.GetTargets()->emplace_back(TargetType::EML, Store);
    }

    QTemporaryDir Root;
    QString Store;
    QString Out;
    QString ProjectFile;
    TProjectConf Project;
};

// Two hits give two mail pages, numbered from 00000, plus the list, thread, style and script
// files. No third page may appear.
TEST_F(QuorvaneExport, ExportsTheHitsOfTheProjectsSearch)
{
    SaveProject(Project, ProjectFile);
    const TToolRun run = RunExport({ProjectFile});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ASSERT_EQ(run.Lines.size(), 1);
    EXPECT_EQ(run.Lines[0], "{\"hits\": 2, \"exported\": 2, \"failed\": 0}");
    for (const char* name : {"mail/00000.html", "mail/00001.html", "index.html", "thread.html", "mail.css", "mail.js"})
        EXPECT_TRUE(QFileInfo(Out + name).isFile()) << name;
    EXPECT_FALSE(QFileInfo::exists(Out + "mail/00002.html"));
    // The reply hangs below its parent.
    EXPECT_TRUE(ReadFile(Out + "thread.html").contains("\xE3\x80\x80Re: \xE6\xA4\x9C\xE7\xB4\xA2</a>"));
}

// With no save folder set, every hit fails at export. The missing DBX target adds a search line
// before those failures.
TEST_F(QuorvaneExport, EveryFailedMailAndUnreadableStoreIsALine)
{
    Project.SetHtmlSaveDir(QString());
    Project.GetTargets()->emplace_back(TargetType::DBX, Root.path() + "/missing.dbx");
    SaveProject(Project, ProjectFile);
    const TToolRun run = RunExport({ProjectFile});
    EXPECT_EQ(run.ExitCode, 1);
    // One search error, then two export errors in hit order, then the summary.
    ASSERT_EQ(run.Lines.size(), 4) << run.Lines.join('\n').toStdString();
    const QJsonObject search = Parsed(run.Lines[0]);
    EXPECT_EQ(S(search.value("stage").toString()), "search");
    EXPECT_EQ(S(search.value("target").toString()), S(Root.path() + "/missing.dbx"));
    // Search errors carry index -1.
    EXPECT_EQ(search.value("index").toInt(0), -1);
    EXPECT_FALSE(search.value("error").toString().isEmpty());
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        const QByteArray& line = run.Lines[position + 1];
        EXPECT_TRUE(line.startsWith("{\"stage\": \"export\", \"position\": " + QByteArray::number(position)))
            << line.toStdString();
        const QJsonObject failed = Parsed(line);
        EXPECT_EQ(S(failed.value("target").toString()), S(Store));
        // "出力先フォルダが指定されていません。"
        EXPECT_EQ(S(failed.value("error").toString()),
                  "\xE5\x87\xBA\xE5\x8A\x9B\xE5\x85\x88\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\x8C"
                  "\xE6\x8C\x87\xE5\xAE\x9A\xE3\x81\x95\xE3\x82\x8C\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x9B"
                  "\xE3\x82\x93\xE3\x80\x82");
    }
    // Position 0 is mail 1, whose subject ends in " one".
    EXPECT_TRUE(Parsed(run.Lines[1]).value("subject").toString().endsWith(QStringLiteral(" one")));
    EXPECT_EQ(run.Lines[3], "{\"hits\": 2, \"exported\": 0, \"failed\": 2}");
}

// A moved store is no day without mail: each missing one is a line naming
// it, the others are still searched and exported, and the run fails.
TEST_F(QuorvaneExport, AStoreThatIsNotThereIsALineAndFailsTheRun)
{
    const QString empty = Root.path() + "/empty/";
    ASSERT_TRUE(QDir().mkpath(empty));
    // One missing store each of EML, MBOX and THUNDERBIRD type, reported as the first three lines
    // in target order.
    const QString moved[] = {Root.path() + "/moved", Root.path() + "/moved.mbox", Root.path() + "/Inbox"};
    Project.GetTargets()->emplace_back(TargetType::EML, moved[0]);
    Project.GetTargets()->emplace_back(TargetType::MBOX, moved[1]);
    Project.GetTargets()->emplace_back(TargetType::THUNDERBIRD, moved[2]);
    // An existing folder without mail files is no error.
    Project.GetTargets()->emplace_back(TargetType::EML, empty);
    SaveProject(Project, ProjectFile);
    const TToolRun run = RunExport({ProjectFile});
    EXPECT_EQ(run.ExitCode, 1);
    ASSERT_EQ(run.Lines.size(), 4) << run.Lines.join('\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject line = Parsed(run.Lines[i]);
        EXPECT_EQ(S(line.value("stage").toString()), "search");
        EXPECT_EQ(S(line.value("target").toString()), S(moved[i]));
        EXPECT_EQ(line.value("index").toInt(0), -1);
        // The message is the not-found text, a newline, and then the missing path.
        EXPECT_EQ(line.value("error").toString(), QStringLiteral("変換対象が見つかりません。\n") + moved[i]);
    }
    // The real store is still exported in full, but the run exits 1.
    EXPECT_EQ(run.Lines[3], "{\"hits\": 2, \"exported\": 2, \"failed\": 0}");
    EXPECT_TRUE(QFileInfo(Out + "index.html").isFile());
}

// Text in Shift_JIS: each mail whose text lost characters is a line, and the
// summary counts them; the mails are exported all the same.
TEST_F(QuorvaneExport, MailsThatLostCharactersAreLinesAndCounted)
{
    // Rewrites 1.eml so that its subject ends in caf followed by an encoded word. The test expects
    // this mail to lose a character in text export.
    ASSERT_TRUE(WriteFile(Store + "1.eml", "Subject: " + kSearchWord + " caf=?UTF-8?B?w6k=?=\r\n\r\nfirst"));
    Project.SetFileType(TProjectConf::FileTypeText);
    Project.SetTextSaveDir(Out);
    Project.SetTextCodePage(0);
    SaveProject(Project, ProjectFile);
    const TToolRun run = RunExport({ProjectFile});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // A lost character gives a warning line, not a failure. The exit code stays 0, and the summary
    // gains a lost_characters member.
    ASSERT_EQ(run.Lines.size(), 2) << run.Lines.join('\n').toStdString();
    const QJsonObject line = Parsed(run.Lines[0]);
    EXPECT_EQ(S(line.value("stage").toString()), "export");
    EXPECT_EQ(line.value("position").toInt(-1), 0);
    EXPECT_EQ(S(line.value("target").toString()), S(Store));
    EXPECT_TRUE(line.value("subject").toString().endsWith(QStringLiteral("caf\u00E9")));
    EXPECT_TRUE(line.value("warning").toString().contains(QStringLiteral("UTF-8")));
    EXPECT_EQ(run.Lines[1], "{\"hits\": 2, \"exported\": 2, \"failed\": 0, \"lost_characters\": 1}");
}

TEST_F(QuorvaneExport, AListPageThatCannotBeWrittenFailsTheRunButCountsThePages)
{
    // A folder where index.html goes: both pages are written, the list is not.
    ASSERT_TRUE(QDir().mkpath(Out + "index.html/x"));
    SaveProject(Project, ProjectFile);
    const TToolRun run = RunExport({ProjectFile});
    EXPECT_EQ(run.ExitCode, 1);
    ASSERT_EQ(run.Lines.size(), 2) << run.Lines.join('\n').toStdString();
    // The run exits 1 with an error naming the path. The summary still counts both mail pages as
    // exported.
    EXPECT_TRUE(Parsed(run.Lines[0]).value("error").toString().contains(Out + "index.html"));
    EXPECT_EQ(run.Lines[1], "{\"hits\": 2, \"exported\": 2, \"failed\": 0}");
    EXPECT_EQ(QDir(Out + "mail").entryList(QDir::Files), (QStringList{"00000.html", "00001.html"}));
}

// For EML export, store mails 1.eml and 3.eml come out in Out as 1.eml and 2.eml.
TEST_F(QuorvaneExport, AnEmlProjectExportsThroughTheFactoryToo)
{
    Project.SetFileType(TProjectConf::FileTypeEml);
    Project.SetEmlSaveDir(Out);
    SaveProject(Project, ProjectFile);
    const TToolRun run = RunExport({ProjectFile});
    EXPECT_EQ(run.ExitCode, 0) << run.Lines.join('\n').toStdString();
    EXPECT_EQ(run.Lines.value(0), "{\"hits\": 2, \"exported\": 2, \"failed\": 0}");
    EXPECT_EQ(QDir(Out).entryList(QDir::Files), (QStringList{"1.eml", "2.eml"}));
}

// Settings the export window refuses are refused here too, before the
// search: a name pattern without "<n>" once wrote every mail into one file
// and reported them all as exported.
TEST_F(QuorvaneExport, SettingsTheWindowRefusesAreRefusedBeforeAnyMail)
{
    // Each row applies one refused setting to a copy of the project. The tool must give that row's
    // message, a summary of zeros, and an empty Out. Out is therefore emptied and made again
    // before each row.
    for (const BadExportSettings::TRow& row : BadExportSettings::kRows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(QDir(Out).removeRecursively() && QDir().mkpath(Out));
        TProjectConf project(Project);
        row.Apply(project, Out);
        SaveProject(project, ProjectFile);
        const TToolRun run = RunExport({ProjectFile});
        EXPECT_EQ(run.ExitCode, 1);
        ASSERT_EQ(run.Lines.size(), 2) << run.Lines.join('\n').toStdString();
        // Said holds the expected message as UTF-16.
        EXPECT_EQ(S(Parsed(run.Lines[0]).value("error").toString()), S(QString::fromStdU16String(row.Said)));
        EXPECT_EQ(run.Lines[1], "{\"hits\": 0, \"exported\": 0, \"failed\": 0}");
        EXPECT_EQ(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

// A table row for ArgumentsAndProjectErrors.
struct ArgumentsRow {
    const char* name;
    QStringList arguments;  // "<missing>" stands for a path where nothing is
    int exitCode;
};

// No argument, two arguments, or an option is a usage error. A project path with no file behind it
// gives exit code 1.
const ArgumentsRow kArguments[] = {
    {"no arguments", {}, 2},
    {"two arguments", {QStringLiteral("a.qvn"), QStringLiteral("b.qvn")}, 2},
    {"an option", {QStringLiteral("--help")}, 2},
    {"no project file there", {QStringLiteral("<missing>")}, 1},
};

TEST_F(QuorvaneExport, ArgumentsAndProjectErrors)
{
    for (const ArgumentsRow& row : kArguments) {
        SCOPED_TRACE(row.name);
        QStringList arguments = row.arguments;
        arguments.replaceInStrings(QStringLiteral("<missing>"), Root.path() + "/missing.qvn");
        const TToolRun run = RunExport(arguments);
        EXPECT_EQ(run.ExitCode, row.exitCode);
        if (row.exitCode == 2) {
            EXPECT_TRUE(run.Err.startsWith("usage: quorvane-export")) << run.Err.toStdString();
            EXPECT_TRUE(run.Lines.isEmpty());
            continue;
        }
        // A missing project gives an error line ending in its path, followed by a summary of
        // zeros.
        ASSERT_EQ(run.Lines.size(), 2);
        EXPECT_TRUE(run.Lines[0].startsWith("{\"error\": \"")) << run.Lines[0].toStdString();
        EXPECT_TRUE(Parsed(run.Lines[0]).value("error").toString().endsWith(Root.path() + "/missing.qvn"));
        EXPECT_EQ(run.Lines[1], "{\"hits\": 0, \"exported\": 0, \"failed\": 0}");
    }
    // Out was never created, because no run got as far as exporting.
    EXPECT_FALSE(QFileInfo::exists(Out));
}

} // namespace
