/*
 * Builds Outlook Express .dbx folder files in memory with DbxGen, whose Build serializes trees of
 * Node, Entry and Message; each file is written into a temporary folder and read with TDBXParser.
 * GetCount opens and indexes the file on its first successful call and answers later calls from
 * that index; before it succeeds, every message index is out of range. The tests check lines and
 * joined lines, the X-OE-SEND: and X-OE-RECEIVED: pseudo headers made from time fields, and mails
 * made by CreateMail. They also cover tree order, where each error text is raised, truncated
 * files, file-time formatting, the size limit, wide text parts, rewritten folders, and parts kept
 * as bytes.
 */
#include "mail/stores/DBXParser.h"

#include "TestSupport.h"
#include "mail/stores/DbxFileSupport.h"
#include "mail/stores/WideTextSupport.h"
#include "text/StringUtility.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace DbxGen;

namespace {

// Keys keep their colon, as both the pseudo map and the mail's header map hold them.
const QString SendKey = QStringLiteral("X-OE-SEND:");
const QString ReceivedKey = QStringLiteral("X-OE-RECEIVED:");

// Owns a temporary folder holding one file with the given bytes; both are removed when the store
// is destroyed.
class DbxStore {
public:
    explicit DbxStore(const QByteArray& bytes, const QString& name = "folder.dbx")
        : FPath(FDir.filePath(name))
    {
        // A failed write is recorded as a test failure, but the store is still made, and the reads
        // that follow fail on their own.
        EXPECT_TRUE(WriteFile(FPath, bytes));
    }
    const QString& Path() const { return FPath; }

private:
    // Declared before FPath so that it already exists when FPath's initializer asks it for a path.
    QTemporaryDir FDir;
    QString FPath;
};

// The text of a DbxException raised by `call`, "" when nothing was raised.
QString ErrorOf(const std::function<void()>& call)
{
    // Only DbxException is turned into text; any other exception leaves the call and fails the
    // test.
    try {
        call();
    } catch (const DbxException& e) {
        return e.Message();
    }
    return QString();
}

Message Mail(const QByteArray& text)
{
    return MailMessage(text);
}

// Adds a subtree to the node's Left list; the ordering table shows that such a subtree's messages
// come before the node's own entries.
Node WithLeft(Node node, Node left)
{
    node.Left.push_back(std::move(left));
    return node;
}

// One leaf with a message per subject, each made of a "Subject:" line, an empty line and "body".
Node LeafOfSubjects(std::initializer_list<const char*> subjects)
{
    std::vector<Message> messages;
    for (const char* subject : subjects)
        messages.push_back(Mail(QByteArray("Subject: ") + subject + "\r\n\r\nbody\r\n"));
    return Leaf(std::move(messages));
}

// ---------------------------------------------------------------------------
// Messages as lines and mails.

struct MessageRow {
    const char* Name;
    std::function<Message()> Make;
    RawLines ExpectedLines;
    const char* Send;     // expected value under "X-OE-SEND:", null: no key
    const char* Received; // the same for "X-OE-RECEIVED:"
    // Differs from Send when the mail carries its own X-OE-Send header. The mail's header map then
    // holds the mail's value, while ReadMessage still puts the formatted send time here.
    const char* PseudoSend; // "X-OE-SEND:" as ReadMessage sets it
};

// CR, LF and CR LF each end a line, and a final break adds no empty line, so "x\r\ry" gives "x",
// "", "y". The NUL row passes its length of 39 bytes because the literal holds NULs, and a plain
// char pointer would stop at the first one.
const MessageRow MessageRows[] = {
    {"header lines and a body, final CR LF gives no empty line",
     [] { return Mail("Subject: hello\r\nFrom: a@example.jp\r\n\r\nbody line\r\n"); },
     Lines({"Subject: hello", "From: a@example.jp", "", "body line"}),
     "2014/03/07 09:05:00", "2014/03/07 10:05:00", "2014/03/07 09:05:00"},
    {"CR, LF and CR LF all end a line; two CRs leave an empty line",
     [] { return Mail("A: 1\rB: 2\n\r\nx\r\ry"); },
     Lines({"A: 1", "B: 2", "", "x", "", "y"}),
     "2014/03/07 09:05:00", "2014/03/07 10:05:00", "2014/03/07 09:05:00"},
    {"NUL bytes are text: nothing after the first one is lost",
     [] { return Mail(QByteArray("Subject: nul\r\n\r\nkept\0kept\r\nkept too\0\r\n\0", 39)); },
     RawLines{"Subject: nul", "", QByteArray("kept\0kept", 9), QByteArray("kept too\0", 9),
              QByteArray(1, '\0')},
     "2014/03/07 09:05:00", "2014/03/07 10:05:00", "2014/03/07 09:05:00"},
    {"text spread over blocks of 7 bytes",
     [] { return MailMessage("Subject: blocks\r\n\r\nline one\r\nline two", 7); },
     Lines({"Subject: blocks", "", "line one", "line two"}),
     "2014/03/07 09:05:00", "2014/03/07 10:05:00", "2014/03/07 09:05:00"},
    {"own X-OE-SEND header wins, X-OE-RECEIVED still added",
     [] { return Mail("X-OE-Send: mine\r\nSubject: s\r\n\r\nb\r\n"); },
     Lines({"X-OE-Send: mine", "Subject: s", "", "b"}),
     "mine", "2014/03/07 10:05:00", "2014/03/07 09:05:00"},
    {"without time fields: no pseudo header",
     [] { return MailMessage("Subject: none\r\n\r\nb\r\n", 0x1F0, std::nullopt, std::nullopt); },
     Lines({"Subject: none", "", "b"}),
     nullptr, nullptr, nullptr},
    {"time fields shorter than 8 bytes count as absent",
     [] {
         Message m = MailMessage("Subject: short\r\n\r\nb\r\n", 0x1F0, std::nullopt, std::nullopt);
         // Values of 3 and 7 bytes are shorter than the 8 bytes a time needs, so this row expects
         // neither pseudo header.
         m.Fields.push_back({2, true, Le(0x123456, 3)});
         m.Fields.push_back({18, false, Le(SampleReceivedTime, 7)});
         m.Fields.push_back({19, false, "receiver"});
         return m;
     },
     Lines({"Subject: short", "", "b"}),
     nullptr, nullptr, nullptr},
    {"time field longer than 8 bytes: its first 8",
     [] {
         Message m = MailMessage("Subject: long\r\n\r\nb\r\n", 0x1F0, std::nullopt, std::nullopt);
         // Field 18 feeds X-OE-RECEIVED:, as this row's expectations show. Here it carries the
         // send time's 8 bytes followed by "pad", so the row expects 09:05:00 under that key
         // instead of the usual 10:05:00, and no X-OE-SEND: at all.
         m.Fields.push_back({18, false, Le(SampleSendTime, 8) + "pad"});
         return m;
     },
     Lines({"Subject: long", "", "b"}),
     nullptr, "2014/03/07 09:05:00", nullptr},
    {"without the first-block field: an empty mail without pseudo headers",
     [] {
         Message m = Mail("Subject: never read\r\n");
         // With the first-block fields gone no text is found, so the message yields no lines and
         // neither pseudo header.
         std::erase_if(m.Fields, [](const Field& f) { return f.FirstBlock; });
         return m;
     },
     RawLines(), nullptr, nullptr, nullptr},
};

TEST(DBXParser, MessagesGiveTheirLinesAndPseudoHeaders)
{
    // Sets the time zone for this scope; the table's dates are Tokyo local time.
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    for (const MessageRow& row : MessageRows) {
        SCOPED_TRACE(row.Name);
        Node root;
        root.Entries.push_back({row.Make()});
        const DbxStore store(Build(File{std::move(root)}).Bytes);
        TDBXParser parser(store.Path(), TMailParseOptions());
        ASSERT_EQ(parser.GetCount(), 1);
        EXPECT_EQ(parser.GetLines(0), row.ExpectedLines);
        // The joined form is the lines with CR LF between them and none after the last line.
        EXPECT_EQ(parser.GetJoinedLines(0), TUtility::Join(row.ExpectedLines, "\r\n"));

        TPseudoHeaders pseudo;
        EXPECT_EQ(parser.ReadMessage(0, pseudo), row.ExpectedLines);
        // A null expectation means the key must be absent; otherwise its value must match. The map
        // is keyed by bytes, hence the toLatin1.
        const auto expectPseudo = [&](const QString& key, const char* expected) {
            const auto it = pseudo.find(key.toLatin1());
            if (!expected)
                EXPECT_EQ(it, pseudo.end()) << key.toStdString();
            else if (it != pseudo.end())
                EXPECT_EQ(it->second, QByteArray(expected));
            else
                ADD_FAILURE() << "no " << key.toStdString();
        };
        expectPseudo(SendKey, row.PseudoSend);
        expectPseudo(ReceivedKey, row.Received);

        const std::unique_ptr<TBasicMail> mail = parser.CreateMail(0, QString());
        // CreateMail must give a TDBXMail, not just any TBasicMail.
        ASSERT_NE(dynamic_cast<TDBXMail*>(mail.get()), nullptr);
        const THeaderMap headers = mail->GetHeaders();
        // Each pseudo header that is present holds exactly one value in the mail's map.
        const auto expectKey = [&](const QString& key, const char* expected) {
            const auto it = headers.find(key);
            if (!expected) {
                EXPECT_EQ(it, headers.end()) << key.toStdString();
                return;
            }
            ASSERT_NE(it, headers.end()) << key.toStdString();
            EXPECT_EQ(it->second, QStringList{QString::fromLatin1(expected)});
        };
        expectKey(SendKey, row.Send);
        expectKey(ReceivedKey, row.Received);

        // The pseudo headers live in the map only.
        const auto* dbxMail = static_cast<const TMail*>(mail.get());
        EXPECT_FALSE(dbxMail->GetHeaderText().contains("X-OE-RECEIVED"));
        for (const QString& line : dbxMail->GetHeaderLines())
            EXPECT_FALSE(line.startsWith(ReceivedKey)) << line.toStdString();
    }
}

TEST(DBXParser, PseudoHeaderAlreadyInTheMapKeepsItsValue)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    Node root;
    root.Entries.push_back({Mail("Subject: s\r\n\r\nb\r\n")});
    const DbxStore store(Build(File{std::move(root)}).Bytes);
    TDBXParser parser(store.Path(), TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), 1);
    // A value put in beforehand is kept, while the missing received key is filled in.
    TPseudoHeaders pseudo{{"X-OE-SEND:", "earlier"}};
    parser.ReadMessage(0, pseudo);
    EXPECT_EQ(pseudo.at("X-OE-SEND:"), QByteArray("earlier"));
    EXPECT_EQ(pseudo.at("X-OE-RECEIVED:"), QByteArray("2014/03/07 10:05:00"));
    // X-OE-RECEIVED: comes first because "X-OE-R" sorts before "X-OE-S".
    EXPECT_EQ(pseudo.begin()->first, QByteArray("X-OE-RECEIVED:"));
}

