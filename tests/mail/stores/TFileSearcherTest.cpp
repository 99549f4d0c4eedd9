/*
 * Tests the folder searcher by building small trees of files, folders and symbolic links in
 * temporary folders, then draining the searcher and comparing the relative paths it yields. A
 * table of rows covers ordering, recursion, extension matching, hidden entries and links. Separate
 * tests cover the defaults, a read-only folder, and how the setters and Reset restart the walk.
 * Make builds each tree in the listed order, and All strips the root and one separator from each
 * path handed out.
 */
#include "mail/stores/TFileSearcher.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries of a test folder: "name" a file, "name/" a folder, "name -> target" a link.
void Make(const QString& root, const QStringList& entries)
{
    // Entries are made in order, so a file's folder must be listed before the file; a link's
    // target need not exist yet, since symlink does not check it.
    for (const QString& entry : entries) {
        const qsizetype arrow = entry.indexOf(QStringLiteral(" -> "));
        if (arrow >= 0) {
            const QString link = root + QLatin1Char('/') + entry.left(arrow);
            // mid(arrow + 4) skips the four characters of " -> ", so "out -> real" gives the link
            // root/out pointing at root/real, an absolute path.
            const QString target = root + QLatin1Char('/') + entry.mid(arrow + 4);
            // An ASSERT inside this void helper returns only from Make, so the calling test goes
            // on to its checks.
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                QFile::encodeName(link).constData()),
                      0);
        } else if (entry.endsWith(QLatin1Char('/'))) {
            // mkpath also makes missing parents, so "a/deep/" works even before "a/" is listed.
            ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + entry));
        } else {
            QFile f(root + QLatin1Char('/') + entry);
            // Opening for writing creates an empty file, which closes when f leaves scope.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << entry.toStdString();
        }
    }
}

// Every file the searcher hands out, relative to root.
QStringList All(TFileSearcher& searcher, const QString& root)
{
    QStringList out;
    // mid(root.size() + 1) drops the root and its slash; with root "/tmp/x", "/tmp/x/sub/y.txt"
    // becomes "sub/y.txt".
    while (searcher.Next())
        out << searcher.GetCurrent().mid(root.size() + 1);
    return out;
}

// One table case: Row is the message printed on failure, Entries feed Make, Recursive and
// Extensions go to the setters, and Expected is matched against All in order.
struct Row {
    const char* Row;
    QStringList Entries;
    bool Recursive;
    QStringList Extensions;
    QStringList Expected;
};

TEST(TFileSearcher, ListsFilesInOrderDepthFirst)
{
    const QStringList any {QStringLiteral("*")};
    // Expected lists follow the order of Next calls: a folder's own files before its sub-folders,
    // both sorted without case, with names equal but for case ordered by code unit.
    const Row rows[] = {
        {"sorted without regard to case; a name without a dot matches *",
         {"b.txt", "A.txt", "c"}, false, any, {"A.txt", "b.txt", "c"}},
        {"recursion on: own files first, then the sub-folder's",
         {"x.txt", "sub/", "sub/y.txt"}, true, any, {"x.txt", "sub/y.txt"}},
        {"recursion off: sub-folders are not visited",
         {"x.txt", "sub/", "sub/y.txt"}, false, any, {"x.txt"}},
        {"sub-folders sorted too, each depth first",
         {"z.mbox", "B/", "B/2.mbox", "a/", "a/deep/", "a/deep/3.mbox", "a/1.mbox"}, true, any,
         {"z.mbox", "a/1.mbox", "a/deep/3.mbox", "B/2.mbox"}},
        {"names differing only in case are two files, ordered by code units",
         {"a.mbox", "A.mbox", "B.mbox"}, false, any, {"A.mbox", "a.mbox", "B.mbox"}},
        {"two extension entries matching one file list it once",
         {"a.txt", "b.eml"}, false, {"txt", "*"}, {"a.txt", "b.eml"}},
        {"extensions compare without case, at the end of the name",
         {"a.EML", "b.b.eml", "c.emlx", "eml", "d.txt"}, false, {"eml"}, {"a.EML", "b.b.eml"}},
        {"empty extension entries are ignored",
         {"a.txt", "b"}, false, {"", "txt"}, {"a.txt"}},
        {"no extension entries: nothing", {"a.txt"}, false, {}, {}},
        {"hidden files are not listed, hidden folders not visited",
         {".hidden.mbox", "seen.mbox", ".secret/", ".secret/x.mbox"}, true, any, {"seen.mbox"}},
        {"links are neither listed nor followed",
         {"real/", "real/r.mbox", "out -> real", "r2.mbox -> real/r.mbox"}, true, any,
         {"real/r.mbox"}},
        {"an empty folder has nothing", {}, true, any, {}},
    };
    for (const Row& row : rows) {
        // A fresh temporary folder and searcher per row keeps one row's files from showing in
        // another.
        QTemporaryDir tmp;
        Make(tmp.path(), row.Entries);
        TFileSearcher searcher;
        searcher.SetFolder(tmp.path());
        searcher.SetRecursive(row.Recursive);
        searcher.SetExtensions(row.Extensions);
        EXPECT_EQ(All(searcher, tmp.path()), row.Expected) << row.Row;
        // After Next returns false, GetCurrent gives a null string, and further Next calls keep
        // returning false.
        EXPECT_EQ(searcher.GetCurrent(), QString()) << row.Row;
        EXPECT_FALSE(searcher.Next()) << row.Row << ": stays at its end";
    }
}

