#include "platform/CodePageConverter.h"

#include "platform/AsciiWords.h"
#include "platform/CombiningMarks.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uchar.h>

#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform {

namespace {

enum class TKind {
    Bytes,      // a byte code page: "?" for what it cannot hold
    Unicode,    // a UTF: nothing is unmappable, broken surrogates give U+FFFD
    Iso2022Jp,  // ISO-2022-JP family: decoded by ICU, encoded by us over EUC-JP
};

struct TEntry {
    quint16 CodePage;
    const char* IcuName;
    TKind Kind;
};

// Windows code-page numbers and the ICU converters standing for them. The
// multi-language service answers only code pages listed here (its names are
// checked against this table), so a charset it knows never decodes to nothing.
// When two numbers share a converter, the first one listed is the one ICU
// aliases lead to.
constexpr TEntry CodePageTable[] = {
    {932, "windows-31j", TKind::Bytes},
    // Mac Japanese is Shift_JIS with Apple's extra rows, which mail never uses.
    {10001, "windows-31j", TKind::Bytes},
    {20932, "EUC-JP", TKind::Bytes},
    // Version 3 reads what Windows' decoders read besides plain ISO-2022-JP:
    // ESC ( I and SO/SI katakana, ESC & @, ESC $ ( D.
    {50220, "ISO_2022,locale=ja,version=3", TKind::Iso2022Jp},
    {50221, "ISO_2022,locale=ja,version=3", TKind::Iso2022Jp},
    {50222, "ISO_2022,locale=ja,version=3", TKind::Iso2022Jp},
    {65000, "UTF-7", TKind::Unicode},
    {65001, "UTF-8", TKind::Unicode},
    {1200, "UTF-16LE", TKind::Unicode},
    {1201, "UTF-16BE", TKind::Unicode},
    {20127, "US-ASCII", TKind::Bytes},
    {1250, "windows-1250", TKind::Bytes},
    {1251, "windows-1251", TKind::Bytes},
    {1252, "windows-1252", TKind::Bytes},
    {1253, "windows-1253", TKind::Bytes},
    {1254, "windows-1254", TKind::Bytes},
    {1255, "windows-1255", TKind::Bytes},
    {1256, "windows-1256", TKind::Bytes},
    {1257, "windows-1257", TKind::Bytes},
    {1258, "windows-1258", TKind::Bytes},
    {874, "windows-874", TKind::Bytes},
    {28591, "ISO-8859-1", TKind::Bytes},
    {28592, "ISO-8859-2", TKind::Bytes},
    {28593, "ISO-8859-3", TKind::Bytes},
    {28594, "ISO-8859-4", TKind::Bytes},
    {28595, "ISO-8859-5", TKind::Bytes},
    {28596, "ISO-8859-6", TKind::Bytes},
    {28597, "ISO-8859-7", TKind::Bytes},
    {28598, "ISO-8859-8", TKind::Bytes},
    {38598, "ISO-8859-8-I", TKind::Bytes},
    {28599, "ISO-8859-9", TKind::Bytes},
    {28603, "ISO-8859-13", TKind::Bytes},
    {28605, "ISO-8859-15", TKind::Bytes},
    {936, "windows-936", TKind::Bytes},
    {20936, "GB2312", TKind::Bytes},
    {51936, "GB2312", TKind::Bytes},
    {54936, "GB18030", TKind::Bytes},
    {52936, "HZ", TKind::Bytes},
    {950, "windows-950", TKind::Bytes},
    {949, "windows-949", TKind::Bytes},
    {51949, "EUC-KR", TKind::Bytes},
    {50225, "ISO_2022,locale=ko,version=0", TKind::Bytes},
    {20866, "KOI8-R", TKind::Bytes},
    {21866, "KOI8-U", TKind::Bytes},
    {437, "IBM437", TKind::Bytes},
    {737, "IBM737", TKind::Bytes},
    {775, "IBM775", TKind::Bytes},
    {850, "IBM850", TKind::Bytes},
    {852, "IBM852", TKind::Bytes},
    {855, "IBM855", TKind::Bytes},
    {857, "IBM857", TKind::Bytes},
    {862, "IBM862", TKind::Bytes},
    {866, "IBM866", TKind::Bytes},
    {869, "IBM869", TKind::Bytes},
    {10000, "macintosh", TKind::Bytes},
};

quint16 Normalized(quint16 codePage)
{
    switch (codePage) {
    case 0: return 932;        // the system ANSI code page of a Japanese system
    case 51932: return 20932;  // one encoding, two numbers
    default: return codePage;
    }
}

const TEntry* FindEntry(quint16 codePage)
{
    static const auto index = [] {
        std::unordered_map<quint16, const TEntry*> m;
        for (const TEntry& e : CodePageTable)
            m.emplace(e.CodePage, &e);
        return m;
    }();
    const auto it = index.find(Normalized(codePage));
    return it == index.end() ? nullptr : it->second;
}

// Where the Windows converter of 932 writes a near character instead of its
// default character and ICU's table has no fallback (Microsoft's best-fit
// table for 932): the JIS X 0208 signs that Unicode also has in Latin-1.
struct TBestFit {
    char16_t Unit;
    char Bytes[2];
};
constexpr TBestFit BestFit932[] = {
    {0x00A2, {'\x81', '\x91'}},  // CENT SIGN -> FULLWIDTH CENT SIGN
    {0x00A3, {'\x81', '\x92'}},  // POUND SIGN -> FULLWIDTH POUND SIGN
    {0x00AC, {'\x81', '\xCA'}},  // NOT SIGN -> FULLWIDTH NOT SIGN
};

// Half-width katakana U+FF61..U+FF9F written full width, one for one, as the
// Windows converter of 50220 does (JIS X 0201 is not allowed in ISO-2022-JP).
constexpr char16_t FullWidthKana[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
    u"ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(sizeof(FullWidthKana) / sizeof(char16_t) == 0xFF9F - 0xFF61 + 2);

constexpr char ShiftOut = '\x0E';
constexpr char ShiftIn = '\x0F';

// Which of Decode's own readers reads a code page without ICU, besides
// plain ASCII.
enum class TReader {
    AsciiOnly,
    Utf8,
    Iso2022Jp,
    ShiftJis,  // windows-31j: 932 and 10001
    EucJp,
};

} // namespace

struct TCodePageConverter::TState {
    quint16 CodePage = 0;
    TKind Kind = TKind::Bytes;
    UConverter* Converter = nullptr;
    bool HadInvalid = false;
    bool HadUnmappable = false;
    // Plain ASCII (IsPlainAscii) decodes to the same characters: most header
    // lines and many body lines then need no trip through ICU.
    bool AsciiTransparent = false;
    // ICU's windows-31j table follows IBM's PC convention and rotates three
    // control characters (1A -> U+001C, 1C -> U+007F, 7F -> U+001A); Windows
    // maps them to themselves. Asked of ICU once, undone on both directions.
    bool RotatesPcControls = false;
    TReader Reader = TReader::AsciiOnly;

