#include "mail/stores/MBOXParser.h"

#include "mail/Mail.h"
#include "mail/stores/ThunderbirdParser.h"
#include "mail/stores/WideTextSupport.h"
#include "platform/Exception.h"
#include "text/ArchiveFixturesSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace fixtures;

namespace {

using Mails = std::vector<RawLines>;

// Every mail of a reader as its lines.
Mails Read(TMBOXParser& parser)
{
    Mails mails;
    const int count = parser.GetCount();
    for (int i = 0; i < count; ++i)
        mails.push_back(parser.GetLines(i));
    return mails;
}

// The message of what the first GetCount raises; a failure when it raises
// nothing.
QString CountError(TMBOXParser& parser)
{
    try {
        parser.GetCount();
    } catch (const Exception& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return QString();
}

struct FileRow {
    const char* Row;
    QByteArray Store;
    Mails Expected;
};

const FileRow kFileRows[] = {
    {"LF line ends", "From a\nSubject: 1\n\nbody\nFrom b\nSubject: 2\n\nx\n",
     {{"Subject: 1", "", "body"}, {"Subject: 2", "", "x"}}},
    {"CR LF line ends", "From a\r\nSubject: 1\r\n\r\nbody\r\nFrom b\r\nSubject: 2\r\n\r\nx\r\n",
     {{"Subject: 1", "", "body"}, {"Subject: 2", "", "x"}}},
    {"a first line that is not a separator is lost with the first separator",
     "Received: by x\nFrom a\nSubject: 1\n\nbody\n", {{"Subject: 1", "", "body"}}},
    {"From at a body line start after a blank line splits the mail",
     "From a\nSubject: 1\n\nFrom here on\n>From quoted\n",
     {{"Subject: 1"}, {">From quoted"}}},
    {"a store ending in a separator line gives a last empty mail",
     "From a\nSubject: 1\n\nbody\nFrom b\n", {{"Subject: 1", "", "body"}, {}}},
    {"a last line without LF is kept", "From a\nSubject: 1\n\nbody", {{"Subject: 1", "", "body"}}},
    {"only one trailing break is taken off", "From a\nSubject: 1\n\nbody\n\n\nFrom b\nx\n",
     {{"Subject: 1", "", "body", ""}, {"x"}}},
    {"an empty store", "", {}},
};

TEST(TMBOXParser, ReadsTheMailsOfAFile)
{
    for (const FileRow& row : kFileRows) {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("in|box.mbox"));
        ASSERT_TRUE(WriteFile(path, row.Store));
        TMBOXParser parser(path, {});
        EXPECT_EQ(Read(parser), row.Expected) << row.Row;
        EXPECT_EQ(parser.GetPath(), path) << row.Row;
        EXPECT_EQ(parser.GetLines(-1), RawLines()) << row.Row;
        EXPECT_EQ(parser.GetLines(parser.GetCount()), RawLines()) << row.Row;
    }
}

// The joined bytes an EML export writes are the stored lines joined with
// CR LF, however the store ends its lines, also where a break or a CR LF
// falls across the blocks the join reads.
TEST(TMBOXParser, JoinedLinesAreTheLinesJoinedWithCrLf)
{
    const QByteArray big(1024 * 1024 - 3, 'b');
    struct Row {
        const char* Name;
        QByteArray Store;
    };
    const Row rows[] = {
        {"LF", "From a\nSubject: 1\n\nbody\nFrom b\nx\n"},
        {"CR LF", "From a\r\nSubject: 1\r\n\r\nbody\r\n"},
        {"lone CRs and mixed breaks", "From a\rSubject: 1\r\rbo\r\r\ndy\n\rz\r\n\r\nFrom b\n\r\n"},
        {"several breaks at the end", "From a\nx\n\n\nFrom b\ny\r\n\r\n\r\nFrom c\nz\r\r\n"},
        {"no final break, a message of one break, empty messages",
         "From a\n\r\nFrom b\nFrom c\n\nFrom d\nlast"},
        {"a CR LF across a block", "From a\n" + big + "\r\nsecond\r\n"},
        {"a CR at a block's end and a CR LF right after", "From a\n" + big + "x\r\r\nsecond\n"},
        {"an LF as a block's first byte", "From a\n" + big + "xy\nsecond\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("inbox"));
        ASSERT_TRUE(WriteFile(path, row.Store));
        TMBOXParser parser(path, {});
        for (int i = -1; i <= parser.GetCount(); ++i) {
            SCOPED_TRACE(i);
            const QByteArray joined = parser.GetJoinedLines(i);
            EXPECT_EQ(joined, parser.GetLines(i).join("\r\n"));
        }
    }
}

// A moved store, an archive among them, must not look like an empty one:
// the first count names the path, later counts give 0 as after any failed load.
TEST(TMBOXParser, AMissingFileIsAnErrorOfTheFirstCount)
{
    for (const QString& path : {QStringLiteral("/nonexistent/folder/inbox"),
                               QStringLiteral("/nonexistent/folder/inbox.tgz")}) {
        TMBOXParser parser(path, {});
        EXPECT_EQ(CountError(parser), QStringLiteral("変換対象が見つかりません。\n") + path);
        EXPECT_EQ(parser.GetCount(), 0);
        EXPECT_EQ(parser.GetLines(0), RawLines());
    }
}

TEST(TMBOXParser, AFolderWhereTheFileBelongsIsAnError)
{
    QTemporaryDir tmp;
    TMBOXParser parser(tmp.path(), {});
    EXPECT_TRUE(CountError(parser).contains(tmp.path()));
    EXPECT_EQ(parser.GetCount(), 0);
}


TEST(TMBOXParser, CreateMailParsesTheStoredLines)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(WriteFile(path, "From a\nSubject: hello\nTo: b@example.jp\n\nbody line\n"));
    TMBOXParser parser(path, {});
    ASSERT_EQ(parser.GetCount(), 1);
    const auto mail = parser.CreateMail(0, QString());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->GetHeaders()[QStringLiteral("SUBJECT:")],
              QStringList {QStringLiteral("hello")});
    EXPECT_EQ(mail->GetBody(), QStringList {QStringLiteral("body line")});
}

