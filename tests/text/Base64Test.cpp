/*
 * Tests base64 decoding and encoding in TBase64 and in the streaming TBase64Decoder against tables
 * of expected bytes. Each decode row runs whole, as one piece and as single characters through the
 * decoder, and into a reused buffer, so a packet cut between pieces must give the same bytes.
 * Round-trip and wrapping tests use SampleBody, a fixed pseudo-random body, and DecodePieces,
 * which feeds a decoder piece by piece and then flushes it. The last tests cover decoding into a
 * stream at its position, a stream that refuses writes, and IsKanji on Shift_JIS bytes.
 */
#include "text/Base64.h"

#include "TestSupport.h"
#include "platform/Exception.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

// A body of every byte value in a scrambled order, made by our own code.
QByteArray SampleBody(int size)
{
    QByteArray body;
    body.reserve(size);
    unsigned state = 12345;
    for (int i = 0; i < size; ++i) {
        // A linear congruential step from a fixed seed, so every run gives the same body; bits 16
        // to 23 of the state make each byte.
        state = state * 1103515245u + 12345u;
        body.append(static_cast<char>((state >> 16) & 0xFF));
    }
    return body;
}

QByteArrayList Wrap(const QByteArray& text, int width)
{
    QByteArrayList lines;
    for (qsizetype i = 0; i < text.size(); i += width)
        lines.append(text.mid(i, width));
    return lines;
}

QByteArray DecodePieces(const QByteArrayList& pieces)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    TBase64Decoder decoder;
    for (const QByteArray& piece : pieces)
        decoder.Decode(buffer, piece);
    // Flush is called once, after the last piece, to finish whatever packet the pieces left open,
    // such as the three characters of "QUI".
    decoder.Flush(buffer);
    return out;
}

struct DecodeRow {
    const char* name;
    QByteArray input;
    QByteArray expected;
};

// Characters outside the alphabet are skipped anywhere, and a pad ends only the current packet.
// Leftover characters decode as far as whole bytes allow: three give two bytes, two give one, and
// one holds only 6 bits, so no byte.
const DecodeRow kDecodeRows[] = {
    {"three bytes", "QUJD", "ABC"},
    {"one byte, two pads", "QQ==", "A"},
    {"two bytes, one pad", "QUI=", "AB"},
    {"blank inside skipped", "QU JD", "ABC"},
    {"CRLF inside skipped", "QU\r\nJD", "ABC"},
    {"stray punctuation skipped", "Q!U#J$D", "ABC"},
    {"bytes from 0x80 up skipped", Bytes("QU\xE3\x81\x82JD"sv), "ABC"},
    {"pad does not end decoding", "QQ==QUI=", "AAB"},
    {"RFC 4648 f", "Zg==", "f"},
    {"RFC 4648 fo", "Zm8=", "fo"},
    {"RFC 4648 foobar", "Zm9vYmFy", "foobar"},
    {"high bits", "/+8A", Bytes("\xFF\xEF\x00"sv)},
    {"empty", "", ""},
    {"nothing of the alphabet", "!!\r\n**", ""},
    {"final packet of three characters", "QUJDQUI", "ABCAB"},
    {"final packet of two characters", "QUJDQQ", "ABCA"},
    {"final packet of one character holds no byte", "QUJDQ", "ABC"},
    {"pad in third place ends the packet", "QQ=xQUJD", "AABC"},
};

TEST(Base64, DecodesByteStrings)
{
    for (const auto& row : kDecodeRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TBase64::Decode(row.input), row.expected);
        EXPECT_EQ(DecodePieces({row.input}), row.expected);
        QByteArrayList single;
        for (char c : row.input)
            single.append(QByteArray(1, c));
        EXPECT_EQ(DecodePieces(single), row.expected);
        // Into a buffer that still holds a larger body's bytes.
        QByteArray reused(64, 'x');
        TBase64::DecodeInto(single.join(), reused);
        EXPECT_EQ(reused, row.expected);
        const QByteArrayList framed{"header", row.input, "boundary"};
        TBase64::DecodeInto(framed[1], reused);
        EXPECT_EQ(reused, row.expected);
    }
}

// Shift_JIS of katakana A is 0x83 0x41: its trail byte is the letter A, which
// the decoder keeps, so the text is narrowed through code page 932.
TEST(Base64, TextIsNarrowedInTheAnsiCodePage)
{
    EXPECT_EQ(TBase64::Decode(QStringLiteral("QUJD")), QByteArray("ABC"));
    // U+30A2 narrows to 0x83 0x41; 0x83 is skipped and 0x41 is the letter A, so "QUJA" is decoded:
    // 010000 010100 001001 000000 regroup as 0x41 0x42 0x40, "AB@".
    EXPECT_EQ(TBase64::Decode(QStringLiteral("QUJ\u30A2")), QByteArray("AB@"));
    EXPECT_EQ(TBase64::Decode(QString()), QByteArray());
}

struct EncodeRow {
    const char* name;
    QByteArray input;
    bool format;
    QByteArray expected;
};

const QByteArray k57 = QByteArray(57, 'a');
// 57 bytes are 19 groups of three, each "aaa" encoding as "YWFh", so a full line is 76 characters.
const QByteArray k57Line = QByteArray("YWFh").repeated(19);

