#include "project/TEmlExporter.h"

#include "mail/stores/EMLParser.h"
#include "mail/stores/MBOXParser.h"

#include "platform/Exception.h"
#include "project/ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ExportTest;

namespace {

// A small mail with the given subject (raw header text) and Message-ID.
RawLines MailWith(const QByteArray& subject, const QByteArray& messageId = {}, const QByteArray& body = "body")
{
    QByteArray raw = "From: a@example.com\nSubject: " + subject + "\n";
    if (!messageId.isEmpty())
        raw += "Message-ID: " + messageId + "\n";
    return MailLines(raw + "\n" + body);
}

QByteArray Crlf(const RawLines& lines)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i)
        bytes += (i ? "\r\n" : "") + lines[i];
    return bytes;
}

// An exporter as the project's factory sets it up for the EML export.
std::unique_ptr<TEmlExporter> Exporter(const QString& saveDir, int nameType, const QString& format = {},
                                       int digits = 1)
{
    auto exporter = std::make_unique<TEmlExporter>();
    exporter->SetNameType(nameType);
    exporter->SetDigit(digits);
    exporter->SetSaveDir(saveDir);
    if (nameType == 2) {
        exporter->SetParameter(format);
    } else {
        exporter->SetFormat(format);
    }
    return exporter;
}

// ---------------------------------------------------------------------------
// The file holds the stored lines exactly
// ---------------------------------------------------------------------------

struct ContentRow {
    const char* name;
    RawLines lines;
    QByteArray expected;
};

const ContentRow kContent[] = {
    {"three lines, no final break", {"a", "b", "c"}, "a\r\nb\r\nc"},
    {"an empty line in the middle", {"a", "", "c"}, "a\r\n\r\nc"},
    {"a final empty line gives the final break", {"a", ""}, "a\r\n"},
    {"one line", {"Subject: x"}, "Subject: x"},
    {"a whole mail",
     {"From: a@example.com", "Subject: hi", "Date: Sat, 01 Feb 2014 10:20:30 +0900", "", "body 1", "body 2"},
     "From: a@example.com\r\nSubject: hi\r\nDate: Sat, 01 Feb 2014 10:20:30 +0900\r\n\r\nbody 1\r\nbody 2"},
    // KONNICHIWA in JIS X 0208 rows: 2433 2473 244B 2441 244F.
    {"ISO-2022-JP bytes untouched",
     {"Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=", "", "\x1b$B$3$s$K$A$O\x1b(B"},
     "Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=\r\n\r\n\x1b$B$3$s$K$A$O\x1b(B"},
    // Shift_JIS A (82 A0), a stray CR and a NUL inside lines stay.
    {"8-bit bytes, a stray CR and a NUL stay",
     {"Subject: s", "", QByteArray("\x82\xa0x\ry\0z", 7)},
     QByteArray("Subject: s\r\n\r\n") + QByteArray("\x82\xa0x\ry\0z", 7)},
};

TEST(TEmlExporter, WritesTheRawLinesJoinedWithCrLf)
{
    for (const ContentRow& row : kContent) {
        SCOPED_TRACE(row.name);
        TScratchFolder out;
        TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {row.lines});
        auto exporter = Exporter(out.Path(), 0, QStringLiteral("<n>.eml"));
        ExportAll(*exporter, source);
        EXPECT_EQ(FolderTree(out.Path()), (TFiles{{"1.eml", row.expected}}));
    }
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

QByteArray Base64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

// U+3042 in UTF-8 is E3 81 82.
const QByteArray kHundredA = QByteArray("\xe3\x81\x82").repeated(100);
const QString kA = QString::fromUtf16(u"\u3042");

struct NameRow {
    const char* name;
    std::vector<QString> before;  // files present before the run
    int nameType;
    QString format;
    int digits;
    std::vector<RawLines> mails;
    std::vector<QString> expected;  // files written by the run, in order
};

