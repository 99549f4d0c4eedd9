/*
 * Checks TConfinedFolder and TConfinedFile. A folder is made for a root, optionally locked against
 * a second run, and then used to open temporary files in it or its subfolders. Each file is
 * written, optionally closed and given a time, and then committed under a final name by one of two
 * placing rules or by CommitOpenOver, which compares against an identity taken earlier. A failed
 * commit leaves the file pending until Discard. The tests also cover the shape of temporary names,
 * sweeping and claiming of stale temporaries, and exclusive per-file locks.
 */
#include "platform/ConfinedFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

// Joins with a single slash; name may hold further slashes for nested paths.
QString Path(const QTemporaryDir& dir, const QString& name)
{
    return dir.path() + u'/' + name;
}

TEST(ConfinedFolder, ASecondLockOfTheSameFolderIsRefusedUntilTheFirstIsClosed)
{
    QTemporaryDir dir;
    auto first = std::make_unique<TConfinedFolder>(dir.path(), TConfinedFolder::TRoot::Output);
    ASSERT_EQ(first->Lock(), 0);
    {
        // The same folder spelled with a trailing "/." is still refused, so the lock does not
        // depend on how the path is written; the error quotes the path as given.
        TConfinedFolder second(dir.path() + QStringLiteral("/."), TConfinedFolder::TRoot::Output);
        EXPECT_EQ(second.Lock(), EWOULDBLOCK);
        EXPECT_TRUE(second.Error().contains(dir.path() + QStringLiteral("/."))) << second.Error().toStdString();
    }
    // Destroying the first folder object releases its lock, which is why the third one gets it.
    first.reset();
    TConfinedFolder third(dir.path(), TConfinedFolder::TRoot::Output);
    EXPECT_EQ(third.Lock(), 0);
}

