/*
 * Runs the dump tool as a separate process and checks what it prints. The first line is a JSON
 * header describing the store, followed by one line per mail with its members in a fixed order.
 * The fixture writes the sample EML folder under a name that JSON must escape. Each test passes
 * arguments to RunTool, then compares run.ExitCode and run.Lines with the mails from SampleEmls.
 * The tests also cover attachments saved to one folder per mail index, a mail that fails while the
 * rest follow, usage and store errors, and attachments of an mbox store checked byte for byte.
 */
#include "TestSupport.h"
#include "ToolRunSupport.h"
#include "mail/stores/EmlFolderSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using TRun = TToolRun;

// Runs the tool at the path QV_DUMP_TOOL gives, through the shared runner.
TRun RunTool(const QStringList& arguments)
{
    return ::RunTool(QStringLiteral(QV_DUMP_TOOL), arguments);
}

// Converts to std::string so that EXPECT_EQ prints both sides as text when they differ.
std::string S(const QString& text)
{
    return text.toStdString();
}

// The members of a mail line in the order the tool writes them.
const char kMailKeys[] = "{\"index\": ";
// ExpectMail checks that these keys appear in this order by comparing the first position indexOf
// finds for each one.
const char* const kMailKeyOrder[] = {"\"index\"", "\"subject\"", "\"from\"", "\"to\"", "\"message_id\"",
                                     "\"date\"", "\"attachments\"", "\"body\""};

// Checks one mail line in two ways. The raw text is checked for its leading key and member order.
// The parsed JSON is checked value by value against the sample. The index is the mail's position
// in the folder, counted from 0.
void ExpectMail(const QByteArray& line, int index, const TSampleEml& sample)
{
    SCOPED_TRACE(S(sample.FileName));
    EXPECT_TRUE(line.startsWith(kMailKeys)) << line.toStdString();
    // Starts at -1 so that the first key passes wherever it is found. A missing key gives -1 from
    // indexOf and fails EXPECT_GT.
    qsizetype last = -1;
    for (const char* key : kMailKeyOrder) {
        const qsizetype at = line.indexOf(key);
        EXPECT_GT(at, last) << key;
        last = at;
    }
    const QJsonObject mail = Parsed(line);
    EXPECT_EQ(mail.value(QStringLiteral("index")).toInt(-1), index);
    EXPECT_EQ(S(mail.value(QStringLiteral("subject")).toString()), S(sample.Subject));
    EXPECT_EQ(S(mail.value(QStringLiteral("from")).toString()), S(sample.From));
    EXPECT_EQ(S(mail.value(QStringLiteral("to")).toString()), S(sample.To));
    EXPECT_EQ(S(mail.value(QStringLiteral("message_id")).toString()), S(sample.MessageId));
    EXPECT_EQ(S(mail.value(QStringLiteral("date")).toString()), S(sample.Date));
    EXPECT_EQ(S(mail.value(QStringLiteral("body")).toString()), S(sample.Body));
    // Attachment names are compared as an ordered list.
    QStringList attachments;
    for (const QJsonValue& name : mail.value(QStringLiteral("attachments")).toArray())
        attachments.append(name.toString());
    EXPECT_EQ(attachments, sample.Attachments);
}

class QuorvaneDump : public ::testing::Test {
protected:
    // The folder name mixes Japanese, a space, a quote and a backslash, so the tool's JSON
    // escaping of the path is exercised. The test stops if the folder or the samples cannot be
    // written.
    void SetUp() override
    {
        // A folder name that JSON must escape: a quote, a backslash and Japanese.
        Folder = Root.path() + QString::fromUtf16(u"/\u30E1\u30FC\u30EB \"box\\1\"");
        ASSERT_TRUE(QDir().mkpath(Folder));
        ASSERT_TRUE(WriteSampleEmlFolder(Folder));
    }
    // Runs before the fixture is destroyed, that is, before Root removes the temporary directory.
    void TearDown() override { RemoveRawNamedSamples(Folder); }
    QTemporaryDir Root;
    QString Folder;
};

