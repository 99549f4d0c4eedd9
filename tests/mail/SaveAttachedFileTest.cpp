/*
 * Tests the attachment writers. They check how a given name becomes a file name inside the folder,
 * how taken names are numbered, and how each transfer encoding is decoded. They also check the
 * Exception raised when the folder or file cannot be made or the disk fills. Each writer is built,
 * fed WriteData or WriteText, then flushed. The folder is then read back with FolderContents,
 * which shows links and folders as placeholders. Every case uses its own TTestFolder.
 */
#include "mail/MailBody.h"
#include "mail/MailTestSupport.h"
#include "mail/SaveAttachedFile.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// A name as the mail gives it, and the single file it must produce in an empty folder.
struct NameRow {
    const char* name;
    QString given;
    QString created;  // file name created in an empty folder
};

// U+3042 HIRAGANA LETTER A: 3 bytes in UTF-8; U+1F600: a surrogate pair, 4.
const NameRow kNames[] = {
    {"plain name", QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
    {"relative climb keeps the last component", QStringLiteral("../../.bashrc"),
     QStringLiteral(".bashrc")},
    {"absolute path keeps the last component", QStringLiteral("/etc/x"), QStringLiteral("x")},
    {"windows path keeps the last component", QStringLiteral("C:\\Users\\a\\b.doc"),
     QStringLiteral("b.doc")},
    {"characters windows forbids become full width", QStringLiteral("a:b*c?.txt"),
     QString::fromUtf16(u"a\uFF1Ab\uFF0Ac\uFF1F.txt")},
    {"a bare dot-dot becomes full-width dots", QStringLiteral(".."),
     QString::fromUtf16(u"\uFF0E\uFF0E")},
    {"an empty name goes to the numbered names", QString(), QStringLiteral("(2)")},
    {"a name ending in a separator", QStringLiteral("dir/"), QStringLiteral("(2)")},
    {"long japanese name cut at a character, extension kept",
     Repeat(u"\u3042", 100) + QStringLiteral(".pdf"),
     Repeat(u"\u3042", 81) + QStringLiteral(".pdf")},  // 81*3 + 4 = 247 <= 249
    {"long name of surrogate pairs never split",
     Repeat(u"\U0001F600", 70) + QStringLiteral(".txt"),
     Repeat(u"\U0001F600", 61) + QStringLiteral(".txt")},  // 61*4 + 4 = 248
    {"a huge extension is not kept whole", QStringLiteral("a.") + Repeat(u"x", 300),
     QStringLiteral("a.") + Repeat(u"x", 247)},
};

// The rows show how a given name is turned into a file name: path components are dropped, and
// characters Windows forbids are replaced. Empty names get numbered names, and long names are cut
// without splitting a character.
TEST(SaveAttachedFile, NamesStayInsideTheFolderAndFitLinux)
{
    for (const NameRow& row : kNames) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        {
            // The writer lives in its own block so it is destroyed before the folder is read.
            TSaveAttachedFileNon writer(row.given, folder.Path());
            writer.WriteData("x");
            writer.Flush();
            // GetFileName returns the full path: the folder, a slash, then the created name.
            EXPECT_EQ(writer.GetFileName(), folder.Path() + u'/' + row.created);
        }
        EXPECT_EQ(FolderContents(folder.Path()), (TFiles{{row.created, "x"}}));
        // Every created name must fit in 249 UTF-8 bytes, six under 255; the long rows are cut to
        // meet this.
        EXPECT_LE(row.created.toUtf8().size(), 255 - 6);
    }
}

TEST(SaveAttachedFile, TakenNamesAreNumberedAndNeverFollowed)
{
    TTestFolder folder;
    const QString dir = folder.Path();
    // x.pdf is a link to a path that does not exist, and x(2).pdf is a folder. Both count as
    // taken, so the first x.pdf goes to x(3).pdf.
    QFile::link(dir + QStringLiteral("/nowhere"), dir + QStringLiteral("/x.pdf"));
    QDir(dir).mkdir(QStringLiteral("x(2).pdf"));
    const QString names[] = {QStringLiteral("x.pdf"), QStringLiteral("x.pdf"),
                             QStringLiteral("noext"), QStringLiteral("noext")};
    QStringList created;
    for (const QString& name : names) {
        TSaveAttachedFileNon writer(name, dir);
        writer.WriteData(name.toLatin1());
        writer.Flush();
        created.append(QFileInfo(writer.GetFileName()).fileName());
    }
    // Numbers start at (2) and go before the extension, or at the end when there is none.
    EXPECT_EQ(created, Texts({u"x(3).pdf", u"x(4).pdf", u"noext", u"noext(2)"}));
    // The link target is still absent, so the writer never wrote through the link.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/nowhere")));
    EXPECT_EQ(FolderContents(dir), (TFiles{{"x.pdf", "<link>"},
                                           {"x(2).pdf", "<dir>"},
                                           {"x(3).pdf", "x.pdf"},
                                           {"x(4).pdf", "x.pdf"},
                                           {"noext", "noext"},
                                           {"noext(2)", "noext"}}));
}