const std::vector<NameRow> kNames = {
    {"subject collisions", {}, 1, {}, 1, {MailWith("abc"), MailWith("abc"), MailWith("abc")},
     {"abc.eml", "abc(1).eml", "abc(2).eml"}},
    {"subject collisions with names taken before", {"abc.eml", "abc(1).eml"}, 1, {}, 1,
     {MailWith("abc"), MailWith("abc")}, {"abc(2).eml", "abc(3).eml"}},
    {"subject ..", {}, 1, {}, 1, {MailWith(".."), MailWith("..")},
     {QString::fromUtf16(u"\uFF0E\uFF0E.eml"), QString::fromUtf16(u"\uFF0E\uFF0E(1).eml")}},
    {"subject with / : \\ *", {}, 1, {}, 1, {MailWith("a/b:c\\d*")},
     {QString::fromUtf16(u"a\uFF0Fb\uFF1Ac\uFFE5d\uFF0A.eml")}},
    {"empty subject", {}, 1, {}, 1, {MailWith(""), MailWith("")}, {"(noname).eml", "(noname)(1).eml"}},
    {"100 japanese characters", {}, 1, {}, 1,
     {MailWith("=?UTF-8?B?" + Base64(kHundredA) + "?="), MailWith("=?UTF-8?B?" + Base64(kHundredA) + "?=")},
     {kA.repeated(83) + ".eml", kA.repeated(82) + "(1).eml"}},
    {"subject with a pattern numbering collisions", {}, 1, "<n>.eml", 3, {MailWith("abc"), MailWith("abc")},
     {"abc.eml", "001.eml"}},
    {"sequence digit count 0", {}, 0, "<n>.eml", 0, {MailWith("a"), MailWith("b")}, {"1.eml", "2.eml"}},
    {"sequence digit count 12", {}, 0, "<n>.eml", 12, {MailWith("a")}, {"000000000001.eml"}},
    {"sequence with the subject in the pattern", {}, 0, "<n><s>.eml", 1, {MailWith("a")}, {"1.eml"}},
    {"body parameter", {}, 2, "Order:", 1, {MailWith("s", {}, "Order:77"), MailWith("s", {}, "none")},
     {"77.eml", "(noname).eml"}},
};

TEST(TEmlExporter, NamesFilesByTheNamingType)
{
    for (const NameRow& row : kNames) {
        SCOPED_TRACE(row.name);
        TScratchFolder out;
        TFiles expected;
        for (const QString& name : row.before) {
            ASSERT_TRUE(WriteFile(out / name, "before"));
            expected[name] = "before";
        }
        TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), row.mails);
        auto exporter = Exporter(out.Path(), row.nameType, row.format, row.digits);
        ExportAll(*exporter, source);
        for (size_t i = 0; i < row.expected.size(); ++i)
            expected[row.expected[i]] = Crlf(row.mails[i]);
        EXPECT_EQ(FolderTree(out.Path()), expected);
    }
}

TEST(TEmlExporter, AHugeDigitCountFailsClearlyAndIsKept)
{
    TScratchFolder out;
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {MailWith("a")});
    auto exporter = Exporter(out.Path(), 0, QStringLiteral("<n>.eml"), 2000000000);
    try {
        exporter->ExportMail(&source, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // 255 digits and ".eml" make 259 bytes: too long for Linux.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ファイルの作成に失敗しました。\n") + out.Path()
                                           + QString(254, u'0') + QStringLiteral("1.eml\n")))
            << S(e.Message());
    }
    EXPECT_EQ(exporter->GetDigit(), 2000000000);
    EXPECT_TRUE(FolderTree(out.Path()).empty());
}

