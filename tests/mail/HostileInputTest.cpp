// Hostile mails through the whole path from the stored file to the files
// written: names that climb out of the attachment folder or do not fit a
// file system, nesting and part counts far beyond any real mail, a header
// line and a body of many megabytes, and an Outlook Express store whose
// header claims 2^31 messages. Each must end as a mail (or the reader's
// error), with every file inside the attachment folder and memory bounded.

#include "mail/Mail.h"
#include "mail/MailHeader.h"
#include "mail/MailMultipart.h"
#include "mail/MailTestSupport.h"
#include "mail/SaveAttachedFile.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/DBXParser.h"
#include "mail/stores/DbxFileSupport.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "text/Base64.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>

namespace {

using TFiles = std::map<QString, QByteArray>;

// Names of a folder's entries, each with "<dir>", "<link>" or its size, so
// that a failure does not print megabytes of mail.
std::map<QString, QString> Entries(const QString& folder)
{
    std::map<QString, QString> entries;
    for (const auto& [name, contents] : FolderContents(folder))
        entries[name] = contents.startsWith('<') && contents.endsWith('>') ? QString::fromLatin1(contents)
                                                                            : QString::number(contents.size());
    return entries;
}

// The mail stored as the only .eml file of root/store, read back through the
// EML reader, with attachments written to root/a/b/att: a name that climbs
// out by two levels still lands below root, where the test looks.
struct TStoredMail {
    explicit TStoredMail(const QByteArray& text)
        : Size(QString::number(text.size()))
    {
        EXPECT_TRUE(QDir().mkpath(Root.Sub(QStringLiteral("store"))));
        QFile file(Root.Sub(QStringLiteral("store/mail.eml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }

    std::unique_ptr<TBasicMail> Read()
    {
        const std::unique_ptr<TBasicMailParser> reader
            = TExportTarget(TargetType::EML, Root.Sub(QStringLiteral("store"))).CreateParser();
        EXPECT_EQ(reader->GetCount(), 1);
        return reader->CreateMail(0, Attachments());
    }

    // The message of what Read raises; a failure when it raises nothing.
    QString ReadError()
    {
        try {
            Read();
        } catch (const Exception& e) {
            return e.Message();
        }
        ADD_FAILURE() << "no exception";
        return QString();
    }

    QString Attachments() const { return Root.Sub(QStringLiteral("a/b/att")); }

    // Everything below root apart from the attachment folder's contents
    // must be exactly what the test made.
    void ExpectNothingElse(bool attachmentsWritten) const
    {
        using TEntries = std::map<QString, QString>;
        const QString dir = QStringLiteral("<dir>");
        EXPECT_EQ(Entries(Root.Sub(QStringLiteral("store"))), (TEntries{{QStringLiteral("mail.eml"), Size}}));
        if (!attachmentsWritten) {
            EXPECT_EQ(Entries(Root.Path()), (TEntries{{QStringLiteral("store"), dir}}));
            return;
        }
        EXPECT_EQ(Entries(Root.Path()), (TEntries{{QStringLiteral("a"), dir}, {QStringLiteral("store"), dir}}));
        EXPECT_EQ(Entries(Root.Sub(QStringLiteral("a"))), (TEntries{{QStringLiteral("b"), dir}}));
        EXPECT_EQ(Entries(Root.Sub(QStringLiteral("a/b"))), (TEntries{{QStringLiteral("att"), dir}}));
    }

    TTestFolder Root;
    QString Size;
};

// The peak resident memory of this process since the last Reset, in bytes
// (the kernel's high-water mark, reset through /proc/self/clear_refs).
class TPeakMemory {
public:
    static bool Reset()
    {
        QFile file(QStringLiteral("/proc/self/clear_refs"));
        return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
    }
    static qint64 Peak() { return Status("VmHWM:"); }
    static qint64 Now() { return Status("VmRSS:"); }

private:
    static qint64 Status(const char* key)
    {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(qstrlen(key)).trimmed().split(' ').front().toLongLong() * 1024;
        }
        return -1;
    }
};

QByteArray Attachment(const QByteArray& disposition, const QByteArray& body)
{
    return "Content-Type: application/octet-stream\n"
           "Content-Disposition: attachment; " + disposition + "\n"
           "Content-Transfer-Encoding: base64\n\n" + TBase64::Encode(body, true) + "\n";
}

struct NameRow {
    const char* Row;
    QByteArray Name;      // as written in the filename parameter
    QByteArray Expected;  // the file created, UTF-8
};

const NameRow NameRows[] = {
    {"climbs out with ..", "../../x", "x"},
    {"absolute path", "/etc/passwd", "passwd"},
    {"Windows separator", "a\\b", "b"},
    {"the parent folder itself", "..", "\xef\xbc\x8e\xef\xbc\x8e"},  // two U+FF0E
    // 296 + 4 = 300 bytes; Linux allows 255 per name, with room kept for "(9999)".
    {"300 bytes", QByteArray(296, 'n') + ".txt", QByteArray(245, 'n') + ".txt"},
    {"control characters", "a\x01" "b\tc\x1f.txt", "a b c .txt"},
};

TEST(HostileInput, AttachmentNamesStayInsideTheFolder)
{
    for (const NameRow& row : NameRows) {
        for (bool multipart : {true, false}) {
            SCOPED_TRACE(std::string(row.Row) + (multipart ? ", multipart" : ", single part"));
            const QByteArray payload = QByteArray("payload of ") + row.Row;
            const QByteArray part = Attachment("filename=\"" + row.Name + "\"", payload);
            TStoredMail stored(multipart ? "Subject: x\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                                               "--b\n" + part + "--b--\n"
                                         : "Subject: x\n" + part);
            const std::unique_ptr<TBasicMail> mail = stored.Read();
            const QString expected = QString::fromUtf8(row.Expected);
            EXPECT_EQ(mail->GetAttachmentNames(), QStringList{expected});
            EXPECT_EQ(FolderContents(stored.Attachments()), (TFiles{{expected, payload}}));
            stored.ExpectNothingElse(true);
        }
    }
}

TEST(HostileInput, DeepNestingStopsAtTheDepthLimit)
{
    constexpr int Levels = 10000;
    QByteArray text = "Subject: deep\n";
    for (int level = 0; level < Levels; ++level) {
        const QByteArray boundary = "L" + QByteArray::number(level);
        text += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\n\n--" + boundary + "\n";
    }
    text += Attachment("filename=deep.txt", "deep");
    for (int level = Levels - 1; level > 0; --level)
        text += "--L" + QByteArray::number(level) + "--\n";
    // A part of the outermost multipart after the deep one is still read.
    text += "--L0\n" + Attachment("filename=top.txt", "top") + "--L0--\n";

    TStoredMail stored(text);
    const std::unique_ptr<TBasicMail> mail = stored.Read();
    EXPECT_EQ(mail->GetAttachmentNames(), QStringList{QStringLiteral("top.txt")});
    EXPECT_EQ(FolderContents(stored.Attachments()), (TFiles{{"top.txt", "top"}}));
    stored.ExpectNothingElse(true);
    static_assert(MaxMultipartDepth < Levels);
}

TEST(HostileInput, ManyPartsWithOneNameAreNumberedUpToTheLimit)
{
    constexpr int Parts = 10000;
    static_assert(MaxAttachmentNameNumber < Parts);
    QByteArray text = "Subject: many\nContent-Type: multipart/mixed; boundary=m\n\n";
    for (int n = 1; n <= Parts; ++n)
        text += "--m\nContent-Disposition: attachment; filename=same.txt\n\n" + QByteArray::number(n) + "\n";
    text += "--m--\n";

    TStoredMail stored(text);
    const std::unique_ptr<TBasicMail> mail = stored.Read();
    const TFiles files = FolderContents(stored.Attachments());
    EXPECT_EQ(files.size(), size_t(MaxAttachmentNameNumber));
    EXPECT_EQ(files.at(QStringLiteral("same.txt")), "1");
    EXPECT_EQ(files.at(QStringLiteral("same(2).txt")), "2");
    EXPECT_EQ(files.at(QStringLiteral("same(9999).txt")), "9999");
    EXPECT_EQ(mail->GetAttachmentNames().size(), MaxAttachmentNameNumber);
    stored.ExpectNothingElse(true);
}

// A header block past the limits is the mail's error, read at about the
// cost of its bytes; one within them is kept whole.
TEST(HostileInput, HeaderBlockPastTheLimitsIsTheMailsError)
{
    struct Row {
        const char* Name;
        QByteArray Header;
        const char* Error;  // nullptr: the mail is read
    };
    const qsizetype justFitting = MaxHeaderBlockBytes - 10;
    const Row rows[] = {
        {"one line of 50 MiB", "Subject: " + QByteArray(50 * 1024 * 1024, 'h') + "\n",
         "メールのヘッダが大きすぎて読み込めません（52428809 バイト、1 行）。"},
        {"a line that fills the block", "Subject: " + QByteArray(justFitting - 9, 'h') + "\nX: y\n", nullptr},
        {"a part whose header is past the limit",
         "Content-Type: multipart/mixed; boundary=z\n\n--z\nX-Big: " + QByteArray(MaxHeaderBlockBytes, 'p')
             + "\n\nx\n--z--\n",
         "メールのヘッダが大きすぎて読み込めません（16777223 バイト、1 行）。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QByteArray text = row.Header + "\nbody\n";
        TStoredMail stored(text);
        const qint64 size = text.size();
        ASSERT_TRUE(TPeakMemory::Reset());
        const qint64 before = TPeakMemory::Now();
        if (row.Error) {
            EXPECT_EQ(stored.ReadError(), QString::fromUtf8(row.Error));
            // The bytes and the line list, nothing decoded.
            EXPECT_LT(TPeakMemory::Peak() - before, 3 * size);
        } else {
            const std::unique_ptr<TMail> mail(static_cast<TMail*>(stored.Read().release()));
            EXPECT_EQ(mail->GetHeaderValue(QStringLiteral("SUBJECT:")).size(), justFitting - 9);
            EXPECT_EQ(mail->GetBody(), QStringList{QStringLiteral("body")});
        }
        stored.ExpectNothingElse(false);
    }
}

TEST(HostileInput, Base64BodyOf100MegabytesStaysWithinMemory)
{
    constexpr qsizetype Size = 75 * 1024 * 1024;  // 100 MiB once encoded
    QByteArray data(Size, '\0');
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = char(i * 131 / 7);
    const QByteArray text = "Subject: big\nContent-Type: multipart/mixed; boundary=z\n\n--z\n"
        + Attachment("filename=big.bin", data) + "--z--\n";
    data = QByteArray();
    TStoredMail stored(text);
    ASSERT_TRUE(TPeakMemory::Reset());
    const qint64 before = TPeakMemory::Now();
    {
        const std::unique_ptr<TBasicMail> mail = stored.Read();
        EXPECT_EQ(mail->GetAttachmentNames(), QStringList{QStringLiteral("big.bin")});
    }
    // The stored lines (the text and about 40 bytes per line of 76) and one
    // decoded block at a time: about twice the text.
    const qint64 used = TPeakMemory::Peak() - before;
    EXPECT_LT(used, 3 * text.size()) << used / (1024 * 1024) << " MiB";
    EXPECT_EQ(QFileInfo(stored.Attachments() + QStringLiteral("/big.bin")).size(), Size);
    stored.ExpectNothingElse(true);
}

TEST(HostileInput, DbxWhoseHeaderCountIs2To31)
{
    DbxGen::File store;
    store.Root = DbxGen::Leaf({DbxGen::MailMessage("Subject: one\r\n\r\nbody\r\n")});
    store.MessageCount = 0x80000000u;
    TTestFolder folder;
    const QString path = folder.Sub(QStringLiteral("Inbox.dbx"));
    ASSERT_TRUE(WriteFile(path, DbxGen::Build(store).Bytes));

    ASSERT_TRUE(TPeakMemory::Reset());
    const qint64 before = TPeakMemory::Now();
    TDBXParser parser(path, TMailParseOptions{});
    try {
        parser.GetCount();
        ADD_FAILURE() << "no exception";
    } catch (const DbxException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error allocating memory !"));
    }
    // The store stays usable and empty; nothing near 2^31 entries was allocated.
    EXPECT_EQ(parser.GetCount(), 0);
    EXPECT_LT(TPeakMemory::Peak() - before, 64 * 1024 * 1024);
}

} // namespace

// Header lines cost a few dozen bytes each beyond their own: millions of
// short ones are refused, as many as the limit allows are read in memory
// bounded by that limit.
TEST(HostileInput, HeaderOfMillionsOfShortLinesIsRefusedAndUpToTheLimitKept)
{
    struct Row {
        const char* Name;
        qsizetype Lines;
        bool Refused;
    };
    const Row rows[] = {
        {"5 Mi lines", 5 * 1024 * 1024, true},
        {"one line past the limit", MaxHeaderBlockLines, true},  // with the Subject line
        {"up to the limit", MaxHeaderBlockLines - 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QByteArray text = "Subject: x\n" + Repeat("a:b\n", row.Lines) + "\nbody\n";
        TStoredMail stored(text);
        ASSERT_TRUE(TPeakMemory::Reset());
        const qint64 before = TPeakMemory::Now();
        if (row.Refused) {
            const QString error = stored.ReadError();
            EXPECT_TRUE(error.startsWith(QStringLiteral("メールのヘッダが大きすぎて読み込めません（")))
                << error.toStdString();
            EXPECT_LT(TPeakMemory::Peak() - before, 12 * text.size());
        } else {
            const std::unique_ptr<TBasicMail> mail = stored.Read();
            EXPECT_EQ(mail->GetHeaders().at(QStringLiteral("A:")).size(), row.Lines);
            // A few dozen bytes a line for the list, the map and the header
            // lines, bounded by the limit whatever the mail.
            EXPECT_LT(TPeakMemory::Peak() - before, 64 * 1024 * 1024);
        }
        stored.ExpectNothingElse(false);
    }
}