    ~TState()
    {
        if (Converter)
            ucnv_close(Converter);
    }
};

namespace {

constexpr bool IsFailureReason(UConverterCallbackReason reason)
{
    return reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR;
}

void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* err)
{
    if (!IsFailureReason(reason))
        return;
    auto* state = static_cast<TCodePageConverter::TState*>(const_cast<void*>(context));
    state->HadInvalid = true;
    static const UChar replacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                         UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err)
{
    if (!IsFailureReason(reason))
        return;
    auto* state = static_cast<TCodePageConverter::TState*>(const_cast<void*>(context));
    *err = U_ZERO_ERROR;
    if (reason == UCNV_UNASSIGNED && state->CodePage == 932) {
        for (const TBestFit& fit : BestFit932) {
            if (fit.Unit == codePoint) {
                ucnv_cbFromUWriteBytes(args, fit.Bytes, 2, 0, err);
                return;
            }
        }
    }
    state->HadUnmappable = true;
    ucnv_cbFromUWriteSub(args, 0, err);
}

// Bytes below 0x80 other than ESC, SO and SI, on which the ISO-2022
// converters change state, and 1A, 1C and 7F, which IBM-derived tables
// (ICU's windows-31j among them) move around.
bool IsPlainAsciiByte(unsigned char b)
{
    constexpr quint32 kSpecialControls = (1u << 0x0E) | (1u << 0x0F) | (1u << 0x1A) | (1u << 0x1B)
        | (1u << 0x1C);
    return b < 0x7F && (b >= 0x20 || !(kSpecialControls >> b & 1u));
}

using AsciiWords::HasControlOrHigh;
using AsciiWords::kHighBits;
using AsciiWords::LoadWord;

// Eight bytes below 0x80 widened to the eight UTF-16 units they stand for.
void WidenEight(const unsigned char* s, char16_t* w)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
    for (int i = 0; i < 8; ++i)
        w[i] = s[i];
#endif
}

bool IsPlainAscii(QByteArrayView bytes)
{
    return AsciiWords::EveryByte(bytes, IsPlainAsciiByte);
}

