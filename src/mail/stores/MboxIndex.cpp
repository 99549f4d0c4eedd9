#include "mail/stores/MboxIndex.h"

#include "platform/CpuFeatures.h"
#include "text/StringUtility.BigFileReader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QV_HAS_AVX2_TARGET
#include <immintrin.h>
#endif

TMboxMessageFilter::~TMboxMessageFilter() = default;

namespace {

constexpr char kFrom[] = "From ";
constexpr int kFromLength = 5;

// Whether a line starting at c can be a separator line: its first byte
// other than CR must be the "F" of "From ".
bool MayStartSeparator(char c)
{
    return c == 'F' || c == '\r';
}

#if QV_HAS_AVX2_TARGET
// The bytes of the 32 from p that are an LF followed by "F" or CR.
__attribute__((target("avx2"), always_inline)) inline __m256i SeparatorCandidatesAvx2(const char* p)
{
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(here, _mm256_set1_epi8('\n')),
        _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('F')),
                        _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\r'))));
}

// NextSeparatorCandidate over blocks of 64 bytes from `from` whose next byte
// is in the piece: the candidate, or where the blocks end (no candidate in
// them).
__attribute__((target("avx2"))) qsizetype NextSeparatorCandidateAvx2(const char* data, qsizetype from,
                                                                     qsizetype size)
{
    qsizetype i = from;
    for (; i + 64 < size; i += 64) {
        const __m256i a = SeparatorCandidatesAvx2(data + i);
        const __m256i b = SeparatorCandidatesAvx2(data + i + 32);
        if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b)))
            continue;
        const std::uint64_t mask = std::uint64_t(unsigned(_mm256_movemask_epi8(a)))
            | std::uint64_t(unsigned(_mm256_movemask_epi8(b))) << 32;
        return i + std::countr_zero(mask);
    }
    return i;
}
#endif

// The first LF in [from, size) after which a separator line may start: the
// next byte is "F" or CR, or it is not in this piece. size when there is
// none. Nearly every line of a store starts otherwise, so without a filter,
// which needs every line, the scan steps over whole runs of lines at once
// instead of stopping at each one. This is why the index does not go
// through the line splitter (TextLines): it looks for an LF and the byte
// after it in one compare, and never stops at the lines it passes. It takes
// the same path as the splitter (CpuPath()), so the tests run every path.
qsizetype NextSeparatorCandidate(const char* data, qsizetype from, qsizetype size)
{
    qsizetype i = from;
    [[maybe_unused]] const TCpuPath path = CpuPath();
#if QV_HAS_AVX2_TARGET
    if (path == TCpuPath::Avx2) {
        i = NextSeparatorCandidateAvx2(data, from, size);
        if (i + 64 < size)
            return i;
    }
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time, each compared with the byte after it: a
    // block is only taken while the byte after its last one is in the piece.
    if (path != TCpuPath::Baseline) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i f = _mm_set1_epi8('F');
        const __m128i cr = _mm_set1_epi8('\r');
        const auto candidates = [&](qsizetype at) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
            return _mm_and_si128(_mm_cmpeq_epi8(here, lf),
                                 _mm_or_si128(_mm_cmpeq_epi8(next, f), _mm_cmpeq_epi8(next, cr)));
        };
        for (; i + 64 < size; i += 64) {
            const __m128i a = candidates(i);
            const __m128i b = candidates(i + 16);
            const __m128i c = candidates(i + 32);
            const __m128i d = candidates(i + 48);
            const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
            if (_mm_movemask_epi8(any) == 0)
                continue;
            const std::uint64_t mask = std::uint64_t(unsigned(_mm_movemask_epi8(a)))
                | std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16
                | std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32
                | std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48;
            return i + std::countr_zero(mask);
        }
        for (; i + 16 < size; i += 16) {
            const int mask = _mm_movemask_epi8(candidates(i));
            if (mask != 0)
                return i + std::countr_zero(unsigned(mask));
        }
    }
#endif
    for (; i < size; ++i) {
        const void* found = std::memchr(data + i, '\n', size_t(size - i));
        if (!found)
            return size;
        i = static_cast<const char*>(found) - data;
        if (i + 1 == size || MayStartSeparator(data[i + 1]))
            return i;
    }
    return size;
}

} // namespace

TMboxScanner::TMboxScanner(TMboxMessageFilter* filter) : FFilter(filter) {}

TMboxScanner::~TMboxScanner() = default;

void TMboxScanner::Feed(const char* data, qsizetype size)
{
    qsizetype i = 0;
    qsizetype unfed = 0; // first byte of the line in progress not yet given to the filter
    while (i < size) {
        if (FMatching) {
            // Only the first five bytes other than CR of a line are compared,
            // so this loop ends within a few bytes unless a line starts with
            // a run of CR bytes.
            while (i < size) {
                const char c = data[i];
                if (c == '\r') {
                    ++i;
                    continue;
                }
                if (c != kFrom[FMatched]) {
                    FMatching = false;
                    break;
                }
                ++i;
                if (++FMatched == kFromLength) {
                    FMatching = false;
                    Separator(FBase + i - 1);
                    break;
                }
            }
            if (FMatching)
                break;
        }
        // Once a message is open and no filter reads the lines, only a line
        // that may be a separator needs looking at.
        qsizetype lf = size;
        if (FFilter || !FInMessage) {
            const void* found = std::memchr(data + i, '\n', size_t(size - i));
            if (found)
                lf = static_cast<const char*>(found) - data;
        } else {
            lf = NextSeparatorCandidate(data, i, size);
        }
        if (lf == size) {
            i = size;
            break;
        }
        if (FFilter) {
            FFilter->AddLineBytes(data + unfed, lf - unfed);
            FFilter->EndLine();
        }
        if (!FInMessage) {
            FInMessage = true;
            FOffset = FBase + lf + 1;
        }
        i = lf + 1;
        unfed = i;
        FMatching = true;
        FMatched = 0;
    }
    if (FFilter && unfed < size)
        FFilter->AddLineBytes(data + unfed, size - unfed);
    FBase += size;
}

// `last` is where the fifth byte of "From " is. A message shorter than 2
// bytes is never indexed; the separator line is never part of one.
void TMboxScanner::Separator(qint64 last)
{
    const qint64 length = last - 4 - FOffset;
    if (FInMessage && length >= 2 && (!FFilter || FFilter->Keep()))
        FEntries.push_back({FOffset, length});
    FInMessage = false;
    if (FFilter)
        FFilter->Clear();
}

std::vector<TMboxEntry> TMboxScanner::Finish()
{
    if (FInMessage && (!FFilter || FFilter->Keep()))
        FEntries.push_back({FOffset, FBase - FOffset});
    FInMessage = false;
    return std::move(FEntries);
}

std::vector<TMboxEntry> TMboxIndex::Build(TBigFileReader& reader, TMboxMessageFilter* filter,
                                          qsizetype chunk)
{
    TMboxScanner scanner(filter);
    for (;;) {
        const QByteArrayView block = reader.Block();
        if (block.isEmpty())
            break;
        const qsizetype size = std::min(block.size(), chunk);
        scanner.Feed(block.data(), size);
        reader.Skip(size);
    }
    return scanner.Finish();
}