// The reader hands its options and the caller's attachment folder to the mail.

const QByteArray AlternativeAndAttachment =
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "plain text\r\n"
    "--inner\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<p>html</p>\r\n"
    "--inner--\r\n"
    "--outer\r\n"
    "Content-Type: application/octet-stream; name=\"note.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"note.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAECAw==\r\n"
    "--outer--\r\n";

// FolderHolds lists the files expected in the folder after CreateMail; the folder is checked even
// in rows that pass no folder.
struct PassRow {
    const char* Name;
    qint32 BodyPreference;
    bool WithFolder;
    QStringList Body;
    QStringList FolderHolds;
};

const PassRow PassRows[] = {
    {"plain text preferred, nothing written", BodyPreferPlain, false, {"plain text"}, {}},
    {"html preferred by the reader's options", BodyPreferHtml, false, {"<p>html</p>"}, {}},
    {"attachment written into the caller's folder", BodyPreferPlain, true, {"plain text"},
     {"note.bin"}},
};

TEST(DBXParser, OptionsAndAttachmentFolderReachTheMail)
{
    for (const PassRow& row : PassRows) {
        SCOPED_TRACE(row.Name);
        Node root;
        // The mail's text is stored in blocks of 100 bytes, as the second argument of MailMessage
        // sets the block size.
        root.Entries.push_back({MailMessage(AlternativeAndAttachment, 100)});
        const DbxStore store(Build(File{std::move(root)}).Bytes);
        TMailParseOptions options;
        options.BodyPreference = row.BodyPreference;
        TDBXParser parser(store.Path(), options);
        ASSERT_EQ(parser.GetCount(), 1);

        // Made in every row so that it can be checked to stay empty when CreateMail got no folder.
        QTemporaryDir folder;
        const std::unique_ptr<TBasicMail> mail =
            parser.CreateMail(0, row.WithFolder ? folder.path() : QString());
        EXPECT_EQ(mail->GetBody(), row.Body);
        // The attachment's name is listed whether or not it is written to disk.
        EXPECT_EQ(mail->GetAttachmentNames(), QStringList{"note.bin"});
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), row.FolderHolds);
        if (row.WithFolder) {
            QFile written(QDir(folder.path()).filePath("note.bin"));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            // These are the bytes of "AAECAw==", the attachment's base64 text.
            EXPECT_EQ(written.readAll(), QByteArray("\x00\x01\x02\x03", 4));
        }
    }
}