// Plain ASCII (IsPlainAscii) widened in the same pass that checks it; false,
// with text undefined, at the first byte that is not.
bool ReadPlainAscii(QByteArrayView bytes, QString& text)
{
    text.resize(bytes.size());
    char16_t* w = reinterpret_cast<char16_t*>(text.data());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const e = s + bytes.size();
    for (; e - s >= 8; s += 8, w += 8) {
        if (HasControlOrHigh(LoadWord(s))) {
            for (int i = 0; i < 8; ++i) {
                if (!IsPlainAsciiByte(s[i]))
                    return false;
            }
        }
        WidenEight(s, w);
    }
    for (; s < e; ++s) {
        if (!IsPlainAsciiByte(*s))
            return false;
        *w++ = *s;
    }
    return true;
}

// The Decode shortcuts; off only while tests hold them against ICU.
bool ShortcutsOn = true;

constexpr int kJisCells = 94;

// Well-formed UTF-8 (Unicode's table 3-7: no overlong forms, no surrogates,
// nothing above U+10FFFF, nothing cut short) to UTF-16; false, with text
// undefined, at the first byte that breaks the form. Any conforming decoder,
// ICU's among them, reads such bytes to this text, a leading byte-order mark
// included.
template <bool Fix>
bool DecodeWellFormedUtf8(QByteArrayView bytes, QString& text)
{
    const auto put = [](char16_t c) { return Fix ? JisX0208Fix(c) : c; };
    text.resize(bytes.size());
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* w = begin;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const e = s + bytes.size();
    const auto trail = [](unsigned c) { return (c & 0xC0) == 0x80; };
    while (s < e) {
        const unsigned c = *s;
        if (c < 0x80) {
            // ASCII is itself, and the fix leaves it alone.
            if (e - s >= 8 && !(LoadWord(s) & kHighBits)) {
                WidenEight(s, w);
                s += 8;
                w += 8;
            } else {
                *w++ = char16_t(c);
                ++s;
            }
        } else if ((c & 0xF0) == 0xE0) {
            // Kana and kanji, which come in runs: the lead byte and both
            // trail bytes are told by one test of four bytes read at once.
            // The bounds of table 3-7 after E0 and ED are those of the code
            // point: no overlong form, no surrogate.
            while (e - s >= 4) {
                const quint32 word = quint32(s[0]) | quint32(s[1]) << 8 | quint32(s[2]) << 16
                    | quint32(s[3]) << 24;
                if ((word & 0xC0C0F0) != 0x8080E0)
                    break;
                const unsigned cp = (word & 0x0F) << 12 | (word >> 2 & 0xFC0) | (word >> 16 & 0x3F);
                const unsigned low = word & 0x0F;
                if ((low == 0x0 || low == 0xD) && (cp < 0x800 || cp >= 0xD800))
                    return false;
                *w++ = put(char16_t(cp));
                s += 3;
            }
            if (s == e || (*s & 0xF0) != 0xE0)
                continue;
            // The last characters, or a broken one.
            if (e - s < 3 || !trail(s[1]) || !trail(s[2]))
                return false;
            const unsigned cp = (*s & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            if (cp < 0x800 || (cp & 0xF800) == 0xD800)
                return false;
            *w++ = put(char16_t(cp));
            s += 3;
        } else if (c < 0xC2) {
            return false;
        } else if (c < 0xE0) {
            if (e - s < 2 || !trail(s[1]))
                return false;
            *w++ = put(char16_t((c & 0x1F) << 6 | (s[1] & 0x3F)));
            s += 2;
        } else if (c < 0xF5) {
            if (e - s < 4 || !trail(s[2]) || !trail(s[3]))
                return false;
            const unsigned c1 = s[1];
            if (c == 0xF0 ? c1 < 0x90 || c1 > 0xBF : c == 0xF4 ? c1 < 0x80 || c1 > 0x8F : !trail(c1))
                return false;
            const char32_t cp = char32_t(c & 0x07) << 18 | char32_t(c1 & 0x3F) << 12
                | char32_t(s[2] & 0x3F) << 6 | char32_t(s[3] & 0x3F);
            *w++ = char16_t(0xD800 | ((cp - 0x10000) >> 10));
            *w++ = char16_t(0xDC00 | (cp & 0x3FF));
            s += 4;
        } else {
            return false;
        }
    }
    text.truncate(w - begin);
    return true;
}

// ISO-2022-JP as mail writes it: plain ASCII, and JIS X 0208 after ESC $ B,
// back to ASCII with ESC ( B or ESC ( J, read through `jis` (ICU's own
// reading of each pair of bytes below 0x80, TJisX0208Table). False, with
// text undefined, for anything else: another escape, SO/SI, a byte outside
// the set in force, a row and cell ICU does not read as one character, an
// odd byte at the end, and empty segments (an escape right after an escape,
// or ESC $ B ending the text), which ICU versions have not always read alike.
bool ReadPlainIso2022Jp(QByteArrayView bytes, const char16_t* jis, QString& text)
{
    text.resize(bytes.size());
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* w = begin;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const e = s + bytes.size();
    bool kanji = false;
    bool afterEscape = false;
    while (s < e) {
        if (*s == 0x1B) {
            if (afterEscape || e - s < 3)
                return false;
            if (s[1] == '$' && s[2] == 'B')
                kanji = true;
            else if (s[1] == '(' && (s[2] == 'B' || s[2] == 'J'))
                kanji = false;
            else
                return false;
            afterEscape = true;
            s += 3;
            continue;
        }
        afterEscape = false;
        if (!kanji) {
            if (e - s >= 8 && !HasControlOrHigh(LoadWord(s))) {
                WidenEight(s, w);
                s += 8;
                w += 8;
                continue;
            }
            if (!IsPlainAsciiByte(*s))
                return false;
            *w++ = *s++;
            continue;
        }
        // A run of JIS X 0208 up to the next escape, two bytes a character.
        for (const auto* const last = e - 2; s <= last && *s != 0x1B; s += 2) {
            const unsigned first = s[0];
            const unsigned second = s[1];
            if ((first | second) & 0x80)
                return false;
            const char16_t c = jis[first << 7 | second];
            if (c == 0)
                return false;
            *w++ = c;
        }
        if (s < e && *s != 0x1B)
            return false;  // an odd byte at the end
    }
    if (afterEscape && kanji)
        return false;
    text.truncate(w - begin);
    return true;
}

// What ICU reads for the bytes of a double-byte code page, asked of ICU once
// for each single byte and each pair of a lead byte from 0x80 with a trail
// byte from 0x40: the one UTF-16 unit it reads there, or kNone where it reads
// anything else (an invalid or unmapped byte, a character cut short, two
// units). A text of covered bytes alone reads exactly as ICU reads it; any
// other goes to ICU whole.
struct TDoubleByteTable {
    static constexpr char16_t kNone = 0xFFFF;
    static constexpr int kTrails = 0x100 - 0x40;
    char16_t Single[0x100];
    char16_t Pairs[0x80 * kTrails];
    // Every byte below 0x80 reads as itself: eight of them can be widened at once.
    bool AsciiAsItself = true;
};

// read(bytes, &invalid) is the converter's own reading through ICU.
template <class Read>
std::unique_ptr<TDoubleByteTable> BuildDoubleByteTable(const Read& read)
{
    auto table = std::make_unique<TDoubleByteTable>();
    const auto one = [&](QByteArrayView bytes) {
        bool invalid = false;
        const QString text = read(bytes, &invalid);
        return !invalid && text.size() == 1 && text[0].unicode() != TDoubleByteTable::kNone
            ? text[0].unicode()
            : TDoubleByteTable::kNone;
    };
    for (int b = 0; b < 0x100; ++b) {
        const char byte = char(b);
        table->Single[b] = one(QByteArrayView(&byte, 1));
        if (b < 0x80 && table->Single[b] != b)
            table->AsciiAsItself = false;
    }
    for (int lead = 0x80; lead < 0x100; ++lead) {
        char16_t* const row = table->Pairs + (lead - 0x80) * TDoubleByteTable::kTrails;
        for (int t = 0; t < TDoubleByteTable::kTrails; ++t) {
            // A byte read alone leads no pair.
            const char pair[] = {char(lead), char(0x40 + t)};
            row[t] = table->Single[lead] == TDoubleByteTable::kNone ? one(QByteArrayView(pair, 2))
                                                                   : TDoubleByteTable::kNone;
        }
    }
    return table;
}

template <bool Fix>
bool ReadDoubleByte(QByteArrayView bytes, const TDoubleByteTable& table, QString& text)
{
    text.resize(bytes.size());
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* w = begin;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const e = s + bytes.size();
    while (s < e) {
        const unsigned b = *s;
        // ASCII lies outside what the fix maps.
        if (b < 0x80 && table.AsciiAsItself && e - s >= 8 && !(LoadWord(s) & kHighBits)) {
            WidenEight(s, w);
            s += 8;
            w += 8;
            continue;
        }
        char16_t c = table.Single[b];
        if (c != TDoubleByteTable::kNone) {
            ++s;
        } else {
            if (b < 0x80 || e - s < 2 || s[1] < 0x40)
                return false;
            c = table.Pairs[(b - 0x80) * TDoubleByteTable::kTrails + (s[1] - 0x40)];
            if (c == TDoubleByteTable::kNone)
                return false;
            s += 2;
        }
        *w++ = Fix ? JisX0208Fix(c) : c;
    }
    text.truncate(w - begin);
    return true;
}

// The tables, one per reader, shared by every thread: built by the first
// thread that needs one, through its own converter.
template <TReader Reader, class Read>
const TDoubleByteTable& SharedDoubleByteTable(const Read& read)
{
    static const std::unique_ptr<TDoubleByteTable> table = BuildDoubleByteTable(read);
    return *table;
}

// What ICU reads for each JIS X 0208 row and cell after ESC $ B, one UTF-16
// unit, 0 where ICU reads no single character or the bytes are no row and
// cell; and the same through JisX0208Fix. Indexed by the two bytes, seven
// bits each: one look-up tells a character from anything else.
struct TJisX0208Table {
    static constexpr int kSize = 0x80 * 0x80;
    char16_t Plain[kSize] = {};
    char16_t Fixed[kSize] = {};
};

// Whether ESC ( J occurs; every line of ISO-2022-JP text is asked, and ESC
// is rare enough for memchr to find the candidates.
bool HasEscapeToRoman(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\x1B', size_t(end - p))))) {
        if (end - p >= 3 && p[1] == '(' && p[2] == 'J')
            return true;
        ++p;
    }
    return false;
}

