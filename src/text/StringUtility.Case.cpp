#include "text/StringUtility.Case.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Kana, kanji and the CJK symbols from U+3000 up to here have no case:
// most of Japanese text needs no table look-up either.
constexpr char16_t kCaselessStart = 0x3000;
constexpr char16_t kCaselessEnd = 0xA000;

template <bool Upper>
char16_t ChangeCase(char16_t u)
{
    if (u < 0x80) {
        const char16_t first = Upper ? u'a' : u'A';
        return char16_t(u - first) < 26 ? char16_t(u ^ 0x20) : u;
    }
    if (u >= kCaselessStart && u < kCaselessEnd)
        return u;
    return Upper ? QChar(u).toUpper().unicode() : QChar(u).toLower().unicode();
}

template <bool Upper>
void ChangeCasePerUnit(QStringView text, QChar* out)
{
    const char16_t* const in = text.utf16();
    char16_t* const to = reinterpret_cast<char16_t*>(out);
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight units at a time while each is ASCII or caseless: the letters
    // among them (ASCII, the only units with case there) flip bit 5.
    const __m128i highBits = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i caselessStart = _mm_set1_epi16(short(kCaselessStart));
    const __m128i signBit = _mm_set1_epi16(short(0x8000));
    const __m128i caselessSize = _mm_set1_epi16(short((kCaselessEnd - kCaselessStart) ^ 0x8000));
    const __m128i beforeFirst = _mm_set1_epi16(Upper ? 'a' - 1 : 'A' - 1);
    const __m128i afterLast = _mm_set1_epi16(Upper ? 'z' + 1 : 'Z' + 1);
    const __m128i caseBit = _mm_set1_epi16(0x20);
    for (; n - i >= 8; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, highBits), zero);
        // u - start below the size, unsigned, told by a signed comparison.
        const __m128i caseless = _mm_cmplt_epi16(
            _mm_xor_si128(_mm_sub_epi16(units, caselessStart), signBit), caselessSize);
        if (_mm_movemask_epi8(_mm_or_si128(ascii, caseless)) != 0xFFFF) {
            for (int k = 0; k < 8; ++k)
                to[i + k] = ChangeCase<Upper>(in[i + k]);
            continue;
        }
        // Units from 0x8000 up compare as negative: never a letter.
        const __m128i letters =
            _mm_and_si128(_mm_cmpgt_epi16(units, beforeFirst), _mm_cmplt_epi16(units, afterLast));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_xor_si128(units, _mm_and_si128(letters, caseBit)));
    }
#endif
    for (; i < n; ++i)
        to[i] = ChangeCase<Upper>(in[i]);
}

} // namespace

void UpperCasePerUnit(QStringView text, QChar* out)
{
    ChangeCasePerUnit<true>(text, out);
}

void LowerCasePerUnit(QStringView text, QChar* out)
{
    ChangeCasePerUnit<false>(text, out);
}
