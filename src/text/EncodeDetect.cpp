/*
 * Guesses which encoding a byte buffer uses. CheckEncoding asks BOMCheck first, and a mark it
 * finds decides at once. Next it asks IsJIS, and then it runs the four scoring validators over the
 * same bytes, each with its own counter. It returns the index of the validator whose score is
 * strictly above all three others. The stream overload only reads a prefix into memory and hands
 * it to the buffer overload. Each check clamps its High to the data's last index and keeps no
 * state between calls.
 */
#include "text/EncodeDetect.h"

#include <QByteArray>

#include <algorithm>
#include <climits>

namespace {

using Bytes = const unsigned char*;

// Views the bytes as unsigned so that comparisons with values above 0x7F work; the pointer is
// valid only while the storage behind data lives.
Bytes BytesOf(QByteArrayView data)
{
    return reinterpret_cast<Bytes>(data.data());
}

// A caller's High beyond the data would read past it; never trust it further.
qsizetype Clamp(QByteArrayView data, qsizetype high)
{
    // Example: data of 5 bytes with high 100 gives 4. Empty data gives -1, so every `i <= high`
    // loop runs zero times and BOMCheck sees n 0.
    return std::min(high, data.size() - 1);
}

bool InRange(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

bool IsContinuation(unsigned char b)
{
    return InRange(b, 0x80, 0xBF);
}

// Bytes never seen in UTF-7 text outside a base64 run (RFC 2152 set O and
// the characters mail gateways mangle).
bool IsUtf7Forbidden(unsigned char b)
{
    return InRange(b, 0x21, 0x26) || b == 0x2A || InRange(b, 0x3B, 0x3E) || b == 0x40
        || InRange(b, 0x5B, 0x60) || InRange(b, 0x7B, 0x7E);
}

bool IsBase64Char(unsigned char b)
{
    // The base64 alphabet without the '=' padding character.
    return InRange(b, 'A', 'Z') || InRange(b, 'a', 'z') || InRange(b, '0', '9') || b == '+' || b == '/';
}

// Block size for reading a stream.
constexpr qint64 StreamBlock = 64 * 1024;

} // namespace

TBOMType BOMCheck(QByteArrayView data, qsizetype high, TIgnoreEncodes ignore)
{
    // An ignored BOM check reports no mark, so detection goes on to the escape and byte
    // validators.
    if (ignore.Contains(TIgnoreEncode::ieBOM))
        return TBOMType::btNone;
    high = Clamp(data, high);
    const Bytes d = BytesOf(data);
    // n counts the bytes examined; each pattern is compared only when n is large enough to hold
    // it.
    const qsizetype n = high + 1;
    // The 32-bit marks are tested first because the UTF-32LE mark begins with the UTF-16LE mark FF
    // FE; in the other order FF FE 00 00 would come back as bt16LE.
    if (n >= 4) {
        if (d[0] == 0xFF && d[1] == 0xFE && d[2] == 0x00 && d[3] == 0x00)
            return TBOMType::bt32LE;
        if (d[0] == 0x00 && d[1] == 0x00 && d[2] == 0xFE && d[3] == 0xFF)
            return TBOMType::bt32BE;
    }
    if (n >= 2) {
        if (d[0] == 0xFF && d[1] == 0xFE)
            return TBOMType::bt16LE;
        if (d[0] == 0xFE && d[1] == 0xFF)
            return TBOMType::bt16BE;
    }
    if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
        return TBOMType::btUTF8;
    return TBOMType::btNone;
}

bool IsJIS(QByteArrayView data, qsizetype high, TIgnoreEncodes ignore)
{
    if (ignore.Contains(TIgnoreEncode::ieJIS))
        return false;
    high = Clamp(data, high);
    const Bytes d = BytesOf(data);
    // The first byte above 0x7F ends the scan with false, so an escape is only recognised in text
    // that is 7-bit up to that point.
    for (qsizetype i = 0; i <= high; ++i) {
        const unsigned char b = d[i];
        if (b > 0x7F)
            return false;
        if (b != 0x1B)
            continue;
        // left counts the bytes from the ESC through high, and each escape pattern is compared
        // only when it fits; e.g. an ESC at high - 1 leaves 2, so no pattern can match there.
        const qsizetype left = high - i + 1;
        if (left >= 3) {
            if (d[i + 1] == 0x28 && (d[i + 2] == 0x42 || d[i + 2] == 0x4A || d[i + 2] == 0x49))
                return true;
            if (d[i + 1] == 0x24 && (d[i + 2] == 0x40 || d[i + 2] == 0x42))
                return true;
        }
        if (left >= 4 && d[i + 1] == 0x24 && d[i + 2] == 0x28 && d[i + 3] == 0x44)
            return true;
        // A six-byte form: a two-byte escape followed by a second ESC with its own two bytes.
        if (left >= 6 && d[i + 1] == 0x26 && d[i + 2] == 0x40 && d[i + 3] == 0x1B && d[i + 4] == 0x24
            && d[i + 5] == 0x42)
            return true;
    }
    return false;
}

bool IsSJIS(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore)
{
    if (ignore.Contains(TIgnoreEncode::ieSJIS))
        return false;
    high = Clamp(data, high);
    const Bytes d = BytesOf(data);
    // i moves one byte for a single byte and two for a pair, and each accepted pair adds 2; text
    // with three two-byte characters and any amount of ASCII scores 6.
    for (qsizetype i = 0; i <= high;) {
        const unsigned char b = d[i];
        // ASCII and the single-byte range A1–DF take one byte and add nothing to the score.
        if (b <= 0x7F || InRange(b, 0xA1, 0xDF)) {
            i += 1;
        } else if (InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC)) {
            // A lead byte that is the last byte examined is accepted without score, so a buffer
            // cut inside a character still validates.
            if (i == high) {
                i += 1;
            } else if (InRange(d[i + 1], 0x40, 0x7E) || InRange(d[i + 1], 0x80, 0xFC)) {
                score += 2;
                i += 2;
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool IsEUC(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore)
{
    if (ignore.Contains(TIgnoreEncode::ieEUC))
        return false;
    high = Clamp(data, high);
    const Bytes d = BytesOf(data);
    for (qsizetype i = 0; i <= high;) {
        const unsigned char b = d[i];
        // Three multi-byte forms: A1–FE pairs, 8E followed by A1–DF, and 8F opening three bytes.
        // Each accepted sequence adds its own length to score.
        if (b <= 0x7F) {
            i += 1;
        } else if (InRange(b, 0xA1, 0xFE)) {
            if (i == high) {
                i += 1;
            } else if (InRange(d[i + 1], 0xA1, 0xFE)) {
                score += 2;
                i += 2;
            } else {
                return false;
            }
        } else if (b == 0x8E) {
            if (i == high) {
                i += 1;
            } else if (InRange(d[i + 1], 0xA1, 0xDF)) {
                score += 2;
                i += 2;
            } else {
                return false;
            }
        } else if (b == 0x8F) {
            // For 8F a cut at the end is tolerated. A lone 8F at high is skipped. With a valid
            // second byte at high, i moves by one and that byte ends the text as a lone A1–FE
            // lead, which is accepted too.
            if (i == high) {
                i += 1;
            } else if (!InRange(d[i + 1], 0xA1, 0xFE)) {
                return false;
            } else if (i + 2 > high) {
                i += 1;
            } else if (InRange(d[i + 2], 0xA1, 0xFE)) {
                score += 3;
                i += 3;
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool IsUTF8(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore)
{
    if (ignore.Contains(TIgnoreEncode::ieUTF8))
        return false;
    high = Clamp(data, high);
    const Bytes d = BytesOf(data);
    for (qsizetype i = 0; i <= high;) {
        const unsigned char b = d[i];
        // The lead byte fixes the number of continuation bytes: C0–DF one, E0–EF two, F0–F7 three.
        // Only these byte classes are checked, not the code point the bytes form.
        int trail;
        if (b <= 0x7F) {
            i += 1;
            continue;
        } else if (InRange(b, 0xC0, 0xDF)) {
            trail = 1;
        } else if (InRange(b, 0xE0, 0xEF)) {
            trail = 2;
        } else if (InRange(b, 0xF0, 0xF7)) {
            trail = 3;
        } else {
            return false;
        }
        // present counts how many of those continuation bytes lie at or before high; e.g. E3 at
        // high - 1 gives min(2, 1) = 1.
        const qsizetype present = std::min<qsizetype>(trail, high - i);
        for (qsizetype k = 1; k <= present; ++k) {
            if (!IsContinuation(d[i + k]))
                return false;
        }
        if (present < trail) {
            // Cut off by the end: the continuation bytes present are read
            // again as lead bytes, which fails unless the lead was the last byte.
            i += 1;
            continue;
        }
        // A complete sequence adds its full length, so a three-byte character scores 3 while ASCII
        // scores nothing.
        score += trail + 1;
        i += trail + 1;
    }
    return true;
}

bool IsUTF7(QByteArrayView data, qsizetype high, qint64& score, TIgnoreEncodes ignore)
{
    if (ignore.Contains(TIgnoreEncode::ieUTF7))
        return false;
    high = Clamp(data, high);
    const Bytes d = BytesOf(data);
    // inBase64 is true from a '+' until the next '-'. Each byte inside a run, the opening '+'
    // included, adds 2; the closing '-' adds nothing.
    bool inBase64 = false;
    for (qsizetype i = 0; i <= high; ++i) {
        const unsigned char b = d[i];
        // A byte above 0x7F or in the forbidden set fails the text whether or not it is inside a
        // run.
        if (b > 0x7F || IsUtf7Forbidden(b))
            return false;
        // A '+' met inside a run is a base64 character and leaves the run open.
        if (b == '+' && !inBase64) {
            inBase64 = true;
        } else if (b == '-' && inBase64) {
            inBase64 = false;
            continue;
        }
        if (inBase64) {
            if (!IsBase64Char(b))
                return false;
            score += 2;
        }
    }
    return true;
}

int CheckEncoding(QByteArrayView data, TIgnoreEncodes ignore)
{
    if (data.isEmpty())
        return -1;
    // Every check examines the whole buffer.
    const qsizetype high = data.size() - 1;
    switch (BOMCheck(data, high, ignore)) {
    case TBOMType::btUTF8: return 6;
    case TBOMType::bt16LE: return 3;
    case TBOMType::bt16BE: return 4;
    case TBOMType::bt32LE: return 7;
    case TBOMType::bt32BE: return 8;
    case TBOMType::btNone: break;
    }
    // An escape found by IsJIS decides the result outright, before any validator is scored.
    if (IsJIS(data, high, ignore))
        return 2;
    // Each validator gets its own counter starting at 0, and all four run even when an earlier one
    // has already failed.
    qint64 sjis = 0, euc = 0, utf8 = 0, utf7 = 0;
    const bool isSjis = IsSJIS(data, high, sjis, ignore);
    const bool isEuc = IsEUC(data, high, euc, ignore);
    const bool isUtf8 = IsUTF8(data, high, utf8, ignore);
    const bool isUtf7 = IsUTF7(data, high, utf7, ignore);
    // A strict maximum is unique; a failed validator still blocks the others
    // with the score it reached.
    if (isEuc && euc > sjis && euc > utf8 && euc > utf7)
        return 1;
    if (isSjis && sjis > euc && sjis > utf8 && sjis > utf7)
        return 0;
    if (isUtf8 && utf8 > sjis && utf8 > euc && utf8 > utf7)
        return 5;
    if (isUtf7 && utf7 > sjis && utf7 > euc && utf7 > utf8)
        return 9;
    // Reached on ties and when every score is 0, as with pure ASCII. For example, bytes that are
    // valid as two pairs in both Shift_JIS and EUC-JP score 4 and 4 and give -1.
    return -1;
}

int CheckEncoding(QIODevice& stream, qint64 maxSize, TIgnoreEncodes ignore)
{
    const qint64 size = stream.size();
    // A device reporting size 0 or less gives -1 without being read.
    if (size <= 0)
        return -1;
    // Reading starts at offset 0 whatever the current position was.
    stream.seek(0);
    // count is maxSize when that is positive and no larger than size, otherwise the whole size
    // capped at INT_MAX; e.g. size 1000 with maxSize 4096 gives 1000.
    const qint64 count = (maxSize > 0 && maxSize <= size) ? maxSize : std::min<qint64>(size, INT_MAX);
    QByteArray buffer(count, Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        // Reads in blocks of StreamBlock bytes straight into the preallocated buffer, stopping at
        // the first read that returns nothing or fails.
        const qint64 read = stream.read(buffer.data() + got, std::min(StreamBlock, count - got));
        if (read <= 0)
            break;
        got += read;
    }
    // Keeps only the bytes actually read, so an early end shrinks what is checked instead of
    // leaving uninitialized bytes in it.
    buffer.truncate(got);
    return CheckEncoding(buffer, ignore);
}
