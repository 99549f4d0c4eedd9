// The mbox scan: the message index of a store, which must not depend on how
// the store is cut into blocks and must stay inside the store, in order.

#include "FuzzSupport.h"

#include "mail/stores/MboxIndex.h"
#include "platform/Exception.h"

#include <QBuffer>

namespace {

std::vector<TMboxEntry> Index(QByteArray& bytes, qint64 blockSize)
{
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    return TMboxIndex::Build(source, nullptr, blockSize);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

// The first byte chooses the small block size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const qint64 blockSize = qint64(Fuzz::TakeByte(bytes) % 64) + 1;

    const std::vector<TMboxEntry> entries = Index(bytes, TMboxIndex::kBlockSize);
    qint64 end = 0;
    for (const TMboxEntry& entry : entries) {
        Fuzz::Check(entry.Offset >= end && entry.Length >= 0
                        && entry.Offset + entry.Length <= bytes.size(),
                    "mbox entry outside the store or out of order");
        end = entry.Offset + entry.Length;
    }
    Fuzz::Check(Index(bytes, blockSize) == entries, "mbox index depends on the block size");
    return 0;
}
