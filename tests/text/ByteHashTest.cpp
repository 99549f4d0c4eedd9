#include "text/ByteHash.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Bytes 0, 1, 2, ... of a given length: stripes that differ from each other.
QByteArray Counting(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// Two runs of bytes a rewritten mail store could hand over in place of each
// other; the hash must tell them apart.
struct TDifferRow {
    const char* name;
    QByteArray a;
    QByteArray b;
};

QByteArray SwappedStripes()
{
    // The first two 48-byte stripes of Counting(144) in the other order.
    const QByteArray bytes = Counting(144);
    return bytes.mid(48, 48) + bytes.left(48) + bytes.mid(96);
}

QByteArray WithFlippedBit(QByteArray bytes, qsizetype at, int bit)
{
    bytes[at] = char(bytes[at] ^ (1 << bit));
    return bytes;
}

const TDifferRow kDifferRows[] = {
    {"empty and one zero byte", QByteArray(), QByteArray(1, '\0')},
    {"a trailing zero byte more", Counting(47), Counting(47) + QByteArray(1, '\0')},
    {"a whole stripe of zero bytes more", Counting(96), Counting(96) + QByteArray(48, '\0')},
    {"two stripes swapped (a mail's lines moved)", Counting(144), SwappedStripes()},
    {"top bit of the last byte of a stripe", Counting(100), WithFlippedBit(Counting(100), 47, 7)},
    {"lowest bit in the partial last stripe", Counting(100), WithFlippedBit(Counting(100), 99, 0)},
    {"one mail's text changed at the same size",
     "Subject: Mail 03\n\nBody of mail 03\n", "Subject: Mail 03\n\nBody of mail 33\n"},
    {"a message moved up by one mail (a middle one removed)",
     "From - x\nSubject: Mail 03\n\nBody\n", "From - x\nSubject: Mail 04\n\nBody\n"},
};

class ByteHashDiffers : public testing::TestWithParam<TDifferRow> {};

TEST_P(ByteHashDiffers, TellsTheBytesApart)
{
    const TDifferRow& row = GetParam();
    EXPECT_NE(TByteHash::Of(row.a), TByteHash::Of(row.b)) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ByteHashDiffers, testing::ValuesIn(kDifferRows));

// A mail is hashed in the blocks it is read in during the export and whole
// during the search: the value must not depend on the cut.
TEST(ByteHash, TheSameWhereverTheBytesAreCut)
{
    const QByteArray bytes = Counting(1000);
    const quint64 whole = TByteHash::Of(bytes);
    EXPECT_NE(whole, 0u);
    for (qsizetype piece = 1; piece <= 97; ++piece) {
        TByteHash hash;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            hash.Add(bytes.constData() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(hash.Value(), whole) << piece;
    }
}

} // namespace
