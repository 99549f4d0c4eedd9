/*
 * Tests TArchiver and the format classes it dispatches to (TUnLha, TUnZip, TTar). It covers
 * choosing a format from a file name, loading the backing libraries, and unpacking archives that
 * the fixtures build in memory: libarchive-written ZIP and TAR, and hand-built LZH and CAB byte
 * streams, often with CP932 member names. Results are compared as Tree() snapshots of the unpack
 * folder. Hostile or damaged archives must make Melt return false with a message, and they must
 * leave the temporary folder exactly as it was, including folders that the test created
 * beforehand.
 */
#include "text/CommonArchiversLibrary.h"

#include "platform/Exception.h"
#include "text/ArchiveFixturesSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace fixtures;

namespace {

// CP932 bytes from the JIS X 0208 / Shift_JIS code chart, with the code points.
const QByteArray kMailSjis("\x83\x81\x81\x5B\x83\x8B");         // メール
// Each CP932 byte string is paired with the QString that unpacking must produce, so expected trees
// can be written in Unicode.
const QString kMail = QStringLiteral(u"\u30E1\u30FC\u30EB");
// A trail byte of 0x5C equals the ASCII backslash, so code that splits the raw name on separators
// would cut this character in half.
const QByteArray kSoSjis("\x83\x5C");                           // ソ: trail byte 0x5C
const QString kSo = QStringLiteral(u"\u30BD");
const QByteArray kHyouSjis("\x95\x5C");                         // 表: trail byte 0x5C
const QString kHyou = QStringLiteral(u"\u8868");
// Both trail bytes are ASCII capital letters; the LZH row uses them for the names it says liblhasa
// would break.
const QByteArray kAiSjis("\x83\x41\x83\x43");                   // アイ: trail bytes 'A', 'C'
const QString kAi = QStringLiteral(u"\u30A2\u30A4");
const QByteArray kJushinSjis("\x8E\xF3\x90\x4D");               // 受信
const QString kJushin = QStringLiteral(u"\u53D7\u4FE1");
// Used only by the rows whose archive flags member names as UTF-8, where the bytes must not be
// read as CP932.
const QByteArray kJushinUtf8("\xE5\x8F\x97\xE4\xBF\xA1");       // 受信 in UTF-8

// kBox1 lacks a final newline and kBox2 has one, so the rows also check that member contents come
// out byte for byte, not line by line.
const QByteArray kBox1("From a@example.jp Mon Jan  1 00:00:00 2024\nSubject: one\n\nbody one");
const QByteArray kBox2("From b@example.jp Mon Jan  1 00:00:00 2024\nSubject: two\n\nbody two\n");

// Every file and folder below `root`, as "path=contents" and "path/", sorted.
QStringList Tree(const QString& root)
{
    QStringList out;
    // Hidden and system entries are included, so a stray dot-file written by an extraction still
    // shows up in the snapshot.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = base.relativeFilePath(path);
        // The link check comes first because QFileInfo::isDir follows links. A link to a folder is
        // recorded as "-> link" instead of being listed as a folder, and its target is not listed.
        if (info.isSymLink()) {
            out << relative + QStringLiteral(" -> link");
        } else if (info.isDir()) {
            out << relative + QLatin1Char('/');
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            // Contents are decoded as UTF-8 so that a file compares equal to Line(path, bytes)
            // built from the same bytes.
            out << relative + QLatin1Char('=') + QString::fromUtf8(f.readAll());
        }
    }
    // Iteration order is not defined, so the list is sorted; callers sort their expected lists the
    // same way before comparing.
    out.sort();
    return out;
}

// Builds one expected entry in the same "path=contents" form that Tree produces for a file.
QString Line(const QString& path, const QByteArray& contents)
{
    return path + QLatin1Char('=') + QString::fromUtf8(contents);
}

// ----------------------------------------------------------- GetArchiveType

struct TypeRow {
    const char* Row;
    QString FileName;
    TArchieveType Expected;
};