// ---------------------------------------------------------------------------
// Stores as a whole: counts and message order.

struct StoreRow {
    const char* Name;
    std::function<File()> Make;
    QStringList Subjects; // first line of each message, in index order
};

// In the second and third rows the header says there is nothing to read, so the tree after it is
// never walked; the marker set to 1 in the second row would raise if it were.
const StoreRow StoreRows[] = {
    {"empty store: no tree", [] { return File{}; }, {}},
    {"count 0 in the header: the tree is not read",
     [] {
         File f{LeafOfSubjects({"a"})};
         f.MessageCount = 0;
         f.Root->Marker = 1; // would raise if read
         return f;
     },
     {}},
    {"root 0 in the header: the tree is not read",
     [] { File f{LeafOfSubjects({"a"})}; f.RootOffset = 0; return f; },
     {}},
    {"one message",
     [] { return File{LeafOfSubjects({"only"})}; },
     {"Subject: only"}},
    {"51 entries in one node",
     [] {
         // 51 entries fit in one node; the failure table shows that 52 raise "Wrong value for
         // entries !".
         std::vector<Message> messages;
         for (int i = 0; i < 51; ++i)
             messages.push_back(Mail("Subject: m" + QByteArray::number(i) + "\r\n"));
         return File{Leaf(std::move(messages))};
     },
     [] {
         QStringList subjects;
         for (int i = 0; i < 51; ++i)
             subjects << "Subject: m" + QString::number(i);
         return subjects;
     }()},
    {"three levels in order: left subtree, value, entry child",
     [] {
         // Expected order: the root's Left subtree (leaf "1", which is left of "2"), then root
         // entry "3", then that entry's Child ("4", which is left of "5"), then root entry "6".
         Node middle = WithLeft(LeafOfSubjects({"2"}), LeafOfSubjects({"1"}));
         Node root;
         Entry first{Mail("Subject: 3\r\n")};
         first.Child.push_back(WithLeft(LeafOfSubjects({"5"}), LeafOfSubjects({"4"})));
         root.Entries.push_back(std::move(first));
         root.Entries.push_back({Mail("Subject: 6\r\n")});
         return File{WithLeft(std::move(root), std::move(middle))};
     },
     {"Subject: 1", "Subject: 2", "Subject: 3", "Subject: 4", "Subject: 5", "Subject: 6"}},
};

