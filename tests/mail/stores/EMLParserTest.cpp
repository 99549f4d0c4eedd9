#include "mail/stores/EMLParser.h"

#include "mail/MailTestSupport.h"
#include "mail/stores/EmlFolderSupport.h"
#include "platform/Exception.h"
#include "text/StringUtility.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString Joined(const THeaderMap& headers, const char* key, const QString& separator)
{
    const auto it = headers.find(QString::fromLatin1(key));
    return it == headers.end() ? QString() : JoinStrings(it->second, separator);
}

class EMLParserFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteSampleEmlFolder(Folder.Path())); }
    TTestFolder Folder;
};

TEST_F(EMLParserFolder, ListsEveryMailFileInNameOrder)
{
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    const std::vector<TSampleEml>& samples = SampleEmls();
    ASSERT_EQ(parser.GetCount(), int(samples.size()));
    for (int i = 0; i < parser.GetCount(); ++i) {
        const TSampleEml& sample = samples[size_t(i)];
        SCOPED_TRACE(sample.FileName.toStdString());
        const std::unique_ptr<TBasicMail> mail = parser.CreateMail(i, QString());
        ASSERT_NE(dynamic_cast<TEMLMail*>(mail.get()), nullptr);
        EXPECT_EQ(mail->GetFileName(), Folder.Path() + u'/' + sample.FileName);
        const THeaderMap headers = mail->GetHeaders();
        EXPECT_EQ(Joined(headers, "SUBJECT:", QString()), sample.Subject);
        EXPECT_EQ(Joined(headers, "TO:", QStringLiteral(" ")), sample.To);
        EXPECT_EQ(JoinStrings(mail->GetBody(), QStringLiteral("\r\n")), sample.Body);
        EXPECT_EQ(mail->GetAttachmentNames(), sample.Attachments);
    }
}

TEST_F(EMLParserFolder, PathWithOrWithoutSeparatorListsTheSameAndIsKept)
{
    const QString bare = Folder.Path();
    const QString slashed = bare + u'/';
    TEMLParser a(bare, TMailParseOptions{});
    TEMLParser b(slashed, TMailParseOptions{});
    EXPECT_EQ(a.GetPath(), bare);
    EXPECT_EQ(b.GetPath(), slashed);
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (int i = 0; i < a.GetCount(); ++i)
        EXPECT_EQ(a.GetLines(i), b.GetLines(i));
}

TEST_F(EMLParserFolder, PumpRunsOncePerEmlEntry)
{
    int calls = 0;
    const TListingMessagePump previous = SetListingMessagePump([&calls] { ++calls; });
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    SetListingMessagePump(previous);
    EXPECT_EQ(calls, parser.GetCount() + kSampleNonMailEmlEntries);
}

TEST_F(EMLParserFolder, FileDeletedAfterListingFailsOnlyItsOwnMail)
{
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    const int gone = 2;
    ASSERT_TRUE(QFile::remove(Folder.Path() + u'/' + SampleEmls()[gone].FileName));
    EXPECT_EQ(parser.GetCount(), int(SampleEmls().size()));
    EXPECT_THROW(parser.GetLines(gone), Exception);
    EXPECT_THROW(parser.CreateMail(gone, QString()), Exception);
    EXPECT_NO_THROW(parser.CreateMail(gone + 1, QString()));
}

TEST_F(EMLParserFolder, AttachmentsAreWrittenIntoTheFolderGiven)
{
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    const QString attachments = Folder.Sub(QStringLiteral("attachments"));
    int index = -1;
    for (int i = 0; i < int(SampleEmls().size()); ++i) {
        if (!SampleEmls()[size_t(i)].Attachments.isEmpty())
            index = i;
    }
    ASSERT_GE(index, 0);
    parser.CreateMail(index, attachments);
    const std::map<QString, QByteArray> written = FolderContents(attachments);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.begin()->first, QStringLiteral("data.bin"));
    EXPECT_EQ(written.begin()->second, QByteArray("abc"));
}

struct IndexRow {
    const char* name;
    int index;
};

const IndexRow kBadIndexes[] = {
    {"negative", -1},
    {"one past the end", 10},
    {"far past the end", 1 << 30},
};

TEST_F(EMLParserFolder, IndexOutsideTheListIsOutOfRange)
{
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    ASSERT_EQ(parser.GetCount(), 10);
    for (const IndexRow& row : kBadIndexes) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(parser.GetLines(row.index), std::out_of_range);
        EXPECT_THROW(parser.CreateMail(row.index, QString()), std::out_of_range);
    }
}

struct LinesRow {
    const char* name;
    QByteArray bytes;
    RawLines lines;      // GetLines
    QStringList body;    // the mail's body lines
};

const LinesRow kLines[] = {
    {"empty file: one empty line, no headers, no body", "", {""}, {}},
    {"CR LF file: no CR, an empty last line the mail drops", "Subject: s\r\n\r\nbody\r\n",
     {"Subject: s", "", "body", ""}, {"body"}},
    {"two line breaks at the end keep one empty body line", "Subject: s\n\nbody\n\n",
     {"Subject: s", "", "body", "", ""}, {"body", ""}},
    {"no final line break", "Subject: s\n\nbody", {"Subject: s", "", "body"}, {"body"}},
    {"lone CR joins its neighbours", "Subject: s\n\na\rb\n", {"Subject: s", "", "ab", ""}, {"ab"}},
};

TEST(EMLParser, RawLinesOfOneFile)
{
    for (const LinesRow& row : kLines) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        QFile file(folder.Path() + QStringLiteral("/m.eml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        TEMLParser parser(folder.Path(), TMailParseOptions{});
        ASSERT_EQ(parser.GetCount(), 1);
        EXPECT_EQ(parser.GetLines(0), row.lines);
        EXPECT_EQ(parser.CreateMail(0, QString())->GetBody(), row.body);
    }
}

struct NoFolderRow {
    const char* name;
    const char* sub;   // below a fresh folder; nullptr: the empty path
    bool makeFile;     // the path names a regular file
};

const NoFolderRow kNoFolders[] = {
    {"missing folder", "missing", false},
    {"missing folder with separator", "missing/", false},
    {"a file, not a folder", "file.eml", true},
    {"empty path", nullptr, false},
};

TEST(EMLParser, NoFolderGivesNoMails)
{
    for (const NoFolderRow& row : kNoFolders) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        const QString path = row.sub ? folder.Sub(QString::fromLatin1(row.sub)) : QString();
        if (row.makeFile) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Subject: s\n");
        }
        TEMLParser parser(path, TMailParseOptions{});
        EXPECT_EQ(parser.GetCount(), 0);
        EXPECT_EQ(parser.GetPath(), path);
    }
}

}