// The three control characters IBM PC tables rotate, and what ICU reads each
// byte as; the program wants the byte's own character.
bool ReadsPcControlsRotated(UConverter* cnv)
{
    const char bytes[] = {'\x1A', '\x1C', '\x7F'};
    UChar out[8];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(cnv, out, 8, bytes, 3, &err);
    ucnv_resetToUnicode(cnv);
    return U_SUCCESS(err) && length == 3 && out[0] == 0x1C && out[1] == 0x7F && out[2] == 0x1A;
}

// Moves each of the three control characters one step along the rotation:
// forward turns a character into what ICU needs to write its own byte,
// backward turns ICU's reading into the byte's own character.
enum class TRotation { Forward, Backward };
void RotatePcControls(QString& text, TRotation way)
{
    const char16_t from[] = {0x1A, 0x1C, 0x7F};
    const char16_t to[] = {0x1C, 0x7F, 0x1A};
    const char16_t* const in = way == TRotation::Forward ? from : to;
    const char16_t* const out = way == TRotation::Forward ? to : from;
    for (QChar& c : text) {
        for (int i = 0; i < 3; ++i) {
            if (c.unicode() == in[i]) {
                c = QChar(out[i]);
                break;
            }
        }
    }
}

bool HasPcControl(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x1A || u == 0x1C || u == 0x7F)
            return true;
    }
    return false;
}

