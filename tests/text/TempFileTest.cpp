/*
 * Tests for creating temporary files. CreateTempFile makes an empty file in the folder TMPDIR
 * names, called "tmp", four uppercase hex digits and the extension (".tmp" when none is given),
 * with no group or other permission bits, and removes it once the last handle is released.
 * CreateTempFileIn takes a folder and a starting number and is expected to skip every name already
 * in use. The copying form overwrites a target with the source's bytes and deletes only the target
 * on release. A missing folder or source is expected to raise Exception.
 */
#include "text/TempFile.h"
#include "text/TempFile_p.h"

#include "TestSupport.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Points the user's temporary folder at a fresh folder for one test.
class TempFileTest : public ::testing::Test {
protected:
    // A folder that could not be made stops each test here, before TMPDIR is pointed at its path.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // Only joins the name to the test folder; nothing is created.
    QString Path(const char* name) const { return QDir(FDir.path()).filePath(QString::fromUtf8(name)); }

    QTemporaryDir FDir;
    // Declared after FDir so that FDir is already built when its path is read here; members are
    // built in the order they are declared.
    ScopedEnvironment FVariable{"TMPDIR", QFile::encodeName(FDir.path())};
};

struct NameRow {
    const char* name;
    const char* ext;
    const char* pattern;
};

// Each pattern anchors the whole name, so any extra prefix or suffix, or lowercase hex digits,
// fails the match.
const NameRow kNameRows[] = {
    {"no extension gives .tmp", "", "^tmp[0-9A-F]{4}\\.tmp$"},
    {"extension of an ini file", ".ini", "^tmp[0-9A-F]{4}\\.ini$"},
};

TEST_F(TempFileTest, CreatesAnEmptyPrivateFileAndDeletesItOnRelease)
{
    for (const auto& row : kNameRows) {
        SCOPED_TRACE(row.name);
        auto file = CreateTempFile(QString::fromUtf8(row.ext));
        const QString path = file->GetFileName();
        const QFileInfo info(path);
        // Canonical paths are compared so that a link anywhere in either path doesn't make equal
        // folders look different.
        EXPECT_EQ(QDir(info.path()).canonicalPath(), QDir(FDir.path()).canonicalPath());
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(row.pattern)).match(info.fileName()).hasMatch())
            << info.fileName().toStdString();
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        // The handle is shared: dropping the first copy must leave the file in place, and only the
        // last release removes it.
        auto second = file;
        file.reset();
        EXPECT_TRUE(QFileInfo::exists(path));
        second.reset();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(TempFileTest, NamesTakenInAnyWayAreSkipped)
{
    // With the start at 0xFFFF, the counter wraps after FFFF. FFFF is a file, 0000 a folder and
    // 0001 a link to nothing, so 0002 is the first free name.
    QFile taken(Path("tmpFFFF.tmp"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep");
    taken.close();
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("tmp0000.tmp")));
    // The link's target is missing, so a check that follows links would see no file here, yet the
    // name must still count as taken.
    ASSERT_EQ(::symlink("missing-target", QFile::encodeName(Path("tmp0001.tmp")).constData()), 0);

    auto file = CreateTempFileIn(FDir.path(), QString(), 0xFFFF);
    EXPECT_EQ(QFileInfo(file->GetFileName()).fileName(), QStringLiteral("tmp0002.tmp"));
    // Skipping a name must leave what is there untouched.
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("keep"));
}

TEST_F(TempFileTest, MissingFolderRaises)
{
    EXPECT_THROW(CreateTempFileIn(Path("no-such-folder"), QString(), 0), Exception);
}

TEST_F(TempFileTest, CopyOverwritesTheTargetAndDeletesItOnRelease)
{
    QFile source(Path("source.txt"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    // The content is 180,000 bytes, while the target already holds 500,000. A copy that kept the
    // old length would leave trailing 'x' bytes and fail the comparison.
    const QByteArray content = QByteArray("line\r\n").repeated(30000);
    source.write(content);
    source.close();
    QFile target(Path("target.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(QByteArray(500000, 'x'));
    target.close();

    auto file = CreateTempFile(Path("source.txt"), Path("target.txt"));
    // The handle names the target itself, not a new temporary name.
    EXPECT_EQ(file->GetFileName(), Path("target.txt"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), content);
    target.close();
    file.reset();
    EXPECT_FALSE(QFileInfo::exists(Path("target.txt")));
    EXPECT_TRUE(QFileInfo::exists(Path("source.txt")));
}

TEST_F(TempFileTest, CopyOfAMissingSourceRaises)
{
    EXPECT_THROW(CreateTempFile(Path("missing.txt"), Path("target.txt")), Exception);
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(QFileInfo::exists(Path("target.txt")));
}

} // namespace
