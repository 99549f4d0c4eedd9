/*
 * Builds the per-block break masks and the UTF-16 line helpers that TextLines declares. Three
 * versions of the mask code (byte loop, SSE2, AVX2) turn each 64-byte block into a 64-bit mask of
 * its LF bytes, and of its CR bytes too when Cr is set. ChooseBreaks picks the widest version that
 * both CpuPath() allows and the build compiled in. BlockBreaks keeps one chosen function per
 * TBreaks kind. LineStart and CountBreakUnits step through UTF-16 units eight at a time with SSE2,
 * and a scalar loop handles whatever remains.
 */
#include "text/StringUtility.Lines.h"

#include "platform/CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QV_HAS_AVX2_TARGET
#include <immintrin.h>
#endif

namespace TextLines {

namespace {

template <bool Cr>
std::uint64_t MaskBaseline(const char* block)
{
    std::uint64_t mask = 0;
    for (int k = 0; k < kBlockBytes; ++k) {
        const char c = block[k];
        // The bool becomes 0 or 1 and is shifted to bit k, so bit k stands for byte k of the
        // block; with Cr false only LF sets a bit.
        mask |= std::uint64_t(c == '\n' || (Cr && c == '\r')) << k;
    }
    return mask;
}

#if defined(__SSE2__)
template <bool Cr>
std::uint64_t MaskSse2(const char* block)
{
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    std::uint64_t mask = 0;
    // Four 16-byte loads cover the block, and the 16 movemask bits of the load at k land at bits k
    // to k+15.
    for (int k = 0; k < kBlockBytes; k += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        __m128i found = _mm_cmpeq_epi8(bytes, lf);
        if constexpr (Cr)
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, cr));
        mask |= std::uint64_t(unsigned(_mm_movemask_epi8(found))) << k;
    }
    return mask;
}
#endif

#if QV_HAS_AVX2_TARGET
template <bool Cr>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t MaskAvx2(const char* block)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    std::uint64_t mask = 0;
    for (int k = 0; k < kBlockBytes; k += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
        __m256i found = _mm256_cmpeq_epi8(bytes, lf);
        if constexpr (Cr)
            found = _mm256_or_si256(found, _mm256_cmpeq_epi8(bytes, cr));
        // The cast to unsigned stops a set top bit from sign-extending into the upper 32 bits when
        // widened, which would mark bytes of the next load.
        mask |= std::uint64_t(unsigned(_mm256_movemask_epi8(found))) << k;
    }
    return mask;
}
#endif

template <bool Cr>
void BreaksBaseline(const char* blocks, qsizetype count, std::uint64_t* masks)
{
    for (qsizetype k = 0; k < count; ++k)
        masks[k] = MaskBaseline<Cr>(blocks + k * kBlockBytes);
}

#if defined(__SSE2__)
template <bool Cr>
void BreaksSse2(const char* blocks, qsizetype count, std::uint64_t* masks)
{
    for (qsizetype k = 0; k < count; ++k)
        masks[k] = MaskSse2<Cr>(blocks + k * kBlockBytes);
}
#endif

#if QV_HAS_AVX2_TARGET
template <bool Cr>
__attribute__((target("avx2"))) void BreaksAvx2(const char* blocks, qsizetype count,
                                                std::uint64_t* masks)
{
    for (qsizetype k = 0; k < count; ++k)
        masks[k] = MaskAvx2<Cr>(blocks + k * kBlockBytes);
}
#endif

template <bool Cr>
TBlockBreaks ChooseBreaks()
{
    // path goes unused when neither SIMD path is compiled in, hence maybe_unused.
    [[maybe_unused]] const TCpuPath path = CpuPath();
#if QV_HAS_AVX2_TARGET
    if (path == TCpuPath::Avx2)
        return &BreaksAvx2<Cr>;
#endif
#if defined(__SSE2__)
    // Any path but Baseline can run SSE2, so an Avx2 path in a build without the AVX2 target gets
    // the SSE2 scan.
    if (path != TCpuPath::Baseline)
        return &BreaksSse2<Cr>;
#endif
    return &BreaksBaseline<Cr>;
}

} // namespace

TBlockBreaks BlockBreaks(TBreaks breaks)
{
    // Both statics are set on the first call, whichever kind was asked for, and kept from then on.
    static const TBlockBreaks crOrLf = ChooseBreaks<true>();
    static const TBlockBreaks lf = ChooseBreaks<false>();
    return breaks == TBreaks::CrOrLf ? crOrLf : lf;
}

qsizetype LineStart(QStringView text, qsizetype at)
{
    const char16_t* const units = text.utf16();
    qsizetype i = at;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    // Each step loads units i-8 to i-1, the eight just before i, so the unit at `at` itself is
    // never examined.
    for (; i >= 8; i -= 8) {
        // Example: a CR at units[i-3] is lane 5, which sets mask bits 10 and 11; 31 minus
        // countl_zero gives 11, halved gives 5, and i-2 is returned, the unit after the CR.
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i - 8));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi16(eight, lf), _mm_cmpeq_epi16(eight, cr));
        // Two mask bits for each unit: the highest is the last break.
        if (const unsigned mask = unsigned(_mm_movemask_epi8(found)))
            return i - 8 + (31 - std::countl_zero(mask)) / 2 + 1;
    }
#endif
    // Finishes the first fewer-than-eight units, or the whole text without SSE2, one unit at a
    // time.
    while (i > 0 && units[i - 1] != u'\n' && units[i - 1] != u'\r')
        --i;
    return i;
}

qsizetype CountBreakUnits(QStringView text)
{
    const char16_t* const units = text.utf16();
    const qsizetype size = text.size();
    qsizetype count = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Each break adds one to its lane (a match compares as -1); the lanes
    // are summed before one could overflow.
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    // A lane gains at most one per eight units, so 4096 eights leave at most 4096 in a 16-bit
    // lane, far below 32767.
    constexpr qsizetype kEightsPerSum = 4096;
    while (i + 8 <= size) {
        __m128i lanes = _mm_setzero_si128();
        const qsizetype stop = std::min(size, i + 8 * kEightsPerSum);
        for (; i + 8 <= stop; i += 8) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            lanes = _mm_sub_epi16(
                lanes, _mm_or_si128(_mm_cmpeq_epi16(eight, cr), _mm_cmpeq_epi16(eight, lf)));
        }
        alignas(16) std::int32_t sums[4];
        // madd with all ones adds neighbouring 16-bit lanes into four 32-bit sums.
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(lanes, _mm_set1_epi16(1)));
        count += sums[0] + sums[1] + sums[2] + sums[3];
    }
#endif
    // The last fewer-than-eight units, or all of them without SSE2.
    for (; i < size; ++i)
        count += units[i] == u'\n' || units[i] == u'\r';
    return count;
}

} // namespace TextLines
