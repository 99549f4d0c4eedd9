#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <mutex>

class QIODevice;

// ---------------------------------------------------------------------------
// TBigFileReader: a buffered reader over a file or a stream of any size, read
// forward byte by byte (or block by block), or as a byte range at a 64-bit
// offset. The mbox scanner reads every byte of a store through it, so the
// forward read is one inline compare per byte and the block view lets a
// scanner use memchr.
// ---------------------------------------------------------------------------
class TBigFileReader {
public:
    // Opens fileName read-only; the buffer holds bufSizeKiB KiB (0 or less: an
    // empty buffer, every forward read answers false). Raises Exception (file
    // open error) when the file cannot be opened.
    TBigFileReader(const QString& fileName, int bufSizeKiB);
    // Takes over `stream` (open for reading, random access, e.g. QFile or
    // QBuffer) and frees it with the reader; positions it at 0.
    TBigFileReader(std::unique_ptr<QIODevice> stream, int bufSizeKiB);
    ~TBigFileReader();
    TBigFileReader(const TBigFileReader&) = delete;
    TBigFileReader& operator=(const TBigFileReader&) = delete;

    // The next byte forward in c, true; false at the end of the stream (also
    // on later calls while the stream has nothing more). Raises Exception only
    // when the device reports an I/O error.
    bool Read(char& c)
    {
        if (FPos < FReadSize || Refill()) {
            c = FBuffer[FPos++];
            return true;
        }
        return false;
    }

    // The bytes that the forward read hands out next, without consuming them:
    // refills first when the buffer is used up; empty at the end of the stream.
    // Valid until the next Read, Block or Skip. Pitfall: call Skip for what
    // you used.
    QByteArrayView Block()
    {
        if (FPos >= FReadSize && !Refill())
            return {};
        return QByteArrayView(FBuffer.get() + FPos, FReadSize - FPos);
    }
    // Consumes n bytes of the current Block() (0 <= n <= its size).
    void Skip(qsizetype n) { FPos += n; }

    // Stream offset of the byte the next forward read hands out.
    qint64 Position() const { return FBufferStart + FPos; }
    // Size of the stream in bytes.
    qint64 Size() const;

    // count bytes from offset start (from the beginning of the stream) into
    // buffer. Raises Exception ("ストリームの読み込みエラー") when the stream
    // holds fewer bytes there; buffer is then left as it was. count 0 gives an
    // empty buffer. Moves the stream but not the forward buffer: bytes still
    // buffered are handed out first, and the next refill reads from wherever
    // this read left the stream.
    void Read(qint64 start, qint64 count, QByteArray& buffer);
    // The same range read for several threads at once. Over a file it reads
    // with pread(2), moving neither the stream nor the forward buffer, and
    // keeps buffer's capacity: a caller that reuses one buffer allocates
    // nothing per read. Over any other stream the callers take turns through
    // Read. False when the stream ends before start + count (it shrank since
    // the range was found, also while this read ran), so that a caller can
    // name what changed; raises Exception ("ストリームの読み込みエラー") only
    // when the device fails. buffer's bytes are unspecified unless true.
    bool TryReadAt(qint64 start, qint64 count, QByteArray& buffer);

private:
    bool Refill();

    qsizetype FBufferSize = 0;
    std::unique_ptr<QIODevice> FStream;
    std::unique_ptr<char[]> FBuffer;
    qsizetype FReadSize = 0;
    qsizetype FPos = 0;
    qint64 FBufferStart = 0;
    int FHandle = -1;  // the file's descriptor for TryReadAt; -1 for other streams
    std::mutex FReadAtLock;
};
