#pragma once

// Extended attributes and ACLs as the tests set and read them: straight
// through the system calls, and ACLs written in the kernel's own form from
// their entries, so a test compares what the file carries with what the
// test put there, not with what the program's copy gives.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <initializer_list>
#include <map>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace AttributeTest {

// Every extended attribute of the file at path (links not followed), by name.
using TAttributes = std::map<QByteArray, QByteArray>;

inline TAttributes ReadAttributes(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    TAttributes attributes;
    QByteArray names(64 * 1024, '\0');
    const ssize_t size = ::llistxattr(file.constData(), names.data(), size_t(names.size()));
    if (size < 0) {
        attributes["<unreadable>"] = QByteArray::number(errno);
        return attributes;
    }
    names.truncate(qsizetype(size));
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(64 * 1024, '\0');
        const ssize_t got = ::lgetxattr(file.constData(), name.constData(), value.data(), size_t(value.size()));
        value.truncate(got < 0 ? 0 : qsizetype(got));
        attributes[name] = got < 0 ? "<unreadable>" : value;
    }
    return attributes;
}

// 0 or the errno.
inline int SetAttribute(const QString& path, const QByteArray& name, const QByteArray& value)
{
    const QByteArray file = QFile::encodeName(path);
    return ::lsetxattr(file.constData(), name.constData(), value.constData(), size_t(value.size()), 0) == 0 ? 0
                                                                                                         : errno;
}

inline int SetAttributes(const QString& path, const TAttributes& attributes)
{
    for (const auto& [name, value] : attributes) {
        if (const int error = SetAttribute(path, name, value))
            return error;
    }
    return 0;
}

// One entry of an ACL: its tag, its permissions (4 read, 2 write, 1
// execute) and, for a named user or group, its id.
struct AclEntry {
    quint16 tag;
    quint16 permissions;
    quint32 id = kNoId;

    static constexpr quint32 kNoId = 0xFFFFFFFFu;
};

// The tags, in the order the kernel wants the entries in.
constexpr quint16 kOwner = 0x01;
constexpr quint16 kNamedUser = 0x02;
constexpr quint16 kOwningGroup = 0x04;
constexpr quint16 kNamedGroup = 0x08;
constexpr quint16 kMask = 0x10;
constexpr quint16 kOthers = 0x20;

const QByteArray kAccessAcl = "system.posix_acl_access";
const QByteArray kDefaultAcl = "system.posix_acl_default";

// The kernel's form of an ACL (version 2, then each entry as a 16-bit tag,
// 16-bit permissions and a 32-bit id, little-endian).
inline QByteArray AclBytes(std::initializer_list<AclEntry> entries)
{
    QByteArray bytes;
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

const QByteArray kCapability = "security.capability";

// A file capability in the kernel's form (revision 2: a 32-bit word of the
// revision and the effective flag, then the permitted and inheritable sets
// as two 32-bit halves each, little-endian), as `setcap` writes it: the
// capabilities numbered in `permitted`, effective when run.
inline QByteArray CapabilityBytes(std::initializer_list<int> permitted)
{
    constexpr quint32 kRevision2 = 0x02000000u;
    constexpr quint32 kEffective = 0x1u;
    quint32 words[5] = {kRevision2 | kEffective, 0, 0, 0, 0};
    for (const int capability : permitted)
        words[1 + 2 * (capability / 32)] |= 1u << (capability % 32);
    QByteArray bytes;
    for (const quint32 word : words) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((word >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// Why a file in folder cannot carry a user attribute and an ACL, "" when it
// can (a test that needs them skips with the reason).
inline QString AttributesUnsupported(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/attribute-probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot make a file in ") + folder;
    file.close();
    QString reason;
    if (SetAttribute(probe, "user.probe", "1") != 0)
        reason = QStringLiteral("the file system of ") + folder + QStringLiteral(" refuses user attributes");
    else if (SetAttribute(probe, kAccessAcl,
                          AclBytes({{kOwner, 6}, {kNamedUser, 4, 4242}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}}))
             != 0)
        reason = QStringLiteral("the file system of ") + folder + QStringLiteral(" refuses ACLs");
    QFile::remove(probe);
    return reason;
}

} // namespace AttributeTest