TEST(TMBOXParser, AStoreThatShrankRaisesForTheLostMail)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(WriteFile(path, "From a\nSubject: 1\n\nx\nFrom b\nSubject: 2\n\ny\n"));
    TMBOXParser parser(path, {});
    ASSERT_EQ(parser.GetCount(), 2);
    ASSERT_TRUE(QFile::resize(path, 25));
    EXPECT_EQ(parser.GetLines(0), (RawLines {"Subject: 1", "", "x"}));
    EXPECT_THROW(parser.GetLines(1), Exception);
}

// A sparse store of 5 GiB: a message past 4 GiB reads back exactly; the
// 4 GiB message before it is too large to hold and is that mail's error.
TEST(TMBOXParser, ReadsAMessagePastFourGiB)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("big.mbox"));
    const qint64 size = 5LL * 1024 * 1024 * 1024;
    const qint64 second = size - 4096;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        const QByteArray head = "From a@b\nSubject: one\n\n";
        ASSERT_EQ(file.write(head), head.size());
        ASSERT_TRUE(file.seek(second));
        const QByteArray tail = "\nFrom b@c\nSubject: two\n\nbody\n";
        ASSERT_EQ(file.write(tail), tail.size());
        const QByteArray end = "last line";
        ASSERT_TRUE(file.seek(size - end.size()));
        ASSERT_EQ(file.write(end), end.size());
    }
    TMBOXParser parser(path, {});
    ASSERT_EQ(parser.GetCount(), 2);
    EXPECT_THROW(parser.GetLines(0), Exception);
    const RawLines lines = parser.GetLines(1);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Subject: two");
    EXPECT_EQ(lines[2], "body");
    EXPECT_EQ(lines[3].size(), size - (second + 29));
    EXPECT_TRUE(lines[3].endsWith("last line"));
}