TEST_F(QuorvaneDump, EveryMailOfAnEmlFolder)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    const TRun run = RunTool({QStringLiteral("EML"), Folder});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const std::vector<TSampleEml>& samples = SampleEmls();
    // One header line, plus one line per sample mail.
    ASSERT_EQ(run.Lines.size(), qsizetype(samples.size()) + 1);
    // The header is compared byte by byte, so its key order and spacing are fixed. The quote and
    // backslash of the folder name each appear with a backslash in front.
    EXPECT_EQ(run.Lines[0], "{\"path\": \"" + Root.path().toUtf8() +
                                "/\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB \\\"box\\\\1\\\"\", "
                                "\"type\": \"EML\", \"count\": " +
                                QByteArray::number(qsizetype(samples.size())) + "}");
    // Parsing the header back must give the folder path exactly, so the escaping round-trips.
    EXPECT_EQ(S(Parsed(run.Lines[0]).value(QStringLiteral("path")).toString()), S(Folder));
    for (size_t i = 0; i < samples.size(); ++i)
        ExpectMail(run.Lines[qsizetype(i) + 1], int(i), samples[i]);
}

TEST_F(QuorvaneDump, AttachmentsIntoOneFolderPerMail)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    const QString attachments = Root.path() + QStringLiteral("/attachments");
    // The type is given in lower case, eml, and the tool must accept it as it accepts EML.
    const TRun run = RunTool({QStringLiteral("--attachments"), attachments, QStringLiteral("eml"), Folder});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ASSERT_EQ(run.Lines.size(), qsizetype(SampleEmls().size()) + 1);
    for (size_t i = 0; i < SampleEmls().size(); ++i) {
        const TSampleEml& sample = SampleEmls()[i];
        ExpectMail(run.Lines[qsizetype(i) + 1], int(i), sample);
        // Each mail's attachments go into a subfolder named after its index, such as 0 for the
        // first mail. The test expects each saved file to hold exactly the bytes abc.
        const QDir folder(attachments + u'/' + QString::number(i));
        EXPECT_EQ(folder.entryList(QDir::Files), sample.Attachments) << S(sample.FileName);
        for (const QString& name : sample.Attachments) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("abc"));
        }
    }
}

// A mail whose attachments cannot be saved does not fail the run: the exit code stays 0 and there
// is still one line per mail.
TEST_F(QuorvaneDump, MailThatFailsGivesItsErrorAndTheRestFollow)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    // The attachment folder cannot be made below a regular file, so exactly
    // the mails with attachments fail.
    const QString blocker = Root.path() + QStringLiteral("/blocker");
    // An empty regular file at the attachments path means that no per-mail folder can be made
    // below it.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const TRun run = RunTool({QStringLiteral("--attachments"), blocker, QStringLiteral("EML"), Folder});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ASSERT_EQ(run.Lines.size(), qsizetype(SampleEmls().size()) + 1);
    int failed = 0;
    for (size_t i = 0; i < SampleEmls().size(); ++i) {
        const TSampleEml& sample = SampleEmls()[i];
        const QByteArray& line = run.Lines[qsizetype(i) + 1];
        if (sample.Attachments.isEmpty()) {
            ExpectMail(line, int(i), sample);
            continue;
        }
        ++failed;
        // A failed line holds only its index and an error, in that order. The parsed object must
        // therefore have exactly two members.
        EXPECT_TRUE(line.startsWith("{\"index\": " + QByteArray::number(qsizetype(i)) + ", \"error\": "))
            << line.toStdString();
        const QJsonObject mail = Parsed(line);
        EXPECT_EQ(mail.size(), 2);
        // "フォルダの作成に失敗しました。" and the folder.
        EXPECT_TRUE(mail.value(QStringLiteral("error"))
                        .toString()
                        .startsWith(QString::fromUtf16(u"\u30D5\u30A9\u30EB\u30C0\u306E\u4F5C\u6210")))
            << line.toStdString();
    }
    // Exactly one sample mail has attachments, so exactly one line is expected to fail.
    EXPECT_EQ(failed, 1);
}

// A table row for ArgumentsAndStoreErrors. An out of "" means no standard output at all.
struct ArgumentsRow {
    const char* name;
    QStringList arguments;  // "<folder>" stands for the sample folder, "<missing>" for no file
    int exitCode;
    const char* out;  // the whole output; nullptr: an {"error"} line
};

// Usage errors give exit code 2, no output, and usage text on stderr; an unknown type such as PST
// is one of them. A store that is missing or cannot be opened gives exit code 1 and one JSON error
// line.
const ArgumentsRow kArguments[] = {
    {"no arguments", {}, 2, ""},
    {"type only", {QStringLiteral("EML")}, 2, ""},
    {"unknown type name", {QStringLiteral("PST"), QStringLiteral("<folder>")}, 2, ""},
    {"attachments without a folder", {QStringLiteral("--attachments")}, 2, ""},
    {"one argument too many", {QStringLiteral("EML"), QStringLiteral("<folder>"), QStringLiteral("x")}, 2, ""},
    {"missing EML folder", {QStringLiteral("EML"), QStringLiteral("<missing>")}, 1, nullptr},
    {"missing mbox file", {QStringLiteral("MBOX"), QStringLiteral("<missing>")}, 1, nullptr},
    {"store that cannot be opened", {QStringLiteral("DBX"), QStringLiteral("<missing>")}, 1, nullptr},
};

