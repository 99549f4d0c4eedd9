#pragma once

#include <QByteArrayView>

#include <cstring>

// Mail text is mostly ASCII, and every line of it passes a few checks of
// its bytes: those look at eight bytes at a time where they can.
namespace Platform::AsciiWords {

constexpr quint64 kEachByte = 0x0101010101010101ULL;
constexpr quint64 kHighBits = 0x8080808080808080ULL;

inline quint64 LoadWord(const unsigned char* s)
{
    quint64 word;
    std::memcpy(&word, s, sizeof word);
    return word;
}

// Whether any of the eight bytes is below 0x20 or from 0x7F up. A borrow or
// carry between bytes only arises next to a byte that answers yes itself.
constexpr bool HasControlOrHigh(quint64 word)
{
    return ((word - kEachByte * 0x20) | word | (word + kEachByte)) & kHighBits;
}

// Whether ok(byte) holds for every byte. Only a word that HasControlOrHigh
// is asked byte by byte, so ok must hold for every byte from 0x20 to 0x7E.
template <class ByteOk>
bool EveryByte(QByteArrayView bytes, ByteOk ok)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const e = s + bytes.size();
    for (; e - s >= 8; s += 8) {
        if (!HasControlOrHigh(LoadWord(s)))
            continue;
        for (int i = 0; i < 8; ++i) {
            if (!ok(s[i]))
                return false;
        }
    }
    for (; s < e; ++s) {
        if (!ok(*s))
            return false;
    }
    return true;
}

} // namespace Platform::AsciiWords