// ------------------------------------------------------------------ archives

const QByteArray kFirst = "From a\nSubject: 1\n\nbody 1\nFrom b\nSubject: 2\n\nbody 2"; // no final LF
const QByteArray kSecond = "From c\nSubject: 3\n\nbody 3\n";
const Mails kBothMembers = {
    {"Subject: 1", "", "body 1"}, {"Subject: 2", "", "body 2"}, {"Subject: 3", "", "body 3"}};

struct ArchiveRow {
    const char* Row;
    QString Name;
    std::function<bool(const QString&)> Make;
    Mails Expected;
};

std::vector<ArchiveRow> ArchiveRows()
{
    // CP932 names (受信, ソ from the code chart) put the members in the file
    // searcher's order: root files first, then the folder.
    const std::vector<Entry> members = {
        {"\x8E\xF3\x90\x4D/\x83\x5C.mbox", kSecond},
        {"a.mbox", kFirst},
        {"notes.txt", "not a mailbox\nFrom x\n"},
        {"empty", {}},
    };
    auto lib = [](LibarchiveKind kind, std::vector<Entry> entries) {
        return [kind, entries](const QString& path) { return WriteLibarchive(path, kind, entries); };
    };
    auto bytes = [](QByteArray content) {
        return [content](const QString& path) { return WriteFile(path, content); };
    };
    return {
        {"zip: a member without final LF never merges with the next", QStringLiteral("mail.zip"),
         lib(LibarchiveKind::Zip, members), kBothMembers},
        {"tgz", QStringLiteral("mail.tgz"), lib(LibarchiveKind::Tgz, members), kBothMembers},
        {"tar.Z", QStringLiteral("mail.TAZ"), lib(LibarchiveKind::TarZ, members), kBothMembers},
        {"plain gzip", QStringLiteral("inbox.gz"), lib(LibarchiveKind::GzipPlain, {{"x", kSecond}}),
         {{"Subject: 3", "", "body 3"}}},
        {"lzh", QStringLiteral("mail.lzh"),
         bytes(LzhArchive({LzhLevel0Member("a.mbox", kFirst),
                           LzhLevel0Member("\x8E\xF3\x90\x4D\\\x83\x5C.mbox", kSecond)})),
         kBothMembers},
        {"cab", QStringLiteral("mail.cab"),
         bytes(CabArchive({{"a.mbox", kFirst}, {"b.mbox", kSecond}})), kBothMembers},
        {"no member begins with From", QStringLiteral("none.zip"),
         lib(LibarchiveKind::Zip, {{"notes.txt", "hello\n"}}), {}},
    };
}

