#include "TOpenedFolder.h"

#include "TestSupport.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A write that fails half-way (the disk full) keeps the old file whole and
// leaves no temporary file behind.
TEST(TOpenedFolder, AFailedReplaceKeepsTheOldFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/a/b")));
    ASSERT_TRUE(WriteFile(root.path() + QStringLiteral("/a/b/list"), "old"));
    const TOpenedFolder folder(root.path(), {QStringLiteral("a"), QStringLiteral("b")}, false);
    ASSERT_TRUE(folder.Exists());
    {
        TFileSizeLimit limit(16);
        EXPECT_THROW(folder.Replace(QStringLiteral("list"), QByteArray(100, 'x')), Exception);
    }
    EXPECT_EQ(FolderTree(root.path()), (TFiles{{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/list", "old"}}));
    folder.Replace(QStringLiteral("list"), "new");
    EXPECT_EQ(FolderTree(root.path()), (TFiles{{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/list", "new"}}));
}

// A ferrimont killed while writing leaves its temporary file; the next one
// that writes into the folder removes it, but never one another ferrimont
// still writes (it holds its lock), nor files of any other shape.
TEST(TOpenedFolder, AReplaceSweepsTheTemporaryFilesAKilledFerrimontLeft)
{
    const char* const left = ".qv-ferrimont-8000000000000001.tmp";
    const char* const held = ".qv-ferrimont-8000000000000002.tmp";
    const struct {
        const char* name;
        const char* entry;
        bool kept;
    } rows[] = {
        {"one nobody holds goes", left, false},
        {"one a running ferrimont holds stays", held, true},
        {"the program's own shape of another tag stays", ".qv-0a1b2c3d-8000000000000003.tmp", true},
        {"a short name of the shape stays", ".qv-ferrimont-80.tmp", true},
        {"a user's hidden file stays", ".list.swp", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        const QString entry = root.path() + u'/' + QString::fromLatin1(row.entry);
        ASSERT_TRUE(WriteFile(entry, "partial"));
        const int holder = ::open(QFile::encodeName(entry).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (std::string_view(row.entry) == held) {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        const TOpenedFolder folder(root.path(), {}, false);
        folder.Replace(QStringLiteral("list"), "new");
        ::close(holder);
        TFiles expected{{"list", "new"}};
        if (row.kept)
            expected[QString::fromLatin1(row.entry)] = "partial";
        EXPECT_EQ(FolderContents(root.path()), expected);
    }
}

// The base is where the user's XDG variable or the system points, so a link
// there is followed; below it nothing is.
TEST(TOpenedFolder, FollowsALinkOnlyAtTheBase)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/real/sub")));
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/real"), root.path() + QStringLiteral("/base")));
    const TOpenedFolder folder(root.path() + QStringLiteral("/base"), {QStringLiteral("new")}, true);
    folder.Replace(QStringLiteral("file"), "made");
    EXPECT_EQ(ReadFile(root.path() + QStringLiteral("/real/new/file")), "made");

    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/real/sub"),
                            root.path() + QStringLiteral("/real/new/linked")));
    EXPECT_THROW(TOpenedFolder(root.path() + QStringLiteral("/base"),
                               {QStringLiteral("new"), QStringLiteral("linked")}, false),
                 Exception);
    // A missing folder below the base is no error while nothing is made.
    EXPECT_FALSE(TOpenedFolder(root.path(), {QStringLiteral("missing"), QStringLiteral("deeper")}, false).Exists());
}

TEST(TOpenedFolder, ReadsAMissingFileAsEmptyAndRefusesAnOversizedOne)
{
    QTemporaryDir root;
    ASSERT_TRUE(WriteFile(root.path() + QStringLiteral("/big"), QByteArray(65, 'x')));
    const TOpenedFolder folder(root.path(), {}, false);
    EXPECT_EQ(folder.Read(QStringLiteral("missing"), 64), QByteArray());
    EXPECT_EQ(folder.Read(QStringLiteral("big"), 65), QByteArray(65, 'x'));
    EXPECT_THROW(folder.Read(QStringLiteral("big"), 64), Exception);
}

} // namespace