TEST(TEmlExporter, SequenceNamesReplaceFilesOfAnEarlierRunButNeverWriteThroughALink)
{
    TScratchFolder root;
    const QString out = root / "out/";
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(WriteFile(root / "victim", "keep"));
    ASSERT_TRUE(QFile::link(root / "victim", out + "2.eml"));
    ASSERT_TRUE(QDir().mkpath(out + "3.eml"));

    TFakeMailSource first(QStringLiteral("/stores/Inbox.mbx"), {MailLines("first")});
    ExportAll(*Exporter(out, 0, QStringLiteral("<n>.eml")), first);
    EXPECT_EQ(ReadFile(out + "1.eml"), "first");

    TFakeMailSource second(QStringLiteral("/stores/Inbox.mbx"),
                           {MailLines("one"), MailLines("two"), MailLines("three")});
    auto exporter = Exporter(out, 0, QStringLiteral("<n>.eml"));
    exporter->ExportMail(&second, 0);
    exporter->ExportMail(&second, 1);
    // A folder in the way is no file to replace.
    EXPECT_THROW(exporter->ExportMail(&second, 2), Exception);

    EXPECT_EQ(FolderTree(root.Path()),
              (TFiles{{"out", "<dir>"}, {"out/1.eml", "one"}, {"out/2.eml", "two"}, {"out/3.eml", "<dir>"},
                     {"victim", "keep"}}));
    EXPECT_FALSE(QFileInfo(out + "2.eml").isSymLink());
}

// ---------------------------------------------------------------------------
// Folders, attachments and skipping
// ---------------------------------------------------------------------------

const RawLines kWithAttachment = MailLines(
    "From: a@example.com\n"
    "Subject: att\n"
    "Message-ID: <1@x>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\n"
    "\n"
    "--b\n"
    "Content-Type: text/plain\n"
    "\n"
    "body\n"
    "--b\n"
    "Content-Type: application/octet-stream; name=\"a.bin\"\n"
    "Content-Disposition: attachment; filename=\"a.bin\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "aGVsbG8=\n"
    "--b--");

TEST(TEmlExporter, WithoutAnOutputFolderOnlyAttachmentsAreSaved)
{
    TScratchFolder root;
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {kWithAttachment});
    auto exporter = Exporter(QString(), 0, QStringLiteral("<n>.eml"));
    exporter->SetAttachedFileDir(root / "att");
    ExportAll(*exporter, source);
    EXPECT_EQ(FolderTree(root.Path()), (TFiles{{"att", "<dir>"}, {"att/a.bin", "hello"}}));
}

TEST(TEmlExporter, MailAndAttachmentsGoToTheirFolders)
{
    TScratchFolder root;
    ASSERT_TRUE(WriteFile(root / "Inbox.mbx", ""));
    TFakeMailSource source(root / "Inbox.mbx", {kWithAttachment});
    auto exporter = Exporter(root / "out", 0, QStringLiteral("<n>.eml"));
    exporter->SetMakeDir(true);
    exporter->SetAttachedFileDir(root / "att");
    ExportAll(*exporter, source);
    EXPECT_EQ(FolderTree(root.Path()),
              (TFiles{{"Inbox.mbx", ""},
                     {"att", "<dir>"},
                     {"att/a.bin", "hello"},
                     {"out", "<dir>"},
                     {"out/Inbox", "<dir>"},
                     {"out/Inbox/1.eml", Crlf(kWithAttachment)}}));
}

struct SkipRow {
    const char* name;
    bool skip;
    bool makeDir;
    bool twoSources;
    std::vector<QByteArray> messageIds;  // one mail each, alternating sources when twoSources
    TFiles expected;                      // relative to the output folder, folders left out
};

const SkipRow kSkip[] = {
    {"the same Message-ID twice is written once", true, false, false, {"<1@x>", "<1@x>", "<2@x>"},
     {{"1.eml", "1"}, {"2.eml", "3"}}},
    {"without the flag both are written", false, false, false, {"<1@x>", "<1@x>"},
     {{"1.eml", "1"}, {"2.eml", "2"}}},
    {"a mail without Message-ID is never skipped", true, false, false, {"", ""},
     {{"1.eml", "1"}, {"2.eml", "2"}}},
    {"Message-IDs are compared exactly", true, false, false, {"<1@x>", "<1@X>"},
     {{"1.eml", "1"}, {"2.eml", "2"}}},
    {"two sources with sub-folders each write theirs", true, true, true, {"<1@x>", "<1@x>"},
     {{"A/1.eml", "1"}, {"B/1.eml", "2"}}},
    {"two sources in one folder skip", true, false, true, {"<1@x>", "<1@x>"}, {{"1.eml", "1"}}},
};

