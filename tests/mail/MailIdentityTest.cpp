#include "mail/MailIdentity.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <xxhash.h>

namespace {

// Bytes 0, 1, 2, ... of a given length: blocks that differ from each other.
QByteArray Counting(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

QByteArray WithFlippedBit(QByteArray bytes, qsizetype at, int bit)
{
    bytes[at] = char(bytes[at] ^ (1 << bit));
    return bytes;
}

// 16 bytes that made the hash before this one forget a lane's past: a word
// equal to its key multiplied the rest of the stripe by zero.
QByteArray KeyStripe(char tail)
{
    static const char kKeyWord[] = "\x2f\x64\xbd\x78\x64\x1d\x76\xa0";
    return QByteArray(kKeyWord, 8) + QByteArray(8, tail) + QByteArray(32, 'x');
}

// A Thunderbird mail as its folder holds one, with the status values given.
QByteArray Thunderbird(const char* status, const char* status2, const char* keys, const char* body = "Body\n")
{
    return QByteArray("From: a@example.com\nX-Mozilla-Status: ") + status + "\nX-Mozilla-Status2: " + status2
        + "\nX-Mozilla-Keys: " + keys + "\nSubject: Mail\n\n" + body;
}

QByteArray Mbox(const char* status, const char* xStatus, const char* lineEnd = "\n")
{
    return QByteArray("From: a@example.com") + lineEnd + "Status: " + status + lineEnd + "X-Status: " + xStatus
        + lineEnd + "Subject: Mail" + lineEnd + lineEnd + "Body" + lineEnd;
}

struct TPairRow {
    const char* name;
    QByteArray a;
    QByteArray b;
};

// Two mails a store could hand over in place of each other: other mails,
// whose identities must differ.
const TPairRow kDifferRows[] = {
    {"empty and one zero byte", QByteArray(), QByteArray(1, '\0')},
    {"a trailing zero byte more", Counting(47), Counting(47) + QByteArray(1, '\0')},
    {"a block of zero bytes more", Counting(96), Counting(96) + QByteArray(48, '\0')},
    {"two blocks swapped (a mail's lines moved)", Counting(144),
     Counting(144).mid(48, 48) + Counting(144).left(48) + Counting(144).mid(96)},
    {"top bit of one byte", Counting(100), WithFlippedBit(Counting(100), 47, 7)},
    {"lowest bit of the last byte", Counting(100), WithFlippedBit(Counting(100), 99, 0)},
    {"8 bytes after a word equal to the old hash's key", KeyStripe('A'), KeyStripe('B')},
    {"one mail's text changed at the same size", "Subject: Mail 03\n\nBody of mail 03\n",
     "Subject: Mail 03\n\nBody of mail 33\n"},
    {"a message moved up by one mail (a middle one removed)", "From - x\nSubject: Mail 03\n\nBody\n",
     "From - x\nSubject: Mail 04\n\nBody\n"},
    {"a status value rewritten longer", Thunderbird("0001", "00000000", "  "),
     Thunderbird("00001", "00000000", " ")},
    {"the name of a status line changed", Thunderbird("0001", "00000000", "  "),
     Thunderbird("0001", "00000000", "  ").replace("X-Mozilla-Keys:", "X-Mozilla-Kexs:")},
    {"the body of a Thunderbird mail", Thunderbird("0001", "00000000", "  ", "Body 1\n"),
     Thunderbird("0001", "00000000", "  ", "Body 2\n")},
    {"a status line in the body is text", "Subject: a\n\nX-Mozilla-Status: 0001\n",
     "Subject: a\n\nX-Mozilla-Status: 0009\n"},
    {"a status line's continuation line", "Status: RO\n x\nSubject: a\n\nBody\n",
     "Status: RO\n y\nSubject: a\n\nBody\n"},
    {"a header named like a status line", "X-Mozilla-Status-Note: 1\n\nBody\n", "X-Mozilla-Status-Note: 2\n\nBody\n"},
    {"bytes after the value's colon, the space included", "Status:RO\n\n", "Status: RO\n\n"},
    // The mbox, Thunderbird and Outlook Express readers split lines at CR
    // LF, a lone CR or a lone LF: each of these ends the header for them.
    {"a status line after a header ended by CR LF CR LF", "Subject: a\r\n\r\nStatus: shipped\r\n",
     "Subject: a\r\n\r\nStatus: pending\r\n"},
    {"a status line after a header ended by CR CR LF", "Subject: a\r\r\nX-Status: paid 100 EUR\r\n\r\nBody\r\n",
     "Subject: a\r\r\nX-Status: paid 900 EUR\r\n\r\nBody\r\n"},
    {"a status line after a header ended by a lone CR", "Subject: a\n\rX-Mozilla-Keys: $label1\n\nBody\n",
     "Subject: a\n\rX-Mozilla-Keys: $label2\n\nBody\n"},
    {"a status line after a header ended by CR CR", "Subject: a\r\rStatus: shipped\r\r",
     "Subject: a\r\rStatus: pending\r\r"},
    {"a header starting with an empty line", "\r\nStatus: RO\r\n", "\r\nStatus: OR\r\n"},
    // The EML reader splits lines at LF alone: there the status line is
    // the Subject's value.
    {"a status line after a lone CR in the header", "Subject: a\rStatus: shipped\n\nBody\n",
     "Subject: a\rStatus: pending\n\nBody\n"},
    {"bytes after a lone CR in a status value", "Status: RO\rx\n\nBody\n", "Status: RO\ry\n\nBody\n"},
};

class MailIdentityDiffers : public testing::TestWithParam<TPairRow> {};

TEST_P(MailIdentityDiffers, TellsTheMailsApart)
{
    const TPairRow& row = GetParam();
    EXPECT_NE(TMailIdentity::Of(row.a), TMailIdentity::Of(row.b)) << row.name;
    EXPECT_NE(TMailIdentity::Of(row.a).Hash, TMailIdentity::Of(row.b).Hash) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, MailIdentityDiffers, testing::ValuesIn(kDifferRows));

// What mail programs rewrite in place, at the same length, to keep their
// own bookkeeping: the same mail.
const TPairRow kSameRows[] = {
    {"Thunderbird marks a mail read and replied", Thunderbird("0001", "00000000", "        "),
     Thunderbird("0003", "00000000", "        ")},
    {"Thunderbird's second status word", Thunderbird("0001", "00000000", "        "),
     Thunderbird("0001", "10000000", "        ")},
    {"Thunderbird tags a mail in its padded keys", Thunderbird("0001", "00000000", "        "),
     Thunderbird("0001", "00000000", "$label1 ")},
    {"Thunderbird marks a mail deleted (still the same bytes otherwise)",
     Thunderbird("0001", "00000000", "        "), Thunderbird("0009", "00000000", "        ")},
    {"mbox Status and X-Status", Mbox("RO", "A"), Mbox("OR", "F")},
    {"with CR LF line ends", Mbox("RO", "A", "\r\n"), Mbox("OR", "F", "\r\n")},
    {"names in another case", "x-mozilla-status: 0001\nSTATUS: O\n\nBody\n", "x-mozilla-status: 8001\nSTATUS: R\n\nBody\n"},
    {"a repeated status line, each value", "Status: RO\nStatus: O\n\nBody\n", "Status: OR\nStatus: R\n\nBody\n"},
    {"the last header line's value before CR CR LF", "Subject: a\r\nStatus: RO\r\r\nBody\r\n",
     "Subject: a\r\nStatus: OR\r\r\nBody\r\n"},
    {"the last header line's value before a lone CR", "Status: RO\n\rBody\n", "Status: OR\n\rBody\n"},
    {"a header without an empty line", "Subject: a\nX-Status: A", "Subject: a\nX-Status: F"},
    {"a status line past the first 2 KiB of the header",
     "Subject: " + QByteArray(3000, 'a') + "\nStatus: RO\n\nBody\n",
     "Subject: " + QByteArray(3000, 'a') + "\nStatus: OR\n\nBody\n"},
};

class MailIdentitySame : public testing::TestWithParam<TPairRow> {};

TEST_P(MailIdentitySame, KeepsTheMail)
{
    const TPairRow& row = GetParam();
    ASSERT_EQ(row.a.size(), row.b.size()) << row.name;
    EXPECT_EQ(TMailIdentity::Of(row.a), TMailIdentity::Of(row.b)) << row.name;
    EXPECT_EQ(TMailIdentity::Of(row.a).Size, row.a.size()) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, MailIdentitySame, testing::ValuesIn(kSameRows));

// A mail without such lines is XXH3 of its bytes as the library gives it,
// whatever their size (below, at and across XXH3's inner block sizes);
// never 0, which stands for "not known".
TEST(MailIdentity, AMailWithoutStatusLinesIsTheLibrarysHashOfItsBytes)
{
    for (const qsizetype size : {0, 1, 16, 17, 128, 129, 240, 241, 1024, 100000}) {
        const QByteArray bytes = Counting(size);
        const TMailIdentity identity = TMailIdentity::Of(bytes);
        EXPECT_EQ(identity.Hash, XXH3_64bits(bytes.constData(), size_t(size))) << size;
        EXPECT_EQ(identity.Size, size);
        EXPECT_TRUE(identity.Known());
    }
    EXPECT_FALSE(TMailIdentity().Known());
}

} // namespace
