// An mbox message rewritten by another thread while the reader joins it for
// an EML export: the join reads the message once and joins its lines in the
// room of those bytes, so a rewrite meanwhile (same length, more line breaks)
// can give bytes of both versions but never a write past that room. Every
// join gives a message whole, every break a CR LF, or the store-changed
// error; under AddressSanitizer an overflow is a report.

#include "FuzzSupport.h"

#include "mail/stores/MBOXParser.h"
#include "platform/Exception.h"

#include <QFile>


#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The message is the input repeated up to this size: large enough that a
// read of it takes long enough for the writer to come in the middle.
constexpr qsizetype kMessageBytes = 256 * 1024;
constexpr int kJoins = 32;

const QByteArray kSeparator = "From race@example.com Sun Mar  1 10:00:00 2015\n";

// Every CR LF, CR or LF made CR LF, as an exported .eml file holds them.
QByteArray Joined(const QByteArray& message)
{
    QByteArray joined;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r' || c == '\n') {
            joined += "\r\n";
            if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
                ++i;
        } else {
            joined += c;
        }
    }
    return joined;
}

void WriteAt(int fd, const QByteArray& bytes, off_t offset)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        Fuzz::Check(n > 0, "rewriting the store failed");
        done += n;
    }
}

} // namespace

// The first byte chooses how many bytes the rewrite turns into line breaks
// (one in every 2 to 33); the rest, repeated, is the message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const int stride = int(Fuzz::TakeByte(bytes) & 31) + 2;
    if (bytes.isEmpty())
        bytes = "x";
    QByteArray before;
    while (before.size() < kMessageBytes)
        before += bytes;
    before.truncate(kMessageBytes);
    // No line may start a new message, and no final break is cut off: the
    // message stays one, with the same bytes in both versions but the breaks.
    before.replace('F', 'f');
    before[before.size() - 1] = 'x';
    QByteArray after = before;
    for (qsizetype i = 0; i + 1 < after.size(); i += stride)
        after[i] = '\n';
    const QByteArray joinedBefore = Joined(before);
    const QByteArray joinedAfter = Joined(after);

    Fuzz::TScratch scratch;
    const QString path = scratch.Box() + QStringLiteral("/Inbox");
    {
        QFile file(path);
        Fuzz::Check(file.open(QIODevice::WriteOnly) && file.write(kSeparator + before) == kSeparator.size() + before.size(),
                    "writing the store failed");
    }
    TMBOXParser parser(path, TMailParseOptions{});
    Fuzz::Check(parser.GetCount() == 1, "the store is not one message");

    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    Fuzz::Check(fd >= 0, "opening the store for the writer failed");
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            WriteAt(fd, after, off_t(kSeparator.size()));
            WriteAt(fd, before, off_t(kSeparator.size()));
        }
    });
    for (int i = 0; i < kJoins; ++i) {
        try {
            const QByteArray joined = parser.GetJoinedLines(0);
            // Usually one of the two versions; a read that met a half-done
            // rewrite gives bytes of both, each byte at most a CR LF.
            bool wellFormed = joined.size() <= 2 * kMessageBytes;
            for (qsizetype k = 0; k < joined.size() && wellFormed; ++k) {
                if (joined[k] == '\r')
                    wellFormed = k + 1 < joined.size() && joined[k + 1] == '\n';
                else if (joined[k] == '\n')
                    wellFormed = k > 0 && joined[k - 1] == '\r';
            }
            Fuzz::Check(joined == joinedBefore || joined == joinedAfter || wellFormed,
                        "a join is not a whole message");
        } catch (const Exception& e) {
            Fuzz::Check(e.Message().contains(QStringLiteral("変更されました")) && e.Message().contains(path),
                        "a join failed without naming the changed store", e.Message());
        }
    }
    stop.store(true);
    writer.join();
    ::close(fd);
    return 0;
}
