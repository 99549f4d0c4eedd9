#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// A 64-bit hash of a run of bytes, fed in pieces of any size: the same bytes
// give the same value however they are cut. It tells whether bytes read
// again are the bytes read before (a mail store changed under a search);
// it is no defence against anyone who makes collisions on purpose. Three
// lanes of 16 bytes are folded by 64 x 64 -> 128-bit products, so a
// stripe of 48 bytes costs three multiplies that run side by side: the
// bytes are hashed while they are still in the cache for a few per cent of
// what parsing them costs.
class TByteHash {
public:
    void Add(const char* data, qsizetype size);
    void Add(QByteArrayView bytes) { Add(bytes.data(), bytes.size()); }
    // The hash of everything added so far; never 0, so that 0 can mean
    // "no hash". Adding more afterwards goes on from where it was.
    quint64 Value() const;

    static quint64 Of(QByteArrayView bytes)
    {
        TByteHash hash;
        hash.Add(bytes);
        return hash.Value();
    }

private:
    static constexpr int kStripe = 48;

    static void Stripe(quint64 (&lane)[3], const char* p);

    quint64 FLane[3] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL};
    quint64 FTotal = 0;
    char FPending[kStripe] = {};
    int FPendingSize = 0;
};
