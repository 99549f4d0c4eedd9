/*
 * Tests the export run end to end: RunExport over a project or an exporter factory,
 * SearchAndExport that searches a project's targets and then exports the hits, and DumpFailedMails
 * that copies failed mails raw into a new folder. TRecorder stands in for the progress sink and
 * logs every callback as one string, so each test compares the whole ordered log against a table
 * row. A cancel flag is passed by reference and flipped from inside MailStarting, which lets a
 * test stop the run while a given mail is in flight and check that this mail is still finished.
 * Results are checked through the returned end, counts and positions, plus the files left in a
 * scratch folder.
 */
#include "project/ExportRun.h"

#include "mail/stores/EMLParser.h"
#include "mail/stores/MBOXParser.h"

#include "platform/Exception.h"
#include "project/ExportOutput.h"
#include "project/ExportTestSupport.h"
#include "project/TParsedMail.h"
#include "project/TProjectConf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ExportTest;

namespace {

// Every mail gets the same sender and date; only the subject and body change, so Mail("b") yields
// a message whose subject line reads "Subject: b".
RawLines Mail(const QByteArray& subject, const QByteArray& body = "body")
{
    return MailLines("From: a@example.jp\nSubject: " + subject + "\nDate: Sat, 1 Mar 2014 12:00:00 +0900\n\n" + body);
}

// The tests pass folders that end in a separator, because Pages and the page checks append "mail"
// or "index.html" to them directly.
TProjectConf HtmlProject(const QString& folder)
{
    TProjectConf project;
    project.SetFileType(TProjectConf::FileTypeHtml);
    project.SetHtmlSaveDir(folder);
    project.SetHtmlCodePage(1);
    return project;
}

// Records the calls and answers failures as told; may set the cancel flag.
class TRecorder : public TExportProgress {
public:
    // One entry per callback, in call order. TFakeExporter appends to this same list, so the
    // loop's own steps and the progress calls interleave in a single log.
    std::vector<QString> Calls;
    // Returned from MailFailed; the tables expect false to end the run as Stopped, with no later
    // mail started.
    bool GoOn = true;
    // Called after the start entry is logged. The tests use it to set the cancel flag while a
    // chosen mail starts.
    std::function<void(int)> OnStart;

