#include "text/ByteHash.h"

#include <cstring>

namespace {

constexpr quint64 kKey[4] = {0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL,
                             0x589965cc75374cc3ULL};

quint64 Word(const char* p)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Both halves of the 128-bit product: every bit of each factor reaches
// the result.
quint64 Fold(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return quint64(product) ^ quint64(product >> 64);
}

} // namespace

// Each lane goes on from its own value, so the order of the stripes counts
// as much as their bytes.
inline void TByteHash::Stripe(quint64 (&lane)[3], const char* p)
{
    lane[0] = Fold(Word(p) ^ kKey[0], Word(p + 8) ^ lane[0]);
    lane[1] = Fold(Word(p + 16) ^ kKey[1], Word(p + 24) ^ lane[1]);
    lane[2] = Fold(Word(p + 32) ^ kKey[2], Word(p + 40) ^ lane[2]);
}

void TByteHash::Add(const char* data, qsizetype size)
{
    if (size <= 0)
        return;
    FTotal += quint64(size);
    if (FPendingSize > 0) {
        const qsizetype take = qMin<qsizetype>(size, kStripe - FPendingSize);
        std::memcpy(FPending + FPendingSize, data, size_t(take));
        FPendingSize += int(take);
        data += take;
        size -= take;
        if (FPendingSize < kStripe)
            return;
        Stripe(FLane, FPending);
        FPendingSize = 0;
    }
    // The lanes in locals: stored through `this` they would be written and
    // read again for every stripe, as the bytes may alias them.
    quint64 lane[3] = {FLane[0], FLane[1], FLane[2]};
    for (; size >= kStripe; data += kStripe, size -= kStripe)
        Stripe(lane, data);
    FLane[0] = lane[0];
    FLane[1] = lane[1];
    FLane[2] = lane[2];
    std::memcpy(FPending, data, size_t(size));
    FPendingSize = int(size);
}

quint64 TByteHash::Value() const
{
    // The last, partial stripe padded with zeros; the length tells it from
    // a stripe that really ends in zeros.
    char last[kStripe] = {};
    std::memcpy(last, FPending, size_t(FPendingSize));
    quint64 lane[3] = {FLane[0], FLane[1], FLane[2]};
    if (FPendingSize > 0)
        Stripe(lane, last);
    const quint64 value = Fold(lane[0] ^ kKey[3], lane[1] ^ FTotal) ^ Fold(lane[2] ^ kKey[1], FTotal ^ kKey[0]);
    return value != 0 ? value : 1;
}
