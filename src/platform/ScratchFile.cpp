/*
 * Holds an unnamed temporary file that Append fills and TakeDevice hands over for reading. Append
 * spends a byte budget, FUnchecked. Only a chunk larger than that budget makes CheckRoom ask
 * fstatvfs for free space; CheckRoom raises when the chunk would eat into the margin and otherwise
 * sets a new budget. TakeDevice gives the descriptor to a QFile and sets FFd to -1, after which
 * Append raises.
 */
#include "platform/ScratchFile.h"

#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxMargin = 256LL * 1024 * 1024;
// The free space is asked again after this many bytes at most.
constexpr qint64 kCheckEvery = 16LL * 1024 * 1024;

int OpenUnnamed(const QString& folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Other errors, such as a missing folder or no permission, are returned as they are; only
    // these three errnos take the named route.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    QByteArray name = dir + "/quorvane-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

} // namespace

TScratchFile::TScratchFile() : FFolder(QDir::tempPath())
{
    FFd = OpenUnnamed(FFolder);
    if (FFd < 0)
        RaiseFileCreateError(FFolder, SystemErrorText(errno));
}

TScratchFile::~TScratchFile()
{
    if (FFd >= 0)
        ::close(FFd);
}

qint64 TScratchFile::FreeSpaceMargin(qint64 fileSystemBytes)
{
    // A 1 GiB file system keeps about 51 MiB free; from 5 GiB up, the 256 MiB cap applies.
    return std::min(kMaxMargin, fileSystemBytes / 20);
}

void TScratchFile::CheckRoom(qint64 bytes)
{
    struct statvfs st;
    if (::fstatvfs(FFd, &st) != 0) {
        // Nothing known: the writes themselves still report a full disk.
        FUnchecked = std::max(bytes, kCheckEvery);
        return;
    }
    const qint64 total = qint64(st.f_blocks) * qint64(st.f_frsize);
    const qint64 available = qint64(st.f_bavail) * qint64(st.f_frsize);
    const qint64 room = available - FreeSpaceMargin(total);
    if (room < bytes)
        throw Exception(QStringLiteral("一時フォルダ「") + FFolder
                        + QStringLiteral("」の空き容量が足りないため中止しました（")
                        + QString::number(FSize / (1024 * 1024)) + QStringLiteral(" MiB まで展開）。"));
    // The next check comes after 16 MiB or after this chunk, whichever is larger, but never after
    // more than the room found.
    FUnchecked = std::min(room, std::max(bytes, kCheckEvery));
}

void TScratchFile::Append(QByteArrayView bytes)
{
    if (FFd < 0)
        RaiseFileWriteError(FFolder, QString());
    if (bytes.size() > FUnchecked)
        CheckRoom(bytes.size());
    FUnchecked -= bytes.size();
    if (const int error = WriteAllBytes(FFd, bytes))
        RaiseFileWriteError(FFolder, SystemErrorText(error));
    FSize += bytes.size();
}

std::unique_ptr<QIODevice> TScratchFile::TakeDevice()
{
    auto file = std::make_unique<QFile>();
    if (!file->open(FFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        RaiseFileOpenError(FFolder, file->errorString());
    FFd = -1;
    return file;
}