// The rows show that only the text after the last dot counts, compared without regard to ASCII
// case. "a.tar.gz" is TAR through "gz", a trailing dot or space gives NONE, a dot in a folder name
// is ignored, "/x/.zip" still counts as ZIP, and full-width letters are not folded to ASCII.
TEST(CommonArchiversLibrary, ArchiveTypeFollowsTheUpperCasedExtension)
{
    const TypeRow rows[] = {
        {"mixed case LZS", QStringLiteral("mail.LzS"), TArchieveType::LZH},
        {"lzh", QStringLiteral("/x/mail.lzh"), TArchieveType::LZH},
        {"lha", QStringLiteral("a.lha"), TArchieveType::LZH},
        {"zip", QStringLiteral("a.Zip"), TArchieveType::ZIP},
        {"jar", QStringLiteral("a.jar"), TArchieveType::ZIP},
        {"cab", QStringLiteral("a.CAB"), TArchieveType::CAB},
        {"tar", QStringLiteral("a.tar"), TArchieveType::TAR},
        {"tgz", QStringLiteral("a.tgz"), TArchieveType::TAR},
        {"taz", QStringLiteral("a.taz"), TArchieveType::TAR},
        {"gz", QStringLiteral("a.gz"), TArchieveType::TAR},
        {".tar.gz is TAR", QStringLiteral("a.tar.gz"), TArchieveType::TAR},
        {"mbox", QStringLiteral("a.mbox"), TArchieveType::NONE},
        {"no dot", QStringLiteral("mailbox"), TArchieveType::NONE},
        {"dot only in a folder name", QStringLiteral("/x/old.zip/mailbox"), TArchieveType::NONE},
        {"dot at the end", QStringLiteral("a.zip."), TArchieveType::NONE},
        {"extension padded", QStringLiteral("a.zip "), TArchieveType::NONE},
        {"name that is only an extension", QStringLiteral("/x/.zip"), TArchieveType::ZIP},
        {"full-width letters are not ASCII", QStringLiteral(u"a.\uFF5A\uFF49\uFF50"),
         TArchieveType::NONE},
        {"vertical bar is a legal Linux name", QStringLiteral("in|box.mbox"),
         TArchieveType::NONE},
        {"quotes and angle brackets too", QStringLiteral("\"<a>\".tgz"), TArchieveType::TAR},
        {"control character", QStringLiteral("a\tb.lzh"), TArchieveType::LZH},
    };
    for (const TypeRow& row : rows)
        EXPECT_EQ(TArchiver::GetArchiveType(row.FileName), row.Expected) << row.Row;
}

// A NUL inside a name makes the type lookup, Melt's archive path and Melt's destination each throw
// Exception, rather than returning false or NONE.
TEST(CommonArchiversLibrary, NulInANameIsRefused)
{
    const QString name = QStringLiteral("a") + QChar(0) + QStringLiteral(".zip");
    EXPECT_THROW(TArchiver::GetArchiveType(name), Exception);
    TArchiver archiver;
    EXPECT_THROW(archiver.Melt(name, QStringLiteral("/tmp/never")), Exception);
    TUnZip zip;
    EXPECT_THROW(zip.Melt(QStringLiteral("/tmp/a.zip"), name), Exception);
}

// ------------------------------------------------------- library operations

TEST(CommonArchiversLibrary, LibrariesAnswerAsLoaded)
{
    struct Row {
        const char* Row;
        TArchieveType Type;
        QString DllName;
        // True where GetVersion must be positive; the liblhasa row expects zero or less.
        bool HasVersion;
    };
    const Row rows[] = {
        {"LZH", TArchieveType::LZH, QStringLiteral("liblhasa.so.0"), false},
        {"ZIP", TArchieveType::ZIP, QStringLiteral("libarchive.so.13"), true},
        {"CAB", TArchieveType::CAB, QStringLiteral("libarchive.so.13"), true},
        {"TAR", TArchieveType::TAR, QStringLiteral("libarchive.so.13"), true},
    };
    for (const Row& row : rows) {
        // The test expects an empty string, meaning no complaint, for each loaded type and also
        // for NONE.
        EXPECT_EQ(TArchiver::HasArchiveDll(row.Type), QString()) << row.Row;
        // get() is called on the result, so it is an owning smart pointer. Its null check is an
        // ASSERT because the calls below would dereference it.
        auto file = TArchiver::GetArchiveFile(row.Type);
        ASSERT_NE(file, nullptr) << row.Row;
        // LoadDll runs before CheckDll, and a successful check leaves GetOutput empty.
        EXPECT_TRUE(file->LoadDll()) << row.Row;
        EXPECT_NO_THROW(file->CheckDll()) << row.Row;
        EXPECT_EQ(file->GetDllName(), row.DllName) << row.Row;
        EXPECT_EQ(file->GetVersion() > 0, row.HasVersion) << row.Row;
        EXPECT_EQ(file->GetOutput(), QString()) << row.Row;
    }
    // NONE has no handler, so callers of GetArchiveFile must handle nullptr.
    EXPECT_EQ(TArchiver::GetArchiveFile(TArchieveType::NONE), nullptr);
    EXPECT_EQ(TArchiver::HasArchiveDll(TArchieveType::NONE), QString());
    // The file-name overload picks a handler through the same extension rule; dynamic_cast checks
    // the concrete class, for example that .lzs gives TUnLha.
    EXPECT_NE(dynamic_cast<TUnLha*>(TArchiver::GetArchiveFile(QStringLiteral("a.lzs")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TTar*>(TArchiver::GetArchiveFile(QStringLiteral("a.tar.gz")).get()),
              nullptr);
}

// An unrecognised extension fails before anything is opened: Melt returns false, the fixed message
// is set, and the destination folder is never created.
TEST(CommonArchiversLibrary, UnknownExtensionIsRefusedWithTheMessage)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("out"));
    TArchiver archiver;
    EXPECT_FALSE(archiver.Melt(tmp.filePath(QStringLiteral("a.rar")), dir));
    EXPECT_EQ(archiver.GetMessage(), QStringLiteral("拡張子から圧縮形式を判別できませんでした。"));
    EXPECT_FALSE(QFileInfo::exists(dir));
}