TEST(ConfinedFolder, AMissingOutputIsMadeOnlyForItsFirstFile)
{
    QTemporaryDir dir;
    const QString root = Path(dir, QStringLiteral("a/b"));
    TConfinedFolder folder(root, TConfinedFolder::TRoot::Output);
    // A missing Output root is still valid, and locking it does not create it; only the first file
    // opened with create set to true makes a, a/b and a/b/c.
    ASSERT_TRUE(folder.Valid());
    ASSERT_EQ(folder.Lock(), 0);
    EXPECT_FALSE(QFileInfo::exists(Path(dir, QStringLiteral("a"))));
    TConfinedFile file;
    ASSERT_EQ(file.Open(folder, {QStringLiteral("c")}, true), 0);
    ASSERT_EQ(file.Write("x"), 0);
    ASSERT_EQ(file.Commit(QStringLiteral("f"), TConfinedFile::TPlace::KeepFree), 0);
    EXPECT_EQ(FolderTree(dir.path()), (TFiles{{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c", "<dir>"}, {"a/b/c/f", "x"}}));
    // Made after the lock was asked for: a second run is refused all the same.
    TConfinedFolder second(root, TConfinedFolder::TRoot::Output);
    EXPECT_EQ(second.Lock(), EWOULDBLOCK);
}

// An exported mail keeps its date as its file time: set on the closed
// temporary file and kept by the rename, to the millisecond; a file not
// made sets nothing.
TEST(ConfinedFile, TimesSetBeforeTheCommitStayWithTheFile)
{
    QTemporaryDir dir;
    TConfinedFolder folder(dir.path(), TConfinedFolder::TRoot::MustExist);
    ASSERT_TRUE(folder.Valid());
    const QDateTime when(QDate(2009, 7, 14), QTime(9, 5, 0, 250));
    TConfinedFile file;
    ASSERT_EQ(file.Open(folder, {}, false), 0);
    ASSERT_EQ(file.Write("x"), 0);
    // The time is set after Close and before Commit; per the comment above, the rename keeps it.
    ASSERT_EQ(file.Close(), 0);
    ASSERT_EQ(file.SetTimes(when.toMSecsSinceEpoch()), 0);
    ASSERT_EQ(file.Commit(QStringLiteral("mail.eml"), TConfinedFile::TPlace::KeepFree), 0);
    EXPECT_EQ(QFileInfo(Path(dir, QStringLiteral("mail.eml"))).lastModified(), when);
    TConfinedFile none;
    // Asking for times on a file that was never opened returns EBADF instead of 0.
    EXPECT_EQ(none.SetTimes(when.toMSecsSinceEpoch()), EBADF);
}

struct PlaceRow {
    const char* name;
    // The link is made to a target that is never created, so it dangles.
    const char* kind;  // what has the name before: "", "file", "folder", "link"
    TConfinedFile::TPlace place;
    int error;
    // As FolderTree renders it: the file's bytes, or "<dir>" or "<link>" for a folder or a link.
    QByteArray after;  // x's entry afterwards
};

// KeepFree refuses any existing entry with EEXIST, even a dangling link. Replace swaps out a file
// or the link itself, and refuses a folder with EISDIR.
TEST(ConfinedFile, KeepFreeNeverReplacesAndReplaceNeverFollowsALink)
{
    const PlaceRow rows[] = {
        {"a free name", "", TConfinedFile::TPlace::KeepFree, 0, "new"},
        {"a file kept", "file", TConfinedFile::TPlace::KeepFree, EEXIST, "old"},
        {"a folder kept", "folder", TConfinedFile::TPlace::KeepFree, EEXIST, "<dir>"},
        {"a dangling link kept", "link", TConfinedFile::TPlace::KeepFree, EEXIST, "<link>"},
        {"a file replaced", "file", TConfinedFile::TPlace::Replace, 0, "new"},
        {"a link replaced, not followed", "link", TConfinedFile::TPlace::Replace, 0, "new"},
        {"a folder is not replaced", "folder", TConfinedFile::TPlace::Replace, EISDIR, "<dir>"},
    };
    for (const PlaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString kind = QString::fromLatin1(row.kind);
        if (kind == QStringLiteral("file")) {
            ASSERT_TRUE(WriteFile(Path(dir, QStringLiteral("x")), "old"));
        } else if (kind == QStringLiteral("folder")) {
            ASSERT_TRUE(QDir().mkpath(Path(dir, QStringLiteral("x"))));
        } else if (kind == QStringLiteral("link")) {
            ASSERT_TRUE(QFile::link(Path(dir, QStringLiteral("target")), Path(dir, QStringLiteral("x"))));
        }
        TConfinedFolder folder(dir.path(), TConfinedFolder::TRoot::MustExist);
        TConfinedFile file;
        ASSERT_EQ(file.Open(folder, {}, false), 0);
        ASSERT_EQ(file.Write("new"), 0);
        EXPECT_EQ(file.Commit(QStringLiteral("x"), row.place), row.error);
        // A refused commit leaves the file pending; Discard then removes its temporary, so the
        // folder holds only x.
        EXPECT_EQ(file.IsPending(), row.error != 0);
        file.Discard();
        TFiles expected{{"x", row.after}};
        EXPECT_EQ(FolderTree(dir.path()), expected);
    }
}

struct OverRow {
    const char* name;
    const char* before;  // what has the name when the file is made: "", "file" or "link"
    // "" means the name is free at commit time, "other" is a different file with other bytes, and
    // "folder" is a directory at x.
    const char* during;  // what has it when the file takes it: the same, or "", "other" (another file), "folder"
    int error;
    QByteArray after;    // x's entry afterwards; "" for none
};

// The file takes the name only from what had it when the file was made;
// anything else there is left in place, and nothing but x (and the link's
// target) is left in the folder either way. Without a window to test: the
// name is changed before the commit, so what had the name is seen only
// after the exchange.
TEST(ConfinedFile, CommitOpenOverTakesTheNameOnlyFromTheEntryItReplaces)
{
    const OverRow rows[] = {
        {"the file replaced", "file", "file", 0, "new"},
        {"a link replaced, not followed", "link", "link", 0, "new"},
        {"a free name taken", "", "", 0, "new"},
        {"another file put in the file's place is kept", "file", "other", EEXIST, "other"},
        {"a folder put in the file's place is kept", "file", "folder", EEXIST, "<dir>"},
        {"a file removed: the name stays free", "file", "", ENOENT, ""},
        {"a file made at a free name is kept", "", "other", EEXIST, "other"},
        {"a link removed: the name stays free", "link", "", ENOENT, ""},
    };
    for (const OverRow& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString x = Path(dir, QStringLiteral("x"));
        // Returns true without making anything for "" so that a free name needs no special case;
        // "link" points at the relative name target, which exists here.
        const auto make = [&](const QByteArray& kind) {
            if (kind == "file" || kind == "other")
                return WriteFile(x, kind == "file" ? "old" : "other");
            if (kind == "link")
                return QFile::link(QStringLiteral("target"), x);
            return kind != "folder" || QDir().mkpath(x);
        };
        ASSERT_TRUE(WriteFile(Path(dir, QStringLiteral("target")), "target"));
        ASSERT_TRUE(make(row.before));
        TConfinedFolder folder(dir.path(), TConfinedFolder::TRoot::MustExist);
        // The identity of x is taken once, before any change; for a free name Present is false,
        // and that absence is itself what CommitOpenOver later checks.
        TEntryIdentity replaced;
        ASSERT_EQ(folder.EntryIdentity(QStringLiteral("x"), replaced), 0);
        EXPECT_EQ(replaced.Present, *row.before != 0);
        // The old entry is moved aside to gone while the new one is made and only removed
        // afterwards. While it still exists, the new entry cannot share its identity.
        if (QByteArray(row.during) != row.before) {
            if (*row.before) {
                ASSERT_TRUE(QFile::rename(x, Path(dir, QStringLiteral("gone"))));
            }
            ASSERT_TRUE(make(row.during));
            if (*row.before) {
                ASSERT_TRUE(QFile::remove(Path(dir, QStringLiteral("gone"))));
            }
        }
        TConfinedFile file;
        ASSERT_EQ(file.Open(folder, {}, false), 0);
        ASSERT_EQ(file.Write("new"), 0);
        // x is taken only if it still matches replaced. A different entry gives EEXIST and is
        // kept, and an entry that vanished gives ENOENT and the name stays free.
        EXPECT_EQ(file.CommitOpenOver(QStringLiteral("x"), replaced), row.error);
        EXPECT_EQ(file.IsPending(), row.error != 0);
        file.Discard();
        // target is always left, whichever row runs.
        TFiles expected{{"target", "target"}};
        if (!row.after.isEmpty())
            expected[QStringLiteral("x")] = row.after;
        EXPECT_EQ(FolderTree(dir.path()), expected);
    }
}

TEST(ConfinedFile, ALockedFolderIsSweptOfOurTemporaryFilesOnly)
{
    QTemporaryDir dir;
    // Near misses to the temporary-name shape: another extension, too few hex digits, a tag nobody
    // asked for, upper-case digits, no prefix.
    const TFiles others{{".qv-0123456789abcdef.txt", "k"}, {".qv-0123.tmp", "k"}, {"a.tmp", "k"},
                        {".qv-tag-0123456789abcdef.tmp", "k"}, {".qv-0123456789ABCDEF.tmp", "k"}};
    for (const char* folder : {"", "sub/"}) {
        ASSERT_TRUE(QDir().mkpath(Path(dir, QString::fromLatin1(folder))));
        ASSERT_TRUE(WriteFile(Path(dir, QString::fromLatin1(folder) + ".qv-0123456789abcdef.tmp"), "stale"));
        for (const auto& [name, bytes] : others)
            ASSERT_TRUE(WriteFile(Path(dir, QString::fromLatin1(folder) + name), bytes));
    }
    TConfinedFolder folder(dir.path(), TConfinedFolder::TRoot::Output);
    ASSERT_EQ(folder.Lock(), 0);
    TConfinedFile file;
    ASSERT_EQ(file.Open(folder, {QStringLiteral("sub")}, false), 0);
    // Only sub/ gets a file, so only the stale temporary in sub/ is swept; the near misses survive
    // in both folders.
    ASSERT_EQ(file.Commit(QStringLiteral("made"), TConfinedFile::TPlace::KeepFree), 0);
    TFiles expected;
    for (const auto& [name, bytes] : others) {
        expected[name] = bytes;
        expected["sub/" + name] = bytes;
    }
    expected[".qv-0123456789abcdef.tmp"] = "stale";  // no file was made there
    expected["sub"] = "<dir>";
    // Nothing was written, so the committed file is empty.
    expected["sub/made"] = "";
    EXPECT_EQ(FolderTree(dir.path()), expected);
}

TEST(ConfinedFile, TemporaryNamesHaveOneShape)
{
    // ours is what IsConfinedTempName should answer for name under tag: exactly sixteen lower-case
    // hex digits, with the tag segment present only when a tag is asked for.
    const struct {
        const char* name;
        QByteArray tag;
        bool ours;
    } rows[] = {
        {".qv-0123456789abcdef.tmp", {}, true},
        {".qv-0123456789ABCDEF.tmp", {}, false},
        {".qv-0123456789abcde.tmp", {}, false},
        {".qv-tag-0123456789abcdef.tmp", {}, false},
        {".qv-tag-0123456789abcdef.tmp", "tag", true},
        {".qv-0123456789abcdef.tmp", "tag", false},
        {"report.tmp", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsConfinedTempName(QByteArrayView(row.name), row.tag), row.ours);
    }
}

// OpenLockedFile returns a descriptor or -1 with errno set: EWOULDBLOCK while another descriptor
// holds the lock, ELOOP for a symlink (not followed), and ENOENT for a missing file. Closing the
// descriptor frees the lock.
TEST(ConfinedFolder, AFileLockedByOneWriterIsRefusedToTheNext)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(Path(dir, QStringLiteral("a.csv")), "rows"));
    ASSERT_TRUE(QFile::link(Path(dir, QStringLiteral("a.csv")), Path(dir, QStringLiteral("link.csv"))));
    TConfinedFolder folder(dir.path(), TConfinedFolder::TRoot::MustExist);
    const int first = folder.OpenLockedFile(QStringLiteral("a.csv"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(folder.OpenLockedFile(QStringLiteral("a.csv")), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(folder.OpenLockedFile(QStringLiteral("link.csv")), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(folder.OpenLockedFile(QStringLiteral("missing.csv")), -1);
    EXPECT_EQ(errno, ENOENT);
    ::close(first);
    const int next = folder.OpenLockedFile(QStringLiteral("a.csv"));
    EXPECT_GE(next, 0);
    ::close(next);
}

// ClaimTemporaries removes temporaries of the given tag unless their writer locks them, sparing
// the file passed in and temporaries of other tags. While held holds its lock, the call returns
// EWOULDBLOCK after it has already removed what it could. left was opened but never locked, so its
// temporary counts as stale: once held is discarded, only mine and the other tag's file remain.
TEST(ConfinedFolder, TemporaryFilesOfANewFileAreClaimedUnlessTheirWriterHoldsThem)
{
    QTemporaryDir dir;
    TConfinedFolder folder(dir.path(), TConfinedFolder::TRoot::MustExist);
    TConfinedFile held;
    ASSERT_EQ(held.Open(folder, {}, false, 0666, "tag"), 0);
    ASSERT_EQ(held.Lock(), 0);
    TConfinedFile left;
    ASSERT_EQ(left.Open(folder, {}, false, 0666, "tag"), 0);
    ASSERT_TRUE(WriteFile(Path(dir, QStringLiteral(".qv-tag-0123456789abcdef.tmp")), "stale"));
    ASSERT_TRUE(WriteFile(Path(dir, QStringLiteral(".qv-other-0123456789abcdef.tmp")), "other file's"));
    TConfinedFile mine;
    ASSERT_EQ(mine.Open(folder, {}, false, 0666, "tag"), 0);
    EXPECT_EQ(folder.ClaimTemporaries("tag", &mine), EWOULDBLOCK);
    EXPECT_EQ(FolderContents(dir.path()).count(".qv-tag-0123456789abcdef.tmp"), 0u);
    EXPECT_EQ(FolderContents(dir.path()).count(".qv-other-0123456789abcdef.tmp"), 1u);
    EXPECT_TRUE(mine.IsPending());
    held.Discard();
    EXPECT_EQ(folder.ClaimTemporaries("tag", &mine), 0);
    EXPECT_EQ(FolderContents(dir.path()).size(), 2u);  // mine and the other file's
}

} // namespace