const EncodeRow kEncodeRows[] = {
    {"empty", "", true, ""},
    {"one byte padded twice", "A", false, "QQ=="},
    {"two bytes padded once", "AB", true, "QUI="},
    {"RFC 4648 foobar", "foobar", false, "Zm9vYmFy"},
    {"all bits", Bytes("\xFF\xEF\x00"sv), false, "/+8A"},
    {"57 bytes fill one line and end in CRLF", k57, true, k57Line + "\r\n"},
    {"58 bytes give a second short line", k57 + "a", true, k57Line + "\r\nYQ=="},
    {"no line breaks when unformatted", k57 + "a", false, k57Line + "YQ=="},
};

TEST(Base64, EncodesByteStrings)
{
    for (const auto& row : kEncodeRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TBase64::Encode(row.input, row.format), row.expected);
        QByteArray content = row.input;
        QBuffer stream(&content);
        stream.open(QIODevice::ReadOnly);
        stream.seek(content.size());
        // The stream is left at its end, yet the whole content must come out, so Encode reads from
        // the start; the stream form matches the unformatted one, with no line breaks.
        EXPECT_EQ(TBase64::Encode(stream), TBase64::Encode(row.input, false));
    }
}

TEST(Base64, RoundTripsEveryLengthAcrossTheStreamChunk)
{
    // Sizes sit on both sides of multiples of three, among them 57, 510 and 4080, so each count of
    // leftover bytes meets the line and chunk boundaries.
    for (int size : {0, 1, 2, 3, 56, 57, 58, 509, 510, 511, 4079, 4080, 4081, 9000}) {
        SCOPED_TRACE(size);
        const QByteArray body = SampleBody(size);
        EXPECT_EQ(TBase64::Decode(TBase64::Encode(body, true)), body);
        QByteArray content = body;
        QBuffer stream(&content);
        stream.open(QIODevice::ReadOnly);
        EXPECT_EQ(TBase64::Decode(TBase64::Encode(stream)), body);
    }
}

// Mailers wrap base64 bodies at different widths; a multipart attachment
// reaches the decoder one line at a time.
TEST(Base64, WrappedBodiesDecodeLineByLineToTheSameBytes)
{
    const QByteArray body = SampleBody(5000);
    const QByteArray encoded = TBase64::Encode(body, false);
    // Widths 1 and 3 split every packet across pieces; the others are common line widths, 75 and
    // 74 not multiples of four.
    for (int width : {76, 72, 64, 75, 74, 1, 3}) {
        SCOPED_TRACE(width);
        const QByteArrayList lines = Wrap(encoded, width);
        EXPECT_EQ(DecodePieces(lines), body);
        QByteArrayList withBreaks;
        for (const QByteArray& line : lines)
            withBreaks.append(line + "\r\n");
        EXPECT_EQ(DecodePieces(withBreaks), body);
        EXPECT_EQ(TBase64::Decode(lines.join("\r\n")), body);
    }
}

TEST(Base64, WholePieceToStreamAppendsAtThePosition)
{
    QByteArray out = "head:";
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(out.size());
    // The decoded bytes land at the buffer's position, after "head:", and the trailing "QUI" gives
    // "AB".
    TBase64::Decode(buffer, "QUJD\r\nQUI");
    EXPECT_EQ(out, QByteArray("head:ABCAB"));
}

TEST(Base64, StreamThatRefusesBytesRaises)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadOnly);
    TBase64Decoder decoder;
    // Four characters make three bytes, which the read-only buffer refuses, so the call throws; a
    // lone "Q" yields no byte, so nothing is written and nothing is thrown.
    EXPECT_THROW(decoder.Decode(buffer, "QUJD"), Exception);
    EXPECT_NO_THROW(decoder.Decode(buffer, "Q"));
}

struct KanjiRow {
    const char* name;
    QByteArray sjis;
    int index;
    bool expected;
};

// Shift_JIS from the JIS X 0208 code chart: hiragana A 0x82A0, katakana A
// 0x8341 (its trail byte is the ASCII letter A), half-width katakana A 0xB1.
const KanjiRow kKanjiRows[] = {
    {"ASCII before a pair", Bytes("a\x82\xA0z"sv), 1, false},
    {"lead byte", Bytes("a\x82\xA0z"sv), 2, true},
    {"trail byte", Bytes("a\x82\xA0z"sv), 3, true},
    {"ASCII after a pair", Bytes("a\x82\xA0z"sv), 4, false},
    {"trail byte in the ASCII range", Bytes("\x83\x41\x41"sv), 2, true},
    {"ASCII letter after that pair", Bytes("\x83\x41\x41"sv), 3, false},
    {"half-width katakana is one byte", Bytes("\xB1\x82\xA0"sv), 1, false},
    {"pair after half-width katakana", Bytes("\xB1\x82\xA0"sv), 3, true},
    {"index 0 is outside", Bytes("\x82\xA0"sv), 0, false},
    {"index past the end is outside", Bytes("\x82\xA0"sv), 3, false},
};

TEST(Base64, IsKanjiFollowsDoubleByteCharacters)
{
    for (const auto& row : kKanjiRows) {
        SCOPED_TRACE(row.name);
        // The index is 1-based: 1 is the first byte, and 0 or any index past the length gives
        // false. Rows show pairs counted from the start: 0x41 after a lead byte is a trail byte,
        // the next 0x41 plain ASCII.
        EXPECT_EQ(TBase64::IsKanji(row.sjis, row.index), row.expected);
    }
}

} // namespace