// Whether the converter reads every plain ASCII byte as that character, asked
// of ICU itself once: IBM tables move some control characters, and UTF-16
// pairs bytes. UTF-7 ("+") and HZ ("~{", "~~") change state on printable
// ASCII, so no probe can clear them.
bool ReadsAsciiAsItself(const TEntry& entry, UConverter* cnv, bool rotatesPcControls)
{
    if (entry.CodePage == 65000 || entry.CodePage == 52936)
        return false;
    char probe[0x80];
    int n = 0;
    for (int b = 0; b < 0x80; ++b) {
        const char c = char(b);
        if (IsPlainAscii(QByteArrayView(&c, 1)))
            probe[n++] = c;
    }
    UChar out[0x100];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(cnv, out, 0x100, probe, n, &err);
    ucnv_resetToUnicode(cnv);
    if (U_FAILURE(err) || length != n)
        return false;
    QString read(reinterpret_cast<const QChar*>(out), length);
    if (rotatesPcControls)
        RotatePcControls(read, TRotation::Backward);
    for (int i = 0; i < n; ++i) {
        if (read[i].unicode() != static_cast<unsigned char>(probe[i]))
            return false;
    }
    return true;
}

std::unique_ptr<TCodePageConverter::TState> OpenState(const TEntry& entry)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(entry.IcuName, &err);
    if (U_FAILURE(err) || !cnv)
        return nullptr;
    auto state = std::make_unique<TCodePageConverter::TState>();
    state->CodePage = entry.CodePage;
    state->Kind = entry.Kind;
    state->Converter = cnv;
    ucnv_setFallback(cnv, true);
    if (entry.Kind == TKind::Bytes)
        ucnv_setSubstChars(cnv, "?", 1, &err);
    ucnv_setToUCallBack(cnv, ToUnicodeCallback, state.get(), nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, FromUnicodeCallback, state.get(), nullptr, nullptr, &err);
    if (U_FAILURE(err))
        return nullptr;
    state->RotatesPcControls = ReadsPcControlsRotated(cnv);
    state->AsciiTransparent = ReadsAsciiAsItself(entry, cnv, state->RotatesPcControls);
    if (entry.CodePage == 65001)
        state->Reader = TReader::Utf8;
    else if (entry.Kind == TKind::Iso2022Jp && state->AsciiTransparent)
        state->Reader = TReader::Iso2022Jp;
    else if (std::strcmp(entry.IcuName, "windows-31j") == 0)
        state->Reader = TReader::ShiftJis;
    else if (std::strcmp(entry.IcuName, "EUC-JP") == 0)
        state->Reader = TReader::EucJp;
    state->HadInvalid = false;
    return state;
}