TEST(DBXParser, CountsAndOrdersTheMessages)
{
    for (const StoreRow& row : StoreRows) {
        SCOPED_TRACE(row.Name);
        const DbxStore store(Build(row.Make()).Bytes);
        TDBXParser parser(store.Path(), TMailParseOptions());
        ASSERT_EQ(parser.GetCount(), row.Subjects.size());
        // A second call gives the same count, now from the index.
        EXPECT_EQ(parser.GetCount(), row.Subjects.size());
        for (int i = 0; i < parser.GetCount(); ++i) {
            const RawLines lines = parser.GetLines(i);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(QString::fromLatin1(lines.front()), row.Subjects[i]);
        }
        const int count = parser.GetCount();
        // One past the end, a negative index and the largest int all raise "Wrong index !" from
        // both GetLines and CreateMail.
        for (int index : {count, -1, 0x7FFFFFFF}) {
            SCOPED_TRACE(index);
            EXPECT_EQ(ErrorOf([&] { parser.GetLines(index); }), "Wrong index !");
            EXPECT_EQ(ErrorOf([&] { parser.CreateMail(index, QString()); }), "Wrong index !");
        }
    }
}

// ---------------------------------------------------------------------------
// Failures: where they come out, and what the reader does afterwards.

struct FailureRow {
    const char* Name;
    std::function<QByteArray()> Make;
    const char* CountError;   // raised by the first GetCount, or null
    int Message;              // with CountError null: the index that fails
    // The text raised for that index; every other index reads without error.
    const char* MessageError;
};

Message Broken(std::function<void(Message&)> change)
{
    // A default mail, handed to the callback to be broken.
    Message m = Mail("Subject: broken\r\n");
    change(m);
    return m;
}

// The broken message sits at index 1 between two good ones, so each row also shows that its
// neighbours still read.
QByteArray ThreeWithMiddle(const Message& middle)
{
    Node root;
    root.Entries.push_back({Mail("Subject: 0\r\n")});
    root.Entries.push_back({middle});
    root.Entries.push_back({Mail("Subject: 2\r\n")});
    return Build(File{std::move(root)}).Bytes;
}

const FailureRow FailureRows[] = {
    {"52 entries in the root",
     [] {
         // One entry more than the 51 a node holds.
         std::vector<Message> messages(52, Mail("Subject: x\r\n"));
         return Build(File{Leaf(std::move(messages))}).Bytes;
     },
     "Wrong value for entries !", 0, nullptr},
    {"wrong parent in the tree",
     [] {
         File f{WithLeft(LeafOfSubjects({"r"}), LeafOfSubjects({"l"}))};
         // Gives the left child a parent value that the reader rejects.
         f.Root->Left[0].Parent = 0x100;
         return Build(f).Bytes;
     },
     "Wrong parent !", 0, nullptr},
    {"header count wrong",
     [] { File f{LeafOfSubjects({"a", "b"})}; f.MessageCount = 3; return Build(f).Bytes; },
     "Wrong number of values found!", 0, nullptr},
    {"info object with a wrong marker",
     [] { return ThreeWithMiddle(Broken([](Message& m) { m.Marker = 0; })); },
     nullptr, 1, "Wrong object marker !"},
    {"info object with field index 40",
     [] { return ThreeWithMiddle(Broken([](Message& m) { m.Fields.push_back({40, true, "x"}); })); },
     nullptr, 1, "Index to big !"},
    {"text chain of empty blocks",
     [] { return ThreeWithMiddle(Broken([](Message& m) { m.Blocks = {{""}}; })); },
     nullptr, 1, "No text found !"},
    {"text chain past the end of the file",
     [] { return ThreeWithMiddle(Broken([](Message& m) { m.Blocks[0].Next = 0x0FFFFFFF; })); },
     nullptr, 1, "Error reading from input stream !"},
    {"text chain that loops",
     [] {
         Message m = MailMessage("Subject: loop\r\n", 4);
         Node root;
         root.Entries.push_back({Mail("Subject: 0\r\n")});
         root.Entries.push_back({m});
         Built b = Build(File{std::move(root)});
         // Points the Next field of the last block in b.Blocks[1] back at the first block, so the
         // text chain loops; the reader reports this as "Wrong object marker !".
         PatchU32(b.Bytes, b.Blocks[1].back() + BlockNextAt, b.Blocks[1].front());
         return b.Bytes;
     },
     nullptr, 1, "Wrong object marker !"},
};

