#include "platform/RawDirectory.h"

#include "platform/FileErrors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One name inside the folder: a '/' would walk into another folder and a NUL
// would cut the name short.
bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && !IsDotOrDotDot(name.constData());
}

// Most file systems type their entries, so only links and untyped entries
// cost a stat; that stat follows the link, as QFileInfo::isFile does.
bool IsRegularFile(int folder, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG:
        return true;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat st;
        return ::fstatat(folder, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    default:
        return false;
    }
}

void CloseDescriptor(int fd)
{
    // Linux frees the descriptor even when close reports EINTR: never retry.
    ::close(fd);
}

} // namespace

TRawDirectory::TRawDirectory(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        FError = SystemErrorText(errno);
        return;
    }
    FDir = ::fdopendir(fd);
    if (!FDir) {
        FError = SystemErrorText(errno);
        CloseDescriptor(fd);
    }
}

TRawDirectory::~TRawDirectory()
{
    if (FDir)
        ::closedir(FDir);
}

bool TRawDirectory::Next(TEntry& entry)
{
    if (!FDir)
        return false;
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(FDir);
        if (!found) {
            if (errno != 0)
                FError = SystemErrorText(errno);
            return false;
        }
        if (IsDotOrDotDot(found->d_name))
            continue;
        entry.Name = QByteArray(found->d_name);
        entry.IsFile = IsRegularFile(::dirfd(FDir), *found);
        return true;
    }
}

void TRawDirectory::Rewind()
{
    if (FDir)
        ::rewinddir(FDir);
}

std::unique_ptr<QFile> TRawDirectory::OpenForReading(const QByteArray& name, QString& reason) const
{
    if (!FDir) {
        reason = FError;
        return nullptr;
    }
    if (!IsPlainName(name)) {
        reason = SystemErrorText(EINVAL);
        return nullptr;
    }
    // O_NONBLOCK: a FIFO put in place of a listed mail must not wait for a
    // writer. A regular file ignores the flag; it is cleared all the same so
    // that the stream behaves like any file opened by name.
    int fd;
    do {
        fd = ::openat(::dirfd(FDir), name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = SystemErrorText(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = SystemErrorText(errno);
        CloseDescriptor(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = SystemErrorText(S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
        CloseDescriptor(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = SystemErrorText(errno);
        CloseDescriptor(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        // QFile takes the descriptor over only once it is open.
        reason = file->errorString();
        CloseDescriptor(fd);
        return nullptr;
    }
    return file;
}

bool TRawDirectory::Has(const QByteArray& name) const
{
    if (!FDir || !IsPlainName(name))
        return false;
    struct stat st;
    if (::fstatat(::dirfd(FDir), name.constData(), &st, 0) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}