    // A target that fails as a whole is logged with index -1; a rejected place setting gives an
    // empty path, hence two spaces, as in "search  -1 ...".
    void SearchFailed(const QString& path, int index, const QString& message) override
    {
        Calls.push_back(QStringLiteral("search ") + path + u' ' + QString::number(index) + u' ' + message);
    }
    // Position is 0-based and count is the number of hits, so the second of three logs "start
    // 1/3".
    void MailStarting(int position, int count) override
    {
        Calls.push_back(QStringLiteral("start ") + QString::number(position) + u'/' + QString::number(count));
        if (OnStart)
            OnStart(position);
    }
    // Logs both the position and the hit's MailIndex; in these sources they match, as the expected
    // "failed 1 1 bad mail 1" shows.
    bool MailFailed(int position, const TSearchResultData& hit, const QString& message) override
    {
        Calls.push_back(QStringLiteral("failed ") + QString::number(position) + u' ' + QString::number(hit.MailIndex)
                        + u' ' + message);
        return GoOn;
    }
    void MailLostCharacters(int position, const TSearchResultData& hit) override
    {
        Calls.push_back(QStringLiteral("lost ") + QString::number(position) + u' ' + QString::number(hit.MailIndex));
    }
};

// Lists only files in the mail subfolder, in QDir's default name order, so the pages compare as a
// sorted vector.
std::vector<QString> Pages(const QString& folder)
{
    const QStringList names = QDir(folder + "mail").entryList(QDir::Files);
    return std::vector<QString>(names.begin(), names.end());
}

struct RunRow {
    const char* name;
    // Indexes the source fails to read, each reported with the message "bad mail N".
    std::vector<int> bad;    // mails that cannot be read
    bool goOn;               // the answer to a failure
    // The lambda in the test keeps the flag set once it matches, so later mails also see it.
    int cancelAtStartOf;     // the cancel flag is set while this mail starts; -1 never
    TExportEnd end;
    int exported;
    std::vector<int> failed;
    std::vector<QString> calls;
    // Both index.html and mail.js are expected exactly when the run reaches its finish step.
    bool finished;           // index.html written
};

// Trace of the cancel rows: with the flag set as mail 1 starts, mail 1 is still exported (Exported
// 2), no mail 2 starts and nothing is finished. Set during mail 2 instead, no mail is left to
// skip, so the run ends Complete and index.html is written.
const std::vector<RunRow> kRuns = {
    {"all exported", {}, true, -1, TExportEnd::Complete, 3, {}, {"start 0/3", "start 1/3", "start 2/3"}, true},
    {"a failure answered yes", {1}, true, -1, TExportEnd::Complete, 2, {1},
     {"start 0/3", "start 1/3", "failed 1 1 bad mail 1", "start 2/3"}, true},
    {"a failure answered no", {0}, false, -1, TExportEnd::Stopped, 0, {0},
     {"start 0/3", "failed 0 0 bad mail 0"}, false},
    {"cancel while a mail runs: that mail is finished", {}, true, 1, TExportEnd::Cancelled, 2, {},
     {"start 0/3", "start 1/3"}, false},
    {"cancel during the last mail: the run completes", {}, true, 2, TExportEnd::Complete, 3, {},
     {"start 0/3", "start 1/3", "start 2/3"}, true},
};

TEST(ExportRun, RunsEveryHitAndTellsHowItEnded)
{
    for (const RunRow& row : kRuns) {
        SCOPED_TRACE(row.name);
        TScratchFolder out;
        TFailingMailSource source(QStringLiteral("/stores/Inbox"), {Mail("a"), Mail("b"), Mail("c")}, row.bad);
        const TProjectConf project = HtmlProject(out.Path());
        bool cancel = false;
        TRecorder progress;
        progress.GoOn = row.goOn;
        // Sticky OR: once set, the flag stays set; -1 never matches a position.
        progress.OnStart = [&](int position) { cancel = cancel || position == row.cancelAtStartOf; };
        const TExportRunResult result = RunExport(project, HitsOf(source), progress, cancel);
        EXPECT_EQ(result.End, row.end);
        EXPECT_EQ(result.Exported, row.exported);
        EXPECT_EQ(result.FailedPositions, row.failed);
        EXPECT_EQ(progress.Calls, row.calls);
        EXPECT_EQ(QFileInfo::exists(out / "index.html"), row.finished);
        EXPECT_EQ(QFileInfo::exists(out / "mail.js"), row.finished);
    }
}

// Mails exported with characters Shift_JIS cannot hold are told one by one
// and counted; they are exported all the same.
TEST(ExportRun, MailsThatLostCharactersAreToldAndCounted)
{
    TScratchFolder out;
    // Mails 1 and 3 carry characters outside Shift_JIS, an encoded UTF-8 subject and a four-byte
    // UTF-8 body, so the expected lost positions are {1, 3}.
    TFakeMailSource source(QStringLiteral("/stores/Inbox"),
                           {Mail("a"), MailLines("Subject: =?UTF-8?B?Y2Fmw6k=?=\n\nbody"), Mail("c"),
                            MailLines("Subject: s\nContent-Type: text/plain; charset=UTF-8\n\n\xF0\x9F\x98\x80")});
    TProjectConf project;
    project.SetFileType(TProjectConf::FileTypeCsv);
    project.SetExportCsvFileName(out / "mails.csv");
    // CSV code page 0 is the Shift_JIS setting here; the pieces test maps 65001 to 1 and
    // everything else to 0.
    project.SetExportCsvCodepage(0);
    const bool cancel = false;
    TRecorder progress;
    const TExportRunResult result = RunExport(project, HitsOf(source), progress, cancel);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.Exported, 4);
    EXPECT_EQ(result.LostCharacterPositions, (std::vector<int>{1, 3}));
    // Each "lost" entry comes after that mail's start entry, so the loss is told as the mail is
    // written, not gathered at the end.
    EXPECT_EQ(progress.Calls, (std::vector<QString>{"start 0/4", "start 1/4", "lost 1 1", "start 2/4", "start 3/4",
                                                    "lost 3 3"}));
    // The notice takes the count of affected mails; here 2, matching the two lost positions.
    EXPECT_EQ(LostCharactersNotice(2),
              QStringLiteral("2 通のメールに Shift_JIS で表せない文字があり、「?」で書き出しました。"
                             "文字コードを UTF-8 にすればそのまま書き出せます。"));
}

