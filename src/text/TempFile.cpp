/*
 * Makes temporary files that delete themselves when the last shared pointer to their guard is
 * released, because the guard's destructor unlinks the path. CreateTempFile picks a random start
 * number and hands it to CreateTempFileIn. CreateTempFileIn then walks forward through the names
 * "tmp", four hex digits and the extension until one can be created exclusively. The copying
 * overload creates its guard over the target before copying, so an exception thrown mid-copy also
 * removes the partial target.
 */
#include "text/TempFile.h"
#include "text/TempFile_p.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Four hexadecimal digits give this many names per folder and extension.
constexpr int kNameCount = 0x10000;

class TTempFileImpl final : public ITempFile {
public:
    explicit TTempFileImpl(const QString& fileName) : FFileName(fileName) {}
    // The unlink result is ignored, so a file already gone or locked raises nothing.
    ~TTempFileImpl() override { ::unlink(QFile::encodeName(FFileName).constData()); }
    QString GetFileName() const override { return FFileName; }

private:
    QString FFileName;
};

// Carries the native form of the path and the system's text for error.
Exception CannotCreate(const QString& path, int error)
{
    return Exception(QStringLiteral("一時ファイルを作成できません。") + QDir::toNativeSeparators(path)
                     + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

std::shared_ptr<ITempFile> CreateTempFileIn(const QString& Folder, const QString& Ext, quint16 First)
{
    const QString prefix = QDir(Folder).filePath(QStringLiteral("tmp"));
    const QString ext = Ext.isEmpty() ? QStringLiteral(".tmp") : Ext;
    for (int i = 0; i < kNameCount; ++i) {
        // The cast wraps modulo 0x10000, so a start of FFF0 runs FFFF, 0000, 0001, and every one
        // of the 65536 names is tried once.
        const auto number = static_cast<quint16>(First + i);
        // A number of 0x2A gives "tmp002A" followed by the extension.
        const QString path = prefix + QString::number(number, 16).toUpper().rightJustified(4, QLatin1Char('0')) + ext;
        // Created under its final name in one step: another process can
        // neither take the name between a test and the creation nor see a
        // file that is renamed afterwards.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return std::make_shared<TTempFileImpl>(path);
        }
        // Only a taken name moves on; a missing folder or denied permission stops at once.
        if (errno != EEXIST)
            throw CannotCreate(path, errno);
    }
    throw CannotCreate(prefix + QStringLiteral("????") + ext, EEXIST);
}

std::shared_ptr<ITempFile> CreateTempFile(const QString& Ext)
{
    // bounded(kNameCount) yields 0 to 0xFFFF, so the cast keeps the value.
    return CreateTempFileIn(QDir::tempPath(), Ext, static_cast<quint16>(QRandomGenerator::global()->bounded(kNameCount)));
}

std::shared_ptr<ITempFile> CreateTempFile(const QString& SourceFileName, const QString& FileName)
{
    QFile source(SourceFileName);
    QFile target(FileName);
    if (!source.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("ファイルを開けません。") + QDir::toNativeSeparators(SourceFileName)
                        + QStringLiteral(": ") + source.errorString());
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("ファイルを作成できません。") + QDir::toNativeSeparators(FileName)
                        + QStringLiteral(": ") + target.errorString());
    // The guard owns the target from here, so a failed copy leaves no file.
    auto guard = std::make_shared<TTempFileImpl>(FileName);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0)
            throw Exception(QStringLiteral("ファイルを読み込めません。") + QDir::toNativeSeparators(SourceFileName)
                            + QStringLiteral(": ") + source.errorString());
        // A read of 0 means end of file and ends the copy.
        if (got == 0)
            break;
        // A short write counts as a failure, just like an error.
        if (target.write(buffer, got) != got)
            throw Exception(QStringLiteral("ファイルに書き込めません。") + QDir::toNativeSeparators(FileName)
                            + QStringLiteral(": ") + target.errorString());
    }
    return guard;
}