TEST(DBXParser, FailuresComeOutWhereTheyBelong)
{
    for (const FailureRow& row : FailureRows) {
        SCOPED_TRACE(row.Name);
        const DbxStore store(row.Make());
        TDBXParser parser(store.Path(), TMailParseOptions());
        if (row.CountError) {
            EXPECT_EQ(ErrorOf([&] { parser.GetCount(); }), row.CountError);
            // The file stays open and the store is empty from then on.
            EXPECT_EQ(parser.GetCount(), 0);
            EXPECT_EQ(ErrorOf([&] { parser.GetLines(0); }), "Wrong index !");
            continue;
        }
        const int count = parser.GetCount();
        // The failing index must exist, or the loop below could pass without ever reaching it.
        ASSERT_GT(count, row.Message);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            // Only the failing index raises, and GetLines and CreateMail raise the same text for
            // it.
            const QString expected = i == row.Message ? row.MessageError : "";
            EXPECT_EQ(ErrorOf([&] { parser.GetLines(i); }), expected);
            EXPECT_EQ(ErrorOf([&] { parser.CreateMail(i, QString()); }), expected);
        }
        // Each expected text must be one of AllTexts, the same list the cut-file test checks
        // against.
        EXPECT_TRUE(AllTexts.contains(row.MessageError));
    }
}

TEST(DBXParser, OpenFailureIsRetriedByTheNextCount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.dbx");
    TDBXParser parser(path, TMailParseOptions());
    // The open-failure text puts the path on its own line. Both calls give the same text because
    // each GetCount tries to open the file again.
    const QString expected = QStringLiteral("ファイルのオープンに失敗しました。\n") + path
        + QStringLiteral("\n他のプログラムが使用している可能性があります。\n"
                         "Outlook ExpressまたはDBXファイルを使用するプログラムを起動している場合は終了してください。");
    EXPECT_EQ(ErrorOf([&] { parser.GetCount(); }), expected);
    EXPECT_EQ(ErrorOf([&] { parser.GetCount(); }), expected);
    EXPECT_EQ(parser.GetPath(), path);

    // Once the file exists, the next GetCount opens it without needing a new parser.
    ASSERT_TRUE(WriteFile(path, Build(File{LeafOfSubjects({"late"})}).Bytes));
    EXPECT_EQ(parser.GetCount(), 1);
    EXPECT_EQ(parser.GetLines(0).front(), QByteArray("Subject: late"));

    // A folder cannot be opened as a file.
    TDBXParser folder(dir.path(), TMailParseOptions());
    EXPECT_TRUE(ErrorOf([&] { folder.GetCount(); }).startsWith("ファイルのオープンに失敗しました。\n"));
}

TEST(DBXParser, StoreIsReadOnceAndKeptOpen)
{
    const DbxStore store(Build(File{LeafOfSubjects({"a", "b"})}).Bytes);
    TDBXParser parser(store.Path(), TMailParseOptions());
    // Before the first GetCount nothing is indexed, so index 0 is out of range.
    EXPECT_EQ(ErrorOf([&] { parser.GetLines(0); }), "Wrong index !"); // before GetCount
    ASSERT_EQ(parser.GetCount(), 2);
    // Once open, the count comes from the index, not from the file again.
    ASSERT_TRUE(WriteFile(store.Path(), QByteArray()));
    EXPECT_EQ(parser.GetCount(), 2);
}

