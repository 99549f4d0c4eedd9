#include "platform/ScratchFile.h"

#include "platform/FileErrors.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int OpenUnnamed(const QString& folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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

void TScratchFile::Append(QByteArrayView bytes)
{
    if (FFd < 0)
        RaiseFileWriteError(FFolder, QString());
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