TEST_F(QuorvaneDump, ArgumentsAndStoreErrors)
{
    const QString missing = Root.path() + QStringLiteral("/missing.dbx");
    for (const ArgumentsRow& row : kArguments) {
        SCOPED_TRACE(row.name);
        QStringList arguments = row.arguments;
        // The placeholders are replaced here because Folder and Root exist only after the fixture
        // has run SetUp.
        arguments.replaceInStrings(QStringLiteral("<folder>"), Folder);
        arguments.replaceInStrings(QStringLiteral("<missing>"), missing);
        const TRun run = RunTool(arguments);
        EXPECT_EQ(run.ExitCode, row.exitCode);
        if (row.exitCode == 2) {
            EXPECT_TRUE(run.Err.startsWith("usage: quorvane-dump")) << run.Err.toStdString();
        }
        if (row.out) {
            const QByteArray expected = QByteArray(row.out).replace("<missing>", missing.toUtf8());
            // The lines are joined back with newlines, and a final newline is added when there is
            // any line. An empty expected text therefore matches only empty output.
            EXPECT_EQ(run.Lines.join('\n') + (run.Lines.isEmpty() ? "" : "\n"), expected);
        } else {
            // A null out means exactly one line: an object whose only member is a non-empty error.
            ASSERT_EQ(run.Lines.size(), 1);
            EXPECT_TRUE(run.Lines[0].startsWith("{\"error\": \"")) << run.Lines[0].toStdString();
            const QJsonObject error = Parsed(run.Lines[0]);
            EXPECT_EQ(error.size(), 1);
            EXPECT_FALSE(error.value(QStringLiteral("error")).toString().isEmpty());
        }
    }
}

}

// Attachments whose content is bytes (sent binary, UTF-16LE text sent 8bit)
// are saved with exactly the bytes put in, of an mbox store with LF lines
// and CR LF ones.
TEST_F(QuorvaneDump, AttachmentsThatAreBytesAreSavedAsStored)
{
    // 4096 varied bytes followed by CR LF, LF and CR. Any rewriting of line ends or any charset
    // decoding would change the saved bytes.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 131 + i / 3) & 0xFF);
    binary += "\r\n\n\r";
    // The length is given explicitly because the bytes contain zeros, which would otherwise end
    // the literal. The bytes also include LF and CR.
    const QByteArray wide("\x0A\x4E\x0D\x00\x0A\x00\x0D\x0A", 8);
    // The same mail is written once with LF line ends and once with CR LF ones, while the
    // attachment bytes stay the same.
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n")}) {
        SCOPED_TRACE(end.size() == 1 ? "LF" : "CR LF");
        const QByteArray mail = "Subject: bytes" + end + "Content-Type: multipart/mixed; boundary=\"b\"" + end
            + end + "--b" + end + "Content-Type: application/octet-stream" + end
            + "Content-Disposition: attachment; filename=data.bin" + end
            + "Content-Transfer-Encoding: binary" + end + end + binary + end + "--b" + end
            + "Content-Type: text/plain; charset=utf-16le" + end
            + "Content-Disposition: attachment; filename=wide.txt" + end
            + "Content-Transfer-Encoding: 8bit" + end + end + wide + end + "--b--" + end;
        const QString store = Root.path() + QStringLiteral("/store.mbox");
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // As mbox requires, the store starts the mail with a From line, and one more line end
        // closes it.
        ASSERT_TRUE(file.write("From a@example.com Sat Jan  1 00:00:00 2000" + end + mail + end) > 0);
        file.close();
        // Each pass gets its own folder, bytes1 for LF and bytes2 for CR LF, so the second run
        // cannot see files from the first.
        const QString attachments = Root.path() + QStringLiteral("/bytes") + QString::number(end.size());
        const TRun run = RunTool({QStringLiteral("--attachments"), attachments, QStringLiteral("MBOX"), store});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QDir folder(attachments + QStringLiteral("/0"));
        for (const auto& [name, bytes] : {std::pair{"data.bin", binary}, std::pair{"wide.txt", wide}}) {
            QFile saved(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << name;
            // The comparison uses == inside EXPECT_TRUE, so a mismatch reports the file name
            // without printing the bytes.
            EXPECT_TRUE(saved.readAll() == bytes) << name;
        }
    }
}