bool HasCombiningMark(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSurrogate() && CombiningMarks::IsCombiningMark(c.unicode()))
            return true;
    }
    return false;
}

// A base character followed by combining marks, written as its precomposed
// form where one exists (U+304B U+3099 -> U+304C). Only pairs are composed,
// not full NFC, which would also rewrite the compatibility ideographs that
// CP932 encodes as characters of their own. Only characters of one unit
// are composed: CP932 holds nothing beyond them.
QString ComposePairs(QStringView text)
{
    UErrorCode err = U_ZERO_ERROR;
    static const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!out.isEmpty() && nfc && !c.isSurrogate() && CombiningMarks::IsCombiningMark(c.unicode())) {
            const QChar base = out.back();
            if (!base.isSurrogate()) {
                const UChar32 composed = nfc->composePair(base.unicode(), c.unicode());
                if (composed >= 0 && composed <= 0xFFFF) {
                    out.back() = QChar(char16_t(composed));
                    continue;
                }
            }
        }
        out.append(c);
    }
    return out;
}

QString HalfWidthKanaToFullWidth(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        if (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F)
            c = QChar(FullWidthKana[c.unicode() - 0xFF61]);
    }
    return out;
}

bool HasHalfWidthKana(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F)
            return true;
    }
    return false;
}

// EUC-JP bytes rewritten as ISO-2022-JP: JIS X 0208 after ESC $ B, JIS X 0212
// after ESC $ ( D, katakana by ESC ( I (50221) or SO/SI (50222), and the text
// always ends in ASCII (RFC 1468).
QByteArray EucToIso2022Jp(const QByteArray& euc, quint16 codePage)
{
    enum class TSet { Ascii, X0208, X0212, Kana };
    TSet g0 = TSet::Ascii;
    bool shifted = false;
    QByteArray out;
    out.reserve(euc.size() + euc.size() / 2 + 8);
    const auto designate = [&](TSet set) {
        if (shifted) {
            out.append(ShiftIn);
            shifted = false;
        }
        if (g0 == set)
            return;
        g0 = set;
        switch (set) {
        case TSet::Ascii: out.append("\x1B(B", 3); break;
        case TSet::X0208: out.append("\x1B$B", 3); break;
        case TSet::X0212: out.append("\x1B$(D", 4); break;
        case TSet::Kana: out.append("\x1B(I", 3); break;
        }
    };
    const qsizetype n = euc.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(euc[i]);
        if (b < 0x80) {
            designate(TSet::Ascii);
            out.append(char(b));
            i += 1;
        } else if (b == 0x8E && i + 1 < n) {
            const char kana = char(static_cast<unsigned char>(euc[i + 1]) - 0x80);
            if (codePage == 50222) {
                if (!shifted) {
                    designate(TSet::Ascii);
                    out.append(ShiftOut);
                    shifted = true;
                }
            } else {
                designate(TSet::Kana);
            }
            out.append(kana);
            i += 2;
        } else if (b == 0x8F && i + 2 < n) {
            designate(TSet::X0212);
            out.append(char(static_cast<unsigned char>(euc[i + 1]) - 0x80));
            out.append(char(static_cast<unsigned char>(euc[i + 2]) - 0x80));
            i += 3;
        } else if (i + 1 < n) {
            designate(TSet::X0208);
            out.append(char(b - 0x80));
            out.append(char(static_cast<unsigned char>(euc[i + 1]) - 0x80));
            i += 2;
        } else {
            designate(TSet::Ascii);
            out.append('?');
            i += 1;
        }
    }
    designate(TSet::Ascii);
    return out;
}

// ICU converts into a target of a fixed size and says when it ran out of
// room; then the buffer is doubled and the call repeated, ICU having advanced
// the source past what it wrote. convert(&target, targetLimit, &err) is one
// ucnv_toUnicode or ucnv_fromUnicode call. out ends with what was written,
// empty when ICU fails.
template <class Unit, class Buffer, class Convert>
void ConvertGrowing(Buffer& out, Convert convert)
{
    qsizetype written = 0;
    for (;;) {
        Unit* const begin = reinterpret_cast<Unit*>(out.data());
        Unit* target = begin + written;
        UErrorCode err = U_ZERO_ERROR;
        convert(&target, begin + out.size(), &err);
        written = target - begin;
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(err))
            written = 0;
        break;
    }
    out.truncate(written);
}

} // namespace

