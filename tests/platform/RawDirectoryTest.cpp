/*
 * Builds a temporary folder whose entries have raw byte names, some of them not UTF-8, and several
 * kinds, then checks TRawDirectory against it. The fixture makes every kEntries row in SetUp and
 * removes the tree by bytes in TearDown. The tests check that the listing gives each name's bytes
 * together with whether it is a regular file, and that Rewind restarts it. They check that
 * OpenForReading opens only regular files and refuses any name that is not a direct entry. They
 * also check that it keeps working after the folder is renamed, and that a path that is no folder
 * leaves the object invalid.
 */
#include "platform/RawDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shift_JIS bytes from the JIS X 0208 code chart: 日 (U+65E5) is 0x93 0xFA,
// 本 (U+672C) is 0x96 0x7B. Neither is valid UTF-8.
const QByteArray kNichiSjis("\x93\xFA");
const QByteArray kHonSjis("\x96\x7B");

// LinkToFile and LinkToFolder also create a "<raw>.target" entry beside the link; the other link
// kinds point outside the folder or at nothing.
enum class TKind { File, Folder, Fifo, LinkToFile, LinkToFolder, LinkToDevice, DanglingLink };

struct EntryRow {
    const char* name;
    QByteArray raw;  // the entry's name bytes
    TKind kind;
    bool isFile;     // what the listing must say
    bool opens;      // whether OpenForReading gives a stream
};

// isFile follows links: a link to a regular file counts as a file, while a link to a folder, a
// link to a device, a dangling link, a FIFO and a folder do not.
const EntryRow kEntries[] = {
    {"plain ASCII file", "a.eml", TKind::File, true, true},
    {"hidden file", ".hidden.eml", TKind::File, true, true},
    {"Shift_JIS name from a Windows archive", kNichiSjis + ".eml", TKind::File, true, true},
    {"Latin-1 name", "caf\xE9.eml", TKind::File, true, true},
    {"UTF-8 name", "\xE6\x97\xA5.txt", TKind::File, true, true},
    {"link to a Shift_JIS-named file", kHonSjis + ".eml", TKind::LinkToFile, true, true},
    {"Shift_JIS folder", kNichiSjis + kHonSjis, TKind::Folder, false, false},
    {"FIFO: refused without waiting for a writer", "pipe.eml", TKind::Fifo, false, false},
    {"link to a folder", "dir-link", TKind::LinkToFolder, false, false},
    {"link to a device", "null.eml", TKind::LinkToDevice, false, false},
    {"dangling link", "gone.eml", TKind::DanglingLink, false, false},
};

// Each file's content includes its own name bytes, so reading the wrong entry shows up as a
// content mismatch.
QByteArray ContentOf(const EntryRow& row)
{
    return "content of " + row.raw + "\n";
}

QByteArray Join(const QString& folder, const QByteArray& raw)
{
    // The folder goes through QFile::encodeName, but the entry bytes are appended unchanged, so
    // non-UTF-8 names reach the system calls intact.
    return QFile::encodeName(folder) + '/' + raw;
}