// ------------------------------------------------------------- extraction

struct MeltRow {
    const char* Row;
    QString ArchiveName;
    // Writes the archive to the given path and returns false on failure; the test then stops with
    // ASSERT_TRUE.
    std::function<bool(const QString& path)> Make;
    // Need not be sorted; the test sorts a copy before comparing.
    QStringList Expected; // Tree() of the unpack folder
};

// Built by a function because each row holds a closure over its own entry list.
std::vector<MeltRow> MeltRows()
{
    // The first member's folder is written with '/' and its name is all CP932. The second name is
    // two characters whose trail bytes are both 0x5C.
    const std::vector<Entry> twoBoxes = {
        {kMailSjis + "/" + kJushinSjis + ".mbox", kBox1},
        {kSoSjis + kHyouSjis + ".mbox", kBox2},
    };
    // The nested member also produces a folder entry "メール/" in Tree, even though the archive lists
    // no folder.
    const QStringList twoBoxesTree = {
        kMail + QLatin1Char('/'),
        Line(kMail + QLatin1Char('/') + kJushin + QStringLiteral(".mbox"), kBox1),
        Line(kSo + kHyou + QStringLiteral(".mbox"), kBox2),
    };
    // Captures kind and entries by value, so each closure keeps its own copy after MeltRows
    // returns.
    auto lib = [](LibarchiveKind kind, std::vector<Entry> entries) {
        return [kind, entries](const QString& path) { return WriteLibarchive(path, kind, entries); };
    };
    // Used for LZH and CAB, which the fixtures assemble byte by byte instead of writing through
    // libarchive.
    auto bytes = [](QByteArray content) {
        return [content](const QString& path) { return WriteFile(path, content); };
    };
    // Beyond the CP932 names, these rows pin several unpacking rules. A plain gzip always unpacks
    // to a file called "data". A duplicate name gets "(2)" before its extension. Backslashes and
    // LZH 0xFF separators become folders. An LZH archive without its closing 0 byte is still
    // accepted.
    return {
        {"zip with CP932 names (0x5C trail bytes) and a first member without final LF",
         QStringLiteral("mail.zip"), lib(LibarchiveKind::Zip, twoBoxes), twoBoxesTree},
        {"jar is a zip", QStringLiteral("mail.JAR"), lib(LibarchiveKind::Zip, twoBoxes),
         twoBoxesTree},
        {"zip with names flagged UTF-8", QStringLiteral("utf8.zip"),
         lib(LibarchiveKind::ZipUtf8, {{kJushinUtf8 + ".mbox", kBox1}}),
         {Line(kJushin + QStringLiteral(".mbox"), kBox1)}},
        {"zip from a Windows archiver: backslash separators, folder entry",
         QStringLiteral("win.zip"),
         lib(LibarchiveKind::Zip,
             {{"box\\", {}, EntryKind::Folder}, {"box\\" + kSoSjis + ".mbox", kBox1}}),
         {QStringLiteral("box/"), Line(QStringLiteral("box/") + kSo + QStringLiteral(".mbox"),
                                       kBox1)}},
        {"tar with CP932 names", QStringLiteral("mail.tar"), lib(LibarchiveKind::Tar, twoBoxes),
         twoBoxesTree},
        {"tgz", QStringLiteral("mail.tgz"), lib(LibarchiveKind::Tgz, twoBoxes), twoBoxesTree},
        {"tar.gz", QStringLiteral("mail.tar.gz"), lib(LibarchiveKind::Tgz, twoBoxes),
         twoBoxesTree},
        {"tar.Z as .taz", QStringLiteral("mail.taz"), lib(LibarchiveKind::TarZ, twoBoxes),
         twoBoxesTree},
        {"plain gzip file", QStringLiteral("inbox.mbox.gz"),
         lib(LibarchiveKind::GzipPlain, {{"inbox.mbox", kBox2}}), {Line(QStringLiteral("data"), kBox2)}},
        {"tar holding the same name twice keeps both", QStringLiteral("twice.tar"),
         lib(LibarchiveKind::Tar, {{"a.mbox", kBox1}, {"./a.mbox", kBox2}}),
         {Line(QStringLiteral("a.mbox"), kBox1), Line(QStringLiteral("a(2).mbox"), kBox2)}},
        {"empty member", QStringLiteral("empty.tar"), lib(LibarchiveKind::Tar, {{"e.mbox", {}}}),
         {QStringLiteral("e.mbox=")}},
        {"lzh level 0: CP932 names liblhasa would break (0x5C, all-caps trail bytes)",
         QStringLiteral("MAIL.LZH"),
         bytes(LzhArchive({LzhLevel0Member(kMailSjis + "\\" + kSoSjis + ".MBX", kBox1),
                           LzhLevel0Member(kAiSjis + ".MBX", kBox2)})),
         {kMail + QLatin1Char('/'), Line(kMail + QLatin1Char('/') + kSo + QStringLiteral(".MBX"), kBox1),
          Line(kAi + QStringLiteral(".MBX"), kBox2)}},
        {"lzh level 2: folder with 0xFF separators", QStringLiteral("mail.lha"),
         bytes(LzhArchive({LzhLevel2Member(kMailSjis + "\xFF" + "sub\xFF", kHyouSjis + ".mbox", kBox1),
                           LzhLevel2Member({}, "top.mbox", kBox2)})),
         {kMail + QLatin1Char('/'), kMail + QStringLiteral("/sub/"),
          Line(kMail + QStringLiteral("/sub/") + kHyou + QStringLiteral(".mbox"), kBox1),
          Line(QStringLiteral("top.mbox"), kBox2)}},
        {"lzh level 1: name in the base header, folder in an extended header",
         QStringLiteral("mail.lzh"),
         bytes(LzhArchive({LzhLevel1Member(kJushinSjis + "\xFF", kSoSjis + ".mbox", kBox1),
                           LzhLevel1Member({}, "top.mbox", kBox2)})),
         {kJushin + QLatin1Char('/'), Line(kJushin + QLatin1Char('/') + kSo + QStringLiteral(".mbox"), kBox1),
          Line(QStringLiteral("top.mbox"), kBox2)}},
        {"lzh without the closing 0 byte", QStringLiteral("noend.lzs"),
         bytes(LzhArchive({LzhLevel0Member("a.mbox", kBox1)}, false)),
         {Line(QStringLiteral("a.mbox"), kBox1)}},
        {"cab with CP932 names", QStringLiteral("mail.cab"),
         bytes(CabArchive({{kJushinSjis + ".mbox", kBox1}, {"b.mbox", kBox2}})),
         {Line(kJushin + QStringLiteral(".mbox"), kBox1), Line(QStringLiteral("b.mbox"), kBox2)}},
        {"cab with names flagged UTF-8", QStringLiteral("utf8.cab"),
         bytes(CabArchive({{kJushinUtf8 + ".mbox", kBox1}}, true)),
         {Line(kJushin + QStringLiteral(".mbox"), kBox1)}},
    };
}