TCodePageConverter::TCodePageConverter(std::unique_ptr<TState> state) : FState(std::move(state)) {}
TCodePageConverter::TCodePageConverter(TCodePageConverter&&) noexcept = default;
TCodePageConverter& TCodePageConverter::operator=(TCodePageConverter&&) noexcept = default;
TCodePageConverter::~TCodePageConverter() = default;

quint16 TCodePageConverter::CodePage() const noexcept
{
    return FState->CodePage;
}

bool TCodePageConverter::IsConvertible(quint16 codePage)
{
    return For(codePage) != nullptr;
}

TCodePageConverter* TCodePageConverter::For(quint16 codePage)
{
    // A mail asks for the same code page line after line.
    thread_local quint16 lastCodePage = 0;
    thread_local TCodePageConverter* last = nullptr;
    if (last && codePage == lastCodePage)
        return last;
    const TEntry* entry = FindEntry(codePage);
    if (!entry)
        return nullptr;
    // One set per thread: an ICU converter carries state and must not be
    // shared between threads.
    thread_local std::unordered_map<quint16, std::unique_ptr<TCodePageConverter>> cache;
    auto it = cache.find(entry->CodePage);
    if (it == cache.end()) {
        std::unique_ptr<TCodePageConverter> converter;
        if (auto state = OpenState(*entry))
            converter.reset(new TCodePageConverter(std::move(state)));
        it = cache.emplace(entry->CodePage, std::move(converter)).first;
    }
    lastCodePage = codePage;
    last = it->second.get();
    return last;
}

QString TCodePageConverter::Decode(QByteArrayView bytes, bool* hadInvalid, TDecodeFix fix)
{
    if (hadInvalid)
        *hadInvalid = false;
    if (bytes.isEmpty())
        return {};
    // Every line of every mail is decoded here. The common forms are read
    // without ICU, to exactly the text ICU gives; anything else, and every
    // invalid byte, goes to ICU.
    QString text;
    if (DecodeWithoutIcu(bytes, fix, text))
        return text;
    text = DecodeWithIcu(bytes, hadInvalid);
    if (fix == TDecodeFix::JisX0208) {
        // The text is our own: fixed where it lies.
        for (QChar& c : text)
            c = QChar(JisX0208Fix(c.unicode()));
    }
    return text;
}

bool TCodePageConverter::DecodeWithoutIcu(QByteArrayView bytes, TDecodeFix fix, QString& text)
{
    if (!ShortcutsOn)
        return false;
    // Each reader reads plain ASCII too, in the same pass.
    const bool fixed = fix == TDecodeFix::JisX0208;
    switch (FState->Reader) {
    case TReader::Utf8:
        return fixed ? DecodeWellFormedUtf8<true>(bytes, text) : DecodeWellFormedUtf8<false>(bytes, text);
    case TReader::Iso2022Jp:
        return DecodePlainIso2022Jp(bytes, fix, text);
    case TReader::ShiftJis:
    case TReader::EucJp:
        return DecodeDoubleByte(bytes, fix, text);
    case TReader::AsciiOnly:
        break;
    }
    return FState->AsciiTransparent && ReadPlainAscii(bytes, text);
}

void TCodePageConverter::SetShortcuts(bool on)
{
    ShortcutsOn = on;
}

bool TCodePageConverter::DecodePlainIso2022Jp(QByteArrayView bytes, TDecodeFix fix, QString& text)
{
    // The three ISO-2022-JP code pages open the same ICU converter, alike.
    static const std::unique_ptr<TJisX0208Table> table = [this] {
        auto t = std::make_unique<TJisX0208Table>();
        for (int row = 0; row < kJisCells; ++row) {
            for (int cell = 0; cell < kJisCells; ++cell) {
                const char pair[] = {'\x1B', '$', 'B', char(0x21 + row), char(0x21 + cell),
                                     '\x1B', '(', 'B'};
                bool invalid = false;
                const QString one = DecodeWithIcu(QByteArrayView(pair, sizeof pair), &invalid);
                if (!invalid && one.size() == 1) {
                    const int index = (0x21 + row) << 7 | (0x21 + cell);
                    t->Plain[index] = one[0].unicode();
                    t->Fixed[index] = JisX0208Fix(one[0].unicode());
                }
            }
        }
        return t;
    }();
    // Plain ASCII lies outside what the fix maps: the table alone applies it.
    return ReadPlainIso2022Jp(bytes, fix == TDecodeFix::JisX0208 ? table->Fixed : table->Plain, text);
}

