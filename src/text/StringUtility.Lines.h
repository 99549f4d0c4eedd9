#pragma once

#include <QByteArrayView>

#include <bit>
#include <cstdint>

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

// Bytes BlockBreaks looks at in one call.
constexpr qsizetype kBlockBytes = 64;

// Bit i set where block[i] is an LF or, for CrOrLf, a CR; the 64 bytes from
// block must be readable.
using TBlockBreaks = std::uint64_t (*)(const char* block);
// The block scan of the path CpuPath() chose.
TBlockBreaks BlockBreaks(TBreaks breaks);

// Whether c ends a line (or, a CR for Lf, may be part of a break).
inline bool IsBreakByte(char c, TBreaks breaks)
{
    return c == '\n' || (c == '\r' && breaks == TBreaks::CrOrLf);
}

// Calls take(start, length) for every line of text without its break, in
// order; a final break gives no trailing empty line, "" gives no line.
template <typename Take>
void ForEach(QByteArrayView text, TBreaks breaks, Take take)
{
    const char* const d = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    // A break at `at` ends the line from start. For CrOrLf a CR LF is one
    // break, so the LF of one is passed over as standing before the next
    // line; for Lf a CR right before the LF is the break's too.
    const auto lineBreak = [&](qsizetype at) {
        if (at < start)
            return;
        if (breaks == TBreaks::CrOrLf) {
            take(start, at - start);
            start = at + (d[at] == '\r' && at + 1 < n && d[at + 1] == '\n' ? 2 : 1);
        } else {
            take(start, at - start - (at > start && d[at - 1] == '\r' ? 1 : 0));
            start = at + 1;
        }
    };
    qsizetype i = 0;
    if (n >= kBlockBytes) {
        const TBlockBreaks blockBreaks = BlockBreaks(breaks);
        for (; i + kBlockBytes <= n; i += kBlockBytes) {
            for (std::uint64_t mask = blockBreaks(d + i); mask != 0; mask &= mask - 1)
                lineBreak(i + std::countr_zero(mask));
        }
    }
    for (; i < n; ++i) {
        if (IsBreakByte(d[i], breaks))
            lineBreak(i);
    }
    if (start < n)
        take(start, n - start);
}

// Calls take(start, length) for every line of text as ForEach does, with
// ForEach(TBreaks::CrOrLf).
template <typename Take>
void ForEach(QByteArrayView text, Take take)
{
    ForEach(text, TBreaks::CrOrLf, take);
}

} // namespace TextLines