// Each row gets a fresh temporary folder. The parent of the unpack folder ("new") does not exist,
// so Melt must create intermediate folders.
TEST(CommonArchiversLibrary, MeltWritesEveryMemberBelowTheFolder)
{
    for (const MeltRow& row : MeltRows()) {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath(row.ArchiveName);
        ASSERT_TRUE(row.Make(archive)) << row.Row;
        const QString dir = tmp.filePath(QStringLiteral("new/out"));
        TArchiver archiver;
        EXPECT_TRUE(archiver.Melt(archive, dir)) << row.Row << ": "
                                                  << archiver.GetMessage().toStdString();
        QStringList expected = row.Expected;
        expected.sort();
        EXPECT_EQ(Tree(dir), expected) << row.Row;
        auto file = TArchiver::GetArchiveFile(archive);
        // CheckArchive must also accept every archive that unpacked, and its output is shown if it
        // fails.
        EXPECT_TRUE(file->CheckArchive(archive)) << row.Row << ": "
                                                 << file->GetOutput().toStdString();
    }
}

// An existing a.mbox is kept and the archive's member goes to a(2).mbox, the same renaming used
// for duplicate members.
TEST(CommonArchiversLibrary, MeltIntoAnExistingFolderNeverOverwrites)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(WriteLibarchive(archive, LibarchiveKind::Zip, {{"a.mbox", kBox2}}));
    const QString dir = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/a.mbox"), "kept"));
    TArchiver archiver;
    ASSERT_TRUE(archiver.Melt(archive, dir)) << archiver.GetMessage().toStdString();
    // This order is the sorted one: '(' (0x28) sorts before '.' (0x2E), so "a(2).mbox" comes
    // before "a.mbox".
    EXPECT_EQ(Tree(dir), (QStringList {QStringLiteral("a(2).mbox=") + QString::fromUtf8(kBox2),
                                       QStringLiteral("a.mbox=kept")}));
}