// Temporary files go to a folder of the test's own, to see that none stays.
class TempFolderScope {
public:
    QStringList Entries() const
    {
        return QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir FDir;
    ScopedEnvironment FVariable{"TMPDIR", FDir.path().toLocal8Bit()};
};

TEST(TMBOXParser, ReadsTheMailboxesInsideAnArchive)
{
    for (const ArchiveRow& row : ArchiveRows()) {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(row.Name);
        ASSERT_TRUE(row.Make(path)) << row.Row;
        TempFolderScope temp;
        {
            TMBOXParser parser(path, {});
            EXPECT_EQ(Read(parser), row.Expected) << row.Row;
            // The unpack folder is gone; the joined store has no name.
            EXPECT_EQ(temp.Entries(), QStringList()) << row.Row;
        }
        EXPECT_EQ(temp.Entries(), QStringList()) << row.Row;
    }
}

QByteArray OneMail(const QByteArray& subject)
{
    return "From x\nSubject: " + subject + "\n\nbody\n";
}

// Names that cannot be unpacked as they are, or that a folder listing would
// pass over, still give their mails, in the file searcher's order: a
// folder's files by name, then its sub-folders.
TEST(TMBOXParser, EveryMemberHoldingMailIsReadWhateverItsName)
{
    QByteArray deep;
    for (int i = 0; i < 20; ++i)
        deep += QByteArray(250, char('a' + i)) + '/';  // 5,020 bytes: past PATH_MAX
    // 90 x U+3042 is 270 bytes of UTF-8, more than a Linux name may have.
    const QByteArray longJapanese = Repeat("\xE3\x81\x82", 90);
    std::vector<Entry> entries = {
        {deep + "inbox", OneMail("deep")},
        {".hidden/inbox", OneMail("hidden folder")},
        {".mbox", OneMail("hidden file")},
        {longJapanese, OneMail("long name")},
        {"notes.txt", "no mail\n"},
    };
    constexpr int kSameName = 1001;
    for (int i = 0; i < kSameName; ++i)
        entries.push_back({"same", OneMail("same " + QByteArray::number(i))});

    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("mail.zip"));
    ASSERT_TRUE(WriteLibarchive(path, LibarchiveKind::Zip, entries));
    TempFolderScope temp;
    TMBOXParser parser(path, {});
    const Mails mails = Read(parser);
    ASSERT_EQ(mails.size(), size_t(4 + kSameName));
    QList<QByteArray> subjects;
    for (const RawLines& mail : mails)
        subjects.append(mail.value(0));
    QList<QByteArray> expected = {"Subject: hidden file"};
    for (int i = 0; i < kSameName; ++i)
        expected.append("Subject: same " + QByteArray::number(i));
    expected += {"Subject: long name", "Subject: hidden folder", "Subject: deep"};
    EXPECT_EQ(subjects, expected);
    EXPECT_EQ(temp.Entries(), QStringList());
}

// A 4 MiB file system mounted as the temporary folder while alive (the
// tests run as root in CI); Mounted() is false where mounting is not allowed.
class SmallTemporaryFolder {
public:
    SmallTemporaryFolder()
    {
        FMounted = ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0, "size=4m") == 0;
    }
    ~SmallTemporaryFolder()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }
    QStringList Entries() const
    {
        return QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Bytes in use on the file system: 0 when nothing, named or not, is left.
    qint64 Used() const
    {
        struct statvfs st;
        ::statvfs(QFile::encodeName(FDir.path()).constData(), &st);
        return qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize);
    }

private:
    QTemporaryDir FDir;
    ScopedEnvironment FVariable{"TMPDIR", FDir.path().toLocal8Bit()};
    bool FMounted = false;
};

// An archive takes the room of its mailboxes once, not twice; one that
// would fill the temporary folder stops with a clear error and leaves
// nothing behind.
TEST(TMBOXParser, AnArchiveNeedsItsMailboxesRoomOnceAndStopsBeforeTheDiskIsFull)
{
    QTemporaryDir tmp;
    QByteArray store;
    constexpr int kMails = 2500;  // 2.6 MB: fits a 4 MiB folder once, not twice
    for (int i = 0; i < kMails; ++i)
        store += "From x\nSubject: " + QByteArray::number(i) + "\n\n" + QByteArray(1000, 'b') + "\n";
    const QString fits = tmp.filePath(QStringLiteral("fits.tgz"));
    ASSERT_TRUE(WriteLibarchive(fits, LibarchiveKind::Tgz, {{"inbox", store}}));
    const QString bomb = tmp.filePath(QStringLiteral("bomb.gz"));
    ASSERT_TRUE(WriteLibarchive(bomb, LibarchiveKind::GzipPlain, {{"x", OneMail("big") + QByteArray(8 << 20, 'b')}}));

    SmallTemporaryFolder temp;
    if (!temp.Mounted())
        GTEST_SKIP() << "no permission to mount a small file system";
    {
        TMBOXParser parser(fits, {});
        EXPECT_EQ(parser.GetCount(), kMails);
        EXPECT_EQ(parser.GetLines(kMails - 1).value(0), "Subject: " + QByteArray::number(kMails - 1));
    }
    TMBOXParser parser(bomb, {});
    const QString message = CountError(parser);
    EXPECT_TRUE(message.startsWith(QStringLiteral("書庫「") + bomb)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("空き容量が足りない"))) << message.toStdString();
    EXPECT_EQ(temp.Entries(), QStringList());
    EXPECT_EQ(temp.Used(), 0);
}