bool WriteRaw(const QByteArray& path, const QByteArray& bytes)
{
    // O_EXCL makes the call fail if the entry already exists, so two rows with one name fail
    // SetUp; success needs both the whole write and the close.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

bool Make(const QString& folder, const EntryRow& row)
{
    const QByteArray path = Join(folder, row.raw);
    switch (row.kind) {
    case TKind::File:
        return WriteRaw(path, ContentOf(row));
    case TKind::Folder:
        return ::mkdir(path.constData(), 0700) == 0;
    case TKind::Fifo:
        return ::mkfifo(path.constData(), 0600) == 0;
    case TKind::LinkToFile:
        // The link's target is relative, so it resolves against the folder that holds the link.
        return WriteRaw(path + ".target", ContentOf(row)) && ::symlink((row.raw + ".target").constData(), path.constData()) == 0;
    case TKind::LinkToFolder:
        return ::mkdir((path + ".target").constData(), 0700) == 0 &&
               ::symlink((row.raw + ".target").constData(), path.constData()) == 0;
    case TKind::LinkToDevice:
        return ::symlink("/dev/null", path.constData()) == 0;
    case TKind::DanglingLink:
        return ::symlink("nowhere", path.constData()) == 0;
    }
    // Reached only for a value outside TKind.
    return false;
}

// Every row made, plus the targets of the links (named "<raw>.target").
std::map<QByteArray, bool> ExpectedListing()
{
    std::map<QByteArray, bool> expected;
    for (const EntryRow& row : kEntries) {
        expected[row.raw] = row.isFile;
        if (row.kind == TKind::LinkToFile)
            expected[row.raw + ".target"] = true;
        if (row.kind == TKind::LinkToFolder)
            expected[row.raw + ".target"] = false;
    }
    return expected;
}

std::map<QByteArray, bool> ListAll(TRawDirectory& folder)
{
    std::map<QByteArray, bool> listed;
    TRawDirectory::TEntry entry;
    while (folder.Next(entry))
        EXPECT_TRUE(listed.emplace(entry.Name, entry.IsFile).second) << "listed twice: " << entry.Name.toHex().constData();
    return listed;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// Qt's recursive removal (QTemporaryDir) cannot see names that are not UTF-8;
// this walk goes by bytes and never follows a link.
void RemoveTree(const QString& path)
{
    ::nftw(QFile::encodeName(path).constData(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

class RawDirectoryFolder : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may rely on every row
    // existing.
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        for (const EntryRow& row : kEntries)
            ASSERT_TRUE(Make(Root.path(), row)) << row.name;
    }
    void TearDown() override { RemoveTree(Root.path()); }
    QTemporaryDir Root;
};

TEST_F(RawDirectoryFolder, ListsEveryEntryByItsBytesWithItsKind)
{
    TRawDirectory folder(Root.path());
    ASSERT_TRUE(folder.Valid()) << folder.Error().toStdString();
    const std::map<QByteArray, bool> expected = ExpectedListing();
    EXPECT_EQ(ListAll(folder), expected);
    EXPECT_TRUE(folder.Error().isEmpty());
    // The end stays the end until the listing is started again.
    TRawDirectory::TEntry entry;
    EXPECT_FALSE(folder.Next(entry));
    folder.Rewind();
    EXPECT_EQ(ListAll(folder), expected);
}

TEST_F(RawDirectoryFolder, OpensRegularFilesByTheirBytesOnly)
{
    TRawDirectory folder(Root.path());
    ASSERT_TRUE(folder.Valid());
    for (const EntryRow& row : kEntries) {
        SCOPED_TRACE(row.name);
        QString reason;
        const std::unique_ptr<QFile> file = folder.OpenForReading(row.raw, reason);
        // Only rows marked opens may give a stream; the FIFO row also checks that the refusal
        // comes at once, since opening a FIFO for reading waits for a writer.
        ASSERT_EQ(file != nullptr, row.opens);
        if (!file) {
            EXPECT_FALSE(reason.isEmpty());
            continue;
        }
        EXPECT_TRUE(file->isOpen());
        EXPECT_FALSE(file->isWritable());
        EXPECT_EQ(file->size(), ContentOf(row).size());
        EXPECT_EQ(file->readAll(), ContentOf(row));
    }
}

struct BadNameRow {
    const char* name;
    QByteArray raw;
};

// Each name must be refused even though a.eml and the sub-folder's x exist. The NUL row would open
// a.eml if the name were cut at the NUL. The sub-folder path is created before these checks, so
// its refusal comes from the slash and not from a missing file.
const BadNameRow kBadNames[] = {
    {"missing entry", "missing.eml"},
    {"empty name", ""},
    {"the folder itself", "."},
    {"the parent folder", ".."},
    {"a path into a sub-folder", kNichiSjis + kHonSjis + "/x"},
    {"a path out of the folder", "../a.eml"},
    {"a NUL inside the name", QByteArray("a.eml\0x", 7)},
};

TEST_F(RawDirectoryFolder, NamesThatAreNoEntryOfTheFolderAreRefused)
{
    ASSERT_TRUE(WriteRaw(Join(Root.path(), kNichiSjis + kHonSjis + "/x"), "inside\n"));
    TRawDirectory folder(Root.path());
    ASSERT_TRUE(folder.Valid());
    for (const BadNameRow& row : kBadNames) {
        SCOPED_TRACE(row.name);
        QString reason;
        EXPECT_EQ(folder.OpenForReading(row.raw, reason), nullptr);
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST_F(RawDirectoryFolder, OpensThroughTheHandleAfterTheFolderIsRenamed)
{
    const QString path = Root.path() + QStringLiteral("/box");
    ASSERT_TRUE(QDir().mkdir(path));
    ASSERT_TRUE(WriteRaw(Join(path, kNichiSjis + ".eml"), "moved\n"));
    TRawDirectory folder(path);
    ASSERT_TRUE(folder.Valid());
    // The folder is renamed after it is opened, so its old path no longer exists and the open can
    // succeed only through the handle held since construction.
    ASSERT_TRUE(QDir().rename(path, Root.path() + QStringLiteral("/renamed")));
    QString reason;
    const std::unique_ptr<QFile> file = folder.OpenForReading(kNichiSjis + ".eml", reason);
    ASSERT_NE(file, nullptr) << reason.toStdString();
    EXPECT_EQ(file->readAll(), QByteArray("moved\n"));
}

struct NoFolderRow {
    const char* name;
    const char* sub;  // below a fresh folder; nullptr: the empty path
    bool makeFile;    // the path names a regular file
};

const NoFolderRow kNoFolders[] = {
    {"missing folder", "missing", false},
    {"a regular file", "file.eml", true},
    {"empty path", nullptr, false},
};

TEST(RawDirectory, NoFolderIsInvalidAndGivesNothing)
{
    for (const NoFolderRow& row : kNoFolders) {
        SCOPED_TRACE(row.name);
        // Each row gets its own temporary folder, so a file made for one row cannot affect the
        // next.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString path = row.sub ? root.path() + u'/' + QString::fromLatin1(row.sub) : QString();
        if (row.makeFile) {
            ASSERT_TRUE(WriteRaw(QFile::encodeName(path), "Subject: s\n"));
        }
        TRawDirectory folder(path);
        EXPECT_FALSE(folder.Valid());
        EXPECT_FALSE(folder.Error().isEmpty());
        TRawDirectory::TEntry entry;
        // An invalid object gives no entries, accepts Rewind, and refuses any open with a reason.
        EXPECT_FALSE(folder.Next(entry));
        folder.Rewind();
        QString reason;
        EXPECT_EQ(folder.OpenForReading("file.eml", reason), nullptr);
        EXPECT_FALSE(reason.isEmpty());
    }
}

} // namespace