// ---------------------------------------------------------- hostile archives

struct HostileRow {
    const char* Row;
    QString ArchiveName;
    // Makes the archive; `victim` is an absolute folder outside the unpack folder.
    std::function<bool(const QString& path, const QByteArray& victim)> Make;
    // Matched as a substring of the message, so one fragment covers several messages that share
    // it.
    const char* Reason; // part of the expected message
};

// The copy is taken by value and loses its last third: 300 bytes become 200.
QByteArray Truncated(QByteArray bytes)
{
    bytes.chop(bytes.size() / 3);
    return bytes;
}

std::vector<HostileRow> HostileRows()
{
    // The literal "VICTIM" in a name or link target is replaced with the absolute victim path,
    // which exists only once the test's temporary folder is made.
    auto lib = [](LibarchiveKind kind, std::vector<Entry> entries) {
        return [kind, entries](const QString& path, const QByteArray& victim) {
            std::vector<Entry> resolved = entries;
            for (Entry& e : resolved) {
                e.Name.replace("VICTIM", victim);
                e.Target.replace("VICTIM", victim);
            }
            return WriteLibarchive(path, kind, resolved);
        };
    };
    auto truncatedLib = [](LibarchiveKind kind) {
        return [kind](const QString& path, const QByteArray&) {
            std::vector<Entry> entries = {{"a.mbox", QByteArray(20000, 'a') + kBox1},
                                          {"b.mbox", QByteArray(20000, 'b') + kBox2}};
            // The full archive is written first and then overwritten with its cut copy; the &&
            // skips the cut if the first write failed.
            return WriteLibarchive(path, kind, entries) && WriteFile(path, Truncated(ReadFile(path)));
        };
    };
    auto bytes = [](QByteArray content) {
        return [content](const QString& path, const QByteArray&) { return WriteFile(path, content); };
    };
    // Overwrites the third-to-last byte of an otherwise valid member; the row expects this to be
    // reported as a CRC failure.
    QByteArray badCrc = LzhLevel0Member("a.mbox", kBox1);
    badCrc[badCrc.size() - 3] = 'X';
    // Byte 1 is raised by one so the header no longer matches its checksum; the row expects the
    // damaged-archive message, not a CRC one.
    QByteArray badChecksum = LzhLevel0Member("a.mbox", kBox1);
    badChecksum[1] = char(badChecksum[1] + 1);
    // Rows fall into groups: escapes through ".." (with '/' or '\'), absolute names, symbolic and
    // hard links, a FIFO, truncated or damaged data, files that are not archives, and a missing
    // archive. Several rows put a valid member first, so refusal must also undo earlier writes.
    return {
        {"zip member ../x", QStringLiteral("up.zip"),
         lib(LibarchiveKind::Zip, {{"ok.mbox", kBox1}, {"../x.mbox", kBox2}}), "外を指す"},
        {"tar member a/../../x", QStringLiteral("up.tar"),
         lib(LibarchiveKind::Tar, {{"ok.mbox", kBox1}, {"a/../../x.mbox", kBox2}}), "外を指す"},
        {"tar member with backslashes ..\\x", QStringLiteral("up2.tar"),
         lib(LibarchiveKind::Tar, {{"..\\x.mbox", kBox2}}), "外を指す"},
        {"lzh member ..\\x", QStringLiteral("up.lzh"),
         bytes(LzhArchive({LzhLevel0Member("a.mbox", kBox1), LzhLevel0Member("..\\x.mbox", kBox2)})),
         "外を指す"},
        {"lzh level 2 folder ..", QStringLiteral("up2.lzh"),
         bytes(LzhArchive({LzhLevel2Member("..\xFF", "x.mbox", kBox2)})), "外を指す"},
        {"absolute name", QStringLiteral("abs.tar"),
         lib(LibarchiveKind::Tar, {{"ok.mbox", kBox1}, {"VICTIM/x.mbox", kBox2}}), "絶対パス"},
        {"symbolic link pointing out", QStringLiteral("link.tar"),
         lib(LibarchiveKind::Tar,
             {{"ok.mbox", kBox1}, {"out", {}, EntryKind::Symlink, "VICTIM"}, {"out/x.mbox", kBox2}}),
         "リンク"},
        {"zip symbolic link", QStringLiteral("link.zip"),
         lib(LibarchiveKind::Zip, {{"out", {}, EntryKind::Symlink, "VICTIM"}}), "リンク"},
        {"hard link", QStringLiteral("hard.tar"),
         lib(LibarchiveKind::Tar, {{"ok.mbox", kBox1}, {"h.mbox", {}, EntryKind::Hardlink, "ok.mbox"}}),
         "リンク"},
        {"FIFO", QStringLiteral("fifo.tar"),
         lib(LibarchiveKind::Tar, {{"ok.mbox", kBox1}, {"pipe", {}, EntryKind::Fifo}}), "特殊"},
        {"truncated zip", QStringLiteral("cut.zip"), truncatedLib(LibarchiveKind::Zip), "壊れて"},
        {"truncated tar", QStringLiteral("cut.tar"), truncatedLib(LibarchiveKind::Tar), "壊れて"},
        {"truncated tgz", QStringLiteral("cut.tgz"), truncatedLib(LibarchiveKind::Tgz), "壊れて"},
        {"truncated lzh", QStringLiteral("cut.lzh"),
         bytes(Truncated(LzhArchive({LzhLevel0Member("a.mbox", kBox1),
                                     LzhLevel0Member("b.mbox", QByteArray(300, 'b'))}))),
         "壊れて"},
        {"lzh cut inside the second header", QStringLiteral("cuthdr.lzh"),
         bytes(LzhArchive({LzhLevel0Member("a.mbox", kBox1),
                           LzhLevel0Member("b.mbox", kBox2).left(10)}, false)),
         "壊れて"},
        {"lzh with a damaged member", QStringLiteral("crc.lzh"), bytes(LzhArchive({badCrc})),
         "CRC"},
        {"lzh with a damaged header checksum", QStringLiteral("sum.lzh"),
         bytes(LzhArchive({LzhLevel0Member("a.mbox", kBox1), badChecksum})), "壊れて"},
        {"text file named .lzh", QStringLiteral("text.lzh"), bytes(kBox1), "壊れて"},
        {"text file named .tar", QStringLiteral("text.tar"), bytes(kBox1 + kBox2), "書庫"},
        {"text file named .zip", QStringLiteral("text.zip"), bytes(kBox1), "壊れて"},
        {"text file named .cab", QStringLiteral("text.cab"), bytes(kBox1), "壊れて"},
        {"empty file named .gz", QStringLiteral("empty.gz"), bytes({}), "書庫"},
        {"empty file named .lzh", QStringLiteral("empty.lzh"), bytes({}), "壊れて"},
        {"missing archive", QStringLiteral("missing.zip"),
         [](const QString&, const QByteArray&) { return true; }, "開けません"},
    };
}