// With the flag set before the loop, no callback fires and the output folder stays empty, so not
// even the finish step runs.
TEST(ExportRun, ACancelBeforeTheFirstMailExportsNothing)
{
    TScratchFolder out;
    TFakeMailSource source(QStringLiteral("/stores/Inbox"), {Mail("a")});
    TRecorder progress;
    const bool cancel = true;
    const TExportRunResult result = RunExport(HtmlProject(out.Path()), HitsOf(source), progress, cancel);
    EXPECT_EQ(result.End, TExportEnd::Cancelled);
    EXPECT_TRUE(progress.Calls.empty());
    EXPECT_TRUE(FolderTree(out.Path()).empty());
}

// An empty hit list still goes through to the end and is reported as Complete with nothing
// exported.
TEST(ExportRun, AnEmptyHitListStillFinishes)
{
    TScratchFolder out;
    TRecorder progress;
    const TExportRunResult result = RunExport(HtmlProject(out.Path()), {}, progress, false);
    EXPECT_EQ(result.End, TExportEnd::Complete);
    EXPECT_EQ(result.Exported, 0);
}

TEST(ExportRun, AFailedFinishCountsThePagesWrittenAndFailsTheRun)
{
    TScratchFolder out;
    // A folder in the list page's place: the pages are written, the list is not.
    ASSERT_TRUE(QDir().mkpath(out / "index.html/x"));
    TFakeMailSource source(QStringLiteral("/stores/Inbox"), {Mail("a"), Mail("b")});
    TRecorder progress;
    const TExportRunResult result = RunExport(HtmlProject(out.Path()), HitsOf(source), progress, false);
    EXPECT_EQ(result.End, TExportEnd::Failed);
    EXPECT_FALSE(result.Succeeded());
    // Pages written before the failed finish still count as exported, and no mail position is
    // marked failed.
    EXPECT_EQ(result.Exported, 2);
    EXPECT_TRUE(result.FailedPositions.empty());
    EXPECT_TRUE(result.Error.contains(out / "index.html")) << S(result.Error);
    EXPECT_EQ(Pages(out.Path()), (std::vector<QString>{"00000.html", "00001.html"}));
}