TEST(TFileSearcher, DefaultsAreEveryFileOfTheFolderOnly)
{
    QTemporaryDir tmp;
    Make(tmp.path(), {"a", "sub/", "sub/b"});
    TFileSearcher searcher;
    // The trailing slash must not double up in the paths handed out; with no other setter called,
    // only the top-level file "a" comes back.
    searcher.SetFolder(tmp.path() + QLatin1Char('/'));
    ASSERT_TRUE(searcher.Next());
    EXPECT_EQ(searcher.GetCurrent(), tmp.path() + QStringLiteral("/a"));
    EXPECT_FALSE(searcher.Next());
}

TEST(TFileSearcher, AFolderWithoutWritePermissionIsStillSearched)
{
    QTemporaryDir tmp;
    Make(tmp.path(), {"ro/", "ro/mail.mbox"});
    // Mode 0500 keeps read and search rights but removes write; the later chmod to 0700 restores
    // write so QTemporaryDir can remove the tree.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path() + QStringLiteral("/ro")).constData(), 0500), 0);
    TFileSearcher searcher;
    searcher.SetFolder(tmp.path());
    searcher.SetRecursive(true);
    EXPECT_EQ(All(searcher, tmp.path()), QStringList {QStringLiteral("ro/mail.mbox")});
    ::chmod(QFile::encodeName(tmp.path() + QStringLiteral("/ro")).constData(), 0700);
}

TEST(TFileSearcher, SettersStartOver)
{
    QTemporaryDir one;
    QTemporaryDir two;
    Make(one.path(), {"1.mbox", "2.mbox", "sub/", "sub/3.mbox"});
    Make(two.path(), {"x.mbox"});
    TFileSearcher searcher;
    searcher.SetRecursive(true);
    searcher.SetFolder(one.path());
    ASSERT_TRUE(searcher.Next());
    ASSERT_TRUE(searcher.Next());
    ASSERT_TRUE(searcher.Next());
    // Three Next calls reach sub/3.mbox, so the folder's two own files came before the
    // sub-folder's.
    EXPECT_EQ(searcher.GetCurrent(), one.path() + QStringLiteral("/sub/3.mbox"));

    // Changing the folder in mid-walk starts over at the new folder's first file.
    searcher.SetFolder(two.path());
    EXPECT_EQ(All(searcher, two.path()), QStringList {QStringLiteral("x.mbox")});

    searcher.SetFolder(one.path());
    ASSERT_TRUE(searcher.Next());
    // Reset after one Next starts the same folder again from 1.mbox.
    searcher.Reset();
    EXPECT_EQ(All(searcher, one.path()),
              (QStringList {QStringLiteral("1.mbox"), QStringLiteral("2.mbox"),
                            QStringLiteral("sub/3.mbox")}));

    // A file added after the scan shows after a reset, not before.
    Make(one.path(), {"0.mbox"});
    // The walk already ended and 0.mbox came later, so Next stays false until a setter restarts
    // it.
    EXPECT_FALSE(searcher.Next());
    // SetExtensions restarts the walk with a fresh listing, in which 0.mbox sorts first.
    searcher.SetExtensions({QStringLiteral("mbox")});
    ASSERT_TRUE(searcher.Next());
    EXPECT_EQ(searcher.GetCurrent(), one.path() + QStringLiteral("/0.mbox"));
}

} // namespace
