#include "mail/stores/EMLParser.h"

#include "mail/Mail.h"
#include "mail/MailTestSupport.h"
#include "mail/stores/EmlFolderSupport.h"
#include "mail/stores/WideTextSupport.h"
#include "platform/Exception.h"
#include "text/StringUtility.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Joined(const THeaderMap& headers, const char* key, const QString& separator)
{
    const auto it = headers.find(QString::fromLatin1(key));
    return it == headers.end() ? QString() : JoinStrings(it->second, separator);
}

class EMLParserFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteSampleEmlFolder(Folder.Path())); }
    void TearDown() override { RemoveRawNamedSamples(Folder.Path()); }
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
    TMailParseOptions options;
    options.ListingPump = [&calls] { ++calls; };
    TEMLParser parser(Folder.Path(), options);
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
    {"one past the end", 12},
    {"far past the end", 1 << 30},
};

TEST_F(EMLParserFolder, IndexOutsideTheListIsOutOfRange)
{
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    ASSERT_EQ(parser.GetCount(), 12);
    for (const IndexRow& row : kBadIndexes) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(parser.GetLines(row.index), std::out_of_range);
        EXPECT_THROW(parser.CreateMail(row.index, QString()), std::out_of_range);
    }
}

// Shift_JIS bytes from the JIS X 0208 code chart: 日 (U+65E5) is 0x93 0xFA,
// 本 (U+672C) is 0x96 0x7B; UTF-8 of 日 is 0xE6 0x97 0xA5.
enum class TEntry { File, Folder, Fifo };

struct RawNameRow {
    const char* name;
    QByteArray raw;            // the entry's name bytes
    TEntry kind;
    const char16_t* display;   // the name the reader shows; nullptr: not listed
};

// Listed rows in the order the reader must give them.
const RawNameRow kRawNames[] = {
    {"ASCII name", "A.eml", TEntry::File, u"A.eml"},
    {"Latin-1 name: neither UTF-8 nor Shift_JIS", "caf\xE9.eml", TEntry::File, u"caf\uFFFD.eml"},
    {"Latin-1 name shown alike: after it by its bytes", "caf\xEA.eml", TEntry::File, u"caf\uFFFD.eml"},
    {"UTF-8 U+FFFD shown alike: last of the three by its bytes", "caf\xEF\xBF\xBD.eml", TEntry::File,
     u"caf\uFFFD.eml"},
    {"Shift_JIS name from a Windows archive", "\x93\xFA.eml", TEntry::File, u"\u65E5.eml"},
    {"UTF-8 name shown alike: after it by its bytes", "\xE6\x97\xA5.eml", TEntry::File, u"\u65E5.eml"},
    {"Shift_JIS name with an upper-case extension", "\x96\x7B.EML", TEntry::File, u"\u672C.EML"},
    {"Shift_JIS folder named .eml", "\x93\xFA\x96\x7B.eml", TEntry::Folder, nullptr},
    {"Shift_JIS FIFO named .eml", "\x96\x7B\x93\xFA.eml", TEntry::Fifo, nullptr},
    {"Shift_JIS name with another extension", "\x93\xFA.txt", TEntry::File, nullptr},
    {"extension not at the end", "x.eml\xFF", TEntry::File, nullptr},
};

QByteArray RowContent(size_t row)
{
    return "X-Row: " + QByteArray::number(qulonglong(row)) + "\n";
}

bool MakeRawEntry(const QString& folder, const RawNameRow& row, size_t index)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + row.raw;
    switch (row.kind) {
    case TEntry::File:
        return WriteRawNamedFile(folder, row.raw, RowContent(index));
    case TEntry::Folder:
        return ::mkdir(path.constData(), 0700) == 0;
    case TEntry::Fifo:
        return ::mkfifo(path.constData(), 0600) == 0;
    }
    return false;
}

class EMLParserRawNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made last row first, so that no listing order of the file system
        // can pass for the sorted one by chance.
        for (size_t i = std::size(kRawNames); i-- > 0;)
            ASSERT_TRUE(MakeRawEntry(Folder.Path(), kRawNames[i], i)) << kRawNames[i].name;
    }
    // Qt's removal of the folder cannot see these names.
    void TearDown() override
    {
        for (const RawNameRow& row : kRawNames) {
            const QByteArray path = QFile::encodeName(Folder.Path()) + '/' + row.raw;
            if (row.kind == TEntry::Folder)
                ::rmdir(path.constData());
            else
                ::unlink(path.constData());
        }
    }
    TTestFolder Folder;
};

TEST_F(EMLParserRawNames, EveryNameIsFoundOrderedShownAndRead)
{
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    int index = 0;
    for (size_t i = 0; i < std::size(kRawNames); ++i) {
        const RawNameRow& row = kRawNames[i];
        if (!row.display)
            continue;
        SCOPED_TRACE(row.name);
        ASSERT_LT(index, parser.GetCount());
        EXPECT_EQ(parser.GetLines(index), RawLines({RowContent(i).chopped(1), ""}));
        const std::unique_ptr<TBasicMail> mail = parser.CreateMail(index, QString());
        EXPECT_EQ(mail->GetFileName(), Folder.Path() + u'/' + QString::fromUtf16(row.display));
        ++index;
    }
    EXPECT_EQ(parser.GetCount(), index);
}

TEST_F(EMLParserRawNames, FileDeletedAfterListingRaisesWithItsShownName)
{
    TEMLParser parser(Folder.Path(), TMailParseOptions{});
    const int gone = 4; // the Shift_JIS name, listed in its row's place
    ASSERT_STREQ(kRawNames[gone].name, "Shift_JIS name from a Windows archive");
    const QByteArray path = QFile::encodeName(Folder.Path()) + '/' + kRawNames[gone].raw;
    ASSERT_EQ(::unlink(path.constData()), 0);
    const QString shown = QStringLiteral("\"") + Folder.Path() + QString::fromUtf16(u"/\u65E5.eml\"");
    try {
        parser.GetLines(gone);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(shown)) << e.what();
    }
    EXPECT_THROW(parser.CreateMail(gone, QString()), Exception);
    EXPECT_NO_THROW(parser.GetLines(gone + 1));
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
    {"a lone CR is no break of an EML file and stays in its line", "Subject: s\n\na\rb\n",
     {"Subject: s", "", "a\rb", ""}, {"a\rb"}},
    {"CR CR LF: the CR before the LF goes with it", "Subject: s\r\r\n\r\nb\r\n",
     {"Subject: s\r", "", "b", ""}, {"b"}},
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
        EXPECT_EQ(parser.GetJoinedLines(0), row.lines.join("\r\n"));
    }
}