// A new CSV file holds every row of the run: when it cannot be put in place
// at the end, no mail was exported, and what another program put at the
// path meanwhile stays there.
TEST(ExportRun, ACsvFileThatCouldNotBePutInPlaceCountsNoMail)
{
    const struct {
        const char* name;
        // When true, a file with "old" already sits at the path before the run.
        bool oldFile;  // the run finds a file at the path
        // Done while the last mail starts.
        std::function<void(const QString& path)> change;
        QString reason;  // part of the run's error
        // FolderTree maps each relative path to its contents, or "<dir>" for a folder; it is
        // compared whole afterwards.
        TFiles after;    // the folder afterwards
    } rows[] = {
        {"a folder takes the name", false, [](const QString& path) { QDir().mkpath(path + "/inside"); },
         QStringLiteral("ほかのプログラムが同じ名前のファイル"), {{"mails.csv", "<dir>"}, {"mails.csv/inside", "<dir>"}}},
        {"another file is moved over the old one", true,
         [](const QString& path) {
             // Writes a side file and renames it over the path, so the file at the path is
             // replaced the way another program saving in place would replace it.
             ASSERT_TRUE(WriteFile(path + ".saved", "theirs"));
             ASSERT_EQ(std::rename(QFile::encodeName(path + ".saved").constData(), QFile::encodeName(path).constData()),
                       0);
         },
         QStringLiteral("置き換えられたか削除されたため"), {{"mails.csv", "theirs"}}},
        {"the old file is removed", true, [](const QString& path) { QFile::remove(path); },
         QStringLiteral("置き換えられたか削除されたため"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TScratchFolder out;
        const QString path = out / "mails.csv";
        if (row.oldFile) {
            ASSERT_TRUE(WriteFile(path, "old"));
        }
        TFakeMailSource source(QStringLiteral("/stores/Inbox"), {Mail("a"), Mail("b")});
        // Overrides only MailStarting and runs the change when the last mail starts (position ==
        // count - 1), after the run began but before it puts its CSV file in place.
        class TChangeAtTheEnd : public TExportProgress {
        public:
            explicit TChangeAtTheEnd(std::function<void()> change) : FChange(std::move(change)) {}
            void MailStarting(int position, int count) override
            {
                if (position == count - 1)
                    FChange();
            }

        private:
            std::function<void()> FChange;
        } progress([&] { row.change(path); });
        TProjectConf project;
        project.SetFileType(TProjectConf::FileTypeCsv);
        project.SetExportCsvFileName(path);
        const TExportRunResult result = RunExport(project, HitsOf(source), progress, false);
        EXPECT_EQ(result.End, TExportEnd::Failed);
        // The CSV file holds every row, so a file that cannot be put in place means no mail counts
        // as exported.
        EXPECT_EQ(result.Exported, 0);
        EXPECT_TRUE(result.Error.contains(path)) << S(result.Error);
        EXPECT_TRUE(result.Error.contains(row.reason)) << S(result.Error);
        // The other program's folder, its replacing file, or an emptied folder is left exactly as
        // it made it; the run adds nothing.
        EXPECT_EQ(FolderTree(out.Path()), row.after);
    }
}

TEST(ExportRun, AnOutputAnotherRunHoldsEndsTheRunBeforeAnythingIsWritten)
{
    // The other run found the folder there, or made it as it started.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "made by the other run" : "there before");
        TScratchFolder root;
        // In the made case the output path lies below folders that do not exist before other.Open
        // runs.
        const QString out = made ? root / "new/out/" : root.Path();
        TFakeMailSource source(QStringLiteral("/stores/Inbox"), {Mail("a")});
        TRecorder progress;
        TExportOutput other;
        other.Open(out);
        // The other TExportOutput opens and claims the folder first, so this run must refuse the
        // output at once.
        other.Claim();
        const TExportRunResult result = RunExport(HtmlProject(out), HitsOf(source), progress, false);
        EXPECT_EQ(result.End, TExportEnd::Failed);
        EXPECT_EQ(result.Exported, 0);
        // The error is exactly OutputBusyText, a line break, and the folder path.
        EXPECT_EQ(S(result.Error), S(OutputBusyText + u'\n' + out));
        EXPECT_TRUE(progress.Calls.empty());
        EXPECT_TRUE(FolderTree(out).empty());
    }
}

// ---------------------------------------------------------------------------
// Search, then export
// ---------------------------------------------------------------------------

TEST(ExportRun, ConditionsTakeTheWholeDaysOfTheProjectsBounds)
{
    TProjectConf project;
    // Quotes group words: "a 'b c'" splits into the keywords a and "b c".
    project.SetKeyword(QStringLiteral("a 'b c'"));
    project.SetPlace(2);
    project.SetStartDateEnabled(true);
    // The start bound is three quarters into 1 March and the end bound a quarter into 11 March;
    // the conditions are expected to widen them to whole days, 1 March 00:00:00 through 11 March
    // 23:59:59.
    project.SetStartDate(TDateTime(TDateTime::EncodeDate(2014, 3, 1).Value() + 0.75));
    project.SetEndDateEnabled(true);
    project.SetEndDate(TDateTime(TDateTime::EncodeDate(2014, 3, 11).Value() + 0.25));
    const TSearchMail conditions = SearchConditionsOf(project);
    EXPECT_EQ(conditions.GetKeywords(), (QStringList{"a", "b c"}));
    EXPECT_EQ(conditions.GetPlace(), 2);

    // The view of a mail dated exactly at each edge.
    struct Edge {
        const char* date;
        bool match;
    };
    // Each bound is checked on both sides, one second apart.
    const Edge edges[] = {
        {"Sat, 01 Mar 2014 00:00:00 +0900", true},
        {"Fri, 28 Feb 2014 23:59:59 +0900", false},
        {"Tue, 11 Mar 2014 23:59:59 +0900", true},
        {"Wed, 12 Mar 2014 00:00:00 +0900", false},
    };
    // Pins the local zone so these +0900 dates fall on the calendar days written in them.
    UseTokyoTime();
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.date);
        TFakeMailSource source(QStringLiteral("/s"),
                               {MailLines(QByteArray("Subject: a b c\nDate: ") + edge.date + "\n\nx")});
        EXPECT_EQ(conditions.IsMatch(TParsedMail(source.CreateMail(0, {}))), edge.match);
    }
}

