/*
 * Checks UUDecodeLine, which decodes one uuencoded line into a QIODevice. A local encoder makes
 * lines of 0 to 45 bytes, and each one is decoded three ways: as written, with "`" swapped for
 * blanks, and with trailing blanks cut. Fixed rows cover the count character and short or overlong
 * lines. Bytes land at the device's current position, and a device that refuses them raises
 * Exception.
 */
#include "mail/Tuuencode.h"

#include "platform/Exception.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The encoder of the uuencode format, written here so that lines of every
// length can be made; "`" stands for 0 as most encoders write it.
QByteArray EncodeLine(const QByteArray& bytes)
{
    // Maps a 6-bit value to its character: 0 becomes "`" and any other v becomes v + 0x20, so a
    // count of 3 is "#" and a count of 1 is "!".
    auto ch = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 0x20); };
    QByteArray line(1, ch(static_cast<unsigned>(bytes.size())));
    // Each three input bytes give four 6-bit characters, and a short last group is padded with
    // zero bytes. Worked for "Cat" (43 61 74): 0x43>>2 = 16 gives "0", (3<<4)|6 = 54 gives "V",
    // (1<<2)|1 = 5 gives "%", and 0x74&63 = 52 gives "T", so the line is "#0V%T".
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        line.append(ch(a >> 2));
        line.append(ch(((a & 3) << 4) | (b >> 4)));
        line.append(ch(((b & 15) << 2) | (c >> 6)));
        line.append(ch(c & 63));
    }
    return line;
}

QByteArray Decode(const QByteArray& line)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    UUDecodeLine(buffer, line);
    return out;
}

struct Row {
    const char* name;
    QByteArray line;
    QByteArray expected;
};

// The count character alone decides how many bytes come out. "!" (1) keeps only the "C" of "Cat".
// Data missing after the count reads as zero, so "#" alone gives three NULs. "_" (0x5F - 0x20 =
// 63) gives 63 NULs.
const Row kRows[] = {
    {"three bytes", "#0V%T", "Cat"},
    {"count of zero written as a backquote", "`", ""},
    {"count of zero written as a blank", " ", ""},
    {"empty line", "", ""},
    {"zero values written as blanks", "#    ", QByteArray(3, '\0')},
    {"zero values written as backquotes", "#````", QByteArray(3, '\0')},
    {"trailing blanks cut by the encoder", "#", QByteArray(3, '\0')},
    {"count shorter than the groups", "!0V%T", "C"},
    {"count of 45 with no data", "M", QByteArray(45, '\0')},
    {"largest count with no data", "_", QByteArray(63, '\0')},
    {"extra characters after the counted bytes", "!0V%Tjunk", "C"},
};

TEST(Uuencode, DecodesOneLine)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Decode(row.line), row.expected);
    }
}

TEST(Uuencode, DecodesLinesOfEveryLength)
{
    // The bytes are (i * 37 + 11) & 0xFF; 37 is odd, so every byte value appears once. mid(length
    // * 3, length) reaches at most index 179.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>((i * 37 + 11) & 0xFF));
    for (int length = 0; length <= 45; ++length) {
        SCOPED_TRACE(length);
        const QByteArray bytes = all.mid(length * 3, length);
        const QByteArray line = EncodeLine(bytes);
        EXPECT_EQ(Decode(line), bytes);
        QByteArray blanks = line;
        blanks.replace('`', ' ');
        EXPECT_EQ(Decode(blanks), bytes);
        QByteArray cut = blanks;
        // Keeps at least the count character, which for length 0 is itself a blank after the swap.
        while (cut.size() > 1 && cut.endsWith(' '))
            cut.chop(1);
        EXPECT_EQ(Decode(cut), bytes);
    }
}

TEST(Uuencode, AppendsAtTheStreamPosition)
{
    QByteArray out = "x";
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadWrite);
    // Positioned after "x", so the first line's bytes follow it and the second call continues
    // where the first ended.
    buffer.seek(1);
    UUDecodeLine(buffer, "#0V%T");
    UUDecodeLine(buffer, "#0V%T");
    EXPECT_EQ(out, QByteArray("xCatCat"));
}

TEST(Uuencode, StreamThatRefusesBytesRaises)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_THROW(UUDecodeLine(buffer, "#0V%T"), Exception);
    // A count of zero writes nothing, so even the read-only device raises no error.
    EXPECT_NO_THROW(UUDecodeLine(buffer, "`"));
}

} // namespace
