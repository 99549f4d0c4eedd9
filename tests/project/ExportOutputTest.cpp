/*
 * Checks that export runs keep their output whole when two runs share one output, when a run is
 * killed part-way and when the output folder is swapped for a link mid-run. The test program
 * starts itself again, filtered to ExportChild, to run one export in a separate process set up
 * through QV_CHILD_* environment variables. A child can stop at a chosen mail by writing "ready"
 * into a pause folder and waiting for "go" there, which lets the parent start a rival run or kill
 * it at a known point. Afterwards the tests walk the output tree: each file must hold all of its
 * bytes, and no file whose name starts with ".qv" may remain once a run has finished. A last test
 * exports a real mbox store through each exporter that writes attachments and compares the bytes.
 */
#include "project/ExportOutput.h"

#include "mail/SaveAttachedFile.h"
#include "mail/stores/MBOXParser.h"
#include "platform/Exception.h"
#include "project/ExportRun.h"
#include "project/ExportTestSupport.h"
#include "project/TAttachedFileExporter.h"
#include "project/TCSVExporter.h"
#include "project/TEmlExporter.h"
#include "project/THTMLExporter.h"
#include "project/TTextExporter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace ExportTest;

namespace {

// The attachment every mail carries, whole.
QByteArray AttachmentBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The bytes repeat the alphabet, so byte 0 is 'a' and byte 27 is 'b'; ExpectEveryFileWhole
    // compares saved attachments against exactly this content.
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// 48 × 1024 = 49,152 bytes; TStoppingSource writes half of this, 24,576 bytes, before it stops.
constexpr int kAttachmentSize = 48 * 1024;

// Mail number i of a run: subject prefix + i, one attachment "a.bin".
RawLines NumberedMail(const QByteArray& prefix, int i)
{
    // 49,152 bytes become 65,536 base64 characters, and the loop below wraps them at 76 per line:
    // 862 full lines and a last one of 24.
    QByteArray base64 = AttachmentBytes(kAttachmentSize).toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < base64.size(); at += 76)
        lines += base64.mid(at, 76) + '\n';
    // Subject, Message-ID and body all carry prefix and number, so output from a run started with
    // "first " can be told apart from one started with "second "; the text ends in "--b--" with
    // nothing after it, which is what a whole .eml file must end with.
    return MailLines("From: a@example.jp\nSubject: " + prefix + QByteArray::number(i) + "\nMessage-ID: <" + prefix
                     + QByteArray::number(i) + "@x>\nDate: Sat, 1 Mar 2014 12:00:00 +0900\n"
                     + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nbody "
                     + prefix + QByteArray::number(i)
                     + "\n--b\nContent-Type: application/octet-stream\n"
                       "Content-Disposition: attachment; filename=\"a.bin\"\n"
                       "Content-Transfer-Encoding: base64\n\n"
                     + lines + "--b--");
}

// The exporters of the runs below, by kind, writing into out (a folder, or
// for "csv" the file).
std::unique_ptr<TBasicExpoter> MakeExporter(const QString& kind, const QString& out)
{
    if (kind == QStringLiteral("html")) {
        auto exporter = std::make_unique<THTMLExporter>();
        exporter->SetSaveDir(out);
        exporter->SetCodePage(65001);
        return exporter;
    }
    if (kind == QStringLiteral("eml")) {
        auto exporter = std::make_unique<TEmlExporter>();
        exporter->SetSaveDir(out);
        // The link test expects the mail with subject "m1" to be saved under this setting as
        // m1.eml.
        exporter->SetNameType(1);
        // out ends in "/", so attachments go to a folder "att" inside the output folder.
        exporter->SetAttachedFileDir(out + QStringLiteral("att"));
        return exporter;
    }
    if (kind == QStringLiteral("text")) {
        auto exporter = std::make_unique<TTextExporter>();
        exporter->SetSaveDir(out);
        // With this format the link test expects the second mail as 2.txt.
        exporter->SetFormat(QStringLiteral("<n>.txt"));
        exporter->SetDigit(1);
        return exporter;
    }
    if (kind == QStringLiteral("attachments"))
        return std::make_unique<TAttachedFileExporter>(out);
    // Every other kind, "csv" or "csv-append", ends up here, and out is the file itself; only
    // "csv-append" turns appending on.
    auto exporter = std::make_unique<TCSVExporter>();
    exporter->SetFileName(out);
    exporter->SetAppend(kind == QStringLiteral("csv-append"));
    exporter->SetCodePage(1);
    return exporter;
}

