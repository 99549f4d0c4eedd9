#include "platform/SaveFile.h"

#include "platform/FileErrors.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

int WriteAllBytes(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype size = bytes.size();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            // A write that takes nothing would be retried for ever: the disk
            // is as good as full.
            return written < 0 ? errno : ENOSPC;
        }
        data += written;
        size -= written;
    }
    return 0;
}

TSaveFile::TSaveFile(const QString& fileName) : FFileName(fileName), FFile(fileName)
{
    // Only a regular file is replaced: a FIFO or device in its place (a
    // settings file turned into a FIFO) is refused, not swapped for a file.
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        RaiseNotAFileError(fileName);
    if (!FFile.open(QIODevice::WriteOnly))
        RaiseFileCreateError(fileName, FFile.errorString());
}

TSaveFile::~TSaveFile()
{
    if (FFile.isOpen())
        FFile.cancelWriting();
}

void TSaveFile::Fail(int error)
{
    const QString reason = error != 0 ? SystemErrorText(error) : FFile.errorString();
    FFile.cancelWriting();
    RaiseFileWriteError(FFileName, reason);
}

void TSaveFile::Write(QByteArrayView bytes)
{
    if (FFile.write(bytes.data(), bytes.size()) != bytes.size())
        Fail(0);
}

void TSaveFile::Commit()
{
    // QSaveFile's commit neither reports a failed flush of its buffer nor
    // checks its sync: both are done and checked here, before the rename.
    if (!FFile.flush())
        Fail(0);
    if (::fsync(FFile.handle()) != 0)
        Fail(errno);
    if (!FFile.commit())
        RaiseFileWriteError(FFileName, FFile.errorString());
}

int WriteSyncAndClose(int fd, QByteArrayView bytes, bool sync)
{
    int error = WriteAllBytes(fd, bytes);
    if (error == 0 && sync && ::fsync(fd) != 0)
        error = errno;
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

int ResolveTypedPath(const QString& path, QString& folder, QString& name)
{
    // The limit of links the system follows in one path.
    constexpr int kMaxLinks = 40;
    QByteArray current = QFile::encodeName(path);
    for (int links = 0; links <= kMaxLinks; ++links) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray base = current.mid(slash + 1);
        if (base.isEmpty() || base == "." || base == "..")
            return EISDIR;
        const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : current.left(slash);
        char* real = ::realpath(parent.constData(), nullptr);
        if (real == nullptr)
            return errno;
        QByteArray realParent(real);
        std::free(real);
        if (!realParent.endsWith('/'))
            realParent += '/';
        const QByteArray full = realParent + base;
        struct stat info;
        if (::lstat(full.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            folder = QFile::decodeName(realParent);
            name = QFile::decodeName(base);
            return 0;
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(full.constData(), target.data(), size_t(target.size()));
        if (size < 0)
            return errno;
        if (size == target.size())
            return ENAMETOOLONG;
        target.truncate(size);
        current = target.startsWith('/') ? target : realParent + target;
    }
    return ELOOP;
}