TEST(CommonArchiversLibrary, HostileOrDamagedArchivesAreRefusedWithNothingLeft)
{
    for (const HostileRow& row : HostileRows()) {
        QTemporaryDir tmp;
        const QString victim = tmp.filePath(QStringLiteral("victim"));
        ASSERT_TRUE(QDir().mkpath(victim));
        const QString archive = tmp.filePath(QStringLiteral("arc/") + row.ArchiveName);
        // The "arc" folder must exist before Make writes the archive into it.
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("arc"))));
        // encodeName gives the victim path as local 8-bit bytes, the form the fixtures put into
        // entry names.
        ASSERT_TRUE(row.Make(archive, QFile::encodeName(victim))) << row.Row;
        // "../x" from tmp/arc/work/out lands in tmp/arc/work: check the whole tree.
        const QString dir = tmp.filePath(QStringLiteral("arc/work/out"));
        // Taken after the archive and victim exist, so both snapshots contain them and only
        // changes made by Melt differ.
        const QStringList before = Tree(tmp.path());

        TArchiver archiver;
        EXPECT_FALSE(archiver.Melt(archive, dir)) << row.Row;
        const QString message = archiver.GetMessage();
        // Every refusal must start with the same sentence naming the full archive path, followed
        // by the reason.
        EXPECT_TRUE(message.startsWith(QStringLiteral("書庫「") + archive
                                       + QStringLiteral("」を展開できませんでした。")))
            << row.Row << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.Reason)))
            << row.Row << ": " << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir)) << row.Row;
        // mkpath made "work" above the unpack folder; nothing else may appear.
        QStringList after = Tree(tmp.path());
        // Only the work folder may be added; a file escaping into arc/work or victim makes the
        // comparison fail.
        after.removeAll(QStringLiteral("arc/work/"));
        EXPECT_EQ(after, before) << row.Row;

        auto file = TArchiver::GetArchiveFile(archive);
        // Reason is a const char*, so it is wrapped in std::string to compare text rather than
        // pointer addresses.
        if (row.Reason == std::string("開けません")) {
            EXPECT_FALSE(file->CheckArchive(archive)) << row.Row;
            EXPECT_EQ(file->GetOutput(), QStringLiteral("書庫ファイルが見つかりません。")) << row.Row;
        }
        // Only the damaged and missing rows are rechecked with CheckArchive. For the path, link
        // and special-file rows, only the Melt refusal is checked.
        if (row.Reason == std::string("壊れて") || row.Reason == std::string("CRC")) {
            EXPECT_FALSE(file->CheckArchive(archive)) << row.Row;
            EXPECT_FALSE(file->GetOutput().isEmpty()) << row.Row;
        }
    }
}