TEST(SaveAttachedFile, WhenEveryNumberIsTakenNothingIsWritten)
{
    TTestFolder folder;
    const QString dir = folder.Path();
    // Creates z.bin, then z(2).bin up to z(MaxAttachmentNameNumber).bin, so no numbered name is
    // free.
    for (int n = 1; n <= MaxAttachmentNameNumber; ++n) {
        QFile file(dir + (n == 1 ? QStringLiteral("/z.bin") : QStringLiteral("/z(%1).bin").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const TransferEncoding encodings[] = {TransferEncoding::None, TransferEncoding::Base64,
                                          TransferEncoding::QuotedPrintable, TransferEncoding::UUEncode};
    for (const TransferEncoding encoding : encodings) {
        SCOPED_TRACE(int(encoding));
        const std::unique_ptr<TSaveAttachedFile> writer
            = CreateAttachmentWriter(encoding, QStringLiteral("z.bin"), dir);
        // With no free name, GetFileName is empty. Every later write and Flush must still return
        // without creating a file, whatever the encoding.
        EXPECT_EQ(writer->GetFileName(), QString());
        writer->WriteData("begin 644 z.bin");
        writer->WriteData("QUJD");
        writer->WriteText(QStringLiteral("QUJD"));
        writer->Flush();
    }
    // The folder still holds only the files made above.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), MaxAttachmentNameNumber);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/z(10000).bin")));
}

struct WriterRow {
    const char* name;
    TransferEncoding encoding;
    std::vector<QByteArray> lines;
    QByteArray content;
};

// Base64 lines of any length are joined before decoding, blanks and empty lines are ignored, and a
// short last group is decoded at Flush. Uuencode is read only between begin and end. Plain and
// quoted-printable lines are joined with CR LF, with no break after the last. A quoted-printable
// soft break joins two lines with nothing between them.
const WriterRow kWriters[] = {
    {"base64 in lines of 5, 7 and 8 characters", TransferEncoding::Base64,
     {"JVBER", "i0xLjQg", "dGlueQ=="}, "%PDF-1.4 tiny"},
    {"base64 whose short last packet waits for Flush", TransferEncoding::Base64,
     {"QUJD", "RA"}, "ABCD"},
    {"base64 with blank and empty lines", TransferEncoding::Base64,
     {"QU JD", "", "RA=="}, "ABCD"},
    {"uuencode: only between begin and end", TransferEncoding::UUEncode,
     {"junk before", "begin 644 a.txt", "#86)C", "`", "end", "#86)C"}, "abc"},
    {"uuencode without begin writes nothing", TransferEncoding::UUEncode,
     {"#86)C", "end"}, ""},
    {"plain lines keep empty lines, no break after the last", TransferEncoding::None,
     {"From: a@b", "", "body", "", ""}, "From: a@b\r\n\r\nbody\r\n\r\n"},
    {"quoted-printable decoded, soft breaks joined", TransferEncoding::QuotedPrintable,
     {"caf=C3=A9 =", "au lait", "", "x=3Dy"}, "caf\xC3\xA9 au lait\r\n\r\nx=y"},
    {"quoted-printable keeps encoded CRs of the file's own bytes", TransferEncoding::QuotedPrintable,
     {"a=0D=0Ab=0D="}, "a\r\nb\r"},
};

TEST(SaveAttachedFile, WritersDecodeWhatTheyAreGiven)
{
    for (const WriterRow& row : kWriters) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        {
            // CreateAttachmentWriter picks the writer for the encoding; f.bin is free in the new
            // folder, so the file keeps that name.
            const auto writer = CreateAttachmentWriter(row.encoding, QStringLiteral("f.bin"),
                                                       folder.Path());
            for (const QByteArray& line : row.lines)
                writer->WriteData(line);
            writer->Flush();
        }
        EXPECT_EQ(FolderContents(folder.Path()), (TFiles{{"f.bin", row.content}}));
    }
}

// WriteText takes base64 characters held in a QString and feeds them on as bytes. "QUJD" then
// gives the same three bytes WriteData would give.
TEST(SaveAttachedFile, WriteTextNarrowsWidenedBytes)
{
    TTestFolder folder;
    {
        TSaveAttachedFileBase64 writer(QStringLiteral("b"), folder.Path());
        writer.WriteText(QStringLiteral("QUJD"));
        writer.Flush();
    }
    EXPECT_EQ(FolderContents(folder.Path()), (TFiles{{"b", "ABC"}}));
}

// A folder that cannot be used, and the start the exception message must have. The message must
// also contain the folder path.
struct FailureRow {
    const char* name;
    QString folder;
    const char16_t* message;
};

TEST(SaveAttachedFile, AFolderOrFileThatCannotBeMadeRaises)
{
    TTestFolder folder;
    const QString blocker = folder.Sub(QStringLiteral("plain-file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The first row fails while making the folder and the second while making the file; each
    // expects its own message prefix.
    const FailureRow rows[] = {
        {"folder below a regular file", blocker + QStringLiteral("/sub"),
         u"\u30D5\u30A9\u30EB\u30C0\u306E\u4F5C\u6210\u306B\u5931\u6557\u3057\u307E\u3057\u305F\u3002\n"},
        // The kernel refuses new files in /proc even to root.
        {"folder where no file may be made", QStringLiteral("/proc/self"),
         u"\u30D5\u30A1\u30A4\u30EB\u306E\u4F5C\u6210\u306B\u5931\u6557\u3057\u307E\u3057\u305F\u3002\n"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // The constructor itself must throw, before any data is written.
            TSaveAttachedFileNon writer(QStringLiteral("a.txt"), row.folder);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf16(row.message)));
            EXPECT_TRUE(e.Message().contains(row.folder));
        }
    }
}

TEST(SaveAttachedFile, FolderIsCreatedWithItsParents)
{
    TTestFolder folder;
    // None of a, b or c exists yet; the writer must create all three.
    const QString deep = folder.Sub(QStringLiteral("a/b/c"));
    {
        TSaveAttachedFileNon writer(QStringLiteral("n.txt"), deep);
        writer.WriteData("n");
        writer.Flush();
    }
    EXPECT_EQ(FolderContents(deep), (TFiles{{"n.txt", "n"}}));
}

}

// A full disk while an attachment is written: no cut file stays under the
// attachment's name, and the message names it with the system's reason.
TEST(SaveAttachedFile, AFullDiskRemovesThePartialFileAndNamesIt)
{
    // 4096 groups of four base64 characters decode to three bytes each, 12288 bytes in all, far
    // past the 1000-byte limit below.
    const QByteArray big = Repeat("QUJD", 4096);  // 12 KiB once decoded
    struct Row {
        const char* name;
        TransferEncoding encoding;
        QList<QByteArray> lines;
    };
    // Each row writes far more than the limit, through a different writer.
    const Row rows[] = {
        {"base64", TransferEncoding::Base64, {big}},
        {"uuencode", TransferEncoding::UUEncode,
         QList<QByteArray>{"begin 644 f.bin"} + QList<QByteArray>(300, "M86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C")},
        {"plain lines", TransferEncoding::None, QList<QByteArray>(300, Repeat("x", 60))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        const QString path = folder.Path() + QStringLiteral("/f.bin");
        try {
            const auto writer = CreateAttachmentWriter(row.encoding, QStringLiteral("f.bin"), folder.Path());
            // The limit is set after the writer exists. The test expects the write failure to
            // carry the system text for EFBIG.
            TFileSizeLimit limit(1000);
            for (const QByteArray& line : row.lines)
                writer->WriteData(line);
            writer->Flush();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The message names the full path of the file being written, not only the folder.
            EXPECT_TRUE(e.Message().contains(path)) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << e.what();
        }
        // This check runs after the writer has been destroyed by the unwinding; the folder must
        // then hold nothing.
        EXPECT_EQ(FolderContents(folder.Path()), TFiles{});
    }
}