bool WaitFor(const QString& path, int milliseconds = 60000)
{
    // Polls every 5 ms and counts the sleeps rather than reading a clock, giving up after about 60
    // seconds by default and returning false.
    for (int waited = 0; waited < milliseconds; waited += 5) {
        if (QFileInfo::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The output of a run of kind in folder ("out/out.csv" or the folder
// "out/"), with its folder made.
QString MakeOutput(const QString& kind, const TScratchFolder& folder)
{
    // CSV kinds write the file out/out.csv; the other kinds get the folder with a trailing "/",
    // because callers append names to it directly ("att", "mail/", "index.html").
    EXPECT_TRUE(QDir().mkpath(folder / "out"));
    return kind.startsWith(QStringLiteral("csv")) ? folder / "out/out.csv" : folder / "out/";
}

// Pauses before mail `at` (writing "ready" into `pause`, then waiting for
// "go" there), and may run something between two mails.
class TPausingProgress : public TExportProgress {
public:
    QString Pause;
    int At = -1;
    std::function<void(int)> Between;

    // Between runs before every mail, the paused one included; the pause happens only when
    // position equals At and Pause is set, and it blocks the export until "go" appears or WaitFor
    // times out.
    void MailStarting(int position, int) override
    {
        if (Between)
            Between(position);
        if (position != At || Pause.isEmpty())
            return;
        EXPECT_TRUE(WriteFile(Pause + QStringLiteral("/ready"), "ready"));
        EXPECT_TRUE(WaitFor(Pause + QStringLiteral("/go")));
    }
};

// A source whose mail `stopAt` stops half-way through writing its
// attachment (after "ready", until "go"), as a killed process leaves it.
class TStoppingSource : public TFakeMailSource {
public:
    using TFakeMailSource::TFakeMailSource;
    int StopAt = -1;
    QString Pause;

    // The writer still holds its half-written file while this waits for "go", so killing the
    // process during the wait leaves the attachment mid-write; when the run passes no attachment
    // folder nothing extra happens.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override
    {
        if (index == StopAt && !attachmentFolder.isEmpty()) {
            TSaveAttachedFileNon writer(QStringLiteral("a.bin"), attachmentFolder);
            writer.WriteData(AttachmentBytes(kAttachmentSize / 2));
            EXPECT_TRUE(WriteFile(Pause + QStringLiteral("/ready"), "ready"));
            EXPECT_TRUE(WaitFor(Pause + QStringLiteral("/go")));
        }
        return TFakeMailSource::CreateMail(index, attachmentFolder);
    }
};

// The child process of the tests below: one export run as the environment
// says (QV_CHILD_KIND, QV_CHILD_OUT, QV_CHILD_MAILS, QV_CHILD_PREFIX, and to
// pause QV_CHILD_PAUSE with QV_CHILD_AT, or QV_CHILD_STOP inside an
// attachment). Prints "@@" and the run's error and ends the process: 0 complete,
// 1 failed, 2 anything else. Run on its own it does nothing.
TEST(ExportChild, RunsOneExportWhenStartedByATest)
{
    // A normal run of the suite leaves QV_CHILD_KIND unset, so this test passes at once.
    const QByteArray kind = qgetenv("QV_CHILD_KIND");
    if (kind.isEmpty())
        return;
    TStoppingSource source(QStringLiteral("/stores/Inbox.mbx"));
    const int mails = qEnvironmentVariableIntValue("QV_CHILD_MAILS");
    for (int i = 0; i < mails; ++i)
        source.Add(NumberedMail(qgetenv("QV_CHILD_PREFIX"), i));
    TPausingProgress progress;
    progress.Pause = qEnvironmentVariable("QV_CHILD_PAUSE");
    // An unset QV_CHILD_AT or QV_CHILD_STOP gives -1, which no mail position matches, so the run
    // never pauses.
    progress.At = qEnvironmentVariableIsSet("QV_CHILD_AT") ? qEnvironmentVariableIntValue("QV_CHILD_AT") : -1;
    source.Pause = progress.Pause;
    source.StopAt = qEnvironmentVariableIsSet("QV_CHILD_STOP") ? qEnvironmentVariableIntValue("QV_CHILD_STOP") : -1;
    const QString out = qEnvironmentVariable("QV_CHILD_OUT");
    const bool cancel = false;
    const TExportRunResult result = RunExport([&] { return MakeExporter(QString::fromUtf8(kind), out); },
                                              HitsOf(source), progress, cancel);
    // "@@" marks where the run's error starts, apart from the test framework's own text on stdout;
    // Finish keeps what follows the first "@@".
    std::fputs(("@@" + result.Error).toUtf8().constData(), stdout);
    // std::_Exit does not flush stdio buffers, so the error text has to be flushed first or the
    // parent would read nothing.
    std::fflush(stdout);
    // Ending here skips the framework's own summary and exit code, so the parent sees 0 for a
    // completed run, 1 for a failed one and 2 for anything else.
    std::_Exit(result.Succeeded() ? 0 : result.End == TExportEnd::Failed ? 1 : 2);
}

QString ThisProgram()
{
    // The target of the /proc/self/exe link is this test program, so the child runs the same
    // binary.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// Starts the child run; the caller waits for it or kills it.
std::unique_ptr<QProcess> StartChild(const QString& kind, const QString& out, int mails, const QByteArray& prefix,
                                     const std::map<QString, QString>& more = {})
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_CHILD_KIND"), kind);
    environment.insert(QStringLiteral("QV_CHILD_OUT"), out);
    environment.insert(QStringLiteral("QV_CHILD_MAILS"), QString::number(mails));
    environment.insert(QStringLiteral("QV_CHILD_PREFIX"), QString::fromLatin1(prefix));
    for (const auto& [name, value] : more)
        environment.insert(name, value);
    process->setProcessEnvironment(environment);
    // The filter makes the child run only ExportChild.RunsOneExportWhenStartedByATest, which reads
    // the environment set above.
    process->start(ThisProgram(), {QStringLiteral("--gtest_filter=ExportChild.*")});
    EXPECT_TRUE(process->waitForStarted());
    return process;
}

struct TChildEnd {
    int Code = -1;
    QString Output;
};

TChildEnd Finish(QProcess& process)
{
    TChildEnd end;
    // Waits up to two minutes; on a timeout it records a failure, kills the child and returns Code
    // -1 with empty Output.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "the child did not end";
        process.kill();
        process.waitForFinished();
        return end;
    }
    // A child that crashed or was killed gets -1 instead of an exit code, so it can never pass as
    // 0.
    end.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    end.Output = output.mid(output.indexOf(QStringLiteral("@@")) + 2);
    return end;
}

// Every temporary file of ours below folder.
QStringList Temporaries(const QString& folder)
{
    QStringList names;
    for (const auto& [name, bytes] : FolderTree(folder)) {
        const QString file = name.mid(name.lastIndexOf(u'/') + 1);
        if (file.startsWith(QStringLiteral(".qv")))
            names.append(name);
    }
    return names;
}

// The subjects of the pages of an HTML export, by page file name.
std::map<QString, QString> PageSubjects(const QString& folder)
{
    std::map<QString, QString> subjects;
    for (const QString& name : QDir(folder + QStringLiteral("mail")).entryList({QStringLiteral("*.html")})) {
        const QString page = QString::fromUtf8(ReadFile(folder + QStringLiteral("mail/") + name));
        // 7 is the length of "<title>": for "<title>first 3</title>" the result is "first 3".
        const qsizetype start = page.indexOf(QStringLiteral("<title>")) + 7;
        subjects[name] = page.mid(start, page.indexOf(QStringLiteral("</title>")) - start);
    }
    return subjects;
}

// ---------------------------------------------------------------------------
// Two runs at once
// ---------------------------------------------------------------------------

struct TwoRunsRow {
    const char* name;
    QString kind;
    bool fileExists;  // csv: a file with a header and one row is there before
};

TEST(ExportOutput, ASecondRunIntoTheSameOutputIsRefusedAndTheFirstIsWhole)
{
    const TwoRunsRow rows[] = {
        {"a new CSV file", QStringLiteral("csv"), false},
        {"a CSV file replaced", QStringLiteral("csv"), true},
        {"a CSV file appended to", QStringLiteral("csv-append"), true},
        {"a CSV file appended to that is not there yet", QStringLiteral("csv-append"), false},
        {"an HTML folder", QStringLiteral("html"), false},
    };
    constexpr int kMails = 6;
    for (const TwoRunsRow& row : rows) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        const bool csv = row.kind.startsWith(QStringLiteral("csv"));
        const QString out = MakeOutput(row.kind, folder);
        // A UTF-8 byte order mark, a header line and one row "old", each ending in CR LF.
        const QByteArray before = "\xEF\xBB\xBF" "件名\r\nold\r\n";
        if (row.fileExists) {
            ASSERT_TRUE(WriteFile(out, before));
        }
        ASSERT_TRUE(QDir().mkpath(folder / "pause"));

        // The first child stops before mail 2, with mails 0 and 1 already exported, so it still
        // holds the output when the second child starts.
        const auto first = StartChild(row.kind, out, kMails, "first ",
                                      {{QStringLiteral("QV_CHILD_PAUSE"), folder / "pause"},
                                       {QStringLiteral("QV_CHILD_AT"), QStringLiteral("2")}});
        ASSERT_TRUE(WaitFor(folder / "pause/ready")) << "the first run did not get going";
        const auto second = StartChild(row.kind, out, kMails, "second ");
        const TChildEnd refused = Finish(*second);
        EXPECT_EQ(refused.Code, 1);
        // The refused run fails with exit code 1, and its error is OutputBusyText, a newline, then
        // the output path.
        EXPECT_TRUE(refused.Output.startsWith(OutputBusyText + u'\n' + out)) << S(refused.Output);
        // Only now is the first run let go, so it finishes after the refusal.
        ASSERT_TRUE(WriteFile(folder / "pause/go", "go"));
        const TChildEnd whole = Finish(*first);
        EXPECT_EQ(whole.Code, 0) << S(whole.Output);

        if (csv) {
            const QString text = QString::fromUtf8(ReadFile(out));
            for (int i = 0; i < kMails; ++i)
                EXPECT_EQ(text.count(QStringLiteral("\"first ") + QString::number(i) + QStringLiteral("\",")), 1) << i;
            EXPECT_FALSE(text.contains(QStringLiteral("second ")));
            // The old row survives only when a CSV file that already existed is appended to;
            // replacing it or creating a new file leaves no "old" row.
            EXPECT_EQ(text.contains(QStringLiteral("old\r\n")), row.fileExists && row.kind == "csv-append");
        } else {
            std::map<QString, QString> expected;
            for (int i = 0; i < kMails; ++i)
                expected[QString::asprintf("%05d.html", i)] = QStringLiteral("first ") + QString::number(i);
            EXPECT_EQ(PageSubjects(out), expected);
            // The index must list each of the six mails exactly once, one "<tr id=" row per mail.
            EXPECT_EQ(QString::fromUtf8(ReadFile(out + "index.html")).count(QStringLiteral("<tr id=")), kMails);
        }
        // After both runs have ended, no .qv file is left anywhere in the scratch folder,
        // including temporaries the refused run might have made.
        EXPECT_EQ(Temporaries(folder.Path()), QStringList());
    }
}

// ---------------------------------------------------------------------------
// A killed run, then the next one
// ---------------------------------------------------------------------------

// Every file below out whole: pages end their document, mail files and
// attachments hold all of their bytes, CSV rows are never cut.
void ExpectEveryFileWhole(const QString& out)
{
    const QByteArray attachment = AttachmentBytes(kAttachmentSize);
    for (const auto& [name, bytes] : FolderTree(out)) {
        SCOPED_TRACE(S(name));
        // Folders and .qv temporaries are skipped; a killed run may leave temporaries half
        // written, and only the files beside them must be whole.
        if (bytes == "<dir>" || name.section(u'/', -1).startsWith(QStringLiteral(".qv")))
            continue;
        // Every saved attachment, whatever name it was saved under, must match all 49,152 bytes.
        if (name.endsWith(QStringLiteral(".bin")) || name.contains(QStringLiteral("a("))) {
            EXPECT_EQ(bytes.size(), attachment.size());
            EXPECT_TRUE(bytes == attachment);
        } else if (name.endsWith(QStringLiteral(".html"))) {
            EXPECT_TRUE(bytes.endsWith("</html>\r\n"));
        } else if (name.endsWith(QStringLiteral(".eml"))) {
            EXPECT_TRUE(bytes.endsWith("--b--"));
        } else if (name.endsWith(QStringLiteral(".csv"))) {
            // A CSV file may be empty, but it may not end in the middle of a row.
            EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
        }
    }
}

struct KillRow {
    const char* name;
    QString kind;
    const char* variable;  // where the child stops: QV_CHILD_AT or QV_CHILD_STOP
    int at;
};

TEST(ExportOutput, AKilledRunLeavesOnlyWholeFilesAndTheNextRunClearsItsTemporaries)
{
    const KillRow rows[] = {
        {"HTML, between two mails", QStringLiteral("html"), "QV_CHILD_AT", 3},
        {"HTML, inside an attachment", QStringLiteral("html"), "QV_CHILD_STOP", 2},
        {"EML, inside an attachment", QStringLiteral("eml"), "QV_CHILD_STOP", 1},
        {"attachments only, inside an attachment", QStringLiteral("attachments"), "QV_CHILD_STOP", 3},
        {"CSV, between two mails", QStringLiteral("csv"), "QV_CHILD_AT", 2},
        {"CSV appended to, between two mails", QStringLiteral("csv-append"), "QV_CHILD_AT", 2},
    };
    constexpr int kMails = 5;
    for (const KillRow& row : rows) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        const QString out = MakeOutput(row.kind, folder);
        ASSERT_TRUE(QDir().mkpath(folder / "pause"));
        const auto child = StartChild(row.kind, out, kMails, "mail ",
                                      {{QStringLiteral("QV_CHILD_PAUSE"), folder / "pause"},
                                       {QString::fromLatin1(row.variable), QString::number(row.at)}});
        // "ready" means the child has stopped at the chosen point, so the kill lands exactly
        // there.
        ASSERT_TRUE(WaitFor(folder / "pause/ready"));
        child->kill();
        child->waitForFinished();
        ExpectEveryFileWhole(folder / "out/");
        // When the child stopped inside an attachment, its half-written file must show up as a .qv
        // temporary; with none, the kill hit nothing in progress and the check below proves
        // nothing.
        if (row.variable == std::string("QV_CHILD_STOP")) {
            EXPECT_NE(Temporaries(folder / "out/"), QStringList()) << "the kill came too late to show anything";
        }

        // The next run into the same output, in this process.
        TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"));
        for (int i = 0; i < kMails; ++i)
            source.Add(NumberedMail("mail ", i));
        TExportProgress progress;
        const bool cancel = false;
        // A second run in this process into the same output must succeed, export all five mails
        // and remove the temporaries the killed run left behind.
        const TExportRunResult result =
            RunExport([&] { return MakeExporter(row.kind, out); }, HitsOf(source), progress, cancel);
        EXPECT_TRUE(result.Succeeded()) << S(result.Error);
        EXPECT_EQ(result.Exported, kMails);
        ExpectEveryFileWhole(folder / "out/");
        EXPECT_EQ(Temporaries(folder / "out/"), QStringList());
    }
}

TEST(ExportOutput, RunsKilledAtAnyMomentLeaveOnlyWholeFiles)
{
    for (const QString& kind : {QStringLiteral("html"), QStringLiteral("eml"), QStringLiteral("csv")}) {
        // No pause here: killing after 40, 120 or 300 ms of a 400-mail run lands at places the
        // test cannot choose.
        for (const int delay : {40, 120, 300}) {
            SCOPED_TRACE(S(kind + QStringLiteral(" after ") + QString::number(delay) + QStringLiteral(" ms")));
            TScratchFolder folder;
            const QString out = MakeOutput(kind, folder);
            const auto child = StartChild(kind, out, 400, "mail ");
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            child->kill();
            child->waitForFinished();
            ExpectEveryFileWhole(folder / "out/");
        }
    }
}

// ---------------------------------------------------------------------------
// The output folder swapped for a link during the run
// ---------------------------------------------------------------------------

TEST(ExportOutput, AFolderSwappedForALinkDuringTheRunIsNeverWrittenThrough)
{
    for (const QString& kind :
         {QStringLiteral("html"), QStringLiteral("eml"), QStringLiteral("text"), QStringLiteral("attachments")}) {
        SCOPED_TRACE(S(kind));
        TScratchFolder folder;
        const QString out = folder / "out/";
        ASSERT_TRUE(QDir().mkpath(folder / "elsewhere"));
        TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {NumberedMail("m", 0), NumberedMail("m", 1)});
        TPausingProgress progress;
        // Before the second mail the output folder is renamed to "moved" and a link named "out"
        // pointing to "elsewhere" takes its place.
        progress.Between = [&](int position) {
            if (position != 1)
                return;
            ASSERT_TRUE(QDir().rename(folder / "out", folder / "moved"));
            ASSERT_TRUE(QFile::link(folder / "elsewhere", folder / "out"));
        };
        const bool cancel = false;
        const TExportRunResult result =
            RunExport([&] { return MakeExporter(kind, out); }, HitsOf(source), progress, cancel);
        EXPECT_TRUE(result.Succeeded()) << S(result.Error);
        // Nothing may reach the link's target: both mails must have gone into the folder the run
        // opened, now named "moved".
        EXPECT_EQ(FolderTree(folder / "elsewhere"), TFiles());
        // Both mails went on into the folder the run opened.
        const TFiles moved = FolderTree(folder / "moved");
        const auto count = [&](const QString& ending) {
            return std::count_if(moved.begin(), moved.end(), [&](const auto& entry) {
                return entry.first.endsWith(ending) && entry.second != "<dir>";
            });
        };
        // One attachment per mail, saved as a.bin or as a(2).bin; the text exporter from
        // MakeExporter has no attachment folder, so it saves none.
        EXPECT_EQ(count(QStringLiteral("a.bin")) + count(QStringLiteral("a(2).bin")), kind == "text" ? 0 : 2);
        if (kind == QStringLiteral("html")) {
            // The second mail's page, 00001.html, must be in "moved", along with the index.
            EXPECT_EQ(moved.count(QStringLiteral("mail/00001.html")), 1u);
            EXPECT_EQ(moved.count(QStringLiteral("index.html")), 1u);
        }
        if (kind == QStringLiteral("eml")) {
            EXPECT_EQ(moved.count(QStringLiteral("m1.eml")), 1u);
        }
        if (kind == QStringLiteral("text")) {
            EXPECT_EQ(moved.count(QStringLiteral("2.txt")), 1u);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Parts that are bytes
// ---------------------------------------------------------------------------

// Every exporter that writes attachments saves a binary attachment (ending
// in CR LF) with exactly its bytes, read from a real mbox store.
TEST(ExportOutput, EveryExporterSavesABinaryAttachmentByteForByte)
{
    for (const char* kind : {"eml", "text", "html", "attachments"}) {
        SCOPED_TRACE(kind);
        TScratchFolder root;
        ASSERT_TRUE(WriteBytesPartsStore(root / QStringLiteral("store.mbox")));
        TMBOXParser parser(root / QStringLiteral("store.mbox"), TMailParseOptions());
        const QString out = MakeOutput(QString::fromLatin1(kind), root);
        std::unique_ptr<TBasicExpoter> exporter = MakeExporter(QString::fromLatin1(kind), out);
        // Only here does the text exporter get an attachment folder, so this test also sees its
        // attachments.
        if (auto* text = dynamic_cast<TTextExporter*>(exporter.get()))
            text->SetAttachedFileDir(out + QStringLiteral("att"));
        // The calls go StartExport, ExportMail for mail 0 of the store, then FinishExport.
        exporter->StartExport();
        exporter->ExportMail(&parser, 0);
        exporter->FinishExport();
        int found = 0;
        for (const auto& [name, bytes] : FolderTree(out)) {
            if (!name.endsWith(QStringLiteral("data.bin")))
                continue;
            ++found;
            EXPECT_EQ(bytes.size(), BytesPartsAttachment().size());
            EXPECT_TRUE(bytes == BytesPartsAttachment());
        }
        // Each exporter must save the attachment once, as exactly one file ending in data.bin.
        EXPECT_EQ(found, 1);
    }
}