TEST(ExportRun, SearchesEveryTargetThenExportsTheHits)
{
    // The result must not depend on the number of search threads.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TScratchFolder root;
        const QString store = root / "store/";
        ASSERT_TRUE(QDir().mkpath(store));
        ASSERT_TRUE(WriteFile(store + "1.eml", "Subject: report one\r\n\r\nx"));
        ASSERT_TRUE(WriteFile(store + "2.eml", "Subject: other\r\n\r\ny"));
        ASSERT_TRUE(WriteFile(store + "3.eml", "Subject: report two\r\n\r\nz"));
        const QString out = root / "out/";
        TProjectConf project = HtmlProject(out);
        project.SetKeyword(QStringLiteral("report"));
        // The missing DBX store yields one search error reported with index -1; the EML folder
        // holds three mails, two with "report" in the subject.
        project.GetTargets()->emplace_back(TargetType::DBX, root / "missing.dbx");
        project.GetTargets()->emplace_back(TargetType::EML, store);

        TRecorder progress;
        const TSearchExportResult result = SearchAndExport(project, progress, false, threads);
        EXPECT_EQ(result.Hits, 2);
        EXPECT_EQ(result.SearchErrors, 1);
        EXPECT_TRUE(result.SearchComplete);
        ASSERT_TRUE(result.Exported);
        EXPECT_EQ(result.Export.End, TExportEnd::Complete);
        EXPECT_EQ(result.Export.Exported, 2);
        // The log holds the search failure, then start 0/2 and start 1/2.
        ASSERT_EQ(progress.Calls.size(), 3u);
        EXPECT_TRUE(progress.Calls[0].startsWith(QStringLiteral("search ") + root / "missing.dbx -1 "));
        EXPECT_EQ(progress.Calls[1], QStringLiteral("start 0/2"));
        EXPECT_EQ(Pages(out), (std::vector<QString>{"00000.html", "00001.html"}));
        // The second page is report two, so the hits keep the store's order.
        EXPECT_TRUE(ReadFile(out + "mail/00001.html").contains("<title>report two</title>"));
        EXPECT_TRUE(QFileInfo::exists(out + "thread.html"));
    }
}

TEST(ExportRun, APlaceTheSearchDoesNotHaveIsReportedOnceAndNothingIsRead)
{
    TScratchFolder root;
    ASSERT_TRUE(WriteFile(root / "1.eml", "Subject: a\r\n\r\nx"));
    TProjectConf project = HtmlProject(root / "out/");
    // Place 6 is rejected before any target is read, so one search error is logged and the output
    // folder is never made.
    project.SetPlace(6);
    project.GetTargets()->emplace_back(TargetType::EML, root.Path());
    TRecorder progress;
    const TSearchExportResult result = SearchAndExport(project, progress, false);
    EXPECT_FALSE(result.SearchComplete);
    EXPECT_FALSE(result.Exported);
    EXPECT_EQ(result.SearchErrors, 1);
    EXPECT_EQ(progress.Calls, (std::vector<QString>{"search  -1 SearchPlage is out of range."}));
    EXPECT_FALSE(QFileInfo::exists(root / "out"));
}

TEST(ExportRun, ACancelDuringTheSearchExportsNothing)
{
    TScratchFolder root;
    ASSERT_TRUE(WriteFile(root / "1.eml", "Subject: a\r\n\r\nx"));
    TProjectConf project = HtmlProject(root / "out/");
    project.GetTargets()->emplace_back(TargetType::EML, root.Path());
    TRecorder progress;
    // With cancel already true the search does not complete, no export starts and the output
    // folder is not made.
    const TSearchExportResult result = SearchAndExport(project, progress, true);
    EXPECT_FALSE(result.SearchComplete);
    EXPECT_FALSE(result.Exported);
    EXPECT_FALSE(QFileInfo::exists(root / "out"));
}

} // namespace

// ---------------------------------------------------------------------------
// The loop over a fake exporter: how each run ends
// ---------------------------------------------------------------------------

// Records what the loop asks of it; fails where told.
class TFakeExporter : public TBasicExpoter {
public:
    // FCalls is the recorder's list, so this exporter must not outlive it. The destructor logs
    // "deleted", which shows the run released the exporter even after a failure.
    explicit TFakeExporter(std::vector<QString>& calls) : FCalls(calls) {}
    ~TFakeExporter() override { FCalls.push_back(QStringLiteral("deleted")); }