TEST(TMBOXParser, AnArchiveThatCannotBeUnpackedRaisesOnceAndLeavesNothing)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("broken.tgz"));
    ASSERT_TRUE(WriteLibarchive(path, LibarchiveKind::Tgz,
                                {{"a.mbox", kSecond}, {"../escape.mbox", kSecond}}));
    TempFolderScope temp;
    TMBOXParser parser(path, {});
    const QString message = CountError(parser);
    EXPECT_TRUE(message.startsWith(QStringLiteral("書庫「") + path)) << message.toStdString();
    EXPECT_EQ(parser.GetCount(), 0);
    EXPECT_EQ(temp.Entries(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("escape.mbox"))));
}

} // namespace

// Text parts in UTF-16 and UTF-32, in every label, byte order, mark and
// transfer encoding, alone or in a multipart mail, in CR LF and LF stores:
// the mbox reader splits at CR and LF bytes that stand inside characters
// here, and the text must still come back as the sender wrote it. A mail
// alone ends with its line break and the blank line before the next
// "From ", or bare: with only the break the next "From " line needs, or
// with nothing at all at the end of the store.
TEST(TMBOXParser, WideTextPartsReadAsWritten)
{
    const auto withoutBreaks = [](QByteArray bytes) {
        bytes.removeIf([](char c) { return c == '\r' || c == '\n'; });
        return bytes;
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* lineEnd : {"\r\n", "\n"}) {
        struct TStore {
            QByteArray Bytes;
            std::vector<std::pair<std::string, QStringList>> Expected;
            std::vector<QByteArray> Exported;
        };
        std::vector<TStore> stores(1);
        for (const TWideSample& sample : WideSamples()) {
            for (const TWideForm& form : WideForms()) {
                for (const char* transfer : WideTransfers()) {
                    for (const bool multipart : {false, true}) {
                        for (const TWideEnd end : {TWideEnd::Bare, TWideEnd::Break}) {
                            if (multipart && end == TWideEnd::Bare)
                                continue;
                            const QByteArray mail = WideMail(sample, form, transfer, multipart, lineEnd);
                            const bool finalBreak = !multipart && end == TWideEnd::Break;
                            // The .eml export: lines end with CR LF, the last
                            // one with none; the text part's bytes as put in,
                            // but a bare end's, which is the mail's last
                            // break when it is one. A text sent as it is
                            // that ends the mail is followed by the CR LF of
                            // the line break it took: the one the mbox
                            // writer added before the next "From " line,
                            // unless its bytes end in the mail's own break,
                            // which makes that line the blank line before
                            // the next "From " line; at the store's end it
                            // took none.
                            const QByteArray kind(transfer);
                            const bool endsInStoredPart =
                                !multipart && kind != "base64" && kind != "quoted-printable";
                            QByteArray eml = WideMail(sample, form, transfer, multipart, "\r\n");
                            if (multipart)
                                eml.chop(2);
                            // Before the next "From " line too, a bare text's
                            // last bytes 0D 0A are the mail's last break.
                            const QStringList body =
                                WideBody(sample, form, transfer, multipart ? TWideEnd::Break : end, lineEnd);
                            QByteArray emlAtTheEnd = eml;
                            if (endsInStoredPart && body == sample.Body
                                && (finalBreak || !WideBytes(sample.Text, form).endsWith(lineEnd)))
                                eml += "\r\n";
                            // A text of those two bytes alone: at the end of
                            // the store they are taken off as its last break,
                            // and the mail ends with the header's empty line,
                            // which the export ends with nothing after it.
                            if (WideBytes(sample.Text, form) == "\r\n" && body.isEmpty())
                                emlAtTheEnd.chop(4);
                            const std::string name = std::string(sample.Name) + ", " + form.Name + ", "
                                + transfer
                                + (multipart ? ", multipart" : finalBreak ? ", with a break" : ", bare")
                                + (lineEnd[0] == '\r' ? ", CR LF" : ", LF");
                            const QByteArray from =
                                QByteArray("From sender@example.jp Sat Jan  1 00:00:00 2000") + lineEnd;
                            TStore& all = stores[0];
                            all.Bytes += from + mail + lineEnd + (finalBreak ? lineEnd : "");
                            all.Exported.push_back(eml);
                            all.Expected.emplace_back(name, body);
                            if (!finalBreak && !multipart) {
                                // The same, the last bytes of a store of its own.
                                stores.push_back({from + mail, {{name + ", end of the store", body}},
                                                  {emlAtTheEnd}});
                            }
                        }
                    }
                }
            }
        }
        for (size_t k = 0; k < stores.size(); ++k) {
            const TStore& store = stores[k];
            const QString path = dir.filePath(QStringLiteral("%1-%2.mbox")
                                                  .arg(lineEnd[0] == '\r' ? "crlf" : "lf")
                                                  .arg(k));
            ASSERT_TRUE(WriteFile(path, store.Bytes));
            TMBOXParser parser(path, TMailParseOptions());
            ASSERT_EQ(parser.GetCount(), int(store.Expected.size()));
            for (int i = 0; i < parser.GetCount(); ++i) {
                SCOPED_TRACE(store.Expected[size_t(i)].first);
                const std::unique_ptr<TBasicMail> mail = parser.CreateMail(i, QString());
                EXPECT_EQ(mail->GetBody(), store.Expected[size_t(i)].second);
                // From a store of LF lines, a text whose last byte is a
                // 0A or 0D may take it of the store's break, and what is left
                // of that break follows it: its lines read back alike.
                const QByteArray exported = parser.GetExportBytes(i, mail->GetStoredRanges());
                if (lineEnd[0] == '\r') {
                    EXPECT_EQ(exported.toHex(' '), store.Exported[size_t(i)].toHex(' '));
                } else {
                    EXPECT_EQ(withoutBreaks(exported), withoutBreaks(store.Exported[size_t(i)]));
                    EXPECT_EQ(TEMLMail::FromFileBytes(exported, TMailParseOptions(), QString())->GetBody(),
                              store.Expected[size_t(i)].second);
                }
            }
        }
    }
}

