#pragma once

#include "platform/CpuFeatures.h"

#include <QByteArrayView>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QV_HAS_AVX2_TARGET
#include <immintrin.h>
#endif

// The lines of a text as TUtility::SplitLine splits it, handed out as
// offsets: every message of a store passes here, so the breaks are found 16
// or 32 bytes at a time.
namespace TextLines {

namespace Detail {

#if QV_HAS_AVX2_TARGET
// Calls lineBreak(at) for every CR and LF of the whole blocks of 32 bytes
// from the start of d, in order; returns where the blocks end.
template <typename LineBreak>
__attribute__((target("avx2"))) qsizetype FindBreaksAvx2(const char* d, qsizetype n,
                                                         LineBreak& lineBreak)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        unsigned mask = unsigned(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(block, lf), _mm256_cmpeq_epi8(block, cr))));
        while (mask != 0) {
            lineBreak(i + std::countr_zero(mask));
            mask &= mask - 1;
        }
    }
    return i;
}
#endif

} // namespace Detail

// Calls take(start, length) for every line of text without its break (CR LF,
// CR or LF), in order; a final break gives no trailing empty line, "" gives
// no line.
template <typename Take>
void ForEach(QByteArrayView text, Take take)
{
    const char* const d = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    // A break at `at` ends the line from start; a CR LF is one break, so the
    // LF of one is passed over as starting before the next line.
    const auto lineBreak = [&](qsizetype at) {
        if (at < start)
            return;
        take(start, at - start);
        start = at + (d[at] == '\r' && at + 1 < n && d[at + 1] == '\n' ? 2 : 1);
    };
    qsizetype i = 0;
#if QV_HAS_AVX2_TARGET
    if (CpuHasAvx2())
        i = Detail::FindBreaksAvx2(d, n, lineBreak);
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time: a line of a mail is rarely shorter.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
        while (mask != 0) {
            lineBreak(i + std::countr_zero(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (d[i] == '\n' || d[i] == '\r')
            lineBreak(i);
    }
    if (start < n)
        take(start, n - start);
}

} // namespace TextLines