    // Mails raising the project's Exception type, which the loop is expected to report through
    // MailFailed.
    std::vector<int> Failing;       // raise Exception "no room" for these mails
    // Checked before Failing: a std::runtime_error is not an Exception, so the run is expected to
    // end Failed with its message and no failed callback.
    int Broken = -1;                // raise std::runtime_error for this mail
    // Makes FinishExport throw after every mail was written, so the run ends Failed.
    bool FinishFails = false;

    void ExportMail(TBasicMailParser*, int index) override
    {
        FCalls.push_back(QStringLiteral("mail ") + QString::number(index));
        if (index == Broken)
            throw std::runtime_error("broken below");
        if (std::find(Failing.begin(), Failing.end(), index) != Failing.end())
            throw Exception(QStringLiteral("no room"));
    }
    void FinishExport() override
    {
        FCalls.push_back(QStringLiteral("finish"));
        if (FinishFails)
            throw Exception(QStringLiteral("index.html cannot be written"));
    }

private:
    std::vector<QString>& FCalls;
};

struct LoopRow {
    const char* name;
    std::vector<int> failing;
    int broken;
    bool finishFails;
    // The factory throws before any exporter exists, so no call is logged, not even "deleted".
    bool factoryFails;
    bool goOn;
    int cancelAt;  // the cancel flag is set while this mail starts; -1 never
    TExportEnd end;
    std::vector<int> failed;
    QString error;
    std::vector<QString> calls;
};

// Trace of FailedMailAnsweredNo: mail 1 fails, the answer is no, so mail 2 never starts and finish
// is skipped, yet the exporter is still deleted.
const std::vector<LoopRow> kLoopRuns = {
    {"Complete", {}, -1, false, false, true, -1, TExportEnd::Complete, {}, {},
     {"start 0/3", "mail 0", "start 1/3", "mail 1", "start 2/3", "mail 2", "finish", "deleted"}},
    {"FailedMailsAnsweredYes", {0, 2}, -1, false, false, true, -1, TExportEnd::Complete, {0, 2}, {},
     {"start 0/3", "mail 0", "failed 0 0 no room", "start 1/3", "mail 1", "start 2/3", "mail 2",
      "failed 2 2 no room", "finish", "deleted"}},
    {"FailedMailAnsweredNo", {1}, -1, false, false, false, -1, TExportEnd::Stopped, {1}, {},
     {"start 0/3", "mail 0", "start 1/3", "mail 1", "failed 1 1 no room", "deleted"}},
    {"CancelWhileMail1StartsFinishesMail1Only", {}, -1, false, false, true, 1,
     TExportEnd::Cancelled, {}, {}, {"start 0/3", "mail 0", "start 1/3", "mail 1", "deleted"}},
    {"FinishExportFails", {}, -1, true, false, true, -1, TExportEnd::Failed, {},
     QStringLiteral("index.html cannot be written"),
     {"start 0/3", "mail 0", "start 1/3", "mail 1", "start 2/3", "mail 2", "finish", "deleted"}},
    {"OtherKindOfFailureInAMail", {}, 1, false, false, true, -1, TExportEnd::Failed, {},
     QStringLiteral("broken below"), {"start 0/3", "mail 0", "start 1/3", "mail 1", "deleted"}},
    {"ExporterCannotBeMade", {}, -1, false, true, true, -1, TExportEnd::Failed, {},
     QStringLiteral("実装されていません。"), {}},
};

class ExportLoop : public testing::TestWithParam<LoopRow> {};

TEST_P(ExportLoop, EndsAsTold)
{
    const LoopRow& row = GetParam();
    TFakeMailSource source(QStringLiteral("/stores/Inbox"), {Mail("a"), Mail("b"), Mail("c")});
    TRecorder progress;
    progress.GoOn = row.goOn;
    bool cancel = false;
    progress.OnStart = [&](int position) { cancel = cancel || position == row.cancelAt; };
    // Factory passed to RunExport in place of a project, so the loop can be tested with the fake
    // exporter.
    const auto make = [&]() -> std::unique_ptr<TBasicExpoter> {
        if (row.factoryFails)
            throw Exception(QStringLiteral("実装されていません。"));
        auto exporter = std::make_unique<TFakeExporter>(progress.Calls);
        exporter->Failing = row.failing;
        exporter->Broken = row.broken;
        exporter->FinishFails = row.finishFails;
        return exporter;
    };
    const TExportRunResult result = RunExport(make, HitsOf(source), progress, cancel);
    EXPECT_EQ(result.End, row.end);
    EXPECT_EQ(result.FailedPositions, row.failed);
    EXPECT_EQ(result.Error, row.error);
    EXPECT_EQ(progress.Calls, row.calls);
    // Succeeded holds only for a Complete end with no failed positions; FailedMailsAnsweredYes
    // ends Complete but does not succeed.
    EXPECT_EQ(result.Succeeded(), row.end == TExportEnd::Complete && row.failed.empty());
}

