#pragma once

#include <QByteArrayView>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The program's one line splitter for bytes: every reader and decoder finds
// its line breaks here. It never drops or changes a byte: a line is handed
// out as offsets, its break left out, and a CR is left out only as part of a
// break. Every message of a store passes here, so the breaks are found 64
// bytes at a time, on the widest path CpuPath() allows.
namespace TextLines {

// Which bytes end a line.
enum class TBreaks {
    // CR LF, a lone CR or a lone LF (mbox, Thunderbird, Outlook Express,
    // decoded text).
    CrOrLf,
    // LF, a CR right before it being part of it; a lone CR is a byte of its
    // line (EML files).
    Lf,
};

// Bytes of a block, one bit of a mask each.
constexpr qsizetype kBlockBytes = 64;
// Blocks a scan looks at in one call at most.
constexpr qsizetype kScanBlocks = 16;

// For each of `count` blocks from `blocks` (all readable), masks[k] gets bit
// i set where byte i of block k is an LF or, for CrOrLf, a CR.
using TBlockBreaks = void (*)(const char* blocks, qsizetype count, std::uint64_t* masks);
// The block scan of the path CpuPath() chose, looked up once.
TBlockBreaks BlockBreaks(TBreaks breaks);

namespace Detail {

// ForEach for one kind of break, known when it is built. A take that
// returns bool stops the walk by returning false: no further byte is
// looked at than the blocks scanned with that line's break.
template <TBreaks Breaks, typename Take>
void ForEachLine(QByteArrayView text, Take& take)
{
    constexpr bool kStoppable = std::is_same_v<std::invoke_result_t<Take&, qsizetype, qsizetype>, bool>;
    const char* const d = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    bool stopped = false;
    const auto give = [&](qsizetype from, qsizetype length) {
        if constexpr (kStoppable)
            stopped = !take(from, length);
        else
            take(from, length);
    };
    // A break at `at` ends the line from start. For CrOrLf a CR LF is one
    // break, so the LF of one is passed over as standing before the next
    // line; for Lf a CR right before the LF is the break's too.
    const auto lineBreak = [&](qsizetype at) {
        if constexpr (Breaks == TBreaks::CrOrLf) {
            if (at < start)
                return;
            give(start, at - start);
            start = at + (d[at] == '\r' && at + 1 < n && d[at + 1] == '\n' ? 2 : 1);
        } else {
            give(start, at - start - (at > start && d[at - 1] == '\r' ? 1 : 0));
            start = at + 1;
        }
    };
    const TBlockBreaks scan = BlockBreaks(Breaks);
    std::uint64_t masks[kScanBlocks];
    const auto breaksOf = [&](const char* blocks, qsizetype count, qsizetype at) {
        scan(blocks, count, masks);
        for (qsizetype k = 0; k < count; ++k) {
            for (std::uint64_t mask = masks[k]; mask != 0; mask &= mask - 1) {
                lineBreak(at + k * kBlockBytes + std::countr_zero(mask));
                if (kStoppable && stopped)
                    return;
            }
        }
    };
    qsizetype i = 0;
    while (n - i >= kBlockBytes) {
        const qsizetype count = std::min(kScanBlocks, (n - i) / kBlockBytes);
        breaksOf(d + i, count, i);
        if (kStoppable && stopped)
            return;
        i += count * kBlockBytes;
    }
    if (i < n) {
        // The rest goes through the same scan, after it in a block of its
        // own: zero bytes are no breaks.
        char rest[kBlockBytes] = {};
        std::memcpy(rest, d + i, size_t(n - i));
        breaksOf(rest, 1, i);
        if (kStoppable && stopped)
            return;
    }
    if (start < n)
        give(start, n - start);
}

} // namespace Detail

// Calls take(start, length) for every line of text without its break, in
// order; a final break gives no trailing empty line, "" gives no line. A
// take that returns bool ends the walk when it returns false.
template <typename Take>
void ForEach(QByteArrayView text, TBreaks breaks, Take take)
{
    if (breaks == TBreaks::CrOrLf)
        Detail::ForEachLine<TBreaks::CrOrLf>(text, take);
    else
        Detail::ForEachLine<TBreaks::Lf>(text, take);
}

// Where a mail's header ends: at its first empty line, its lines split at
// `breaks` (ReadHeaderBlock ends the header of the lines a reader split so).
// The header's size: the bytes before that empty line, the break of the
// last header line included; text.size() when no line is empty. Looks at
// the bytes up to that line and at most a scan's blocks past it.
//
// A break of Lf is one of CrOrLf too, so CrOrLf's first empty line comes
// no later than Lf's: their lines differ only at a CR that no LF follows,
// which CrOrLf takes for a break, so that "\r\r\n" and "\n\r" end a header
// for it but not for Lf.
inline qsizetype HeaderSize(QByteArrayView text, TBreaks breaks)
{
    qsizetype size = text.size();
    ForEach(text, breaks, [&size](qsizetype start, qsizetype length) {
        if (length != 0)
            return true;
        size = start;
        return false;
    });
    return size;
}

// Calls take(start, length) for every line of text as ForEach does, with
// ForEach(TBreaks::CrOrLf).
template <typename Take>
void ForEach(QByteArrayView text, Take take)
{
    ForEach(text, TBreaks::CrOrLf, take);
}

// Decoded text (UTF-16 units) goes by the same rule as bytes with
// TBreaks::CrOrLf: CR LF, a lone CR or a lone LF ends a line.

// The first unit of text at or after `from` that is an LF or, for CrOrLf, a
// CR; text.size() when there is none. Asked once per line of every body, so
// inline, eight units at a time.
inline qsizetype NextBreak(QStringView text, qsizetype from, TBreaks breaks = TBreaks::CrOrLf)
{
    const char16_t* const units = text.utf16();
    const qsizetype size = text.size();
    const bool cr = breaks == TBreaks::CrOrLf;
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    // With LF alone, look for LF twice rather than branch in the loop.
    const __m128i second = _mm_set1_epi16(cr ? u'\r' : u'\n');
    for (; i + 8 <= size; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi16(eight, lf), _mm_cmpeq_epi16(eight, second));
        // Two mask bits for each unit.
        if (const unsigned mask = unsigned(_mm_movemask_epi8(found)))
            return i + std::countr_zero(mask) / 2;
    }
#endif
    while (i < size && units[i] != u'\n' && !(cr && units[i] == u'\r'))
        ++i;
    return i;
}
// The first unit of the line that holds `at` (0..size): the unit after the
// last CR or LF before `at`; 0 when there is none. Eight units at a time,
// since a line may be megabytes long.
qsizetype LineStart(QStringView text, qsizetype at);
// How many units of text are CR or LF: at least the number of breaks, so
// room for a CR LF per break.
qsizetype CountBreakUnits(QStringView text);

// Calls take(start, length) for every line of decoded text without its
// break, in order; a final break gives no trailing empty line, "" gives no
// line.
template <typename Take>
void ForEach(QStringView text, Take take)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = NextBreak(text, start);
        take(start, end - start);
        if (end + 1 < size && text[end] == u'\r' && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

} // namespace TextLines
