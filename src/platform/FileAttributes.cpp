#include "platform/FileAttributes.h"

#include <QByteArrayList>

#include <cerrno>
#include <sys/types.h>
#include <sys/xattr.h>

namespace {

const char AclName[] = "system.posix_acl_access";

// A list or value that keeps growing between asking its size and reading it
// is given up after this many tries rather than chased for ever.
constexpr int kReadTries = 8;

// Reads through `get` (called with a buffer and its size, returning the size
// or -1) into bytes, however large: 0 or the errno.
template <typename Get>
int ReadSized(QByteArray& bytes, Get get)
{
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno;
        bytes.resize(qsizetype(size));
        const ssize_t got = get(bytes.data(), size_t(bytes.size()));
        if (got >= 0) {
            bytes.truncate(qsizetype(got));
            return 0;
        }
        // ERANGE: it grew since its size was asked.
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

// The names of fd's attributes; a file system without them has none.
int ListNames(int fd, QByteArrayList& names)
{
    QByteArray list;
    const int error = ReadSized(list, [fd](char* buffer, size_t size) { return ::flistxattr(fd, buffer, size); });
    if (error == ENOTSUP)
        return 0;
    if (error != 0)
        return error;
    // Each name ends with a NUL.
    names = list.split('\0');
    names.removeAll(QByteArray());
    return 0;
}

// 0, ENODATA when fd has no such attribute, or the errno.
int ReadValue(int fd, const QByteArray& name, QByteArray& value)
{
    return ReadSized(value, [fd, &name](char* buffer, size_t size) {
        return ::fgetxattr(fd, name.constData(), buffer, size);
    });
}

} // namespace

bool TAttributeCopyFailure::IsAcl() const
{
    return name == AclName;
}

TAttributeCopyFailure CopyExtendedAttributes(int from, int to)
{
    QByteArrayList names;
    if (const int error = ListNames(from, names))
        return {error, {}, true};
    QByteArrayList present;
    if (const int error = ListNames(to, present))
        return {error, {}, false};
    for (const QByteArray& name : present) {
        if (names.contains(name))
            continue;
        if (::fremovexattr(to, name.constData()) != 0 && errno != ENODATA)
            return {errno, name, false};
    }
    QByteArray value;
    QByteArray held;
    for (const QByteArray& name : names) {
        if (const int error = ReadValue(from, name, value)) {
            // Removed since the list was read: nothing to carry over.
            if (error == ENODATA)
                continue;
            return {error, name, true};
        }
        if (present.contains(name) && ReadValue(to, name, held) == 0 && held == value)
            continue;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return {errno, name, false};
    }
    return {};
}