// The pre-existing out/sub and out/sub/mine must survive. Anything the failed extraction created
// (sub/ok.mbox, sub/deeper) must be gone, and ../x.mbox must never appear.
TEST(CommonArchiversLibrary, FailureInAnExistingFolderRemovesOnlyWhatItWrote)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("up.tar"));
    ASSERT_TRUE(WriteLibarchive(archive, LibarchiveKind::Tar,
                                {{"sub/ok.mbox", kBox1}, {"sub/deeper/", {}, EntryKind::Folder},
                                 {"../x.mbox", kBox2}}));
    const QString dir = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/sub/mine"), "mine"));
    // Calling TUnZip directly on a tar file bypasses the extension check; it must refuse and say
    // why in GetOutput.
    TUnZip wrongKind;
    EXPECT_FALSE(wrongKind.Melt(archive, dir));
    EXPECT_FALSE(wrongKind.GetOutput().isEmpty());
    TTar tar;
    EXPECT_FALSE(tar.Melt(archive, dir));
    EXPECT_EQ(Tree(dir), (QStringList {QStringLiteral("sub/"), QStringLiteral("sub/mine=mine")}));
}

// A link already inside the unpack folder points at victim. Writing sub/x.mbox through it would
// put a file there, so Melt must fail and victim must stay empty.
TEST(CommonArchiversLibrary, ALinkPlacedInTheFolderIsNotFollowed)
{
    QTemporaryDir tmp;
    const QString victim = tmp.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(victim));
    const QString dir = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // ::symlink returns 0 on success; both paths go through encodeName because the call takes
    // native byte strings.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                        QFile::encodeName(dir + QStringLiteral("/sub")).constData()),
              0);
    const QString archive = tmp.filePath(QStringLiteral("a.tar"));
    ASSERT_TRUE(WriteLibarchive(archive, LibarchiveKind::Tar, {{"sub/x.mbox", kBox1}}));
    TTar tar;
    EXPECT_FALSE(tar.Melt(archive, dir));
    EXPECT_EQ(Tree(victim), QStringList());
}

} // namespace