bool TCodePageConverter::DecodeDoubleByte(QByteArrayView bytes, TDecodeFix fix, QString& text)
{
    const auto read = [this](QByteArrayView b, bool* invalid) { return DecodeWithIcu(b, invalid); };
    const TDoubleByteTable& table = FState->Reader == TReader::ShiftJis
        ? SharedDoubleByteTable<TReader::ShiftJis>(read)
        : SharedDoubleByteTable<TReader::EucJp>(read);
    return fix == TDecodeFix::JisX0208 ? ReadDoubleByte<true>(bytes, table, text)
                                       : ReadDoubleByte<false>(bytes, table, text);
}

QString TCodePageConverter::DecodeWithIcu(QByteArrayView bytes, bool* hadInvalid)
{
    // ICU reads ESC ( J as JIS X 0201 Roman (U+00A5 for 5C, U+203E for 7E);
    // Japanese mail uses it to return to one-byte text and Windows' decoders
    // read it as ASCII, so we do too.
    QByteArray rewritten;
    if (FState->Kind == TKind::Iso2022Jp && HasEscapeToRoman(bytes)) {
        rewritten = bytes.toByteArray();
        rewritten.replace(QByteArrayView("\x1B(J", 3), QByteArrayView("\x1B(B", 3));
        bytes = rewritten;
    }
    UConverter* cnv = FState->Converter;
    ucnv_resetToUnicode(cnv);
    FState->HadInvalid = false;
    // One unit per smallest character holds every code page we open, U+FFFD
    // per bad byte included; the loop only runs again for a converter that
    // ever needs more.
    QString out;
    out.resize(bytes.size() / ucnv_getMinCharSize(cnv) + 2);
    const char* source = bytes.data();
    const char* const sourceLimit = source + bytes.size();
    ConvertGrowing<UChar>(out, [&](UChar** target, UChar* targetLimit, UErrorCode* err) {
        ucnv_toUnicode(cnv, target, targetLimit, &source, sourceLimit, nullptr, true, err);
    });
    if (FState->RotatesPcControls)
        RotatePcControls(out, TRotation::Backward);
    if (hadInvalid)
        *hadInvalid = FState->HadInvalid;
    return out;
}

QByteArray TCodePageConverter::Encode(QStringView text, bool* hadUnmappable)
{
    if (hadUnmappable)
        *hadUnmappable = false;
    if (text.isEmpty())
        return {};
    if (FState->Kind == TKind::Iso2022Jp) {
        TCodePageConverter* euc = For(20932);
        if (!euc)
            return {};
        QByteArray bytes;
        if (FState->CodePage == 50220 && HasHalfWidthKana(text))
            bytes = euc->Encode(HalfWidthKanaToFullWidth(text), hadUnmappable);
        else
            bytes = euc->Encode(text, hadUnmappable);
        return EucToIso2022Jp(bytes, FState->CodePage);
    }
    QString composed;
    if (FState->CodePage == 932 && HasCombiningMark(text)) {
        composed = ComposePairs(text);
        text = composed;
    }
    QString rotated;
    if (FState->RotatesPcControls && HasPcControl(text)) {
        rotated = text.toString();
        RotatePcControls(rotated, TRotation::Forward);
        text = rotated;
    }
    UConverter* cnv = FState->Converter;
    ucnv_resetFromUnicode(cnv);
    FState->HadUnmappable = false;
    QByteArray out;
    out.resize(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(cnv)));
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    const UChar* const sourceLimit = source + text.size();
    ConvertGrowing<char>(out, [&](char** target, char* targetLimit, UErrorCode* err) {
        ucnv_fromUnicode(cnv, target, targetLimit, &source, sourceLimit, nullptr, true, err);
    });
    if (hadUnmappable)
        *hadUnmappable = FState->HadUnmappable;
    return out;
}

const char* IcuNameOfCodePage(quint16 codePage)
{
    const TEntry* entry = FindEntry(codePage);
    return entry ? entry->IcuName : "";
}

quint16 CodePageOfIcuAlias(const char* name)
{
    static const auto byConverter = [] {
        std::unordered_map<std::string, quint16> m;
        for (const TEntry& e : CodePageTable) {
            if (e.Kind == TKind::Iso2022Jp)
                continue;
            UErrorCode err = U_ZERO_ERROR;
            const char* canonical = ucnv_getAlias(e.IcuName, 0, &err);
            if (U_SUCCESS(err) && canonical)
                m.emplace(canonical, e.CodePage);
        }
        return m;
    }();
    if (!name || !*name)
        return 0;
    UErrorCode err = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(name, 0, &err);
    if (U_FAILURE(err) || !canonical)
        return 0;
    const auto it = byConverter.find(canonical);
    return it == byConverter.end() ? 0 : it->second;
}

} // namespace Platform
