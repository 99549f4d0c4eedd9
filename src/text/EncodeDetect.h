#pragma once

// Guesses the encoding of Japanese text from its bytes alone: a byte-order
// mark, then ISO-2022-JP escape sequences, then four validators (Shift_JIS,
// EUC-JP, UTF-8, UTF-7) that score the multi-byte sequences they accept.
// No state; nothing is changed; no check reads past High.

#include <QByteArrayView>
#include <QIODevice>

#include <initializer_list>

enum class TBOMType { btNone, btUTF8, bt16LE, bt16BE, bt32LE, bt32BE };

enum class TIgnoreEncode { ieSJIS, ieEUC, ieUTF8, ieJIS, ieBOM, ieUTF7 };

// A set of TIgnoreEncode. An ignored check answers false (score 0) at once.
class TIgnoreEncodes {
public:
    constexpr TIgnoreEncodes() = default;
    constexpr TIgnoreEncodes(std::initializer_list<TIgnoreEncode> items)
    {
        for (TIgnoreEncode e : items)
            FBits |= Bit(e);
    }
    constexpr bool Contains(TIgnoreEncode e) const { return (FBits & Bit(e)) != 0; }

private:
    static constexpr unsigned Bit(TIgnoreEncode e) { return 1u << unsigned(e); }
    unsigned FBits = 0;
};

// Detection index: 0 Shift_JIS, 1 EUC-JP, 2 ISO-2022-JP, 3 UTF-16LE (BOM),
// 4 UTF-16BE (BOM), 5 UTF-8, 6 UTF-8 with BOM, 7 UTF-32LE (BOM),
// 8 UTF-32BE (BOM), 9 UTF-7, -1 undecided (also empty data, pure ASCII, a tie).
int CheckEncoding(QByteArrayView data, TIgnoreEncodes ignore = {});

// The same over the first bytes of a stream: count = maxSize when
// 0 < maxSize <= size, else the whole stream. The stream is positioned to 0
// and stays after the bytes read. An empty stream gives -1.
int CheckEncoding(QIODevice& stream, qint64 maxSize, TIgnoreEncodes ignore = {});

// High is the highest index examined (length - 1).
TBOMType BOMCheck(QByteArrayView data, qsizetype high, TIgnoreEncodes ignore = {});
// True when an ISO-2022-JP escape occurs before any byte above 0x7F.
bool IsJIS(QByteArrayView data, qsizetype high, TIgnoreEncodes ignore = {});
// Whether the bytes are valid in that encoding; score grows with every
// multi-byte sequence accepted and keeps its value when the answer is false.
bool IsSJIS(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore = {});
bool IsEUC(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore = {});
bool IsUTF8(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore = {});
bool IsUTF7(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore = {});
constexpr bool IsASCII(unsigned char b) { return b <= 0x7F; }