TEST(DBXParser, FileCutAtEveryOffset)
{
    Node root;
    // Blocks of 9 bytes spread the text over several blocks, so cuts fall inside its chain as well
    // as inside the tree.
    Entry first{MailMessage("Subject: one\r\n\r\nbody\r\n", 9)};
    first.Child.push_back(LeafOfSubjects({"two"}));
    root.Entries.push_back(std::move(first));
    const QByteArray whole = Build(File{std::move(root)}).Bytes;

    // Cut from the end: shrinking the file in place is far cheaper than
    // writing it anew for every offset.
    const DbxStore store(whole, "cut.dbx");
    const QString& path = store.Path();
    for (qsizetype cut = whole.size(); cut >= 0; --cut) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(QFile::resize(path, cut));
        // A new parser for each size, so nothing indexed for an earlier size is reused.
        TDBXParser parser(path, TMailParseOptions());
        QString error;
        // Stays -1 when GetCount raises.
        int count = -1;
        try {
            count = parser.GetCount();
            for (int i = 0; i < count; ++i)
                parser.CreateMail(i, QString());
        } catch (const DbxException& e) {
            error = e.Message();
        }
        if (cut == whole.size()) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(count, 2);
        } else if (cut <= qsizetype(HeaderRootAt)) {
            // The cut zeroes the header's count or the root's low byte.
            EXPECT_EQ(error, QString());
            EXPECT_EQ(count, 0);
        } else {
            // The error text, empty when nothing was raised, must be in AllTexts.
            EXPECT_TRUE(AllTexts.contains(error)) << error.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// File times shown as local time.

struct TimeRow {
    const char* Name;
    const char* Zone;
    quint64 FileTime;
    const char* Expected;
};

// A file time counts 100 ns ticks since 1601-01-01 UTC. Worked: 130386243000000000 ticks is
// 13038624300 s; subtracting the 11644473600 s up to 1970 leaves 1394150700, which is 2014-03-07
// 00:05:00 UTC, or 09:05:00 in Tokyo. The rows with the top bit set fail with the local-time text.
// Rows that the zone pushes out of range, or that pass year 9999, fail with the system-time text.
const TimeRow TimeRows[] = {
    {"2014-03-07 00:05:00 UTC in Tokyo", "Asia/Tokyo", 130386243000000000ULL,
     "2014/03/07 09:05:00"},
    {"the same instant in UTC", "UTC", 130386243000000000ULL, "2014/03/07 00:05:00"},
    {"milliseconds dropped, not rounded", "Asia/Tokyo", 130386243000000000ULL + 9999999,
     "2014/03/07 09:05:00"},
    {"new year crossed by the zone offset", "Asia/Tokyo", 130645439990000000ULL,
     "2015/01/01 08:59:59"},
    {"leap day", "UTC", 129750335990000000ULL, "2012/02/29 23:59:59"},
    {"summer time of New York", "America/New_York", 130478868000000000ULL,
     "2014/06/22 01:00:00"},
    {"the first file time in UTC", "UTC", 0, "1601/01/01 00:00:00"},
    {"top bit set", "Asia/Tokyo", 0x8000000000000000ULL, "Error converting to local time !"},
    {"all bits set", "UTC", 0xFFFFFFFFFFFFFFFFULL, "Error converting to local time !"},
    {"largest file time pushed past it by the zone", "Asia/Tokyo", 0x7FFFFFFFFFFFFFFFULL,
     "Error converting to system time !"},
    {"first file time pushed before 1601 by the zone", "America/New_York", 0,
     "Error converting to system time !"},
    {"last second of 9999 in UTC", "UTC", 2650467743990000000ULL, "9999/12/31 23:59:59"},
    {"year 10000, beyond the date layer", "UTC", 2650467744000000000ULL,
     "Error converting to system time !"},
};

TEST(DBXParser, FormatFileTime)
{
    for (const TimeRow& row : TimeRows) {
        SCOPED_TRACE(row.Name);
        // Each row runs under its own zone, restored when the guard leaves scope.
        const ScopedTimeZone zone(row.Zone);
        EXPECT_EQ(FormatFileTime(row.FileTime), QByteArray(row.Expected));
    }
}

TEST(DBXParser, StoreRootIsEmptyWithoutOutlookExpressSettings)
{
    EXPECT_EQ(GetStoreRoot(), QString());
}

} // namespace

namespace {

// A message whose text is larger than any mail may be is that message's
// error, raised before its text is allocated; the others still read.
TEST(DBXParser, AMessageLargerThanTheLimitFailsOnlyItself)
{
    Message big = Mail("Subject: big\r\n");
    // Only the declared length goes beyond kMaxMailBytes; the stored text itself stays small.
    big.Blocks[0].Length = quint32(TBasicMailParser::kMaxMailBytes + 1);
    const DbxStore store(ThreeWithMiddle(big));
    {
        // Sparse: the block's data lies inside the file, its zeros take no room.
        QFile file(store.Path());
        // Growing the file makes the declared length fit inside it, so the failure comes from the
        // size limit rather than from reading past the end.
        ASSERT_TRUE(file.resize(file.size() + TBasicMailParser::kMaxMailBytes + 1));
    }
    TDBXParser parser(store.Path(), TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), 3);
    // Any Exception is caught here, not only DbxException, and the too-large text is checked by
    // how it starts.
    try {
        parser.CreateMail(1, QString());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("メールが大きすぎて読み込めません"))) << e.what();
    }
    // The message after the big one still reads.
    EXPECT_EQ(parser.GetLines(2), RawLines{"Subject: 2"});
}

} // namespace