TEST(TEmlExporter, SkipsAMailWhoseMessageIdWasWrittenToTheSameFolder)
{
    for (const SkipRow& row : kSkip) {
        SCOPED_TRACE(row.name);
        TScratchFolder root;
        ASSERT_TRUE(QDir().mkpath(root / "A"));
        ASSERT_TRUE(QDir().mkpath(root / "B"));
        TFakeMailSource a(root / "A");
        TFakeMailSource b(root / "B");
        auto exporter = Exporter(root / "out", 0, QStringLiteral("<n>.eml"));
        exporter->SetSkipSameMail(row.skip);
        exporter->SetMakeDir(row.makeDir);
        int body = 0;
        for (size_t i = 0; i < row.messageIds.size(); ++i) {
            TFakeMailSource& source = row.twoSources && i % 2 ? b : a;
            QByteArray raw = "Subject: s\n";
            if (!row.messageIds[i].isEmpty())
                raw += "Message-ID: " + row.messageIds[i] + "\n";
            source.Add(MailLines(raw + "\n" + QByteArray::number(++body)));
            exporter->ExportMail(&source, source.GetCount() - 1);
        }
        TFiles written;
        for (const auto& [name, bytes] : FolderTree(root / "out")) {
            if (bytes != "<dir>")
                written[name] = bytes.mid(bytes.lastIndexOf('\n') + 1);
        }
        EXPECT_EQ(written, row.expected);
    }
}

// ---------------------------------------------------------------------------
// File times and failures
// ---------------------------------------------------------------------------

TEST(TEmlExporter, SetsFileTimesToTheMailDateWhenAsked)
{
    ExpectFileTimesOfTheMailDate(
        [](const QString& folder, bool timeStamp) {
            auto exporter = Exporter(folder, 1);
            exporter->SetTimeStamp(timeStamp);
            return std::unique_ptr<TBasicExpoter>(std::move(exporter));
        },
        QStringLiteral("s.eml"));
}

TEST(TEmlExporter, AFailedCreateIsRaisedWithTheFileAndTheReason)
{
    TScratchFolder root;
    ASSERT_TRUE(WriteFile(root / "plain", "plain"));
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {MailWith("abc")});
    for (int nameType : {0, 1}) {
        SCOPED_TRACE(nameType);
        auto exporter = Exporter(root / "plain/out", nameType, QStringLiteral("<n>.eml"));
        try {
            exporter->ExportMail(&source, 0);
            ADD_FAILURE() << "reported as written";
        } catch (const Exception& e) {
            const QString expected = QStringLiteral("ファイルの作成に失敗しました。\n") + root / "plain/out/";
            EXPECT_TRUE(e.Message().startsWith(expected)) << S(e.Message());
            EXPECT_TRUE(e.Message().contains(u'\n' + QString::fromLocal8Bit(strerror(ENOTDIR))))
                << S(e.Message());
        }
    }
    EXPECT_EQ(FolderTree(root.Path()), (TFiles{{"plain", "plain"}}));
}

TEST(TEmlExporter, AMailThatCannotBeReadMakesNoFile)
{
    // An attachment folder that cannot be made fails the mail while it is read.
    TScratchFolder root;
    ASSERT_TRUE(WriteFile(root / "plain", "plain"));
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {kWithAttachment});
    auto exporter = Exporter(root / "out", 0, QStringLiteral("<n>.eml"));
    exporter->SetAttachedFileDir(root / "plain/att");
    EXPECT_THROW(exporter->ExportMail(&source, 0), Exception);
    EXPECT_EQ(FolderTree(root.Path()), (TFiles{{"plain", "plain"}}));
}

} // namespace

