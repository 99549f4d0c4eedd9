#include "TOpenedFolder.h"

#include "TestSupport.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
