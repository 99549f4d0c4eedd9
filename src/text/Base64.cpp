#include "text/Base64.h"

#include "platform/Exception.h"
#include "text/Utility.Common.h"

#include <QIODevice>

#include <array>

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr signed char kSkip = -1;
// "=" takes this value in the packet formulas (RFC 2045 leaves a misplaced
// pad undefined; old decoders fed it through the table like a character).
constexpr unsigned char kPad = 64;
// Line length of RFC 2045 section 6.8: 76 characters are 19 groups.
constexpr int kLineLength = 76;
// Input read per step when decoding into a stream: bounded memory for
// attachments of any size.
constexpr qsizetype kStreamChunk = 4096;

constexpr std::array<signed char, 256> MakeDecodeTable()
{
    std::array<signed char, 256> table{};
    for (auto& v : table)
        v = kSkip;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    table['='] = static_cast<signed char>(kPad);
    return table;
}

constexpr std::array<signed char, 256> kDecodeTable = MakeDecodeTable();

// The six bits of a character already in their place among a packet's 24
// (shift 18, 12, 6 or 0), or kNotInPacket for a pad or a byte that is
// skipped: the four values or'ed are the packet, told whole by one test.
constexpr quint32 kNotInPacket = 0x80000000u;

constexpr std::array<quint32, 256> MakePlacedTable(int shift)
{
    std::array<quint32, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const signed char v = kDecodeTable[i];
        table[i] = v == kSkip || v == static_cast<signed char>(kPad) ? kNotInPacket : quint32(v) << shift;
    }
    return table;
}

constexpr std::array<quint32, 256> kFirstOfPacket = MakePlacedTable(18);
constexpr std::array<quint32, 256> kSecondOfPacket = MakePlacedTable(12);
constexpr std::array<quint32, 256> kThirdOfPacket = MakePlacedTable(6);
constexpr std::array<quint32, 256> kFourthOfPacket = MakePlacedTable(0);

// One packet of four values to its bytes. A pad in third place ends the
// packet's data whatever stands in fourth place, so "QQ=x" gives one byte,
// as "QQ==" does.
int DecodePacket(const unsigned char* p, char* out)
{
    out[0] = static_cast<char>(((p[0] << 2) | (p[1] >> 4)) & 0xFF);
    if (p[2] == kPad)
        return 1;
    out[1] = static_cast<char>(((p[1] << 4) | (p[2] >> 2)) & 0xFF);
    if (p[3] == kPad)
        return 2;
    out[2] = static_cast<char>(((p[2] << 6) | p[3]) & 0xFF);
    return 3;
}

// Decodes [data, data + size) after the held characters into out, which has
// room for ((heldCount + size) / 4) * 3 bytes; a short packet stays held.
qsizetype DecodeRun(unsigned char* held, int& heldCount, const char* data, qsizetype size, char* out)
{
    const auto* const in = reinterpret_cast<const unsigned char*>(data);
    qsizetype written = 0;
    qsizetype i = 0;
    for (;;) {
        // A body is lines of whole packets of the alphabet: four characters
        // give three bytes without a look at anything else.
        if (heldCount == 0) {
            for (; size - i >= 4; i += 4) {
                const quint32 bits = kFirstOfPacket[in[i]] | kSecondOfPacket[in[i + 1]]
                    | kThirdOfPacket[in[i + 2]] | kFourthOfPacket[in[i + 3]];
                if (bits & kNotInPacket)
                    break;
                out[written] = static_cast<char>(bits >> 16);
                out[written + 1] = static_cast<char>(bits >> 8);
                out[written + 2] = static_cast<char>(bits);
                written += 3;
            }
        }
        if (i >= size)
            return written;
        const signed char v = kDecodeTable[in[i++]];
        if (v == kSkip)
            continue;
        held[heldCount++] = static_cast<unsigned char>(v);
        if (heldCount == 4) {
            written += DecodePacket(held, out + written);
            heldCount = 0;
        }
    }
}

// A final packet of 1 to 3 characters: read as if padded with "=", so it
// gives the whole bytes its characters hold (one character holds none).
int FlushRun(unsigned char* held, int& heldCount, char* out)
{
    const int count = heldCount;
    heldCount = 0;
    if (count < 2)
        return 0;
    unsigned char packet[4] = {held[0], held[1], kPad, kPad};
    if (count == 3)
        packet[2] = held[2];
    return DecodePacket(packet, out);
}

void WriteAll(QIODevice& stream, const char* data, qsizetype size)
{
    if (size > 0 && stream.write(data, size) != size)
        throw Exception(QStringLiteral("ストリームの書き込みエラーです。") + stream.errorString());
}

