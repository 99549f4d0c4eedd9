#include "mail/MailLines.h"

#include "platform/CpuFeatures.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QV_HAS_AVX2_TARGET
#include <immintrin.h>
#endif

namespace {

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

} // namespace

TMailLines::TMailLines(const RawLines& lines)
{
    FLines.reserve(size_t(lines.size()));
    for (const QByteArray& line : lines)
        FLines.push_back({line.constData(), line.size()});
}

void TMailLines::Clear()
{
    FLines.clear();
    FSplit = false;
}

void TMailLines::Split(QByteArrayView bytes)
{
    FLines.clear();
    FSplit = true;
    const char* const d = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    // A break at `at` ends the line from start; a CR LF is one break, so the
    // LF of one is passed over as starting before the next line.
    const auto lineBreak = [&](qsizetype at) {
        if (at < start)
            return;
        FLines.push_back({d + start, at - start});
        start = at + (d[at] == '\r' && at + 1 < n && d[at + 1] == '\n' ? 2 : 1);
    };
    qsizetype i = 0;
#if QV_HAS_AVX2_TARGET
    if (CpuHasAvx2())
        i = FindBreaksAvx2(d, n, lineBreak);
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
        FLines.push_back({d + start, n - start});
}

bool TMailLines::HoldLineFeed(qsizetype first, qsizetype last) const
{
    if (FSplit)
        return false;
    for (qsizetype i = first; i < last; ++i) {
        if (IndexOfByte((*this)[i], '\n') >= 0)
            return true;
    }
    return false;
}

bool TMailLines::JoinedByLf(qsizetype first, qsizetype last) const
{
    if (!FSplit)
        return false;
    for (qsizetype i = first; i + 1 < last; ++i) {
        const TLine& line = FLines[size_t(i)];
        if (FLines[size_t(i + 1)].Data != line.Data + line.Size + 1 || line.Data[line.Size] != '\n')
            return false;
    }
    return true;
}

QByteArrayView TMailLines::JoinedWithLf(qsizetype first, qsizetype last, QByteArray& scratch) const
{
    if (first >= last)
        return QByteArrayView();
    if (JoinedByLf(first, last)) {
        const TLine& end = FLines[size_t(last - 1)];
        return QByteArrayView(FLines[size_t(first)].Data, end.Data + end.Size);
    }
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += FLines[size_t(i)].Size + 1;
    scratch.resize(0);
    scratch.reserve(size);
    for (qsizetype i = first; i < last; ++i) {
        if (i > first)
            scratch += '\n';
        scratch += (*this)[i];
    }
    return scratch;
}

QByteArrayView TMailLines::RunSkippingBreaks(qsizetype first, qsizetype last,
                                            QByteArray& scratch) const
{
    if (first >= last)
        return QByteArrayView();
    if (FSplit) {
        const TLine& end = FLines[size_t(last - 1)];
        return QByteArrayView(FLines[size_t(first)].Data, end.Data + end.Size);
    }
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += FLines[size_t(i)].Size;
    scratch.resize(0);
    scratch.reserve(size);
    for (qsizetype i = first; i < last; ++i)
        scratch += (*this)[i];
    return scratch;
}