// Outlook Express keeps a mail as it came: UTF-16 and UTF-32 text parts in
// every label, byte order and mark, in every transfer encoding. Sent as
// 7bit, 8bit or binary their bytes are full of NULs ("0A 00" is a UTF-16LE
// line feed), and each is read whole, alone (ending the message bare or with
// its CR LF) and as the first part of a multipart mail.
TEST(DBXParser, WideTextPartsReadAsWritten)
{
    // One folder file for each form and sample: a leaf holds 51 messages.
    for (const TWideForm& form : WideForms()) {
      // One store per form and sample, holding every transfer as a bare single part, as a single
      // part with a break, and as a multipart mail with a break.
      for (const TWideSample& sample : WideSamples()) {
        SCOPED_TRACE(form.Name);
        std::vector<Message> messages;
        std::vector<std::string> names;
        std::vector<QStringList> bodies;
        std::vector<QByteArray> texts;
        // What the .eml export writes: the mail as put in, but the last
        // line's break (the bare text's last character when it is taken for
        // one) after a last line.
        std::vector<QByteArray> exported;
        for (const char* transfer : WideTransfers()) {
            for (const bool multipart : {false, true}) {
                for (const TWideEnd end : {TWideEnd::Bare, TWideEnd::Break}) {
                    // Multipart mails are tested only with their break; the bare case applies to
                    // single parts.
                    if (multipart && end == TWideEnd::Bare)
                        continue;
                    // A single part whose text is followed by one more CR LF.
                    const bool finalBreak = !multipart && end == TWideEnd::Break;
                    texts.push_back(WideMail(sample, form, transfer, multipart, "\r\n")
                                    + (finalBreak ? "\r\n" : ""));
                    // Blocks of 0x1F0 bytes, and of 7 so that line breaks and
                    // characters straddle blocks.
                    messages.push_back(MailMessage(texts.back(), multipart || finalBreak ? 7 : 0x1F0));
                    names.push_back(std::string(sample.Name) + ", " + transfer
                                    + (multipart ? ", multipart" : finalBreak ? ", with a break" : ", bare"));
                    // Multipart bodies are expected as if ending with a break.
                    bodies.push_back(WideBody(sample, form, transfer, multipart ? TWideEnd::Break : end));
                    // A text sent as it is that ends the mail is written as
                    // held, bare or with its break; a text line ends without
                    // the mail's last break.
                    const QByteArray kind(transfer);
                    // True for single parts sent with any transfer other than base64 or
                    // quoted-printable, which are decoded into lines.
                    const bool endsInStoredPart = !multipart && kind != "base64" && kind != "quoted-printable";
                    if (endsInStoredPart)
                        exported.push_back(texts.back());
                    else
                        exported.push_back(multipart || finalBreak || bodies.back() != sample.Body
                                               ? texts.back().chopped(2)
                                               : texts.back());
                }
            }
        }
        const DbxStore store(Build(File{Leaf(std::move(messages))}).Bytes);
        TDBXParser parser(store.Path(), TMailParseOptions());
        // One message per name, all in one leaf.
        ASSERT_EQ(parser.GetCount(), int(names.size()));
        for (int i = 0; i < parser.GetCount(); ++i) {
            SCOPED_TRACE(names[size_t(i)]);
            const std::unique_ptr<TBasicMail> mail = parser.CreateMail(i, QString());
            EXPECT_EQ(mail->GetBody(), bodies[size_t(i)]);
            // The export is built from the byte ranges the mail reports as stored.
            EXPECT_EQ(parser.GetExportBytes(i, mail->GetStoredRanges()), exported[size_t(i)]);
            // The EML export writes the lines joined by CR LF: every byte
            // that is no CR or LF is there, in order.
            const auto withoutBreaks = [](QByteArray bytes) {
                bytes.removeIf([](char c) { return c == '\r' || c == '\n'; });
                return bytes;
            };
            EXPECT_EQ(withoutBreaks(parser.GetJoinedLines(i)), withoutBreaks(texts[size_t(i)]));
        }
      }
    }
}