// Each case is named by its row's name field.
INSTANTIATE_TEST_SUITE_P(Runs, ExportLoop, testing::ValuesIn(kLoopRuns),
                         [](const testing::TestParamInfo<LoopRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Raw copies of the failed mails
// ---------------------------------------------------------------------------

TEST(ExportRun, FailedMailsAreCopiedRawByTheirPositions)
{
    TFakeMailSource source(QStringLiteral("/stores/Inbox"),
                           {RawLines{"a"}, RawLines{"b"}, RawLines{"Subject: \x1b$B%F%9%H\x1b(B", "", "body"},
                            RawLines{"d"}, RawLines{"e"}, RawLines{"From: x", "", "last line"}});
    const std::vector<TSearchResultData> hits = HitsOf(source);
    // Positions 2 and 5 become 2.eml and 5.eml; each stored line is written followed by CR LF.
    const QString folder = DumpFailedMails(hits, {2, 5}).Folder;
    ASSERT_TRUE(folder.endsWith(u'/'));
    const QDir dir(folder);
    // Hidden files are listed too, so no stray temporary file may remain.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), (QStringList{"2.eml", "5.eml"}));
    EXPECT_EQ(ReadFile(folder + "2.eml"), QByteArray("Subject: \x1b$B%F%9%H\x1b(B\r\n\r\nbody\r\n"));
    EXPECT_EQ(ReadFile(folder + "5.eml"), QByteArray("From: x\r\n\r\nlast line\r\n"));
    // Private to the user: the copies hold whole mails.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // Every call makes a new folder.
    const QString second = DumpFailedMails(hits, {0}).Folder;
    // Every call makes its own folder, so a second dump never overwrites the first.
    EXPECT_NE(second, folder);
    QDir(folder).removeRecursively();
    QDir(second).removeRecursively();
}

// A copy of a failed mail writes the parts that are bytes as stored; a mail
// that ends in such a part is copied as the store holds it, up to the end
// of its last line break (an mbox message without the blank line after it,
// an .eml file byte for byte), since a break added or left out after the
// part would change its last bytes.
TEST(ExportRun, ACopyOfAFailedMailKeepsThePartsThatAreBytes)
{
    const QByteArray header = "Subject: wide\r\nContent-Type: text/plain; charset=utf-16be\r\n"
                              "Content-Transfer-Encoding: 8bit\r\n\r\n";
    const QByteArray from = "From a@example.com Sat Jan  1 00:00:00 2000\r\n";
    // Three body bytes before the closing CR LF, an odd count for a UTF-16 part.
    const QByteArray odd = header + QByteArray("\x00\x41\x00\r\n", 5);
    // Four body bytes before the closing CR LF, a whole number of two-byte units.
    const QByteArray even = header + QByteArray("\x4E\x5D\x4E\x0A\r\n", 6);
    const struct {
        const char* Row;
        QString Name;
        QByteArray Store;
        QByteArray Copy;
    } rows[] = {
        {"mbox of LF lines, multipart", QStringLiteral("lf.mbox"), QByteArray(),
         BytesPartsMail("\r\n") + "\r\n"},
        {"mbox of CR LF lines, an odd part last", QStringLiteral("odd.mbox"), from + odd + "\r\n", odd},
        {"mbox of CR LF lines, a whole part last", QStringLiteral("even.mbox"), from + even + "\r\n", even},
        {".eml file, an odd part last", QStringLiteral("odd.eml"), odd, odd},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        TScratchFolder root;
        const QString path = root / row.Name;
        // An empty Store selects the prepared multipart store with LF lines.
        if (row.Store.isEmpty()) {
            ASSERT_TRUE(WriteBytesPartsStore(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(row.Store) == row.Store.size()
                        && file.flush());
        }
        std::unique_ptr<TBasicMailParser> parser;
        // The EML parser reads the folder, the mbox parser the file itself.
        if (row.Name.endsWith(QLatin1StringView(".eml")))
            parser = std::make_unique<TEMLParser>(root.Path(), TMailParseOptions());
        else
            parser = std::make_unique<TMBOXParser>(path, TMailParseOptions());
        const QString folder = DumpFailedMails(HitsOf(*parser), {0}).Folder;
        ASSERT_FALSE(folder.isEmpty());
        // Compared as hex so a difference in single bytes shows plainly.
        EXPECT_EQ(ReadFile(folder + "0.eml").toHex(' '), row.Copy.toHex(' '));
        QDir(folder).removeRecursively();
    }
}

// Mail 0's stored lines cannot be read.
class TUnreadableFirstMail : public TFakeMailSource {
public:
    TUnreadableFirstMail() : TFakeMailSource(QStringLiteral("/stores/Inbox"), {RawLines{"a"}, RawLines{"b"}}) {}
    RawLines GetLines(int index) override
    {
        if (index == 0)
            throw Exception(QStringLiteral("read error"));
        return TFakeMailSource::GetLines(index);
    }
};

TEST(ExportRun, AMailThatCannotBeReadLeavesNoCopyAndTheOthersAreWritten)
{
    TUnreadableFirstMail source;
    const QString folder = DumpFailedMails(HitsOf(source), {0, 1}).Folder;
    // Mail 0 throws on reading, so no partial 0.eml is left; mail 1 is still written.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"1.eml"}));
    QDir(folder).removeRecursively();
}

// The mails at the given indexes are in a store changed since the search.
class TChangedMails : public TFakeMailSource {
public:
    explicit TChangedMails(std::vector<int> changed)
        : TFakeMailSource(QStringLiteral("/stores/Inbox"), {RawLines{"a"}, RawLines{"b"}, RawLines{"c"}}),
          FChanged(std::move(changed))
    {
    }
    RawLines GetLines(int index) override
    {
        if (std::find(FChanged.begin(), FChanged.end(), index) != FChanged.end())
            throw TStoreChangedError(GetPath(), "changed " + QString::number(index));
        return TFakeMailSource::GetLines(index);
    }

private:
    std::vector<int> FChanged;
};

// What could not be copied because its store changed is told, and a folder
// that would stay empty is not left behind for the user to open.
struct TChangedDumpRow {
    const char* name;
    std::vector<int> changed;
    int copied;
    QStringList reasons;
};

const TChangedDumpRow kChangedDumpRows[] = {
    {"one of three changed", {1}, 2, {"changed 1"}},
    {"every mail changed", {0, 1, 2}, 0, {"changed 0", "changed 1", "changed 2"}},
    {"none changed", {}, 3, {}},
};

TEST(ExportRun, MailsOfAChangedStoreAreToldNotCopied)
{
    for (const TChangedDumpRow& row : kChangedDumpRows) {
        SCOPED_TRACE(row.name);
        TChangedMails source(row.changed);
        const TFailedMailDump dump = DumpFailedMails(HitsOf(source), {0, 1, 2});
        EXPECT_EQ(dump.Copied, row.copied);
        EXPECT_EQ(dump.StoreChanged, row.reasons);
        // When nothing was copied the dump returns an empty folder path instead of leaving an
        // empty folder behind.
        if (row.copied == 0) {
            EXPECT_EQ(dump.Folder, QString());
            continue;
        }
        EXPECT_EQ(QDir(dump.Folder).entryList(QDir::Files).size(), row.copied);
        QDir(dump.Folder).removeRecursively();
    }
}

TEST(ExportRun, ACopyThatDoesNotFitOnTheDiskLeavesNoFile)
{
    TFakeMailSource source(QStringLiteral("/stores/Inbox"),
                           {RawLines{"short"}, RawLines{QByteArray(4096, 'x'), QByteArray(4096, 'y')}});
    QString folder;
    {
        // The limit lasts only for the dump and is released at the closing brace, before the
        // checks run.
        const TFileSizeLimit limit(1024);
        folder = DumpFailedMails(HitsOf(source), {0, 1}).Folder;
    }
    // The copy that did not fit leaves no file at all, while the short mail is still written.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"0.eml"}));
    EXPECT_EQ(ReadFile(folder + "0.eml"), QByteArray("short\r\n"));
    QDir(folder).removeRecursively();
}