// The lines of files of every kind of break, long lines and NUL bytes
// among them, as the reader reads and joins them.
TEST(EMLParser, LinesOfFilesOfEveryBreak)
{
    const struct {
        const char* name;
        QByteArray bytes;
        RawLines lines;
    } rows[] = {
        {"CRLF and LF, final LF gives a final empty element", "x\r\ny\n", {"x", "y", ""}},
        {"empty file gives one empty element", "", {""}},
        {"lone CR stays in its line", "a\rb", {"a\rb"}},
        {"CR CR LF: the CR before the LF goes with it", "a\r\r\nb", {"a\r", "b"}},
        {"no final break", "a\nb", {"a", "b"}},
        {"NUL bytes are kept", QByteArray("a\0b\n", 4), {QByteArray("a\0b", 3), ""}},
        {"CR LF after 1023 bytes", QByteArray(1023, 'a') + "\r\nb", {QByteArray(1023, 'a'), "b"}},
        {"a line of 3000 bytes", QByteArray(3000, 'a') + "\r\nb", {QByteArray(3000, 'a'), "b"}},
        {"lone CR after 1023 bytes", QByteArray(1023, 'a') + "\rb\n", {QByteArray(1023, 'a') + "\rb", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TTestFolder folder;
        ASSERT_TRUE(WriteFile(folder.Path() + QStringLiteral("/m.eml"), row.bytes));
        TEMLParser parser(folder.Path(), TMailParseOptions{});
        ASSERT_EQ(parser.GetCount(), 1);
        EXPECT_EQ(parser.GetLines(0), row.lines);
        EXPECT_EQ(parser.GetJoinedLines(0), row.lines.join("\r\n"));
    }
}

// The bytes an EML export writes are read in blocks: a CR LF, a lone CR or
// an LF on either side of a block's end joins as the lines do.
TEST(EMLParser, JoinedLinesAcrossReadBlocks)
{
    const QByteArray fill(1024 * 1024 - 12, 'x');
    for (const QByteArray& tail : {QByteArray("\r\nnext\r\n"), QByteArray("a\r\nb\n"), QByteArray("\ra\nb"),
                                   QByteArray("ab\n\r\n")}) {
        SCOPED_TRACE(tail.toStdString());
        TTestFolder folder;
        QFile file(folder.Path() + QStringLiteral("/m.eml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Subject: s\n" + fill + tail);
        file.close();
        TEMLParser parser(folder.Path(), TMailParseOptions{});
        ASSERT_EQ(parser.GetCount(), 1);
        EXPECT_EQ(parser.GetJoinedLines(0), parser.GetLines(0).join("\r\n"));
    }
}

struct NoFolderRow {
    const char* name;
    const char* sub;   // below a fresh folder; nullptr: the empty path
    bool makeFile;     // the path names a regular file
    const char* said;  // the start of the first count's error, before the path
};

// A moved store must not look like a folder without mail: the first count
// raises, naming the path; later counts give 0, as after any failed load.
const NoFolderRow kNoFolders[] = {
    {"missing folder", "missing", false, "変換対象が見つかりません。\n"},
    {"missing folder with separator", "missing/", false, "変換対象が見つかりません。\n"},
    {"a file, not a folder", "file.eml", true, "ファイル \""},
    {"empty path", nullptr, false, "変換対象が見つかりません。\n"},
};

TEST(EMLParser, NoFolderIsAnErrorOfTheFirstCount)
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
        QString message;
        try {
            parser.GetCount();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(row.said) + path)) << message.toStdString();
        EXPECT_EQ(parser.GetCount(), 0);
        EXPECT_EQ(parser.GetPath(), path);
    }
}

TEST(EMLParser, AnExistingFolderWithoutMailFilesHasNoMailAndNoError)
{
    TTestFolder folder;
    ASSERT_TRUE(WriteFile(folder.Path() + QStringLiteral("/notes.txt"), "not a mail\n"));
    TEMLParser parser(folder.Path(), TMailParseOptions{});
    EXPECT_EQ(parser.GetCount(), 0);
}

}

// A mail too large to be held is that mail's error, as in the mbox reader,
// before a byte of it is read; the other mails of the folder still read.
TEST(EMLParser, AMailLargerThanTheLimitFailsOnlyItself)
{
    TTestFolder folder;
    ASSERT_TRUE(WriteFile(folder.Path() + QStringLiteral("/a.eml"), "Subject: small\n\nbody\n"));
    {
        // Sparse: its size is above the limit, its blocks are not.
        QFile huge(folder.Path() + QStringLiteral("/b.eml"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(TBasicMailParser::kMaxMailBytes + 1));
    }
    TEMLParser parser(folder.Path(), TMailParseOptions{});
    ASSERT_EQ(parser.GetCount(), 2);
    const QString says = QStringLiteral("メールが大きすぎて読み込めません（")
        + QString::number(TBasicMailParser::kMaxMailBytes + 1) + QStringLiteral(" バイト）。");
    for (int lines = 0; lines < 2; ++lines) {
        try {
            if (lines)
                parser.GetLines(1);
            else
                parser.CreateMail(1, QString());
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), says);
        }
    }
    EXPECT_EQ(parser.CreateMail(0, QString())->GetBody(), QStringList{QStringLiteral("body")});
}