namespace {

// Ordinary Japanese mails read as they always were: 8bit Shift_JIS and
// 7bit ISO-2022-JP bodies, bytes from the code charts.
struct OrdinaryRow {
    const char* Name;
    QByteArray Text;
    QStringList Body;
};

TEST(DBXParser, OrdinaryJapaneseMailsReadAsBefore)
{
    const OrdinaryRow rows[] = {
        {"Shift_JIS 8bit, as Outlook Express stored Japanese mail",
         "From: a@example.jp\r\nSubject: sjis\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=Shift_JIS\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "\x93\xfa\x96\x7b\x8c\xea\r\n\x81\x75\x8f\xe3\x81\x76" "end\r\n",
         {QStringLiteral("日本語"), QStringLiteral("「上」end")}},
        {"ISO-2022-JP 7bit, the usual Japanese mail",
         "From: a@example.jp\r\nSubject: jis\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
         "\x1b$BF|K\\8l\x1b(B\r\n\x1b$B!V>e!W\x1b(Bend",
         {QStringLiteral("日本語"), QStringLiteral("「上」end")}},
    };
    std::vector<Message> messages;
    // Both mails go into one leaf, in the order of the rows.
    for (const OrdinaryRow& row : rows)
        messages.push_back(Mail(row.Text));
    const DbxStore store(Build(File{Leaf(std::move(messages))}).Bytes);
    TDBXParser parser(store.Path(), TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), int(std::size(rows)));
    for (int i = 0; i < parser.GetCount(); ++i) {
        SCOPED_TRACE(rows[i].Name);
        // Each body comes out as two lines, because the CR LF after the first Japanese line splits
        // them.
        EXPECT_EQ(parser.CreateMail(i, QString())->GetBody(), rows[i].Body);
    }
}

} // namespace

// An Outlook Express folder rewritten in place after the search: each
// message read again under the hash the search took gives the mail it tested
// or the store-changed error, never the other text.
TEST(DBXParser, AMessageChangedSinceTheSearchIsThatMailsError)
{
    const DbxStore store(Build(File{LeafOfSubjects({"a", "b"})}).Bytes);
    TDBXParser parser(store.Path(), TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), 2);
    std::vector<TMailIdentity> identities;
    for (int index = 0; index < 2; ++index) {
        // Kept alive around CreateMail, the record takes the identity of the mail that was read;
        // Known() shows that it took one.
        const TMailIdentityRecord search;
        parser.CreateMail(index, QString());
        ASSERT_TRUE(search.Identity().Known());
        identities.push_back(search.Identity());
    }
    // Different texts give different hashes, so each check below can match only its own mail.
    EXPECT_NE(identities[0].Hash, identities[1].Hash);
    // The same layout, so message 2's text stands where it stood.
    ASSERT_TRUE(WriteFile(store.Path(), Build(File{LeafOfSubjects({"a", "c"})}).Bytes));

    const auto readAgain = [&](int index, const std::function<void()>& read) -> QString {
        // While the check is alive, a read compares the mail with the identity taken earlier; the
        // text of any Exception is returned, or an empty string when none is raised.
        const TMailIdentityCheck check(identities[size_t(index)]);
        try {
            read();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const QString viaMail = readAgain(index, [&] { parser.CreateMail(index, QString()); });
        const QString viaLines = readAgain(index, [&] { parser.GetLines(index); });
        // Message 0 is unchanged and reads as before. Message 1 now holds "c" where "b" was, so it
        // raises the changed error, which names the path, from both CreateMail and GetLines.
        if (index == 0) {
            EXPECT_EQ(viaMail, QString());
            EXPECT_EQ(viaLines, QString());
        } else {
            EXPECT_TRUE(viaMail.contains(QStringLiteral("は検索で読んだ後に変更されました"))) << viaMail.toStdString();
            EXPECT_TRUE(viaMail.contains(store.Path())) << viaMail.toStdString();
            EXPECT_EQ(viaLines, viaMail);
        }
    }
}

// A binary attachment, an 8bit one that is no text and UTF-16 text sent
// 8bit are bytes, not lines: saved with exactly the bytes put in, whatever
// their CR and LF bytes (blocks of 7 bytes split them), and written by the
// .eml export as they stand.
TEST(DBXParser, PartsThatAreBytesAreSavedAndExportedAsStored)
{
    // Runs once without and once with ManyShortLines, as passed to StoredAttachmentsMail.
    for (const int shortLines : {0, ManyShortLines}) {
        SCOPED_TRACE(shortLines);
        // Blocks of 7 bytes split CR LF pairs across block boundaries.
        const DbxStore store(
            Build(File{Leaf({MailMessage(StoredAttachmentsMail("\r\n", shortLines), 7)})}).Bytes);
        TDBXParser parser(store.Path(), TMailParseOptions());
        ASSERT_EQ(parser.GetCount(), 1);
        ExpectStoredAttachments(parser, 0, false, shortLines);
    }
}

// A UTF-16 text that is a mail's one part, sent 8bit as an attachment: its
// file holds the text's bytes, never the CR LF that ends the message.
TEST(DBXParser, AWideSinglePartAttachmentIsSavedWithoutTheMailsLastBreak)
{
    // Blocks of 7 bytes again, so the text's line breaks straddle blocks.
    const DbxStore store(Build(File{Leaf({MailMessage(WideAttachmentMail("\r\n"), 7)})}).Bytes);
    TDBXParser parser(store.Path(), TMailParseOptions());
    ASSERT_EQ(parser.GetCount(), 1);
    ExpectWideAttachmentSaved(parser, 0);
}