// ---------------------------------------------------------------------------
// Parts that are bytes, read from a real mbox store
// ---------------------------------------------------------------------------

// A binary attachment ending in CR LF and a UTF-16BE text sent 8bit ending
// in 4E 0A (上), in an mbox store with LF lines: the .eml holds the mail's
// lines with CR LF and both parts' bytes as put in; the attachment folder
// holds the attachment's bytes.
TEST(TEmlExporter, PartsThatAreBytesAreWrittenAsStored)
{
    TScratchFolder root;
    const QString store = root / QStringLiteral("store.mbox");
    ASSERT_TRUE(WriteBytesPartsStore(store));
    TMBOXParser parser(store, TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), 1);
    EXPECT_EQ(parser.CreateMail(0, QString())->GetBody(),
              QStringList({QString::fromUtf16(u"\u4EE5\u0D0A\u4E0A")}));
    auto exporter = Exporter(root / QStringLiteral("out"), 0, QStringLiteral("<n>.eml"));
    exporter->SetAttachedFileDir(root / QStringLiteral("att"));
    exporter->StartExport();
    exporter->ExportMail(&parser, 0);
    exporter->FinishExport();
    EXPECT_TRUE(FolderTree(root / QStringLiteral("out")) == (TFiles{{"1.eml", BytesPartsMail("\r\n")}}));
    EXPECT_TRUE(FolderTree(root / QStringLiteral("att")) == (TFiles{{"data.bin", BytesPartsAttachment()}}));
}

// A mail that ends in a part kept as stored, from stores whose mails' lines
// end in CR LF: the .eml file is the mail as the store holds it, its last
// line break included, so that the part's last bytes (0D 0A, a UTF-16BE
// 上 = 4E 0A) are not taken for that break when the file is read.
TEST(TEmlExporter, AMailEndingInAPartKeptAsStoredIsWrittenAsHeld)
{
    const QByteArray attachment = BytesPartsAttachment() + "\x4E\x0A\r\n";
    const QByteArray mail = "Subject: bytes\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=data.bin\r\n"
                            "Content-Transfer-Encoding: binary\r\n\r\n"
        + attachment + "\r\n";
    const struct {
        const char* Row;
        QString Name;
        QByteArray Store;
    } rows[] = {
        {"mbox", QStringLiteral("store.mbox"), "From a@example.com Sat Jan  1 00:00:00 2000\r\n" + mail + "\r\n"},
        {"mbox of CR LF mails between LF separator lines", QStringLiteral("store.mbox"),
         "From a@example.com Sat Jan  1 00:00:00 2000\n" + mail + "\n"},
        {".eml file", QStringLiteral("mails/a.eml"), mail},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        TScratchFolder root;
        ASSERT_TRUE(QDir(root.Path()).mkpath(QStringLiteral("mails")));
        const QString store = root / row.Name;
        ASSERT_TRUE(WriteFile(store, row.Store));
        std::unique_ptr<TBasicMailParser> parser;
        if (row.Name.endsWith(QLatin1StringView(".eml")))
            parser = std::make_unique<TEMLParser>(root / QStringLiteral("mails"), TMailParseOptions());
        else
            parser = std::make_unique<TMBOXParser>(store, TMailParseOptions());
        ASSERT_EQ(parser->GetCount(), 1);
        auto exporter = Exporter(root / QStringLiteral("out"), 0, QStringLiteral("<n>.eml"));
        exporter->SetAttachedFileDir(root / QStringLiteral("att"));
        exporter->StartExport();
        exporter->ExportMail(parser.get(), 0);
        exporter->FinishExport();
        EXPECT_EQ(ReadFile(root / QStringLiteral("out/1.eml")).toHex(' '), mail.toHex(' '));
        EXPECT_EQ(ReadFile(root / QStringLiteral("att/data.bin")).toHex(' '), attachment.toHex(' '));
    }
}