// Text parts in UTF-16 and UTF-32, in every label, byte order, mark and
// transfer encoding, alone (ending the file bare or with its line break) or
// in a multipart mail, in CR LF and LF files: the EML reader splits at LF
// bytes that stand inside characters here, and the text must still come
// back as the sender wrote it, the file's line breaks the mail's. The .eml
// export of a file of CR LF lines is that file byte for byte, but that a
// text sent as it is that ends the file bare (its last bytes not taken for
// the file's last break) is followed by CR LF, which reading the export
// takes as its end; that of a file of LF lines (its
// breaks made CR LF, the text's bytes as they are) holds the same bytes
// apart from breaks and reads back as the same text.
TEST(TEMLParser, WideTextPartsReadAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TRow {
        std::string Name;
        QStringList Body;
        QByteArray File;
        bool EndsInStoredPart;
    };
    std::vector<TRow> rows;
    for (const TWideSample& sample : WideSamples()) {
        for (const TWideForm& form : WideForms()) {
            for (const char* transfer : WideTransfers()) {
                for (const bool multipart : {false, true}) {
                    for (const TWideEnd end : {TWideEnd::Bare, TWideEnd::Break}) {
                        if (multipart && end == TWideEnd::Bare)
                            continue;
                        for (const char* lineEnd : {"\r\n", "\n"}) {
                            const bool finalBreak = !multipart && end == TWideEnd::Break;
                            TRow row{std::string(sample.Name) + ", " + form.Name + ", " + transfer
                                         + (multipart ? ", multipart" : finalBreak ? ", with a break" : ", bare")
                                         + (lineEnd[0] == '\r' ? ", CR LF" : ", LF"),
                                     WideBody(sample, form, transfer, multipart ? TWideEnd::Break : end, lineEnd),
                                     WideMail(sample, form, transfer, multipart, lineEnd)
                                         + (finalBreak ? lineEnd : ""),
                                     !multipart && QByteArray(transfer) != "base64"
                                         && QByteArray(transfer) != "quoted-printable"};
                            const QString name =
                                QStringLiteral("%1.eml").arg(rows.size(), 5, 10, QLatin1Char('0'));
                            ASSERT_TRUE(WriteFile(dir.filePath(name), row.File));
                            rows.push_back(std::move(row));
                        }
                    }
                }
            }
        }
    }
    const auto withoutBreaks = [](QByteArray bytes) {
        bytes.removeIf([](char c) { return c == '\r' || c == '\n'; });
        return bytes;
    };
    TEMLParser parser(dir.path(), TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), int(rows.size()));
    for (int i = 0; i < parser.GetCount(); ++i) {
        const TRow& row = rows[size_t(i)];
        SCOPED_TRACE(row.Name);
        const std::unique_ptr<TBasicMail> mail = parser.CreateMail(i, QString());
        EXPECT_EQ(mail->GetBody(), row.Body);
        const QByteArray exported = parser.GetExportBytes(i, mail->GetStoredRanges());
        if (row.Name.ends_with("CR LF")) {
            EXPECT_EQ(exported.toHex(' '), row.File.toHex(' '));
        } else {
            EXPECT_EQ(withoutBreaks(exported), withoutBreaks(row.File));
            EXPECT_EQ(TEMLMail::FromFileBytes(exported, TMailParseOptions(), QString())->GetBody(), row.Body);
        }
    }
}

// A binary attachment, an 8bit one that is no text and UTF-16 text sent
// 8bit are bytes, not lines: saved with exactly the bytes put in, whatever
// their CR and LF bytes, and written by the .eml export as they stand.
TEST(TEMLParser, PartsThatAreBytesAreSavedAndExportedAsStored)
{
    for (const int shortLines : {0, ManyShortLines}) {
        for (const char* lineEnd : {"\r\n", "\n"}) {
            SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
            SCOPED_TRACE(shortLines);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("mails")));
            ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("mails/a.eml")),
                                  StoredAttachmentsMail(lineEnd, shortLines)));
            TEMLParser parser(dir.filePath(QStringLiteral("mails")), TMailParseOptions());
            ASSERT_EQ(parser.GetCount(), 1);
            ExpectStoredAttachments(parser, 0, true, shortLines);
        }
    }
}