void EncodeGroup(const unsigned char* in, int count, char* out)
{
    const unsigned b0 = in[0];
    const unsigned b1 = count > 1 ? in[1] : 0;
    const unsigned b2 = count > 2 ? in[2] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[2] = count > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    out[3] = count > 2 ? kAlphabet[b2 & 0x3F] : '=';
}

// Appends the groups of [in, in + size) to out; a final group of one or two
// bytes is padded. With lineBreaks, CRLF follows every 76th character of the
// whole output (column carries that count across calls).
void EncodeInto(const unsigned char* in, qsizetype size, bool lineBreaks, int& column, QByteArray& out)
{
    char group[4];
    for (qsizetype i = 0; i < size; i += 3) {
        EncodeGroup(in + i, static_cast<int>(qMin<qsizetype>(3, size - i)), group);
        out.append(group, 4);
        if (lineBreaks) {
            column += 4;
            if (column == kLineLength) {
                out.append("\r\n", 2);
                column = 0;
            }
        }
    }
}

bool IsLeadByte932(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace

QByteArray TBase64::Decode(const QByteArray& AString)
{
    QByteArray result;
    DecodeInto(AString, result);
    return result;
}

void TBase64::DecodeInto(QByteArrayView AString, QByteArray& Out)
{
    Out.resize(AString.size() / 4 * 3 + 3);
    unsigned char held[4];
    int heldCount = 0;
    qsizetype n = DecodeRun(held, heldCount, AString.data(), AString.size(), Out.data());
    n += FlushRun(held, heldCount, Out.data() + n);
    Out.truncate(n);
}

QByteArray TBase64::Decode(const QString& AString)
{
    return Decode(Utility::Common::TStringUtils::UnicodeToAnsi(AString, Utility::Common::CodePageSystemAnsi));
}

void TBase64::Decode(QIODevice& Stream, const QByteArray& AString)
{
    TBase64Decoder decoder;
    decoder.Decode(Stream, AString);
    decoder.Flush(Stream);
}

QByteArray TBase64::Encode(const QByteArray& AString, bool Format)
{
    QByteArray result;
    const qsizetype chars = (AString.size() + 2) / 3 * 4;
    result.reserve(chars + (Format ? chars / kLineLength * 2 : 0));
    int column = 0;
    EncodeInto(reinterpret_cast<const unsigned char*>(AString.constData()), AString.size(), Format, column,
               result);
    return result;
}

QByteArray TBase64::Encode(QIODevice& Stream)
{
    QByteArray result;
    if (!Stream.seek(0))
        return result;
    // A multiple of three, so that only the last read can leave a short group.
    constexpr qsizetype kChunk = 510 * 8;
    unsigned char buffer[kChunk];
    qsizetype filled = 0;
    int column = 0;
    for (;;) {
        const qint64 got = Stream.read(reinterpret_cast<char*>(buffer) + filled, kChunk - filled);
        if (got <= 0)
            break;
        filled += got;
        const qsizetype whole = filled - filled % 3;
        EncodeInto(buffer, whole, false, column, result);
        for (qsizetype i = whole; i < filled; ++i)
            buffer[i - whole] = buffer[i];
        filled -= whole;
    }
    EncodeInto(buffer, filled, false, column, result);
    return result;
}

bool TBase64::IsKanji(const QByteArray& SJISString, int Index)
{
    if (Index < 1 || Index > SJISString.size())
        return false;
    const qsizetype target = Index - 1;
    qsizetype i = 0;
    while (i < target) {
        if (IsLeadByte932(static_cast<unsigned char>(SJISString[i])))
            i += 2;
        else
            ++i;
    }
    // Either the scan landed on target (a lead byte or a single byte there)
    // or it stepped over it as the trail of the pair starting just before.
    if (i > target)
        return true;
    return IsLeadByte932(static_cast<unsigned char>(SJISString[target]));
}

void TBase64Decoder::Decode(QIODevice& Stream, const QByteArray& Piece)
{
    char out[(kStreamChunk / 4 + 1) * 3];
    for (qsizetype from = 0; from < Piece.size(); from += kStreamChunk) {
        const qsizetype size = qMin(kStreamChunk, Piece.size() - from);
        WriteAll(Stream, out, DecodeRun(FHeld, FHeldCount, Piece.constData() + from, size, out));
    }
}

void TBase64Decoder::Flush(QIODevice& Stream)
{
    char out[3];
    WriteAll(Stream, out, FlushRun(FHeld, FHeldCount, out));
}
