#include "text/StringUtility.BigFileReader.h"

#include "platform/FileErrors.h"

#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// TBigFileReader
// ---------------------------------------------------------------------------

namespace {

qsizetype BufferBytes(int bufSizeKiB)
{
    return bufSizeKiB > 0 ? qsizetype(bufSizeKiB) * 1024 : 0;
}

} // namespace

TBigFileReader::TBigFileReader(const QString& fileName, int bufSizeKiB)
    : FBufferSize(BufferBytes(bufSizeKiB))
{
    // Unbuffered: our own buffer is the only one, so a 10 MiB refill is one
    // read(2) and not a copy through QFile's 16 KiB buffer.
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        RaiseFileOpenError(fileName, file->errorString());
    FHandle = file->handle();
    FStream = std::move(file);
    FBuffer.reset(new char[size_t(std::max<qsizetype>(FBufferSize, 1))]);
}

TBigFileReader::TBigFileReader(std::unique_ptr<QIODevice> stream, int bufSizeKiB)
    : FBufferSize(BufferBytes(bufSizeKiB)), FStream(std::move(stream))
{
    Q_ASSERT(FStream && FStream->isOpen());
    FStream->seek(0);
    if (const auto* file = qobject_cast<QFileDevice*>(FStream.get()))
        FHandle = file->handle();
    FBuffer.reset(new char[size_t(std::max<qsizetype>(FBufferSize, 1))]);
}

TBigFileReader::~TBigFileReader() = default;

qint64 TBigFileReader::Size() const
{
    return FStream->size();
}

bool TBigFileReader::Refill()
{
    if (FBufferSize == 0)
        return false;
    const qint64 start = FStream->pos();
    const qint64 got = FStream->read(FBuffer.get(), FBufferSize);
    if (got < 0)
        RaiseStreamReadError();
    if (got == 0)
        return false;
    FBufferStart = start;
    FReadSize = qsizetype(got);
    FPos = 0;
    return true;
}

void TBigFileReader::Read(qint64 start, qint64 count, QByteArray& buffer)
{
    if (start < 0 || count < 0)
        RaiseStreamReadError();
    if (count == 0) {
        buffer.clear();
        return;
    }
    // Checked before allocating, so an index entry that no longer fits the
    // file (it shrank since it was scanned) never asks for a huge buffer.
    const qint64 size = FStream->size();
    if (start > size || count > size - start)
        RaiseStreamReadError();
    if (!FStream->seek(start))
        RaiseStreamReadError();
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        const qint64 got = FStream->read(bytes.data() + done, count - done);
        if (got <= 0)
            RaiseStreamReadError();
        done += got;
    }
    buffer = std::move(bytes);
}

bool TBigFileReader::TryReadAt(qint64 start, qint64 count, QByteArray& buffer)
{
    if (start < 0 || count < 0)
        return false;
    if (FHandle < 0) {
        const std::lock_guard lock(FReadAtLock);
        const qint64 size = FStream->size();
        if (start > size || count > size - start)
            return false;
        Read(start, count, buffer);
        return true;
    }
    // Checked before the buffer grows, as Read does: an entry that no longer
    // fits a file that shrank never asks for a huge buffer.
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        RaiseStreamReadError();
    if (start > st.st_size || count > st.st_size - start)
        return false;
    buffer.resize(qsizetype(count));
    char* const data = buffer.data();
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(FHandle, data + done, size_t(count - done), off_t(start + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RaiseStreamReadError();
        if (got == 0)
            return false;
        done += got;
    }
    return true;
}