// An .eml file whose lines all end in CR LF is exported and copied byte for
// byte when its UTF-16 or UTF-32 parts sent as they are hold whole units and
// when they do not (a malformed part takes bytes of the break after it to
// complete its last unit, or all of it), before a delimiter and at the
// file's end, with its final CR LF and bare; the copy of a file that ends
// in a line has every line ended.
TEST(TEMLParser, AFileOfCrLfLinesIsExportedByteForByteWhateverItsWideParts)
{
    const struct {
        const char* Charset;
        QByteArray Content;
    } parts[] = {
        {"utf-16be", QByteArray("\x00\x41\x00", 3)},           // odd: takes the CR
        {"utf-16be", QByteArray("\x00\x41\x00\x42", 4)},       // whole
        {"utf-16le", QByteArray("\x41\x00\x0D\x0A", 4)},       // whole, ends in CR LF bytes
        {"utf-16be", QByteArray("\x4E\x5D\x4E", 3)},           // odd, its last byte 4E
        {"utf-32le", QByteArray("\x41\x00\x00\x00\x42\x00", 6)}, // takes the CR LF
        {"utf-32be", QByteArray("\x00\x00\x00\x41\x00", 5)},   // takes CR LF and falls short
        {"utf-32be", QByteArray("\x00\x00\x00\x41", 4)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TFile {
        QByteArray Bytes;
        QByteArray Exported;
        QByteArray Copied;
    };
    std::vector<TFile> files;
    for (const auto& part : parts) {
        const QByteArray header = QByteArray("Content-Type: text/plain; charset=") + part.Charset
            + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
        const QByteArray mail = "From: a@example.jp\r\nSubject: wide\r\nMIME-Version: 1.0\r\n";
        // Before a delimiter, then the last part of the file with and
        // without the file's final CR LF.
        const QByteArray multipart = mail + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" + header;
        const QByteArray closed = multipart + part.Content + "\r\n--b\r\n" + header + part.Content + "\r\n--b--\r\n";
        files.push_back({closed, closed, closed + "\r\n"});
        const QByteArray single = mail + header + part.Content;
        files.push_back({single + "\r\n", single + "\r\n", single + "\r\n"});
        files.push_back({single, single, single});
    }
    for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("%1.eml").arg(i, 3, 10, QLatin1Char('0'))),
                              files[i].Bytes));
    }
    TEMLParser parser(dir.path(), TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), int(files.size()));
    for (int i = 0; i < parser.GetCount(); ++i) {
        const TFile& file = files[size_t(i)];
        SCOPED_TRACE(file.Bytes.toHex(' ').toStdString());
        const std::unique_ptr<TBasicMail> mail = parser.CreateMail(i, QString());
        EXPECT_FALSE(mail->GetStoredRanges().empty());
        EXPECT_EQ(parser.GetExportBytes(i, mail->GetStoredRanges()).toHex(' '), file.Exported.toHex(' '));
        EXPECT_EQ(parser.GetExportBytes(i, mail->GetStoredRanges(), TBasicMailParser::TExportForm::FailedMailCopy)
                      .toHex(' '),
                  file.Copied.toHex(' '));
    }
}

// A UTF-16 text that is a mail's one part, sent 8bit as an attachment: its
// file holds the text's bytes, never the mail's last line break after them.
TEST(TEMLParser, AWideSinglePartAttachmentIsSavedWithoutTheMailsLastBreak)
{
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("mails")));
        ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("mails/a.eml")), WideAttachmentMail(lineEnd)));
        TEMLParser parser(dir.filePath(QStringLiteral("mails")), TMailParseOptions());
        ASSERT_EQ(parser.GetCount(), 1);
        ExpectWideAttachmentSaved(parser, 0);
    }
}
