#include "platform/FileAttributes.h"

#include "FileAttributesSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace AttributeTest;
using namespace std::string_view_literals;

namespace {

// A colleague given read on a file only its owner may use otherwise.
const QByteArray kSharedAcl =
    AclBytes({{kOwner, 6}, {kNamedUser, 4, 4242}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}});
// What a folder's default ACL gives a file made in it: the owning group may read.
const QByteArray kInheritedAcl =
    AclBytes({{kOwner, 6}, {kOwningGroup, 4}, {kNamedGroup, 4, 4343}, {kMask, 4}, {kOthers, 0}});

struct CopyRow {
    const char* name;
    TAttributes from;
    // What the new file carries before the copy.
    TAttributes to;
};

const CopyRow kCopyRows[] = {
    {"an ACL naming a colleague and a user attribute", {{kAccessAcl, kSharedAcl}, {"user.note", "共有"}}, {}},
    {"values with NUL and high bytes, and one of 2,000 bytes",
     {{"user.binary", Bytes("\0\x01\xFF\0"sv)}, {"user.large", Repeat("0123456789", 200)}, {"user.empty", ""}},
     {}},
    {"an ACL the folder gave the new file is removed", {{"user.note", "x"}}, {{kAccessAcl, kInheritedAcl}}},
    {"another value is replaced and an attribute the old file lacks removed", {{"user.a", "old"}},
     {{"user.a", "new"}, {"user.b", "x"}}},
    {"the same value is left as it is", {{"user.a", "same"}}, {{"user.a", "same"}}},
    {"no attributes at all", {}, {}},
};

class AttributeCopy : public testing::TestWithParam<CopyRow> {};

TEST_P(AttributeCopy, GivesTheNewFileExactlyTheOldFilesAttributes)
{
    const CopyRow& row = GetParam();
    QTemporaryDir dir;
    if (const QString reason = AttributesUnsupported(dir.path()); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString from = dir.filePath("old.csv");
    const QString to = dir.filePath("new.csv");
    ASSERT_TRUE(WriteFile(from, "old"));
    ASSERT_TRUE(WriteFile(to, "new"));
    ASSERT_EQ(SetAttributes(from, row.from), 0);
    ASSERT_EQ(SetAttributes(to, row.to), 0);
    ASSERT_EQ(ReadAttributes(from), row.from);
    ASSERT_EQ(ReadAttributes(to), row.to);

    const int fromFile = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int toFile = ::open(QFile::encodeName(to).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fromFile, 0);
    ASSERT_GE(toFile, 0);
    const TAttributeCopyFailure failure = CopyExtendedAttributes(fromFile, toFile);
    ::close(fromFile);
    ::close(toFile);
    EXPECT_EQ(failure.error, 0) << failure.name.toStdString();
    EXPECT_EQ(ReadAttributes(to), row.from);
    EXPECT_EQ(ReadAttributes(from), row.from);
    EXPECT_EQ(ReadFile(to), "new");
}

INSTANTIATE_TEST_SUITE_P(Files, AttributeCopy, testing::ValuesIn(kCopyRows),
                         [](const testing::TestParamInfo<CopyRow>& info) { return TestNameOf(info.param.name); });

// A security.* attribute needs a privilege to set that its owner lacks: the
// copy stops there and names it, and what came before it in the list may
// already be on the new file, which is then given up.
TEST(AttributeCopy, AnAttributeTheNewFileRefusesIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file a security attribute";
    QTemporaryDir dir;
    if (const QString reason = AttributesUnsupported(dir.path()); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString from = dir.filePath("old.csv");
    const QString to = dir.filePath("new.csv");
    ASSERT_TRUE(WriteFile(from, "old"));
    ASSERT_TRUE(WriteFile(to, "new"));
    constexpr uid_t kUser = 65534;
    for (const QString& path : {from, to}) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kUser, kUser), 0);
    }
    ASSERT_EQ(SetAttribute(from, "security.quorvane-test", "label"), 0);

    // The copy runs as the files' owner, in a child; its exit status says
    // what it found: 0 the failure expected, 1 another, 2 none.
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 1;
        if (::setgroups(0, nullptr) == 0 && ::setgid(kUser) == 0 && ::setuid(kUser) == 0) {
            const int fromFile = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
            const int toFile = ::open(QFile::encodeName(to).constData(), O_RDWR | O_CLOEXEC);
            const TAttributeCopyFailure failure = CopyExtendedAttributes(fromFile, toFile);
            if (!failure)
                status = 2;
            else if (failure.error == EPERM && failure.name == "security.quorvane-test" && !failure.reading
                     && !failure.IsAcl())
                status = 0;
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAttributes(to), TAttributes{});
}

} // namespace