// The same mail read by the readers that go through the mbox reader: from
// archive members (the last message of its member, also one without a
// final line break, which the reader adds) and from a Thunderbird folder.
TEST(TMBOXParser, PartsThatAreBytesInArchivesAndThunderbirdFoldersAreSavedAsStored)
{
    const QByteArray from = "From sender@example.jp Sat Jan  1 00:00:00 2000\n";
    const struct {
        const char* Name;
        QByteArray Mail;
        std::function<void(TBasicMailParser&)> Expect;
    } mails[] = {
        {"attachments", from + StoredAttachmentsMail("\n"),
         [](TBasicMailParser& parser) { ExpectStoredAttachments(parser, 0, false); }},
        // With the blank line an mbox puts after a mail: the text's last
        // bytes 0D 0A are then not taken for the mail's last line break.
        {"a wide text attachment", from + WideAttachmentMail("\r\n") + "\r\n",
         [](TBasicMailParser& parser) { ExpectWideAttachmentSaved(parser, 0); }},
    };
    for (const auto& mail : mails) {
        SCOPED_TRACE(mail.Name);
        const struct {
            const char* Row;
            QString Name;
            std::function<bool(const QString&)> Make;
            bool Thunderbird;
        } rows[] = {
            {"zip", QStringLiteral("mail.zip"),
             [&](const QString& path) {
                 return WriteLibarchive(path, LibarchiveKind::Zip, {{"a.mbox", mail.Mail}, {"b.mbox", kSecond}});
             },
             false},
            {"tgz, no final LF", QStringLiteral("mail.tgz"),
             [&](const QString& path) {
                 return WriteLibarchive(path, LibarchiveKind::Tgz,
                                        {{"a.mbox", mail.Mail.chopped(1)}, {"b.mbox", kSecond}});
             },
             false},
            {"lzh", QStringLiteral("mail.lzh"),
             [&](const QString& path) {
                 return WriteFile(path, LzhArchive({LzhLevel0Member("a.mbox", mail.Mail),
                                                    LzhLevel0Member("b.mbox", kSecond)}));
             },
             false},
            {"Thunderbird folder", QStringLiteral("Inbox"),
             [&](const QString& path) { return WriteFile(path, mail.Mail + kSecond); }, true},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.Row);
            QTemporaryDir tmp;
            const QString path = tmp.filePath(row.Name);
            ASSERT_TRUE(row.Make(path));
            const std::unique_ptr<TMBOXParser> parser = row.Thunderbird
                ? std::make_unique<TThunderbirdParser>(path, TMailParseOptions())
                : std::make_unique<TMBOXParser>(path, TMailParseOptions());
            ASSERT_EQ(parser->GetCount(), 2);
            mail.Expect(*parser);
        }
    }
}

// A binary attachment, an 8bit one that is no text and UTF-16 text sent
// 8bit are bytes, not lines: saved with exactly the bytes put in, whatever
// their CR and LF bytes, and written by the .eml export as they stand. The
// message is followed by one line break, as mbox files are. Also in a mail
// of so many short lines that they are found again by groups.
TEST(TMBOXParser, PartsThatAreBytesAreSavedAndExportedAsStored)
{
    for (const int shortLines : {0, ManyShortLines}) {
        for (const char* lineEnd : {"\r\n", "\n"}) {
            SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
            SCOPED_TRACE(shortLines);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QByteArray from = QByteArray("From sender@example.jp Sat Jan  1 00:00:00 2000") + lineEnd;
            const QString path = dir.filePath(QStringLiteral("store.mbox"));
            ASSERT_TRUE(WriteFile(path, from + StoredAttachmentsMail(lineEnd, shortLines) + lineEnd + from
                                            + "Subject: x" + lineEnd + lineEnd + "y" + lineEnd));
            TMBOXParser parser(path, TMailParseOptions());
            ASSERT_EQ(parser.GetCount(), 2);
            ExpectStoredAttachments(parser, 0, false, shortLines);
        }
    }
}

// A UTF-16 text that is a mail's one part, sent 8bit as an attachment: its
// file holds the text's bytes, never the mail's last line break after them
// (before the blank line that ends a mail in an mbox, before the next
// "From " and at the end of the store).
TEST(TMBOXParser, AWideSinglePartAttachmentIsSavedWithoutTheMailsLastBreak)
{
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QByteArray from = QByteArray("From sender@example.jp Sat Jan  1 00:00:00 2000") + lineEnd;
        const QString path = dir.filePath(QStringLiteral("store.mbox"));
        ASSERT_TRUE(WriteFile(path, from + WideAttachmentMail(lineEnd) + lineEnd + from + WideAttachmentMail(lineEnd)
                                        + lineEnd));
        TMBOXParser parser(path, TMailParseOptions());
        ASSERT_EQ(parser.GetCount(), 2);
        ExpectWideAttachmentSaved(parser, 0);
        ExpectWideAttachmentSaved(parser, 1);
    }
}
