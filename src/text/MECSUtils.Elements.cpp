/*
 * Counts, indexes and edits strings by character where one character can span several elements.
 * The three kinds are byte strings in a code page (double-byte lead sets or UTF-8), UTF-16 text
 * with surrogate pairs, and combining character sequences. The walkers TByteChars, TTextChars and
 * TSequenceChars each expose N and Next(i), and shared templates count, locate, slice, delete,
 * insert and reverse by stepping Next from element 0. The public functions take 1-based positions
 * and convert at the boundary by one. Every walker stops at the first zero element, so nothing
 * after a NUL is counted. The file also holds HTML entity coding, East Asian widths, normalization
 * and mapping.
 */
#include "text/MECSUtils.Elements.h"

#include "platform/IntegerText.h"
#include "text/MECSUtils.Elements_p.h"
#include "text/MECSUtils.h"
#include "text/Utility.Windows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// ---------------------------------------------------------------------------
// HTML entities
// ---------------------------------------------------------------------------

QString MecsHTMLEncode(const QString& s)
{
    QString out;
    // Reserves one eighth extra for the entities, which are longer than the characters they
    // replace.
    out.reserve(s.size() + s.size() / 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        // A valid surrogate pair becomes one hexadecimal reference with uppercase digits, e.g.
        // U+1F600 becomes &#x1F600;. A high surrogate with no low surrogate after it is dropped.
        if (c.isHighSurrogate()) {
            if (i + 1 < n && s[i + 1].isLowSurrogate()) {
                const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
                out += QStringLiteral("&#x") + QString::number(uint(cp), 16).toUpper() + u';';
                ++i;
            }
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            // A low surrogate reaching this point has no high surrogate before it, since paired
            // ones were consumed above, and it is dropped; every other character passes through
            // unchanged.
            if (!c.isLowSurrogate())
                out += c;
        }
    }
    return out;
}

namespace {

// The ten code points examined at an "&".
constexpr int HtmlReferenceWindow = 10;

// The number of "&#...": decimal, or hexadecimal after x, X or $; false for
// anything that is not a code point.
bool ParseCharReference(QStringView digits, char32_t* value)
{
    // Example: "x41" switches to base 16 and parses "41" as 0x41, while "65" parses as decimal 65.
    int base = 10;
    if (!digits.isEmpty() && (digits[0] == u'x' || digits[0] == u'X' || digits[0] == u'$')) {
        base = 16;
        digits = digits.mid(1);
    }
    quint64 v = 0;
    if (!ParseDigits(digits, base, 0x10FFFF, &v))
        return false;
    // Surrogate code points are refused because they cannot stand alone as a character.
    if (v >= 0xD800 && v <= 0xDFFF)
        return false;
    *value = char32_t(v);
    return true;
}

} // namespace

QString MecsHTMLDecode(const QString& s)
{
    static const struct {
        QStringView Name;
        QChar Char;
    } named[] = {
        {u"&amp;", u'&'},
        {u"&lt;", u'<'},
        {u"&gt;", u'>'},
        {u"&quot;", u'"'},
    };
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != u'&') {
            out += s[i++];
            continue;
        }
        // Ten code points; the named references are ASCII, so at most ten
        // units are enough to compare them.
        const QStringView window = QStringView(s).mid(i, HtmlReferenceWindow);
        bool done = false;
        for (const auto& ref : named) {
            // Named references match case-insensitively, so "&AMP;" decodes too, and they are
            // tried before numeric ones.
            if (window.startsWith(ref.Name, Qt::CaseInsensitive)) {
                out += ref.Char;
                i += ref.Name.size();
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (window.startsWith(u"&#")) {
            // A numeric reference runs to the next ';' anywhere after it, or to the text's end
            // when there is none; e.g. "&#65;x" parses "65", appends 'A' and resumes at 'x'.
            qsizetype semi = s.indexOf(u';', i + 2);
            const qsizetype end = semi < 0 ? n : semi;
            char32_t value = 0;
            if (ParseCharReference(QStringView(s).mid(i + 2, end - i - 2), &value)) {
                out += QString::fromUcs4(&value, 1);
                // Without a ';', a successful parse consumes the rest of the text.
                i = semi < 0 ? n : semi + 1;
                continue;
            }
        }
        // An '&' that starts no recognised reference is copied as it is, and scanning resumes at
        // the next unit, so "&foo;" stays unchanged.
        out += s[i++];
    }
    return out;
}

// ---------------------------------------------------------------------------
// Code pages and lead bytes
// ---------------------------------------------------------------------------

namespace {

constexpr unsigned CodePageUtf8 = 65001;

unsigned ResolveCodePage(unsigned cp)
{
    // Code page 0 stands for DefaultAnsiCodePage, so every lookup treats the two alike.
    return cp == 0 ? DefaultAnsiCodePage : cp;
}

struct TLeadRange {
    unsigned CodePage;
    uint8_t First;
    uint8_t Last;
};

// The lead-byte ranges Windows reports for its double-byte code pages.
constexpr TLeadRange LeadRanges[] = {
    {932, 0x81, 0x9F},   {932, 0xE0, 0xFC},   {936, 0x81, 0xFE},   {949, 0x81, 0xFE},
    {950, 0x81, 0xFE},   {1361, 0x84, 0xD3},  {1361, 0xD8, 0xDE},  {1361, 0xE0, 0xF9},
    {10001, 0x81, 0x9F}, {10001, 0xE0, 0xFC}, {20932, 0x8E, 0x8E}, {20932, 0xA1, 0xFE},
};

// The sequence length a UTF-8 lead byte announces, read from its high bits. Continuation bytes
// 80–BF and FE/FF count as 1; e.g. E3 gives 3, F0 gives 4 and FC gives 6.
int Utf8Announced(uint8_t b)
{
    if (b >= 0xFE)
        return 1;
    if (b >= 0xFC)
        return 6;
    if (b >= 0xF8)
        return 5;
    if (b >= 0xF0)
        return 4;
    if (b >= 0xE0)
        return 3;
    if (b >= 0xC0)
        return 2;
    return 1;
}

// Declared ahead for TSequenceChars and defined further down in this anonymous namespace.
bool IsCombining(char32_t cp);

// Characters of a byte string in a code page: double-byte (lead set), UTF-8
// sequences, or one byte each. N stops at the first zero byte.
class TByteChars {
public:
    TByteChars(const QByteArray& s, unsigned cp)
        : FData(s.constData()), FSize(s.size()), FCodePage(ResolveCodePage(cp))
    {
        // N is the length up to the first zero byte. Lead bytes are looked up only for non-UTF-8
        // code pages, and FLead is never consulted under UTF-8.
        const void* zero = std::memchr(FData, 0, size_t(FSize));
        N = zero ? static_cast<const char*>(zero) - FData : FSize;
        if (FCodePage != CodePageUtf8)
            FLead = MecsGetLeadBytes(FCodePage);
    }

    bool IsUtf8() const { return FCodePage == CodePageUtf8; }
    bool IsSingleByte() const { return !IsUtf8() && FLead.none(); }
    uint8_t At(qsizetype i) const { return uint8_t(FData[i]); }

    // Under UTF-8, a byte from C0 takes the continuation bytes after it up to the count it
    // announces, stopping early at N or at a non-continuation byte. A byte below C0 steps one.
    // Under a code page, a lead byte takes the next byte too unless it is the last before N.
    qsizetype Next(qsizetype i) const
    {
        const uint8_t b = At(i);
        if (IsUtf8()) {
            if (b < 0xC0)
                return i + 1;
            const qsizetype last = i + Utf8Announced(b);
            qsizetype j = i + 1;
            while (j < N && j < last && (At(j) & 0xC0) == 0x80)
                ++j;
            return j;
        }
        return (FLead[b] && i + 1 < N) ? i + 2 : i + 1;
    }

    // Under a double-byte page the kind of byte i depends on what precedes it. run counts the
    // lead-set bytes just before i, and an odd run means the byte before i opened a pair. Example
    // with lead set 81–9F and bytes 81 81 41: index 1 has run 1 and is a trail, while index 2 has
    // run 2 and, as 41 is no lead, is single.
    TElementType Type(qsizetype i) const
    {
        if (i < 0 || i >= FSize)
            return etSingle;
        const uint8_t b = At(i);
        if (IsUtf8())
            return b < 0x80 ? etSingle : (b >= 0xC0 ? etLead : etTrail);
        if (FLead.none())
            return etSingle;
        qsizetype run = 0;
        for (qsizetype k = i - 1; k >= 0 && FLead[At(k)]; --k)
            ++run;
        if (run % 2 == 1)
            return etTrail;
        return FLead[b] ? etLead : etSingle;
    }

    // Number of elements walked; every walk ends here, and bytes from the first zero on are
    // ignored.
    qsizetype N = 0;

private:
    const char* FData;
    qsizetype FSize;
    unsigned FCodePage;
    TLeadBytes FLead;
};

qsizetype TextLength(const QString& s)
{
    // Length up to the first NUL unit, or the whole size when there is none.
    const qsizetype zero = s.indexOf(QChar(0));
    return zero < 0 ? s.size() : zero;
}

char32_t CodePointAt(const QChar* d, qsizetype n, qsizetype i)
{
    // Joins a high surrogate with a following low one; an unpaired surrogate is returned as its
    // own unit value.
    if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(d[i], d[i + 1]);
    return d[i].unicode();
}

// Characters of text: a UTF-16 unit or a surrogate pair.
class TTextChars {
public:
    explicit TTextChars(const QString& s) : FData(s.constData()), N(TextLength(s)) {}

    qsizetype Next(qsizetype i) const
    {
        return (FData[i].isHighSurrogate() && i + 1 < N && FData[i + 1].isLowSurrogate()) ? i + 2 : i + 1;
    }
    char32_t CodePoint(qsizetype i) const { return CodePointAt(FData, N, i); }

protected:
    const QChar* FData;

public:
    qsizetype N;
};

// Combining character sequences: a code point with the marks that follow it.
class TSequenceChars : public TTextChars {
public:
    explicit TSequenceChars(const QString& s) : TTextChars(s) {}

    // Takes one code point, then absorbs every following code point that IsCombining reports, so
    // 'e' followed by two marks is one character. A mark at element 0 opens a character of its
    // own.
    qsizetype Next(qsizetype i) const
    {
        qsizetype j = TTextChars::Next(i);
        while (j < N && IsCombining(CodePoint(j)))
            j = TTextChars::Next(j);
        return j;
    }
};

// ---- Walks shared by every kind of character (0-based inside) ----

template <class W>
int CountChars(const W& w)
{
    int count = 0;
    for (qsizetype i = 0; i < w.N; i = w.Next(i))
        ++count;
    return count;
}

// 0-based element where character n (1-based) starts, -1 when none.
template <class W>
qsizetype StartOfChar(const W& w, int n)
{
    if (n < 1)
        return -1;
    // k numbers the characters from 1 as i walks. Example: UTF-16 "a", a surrogate pair, then "b":
    // character 3 starts at element 3.
    int k = 1;
    for (qsizetype i = 0; i < w.N; i = w.Next(i), ++k) {
        if (k == n)
            return i;
    }
    return -1;
}

// 0-based element after count characters from element `from`.
template <class W>
qsizetype SkipChars(const W& w, qsizetype from, int count)
{
    qsizetype i = from;
    // Stops early at N, so asking for more characters than remain returns N.
    for (int k = 0; k < count && i < w.N; ++k)
        i = w.Next(i);
    return i;
}

// Fills out with the 1-based first and last elements of count characters starting at character n,
// and returns their element count.
template <class W>
int IndexCount(const W& w, bool empty, int n, int count, TIndexCount& out)
{
    // On empty text the request is echoed back as element positions and 0 is returned.
    if (empty) {
        out = {n, n + count - 1, count};
        return 0;
    }
    // For count below 1, StartIndex is the 1-based start of character n and EndIndex is one before
    // it, or both are 0 when there is no character n; either way Count is 0.
    if (count < 1) {
        const qsizetype start = StartOfChar(w, n);
        out = {int32_t(start + 1), int32_t(std::max<qsizetype>(start, 0)), 0};
        return 0;
    }
    qsizetype start = -1;
    qsizetype end = -1;
    int k = 1;
    // One walk records where character n starts and where character n + count - 1 ends, and end
    // becomes N if the text ends first. Example: "ab" then a pair, n 2, count 2: start 1 and end 4
    // give StartIndex 2, EndIndex 4 and Count 3.
    for (qsizetype i = 0; i < w.N; ++k) {
        const qsizetype next = w.Next(i);
        if (k == n)
            start = i;
        if (k == n + count - 1) {
            end = next;
            break;
        }
        i = next;
    }
    if (end < 0)
        end = w.N;
    out.StartIndex = int32_t(start + 1);
    out.EndIndex = int32_t(end);
    out.Count = out.EndIndex - out.StartIndex + 1;
    return out.Count;
}

// Number (1-based) of the character holding 0-based element e, 0 beyond.
template <class W>
int CharOfElement(const W& w, qsizetype e)
{
    // An element outside 0..N-1 gives 0. Otherwise the walk goes on until a character's end passes
    // e; e.g. in "a" followed by a pair, element 2, the low surrogate, is in character 2.
    if (e < 0 || e >= w.N)
        return 0;
    int k = 1;
    for (qsizetype i = 0;; ++k) {
        const qsizetype next = w.Next(i);
        if (e < next)
            return k;
        i = next;
    }
}

// Returns the 1-based element just after the character that holds 1-based element i; i below 1
// gives 1 and i past N gives i + 1.
template <class W>
int NextIndex(const W& w, int i)
{
    if (i < 1)
        return 1;
    if (i > w.N)
        return i + 1;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype next = w.Next(pos);
        // Example: "a" then a pair at 0-based 1..2, with i 2: the second step has next 3 > 1 and
        // returns 4.
        if (i - 1 < next)
            return int(next + 1);
        pos = next;
    }
}

// Element range [from, to) of count characters from character n; from == to
// when n lies beyond the characters.
template <class W>
std::pair<qsizetype, qsizetype> CharRange(const W& w, int n, int count)
{
    // n below 1 counts from character 1. A count below 1, or a start past the last character,
    // gives the empty range {0, 0}.
    const qsizetype from = StartOfChar(w, std::max(n, 1));
    if (from < 0 || count < 1)
        return {0, 0};
    return {from, SkipChars(w, from, count)};
}

template <class S, class W>
S MidOf(const S& s, const W& w, int n, int count)
{
    const auto [from, to] = CharRange(w, n, count);
    return s.mid(from, to - from);
}

template <class S, class W>
S RightOf(const S& s, const W& w, int count)
{
    // Counts the characters first, then slices from the start of the count-th character from the
    // end; e.g. 5 characters and count 2 slice from character 4.
    const int length = CountChars(w);
    if (count >= length)
        return s;
    if (count <= 0)
        return S();
    return s.mid(StartOfChar(w, length - count + 1));
}

template <class S, class W>
void DeleteOf(S& s, const W& w, int n, int count)
{
    const auto [from, to] = CharRange(w, n, count);
    if (to > from)
        s.remove(from, to - from);
}

template <class S, class W>
void InsertOf(const S& sub, S& s, const W& w, int n)
{
    // n below 1 inserts at the front, and n past the last character appends.
    const qsizetype at = n < 1 ? 0 : StartOfChar(w, n);
    if (at < 0)
        s.append(sub);
    else
        s.insert(at, sub);
}

template <class S, class W>
S ReverseOf(const S& s, const W& w)
{
    S out;
    out.reserve(w.N);
    qsizetype i = 0;
    while (i < w.N) {
        const qsizetype next = w.Next(i);
        // Each character's elements are prepended as a block, so pairs and sequences keep their
        // inner order; elements at and after N are left out.
        out.prepend(s.mid(i, next - i));
        i = next;
    }
    return out;
}

} // namespace

TLeadBytes MecsGetLeadBytes(unsigned cp)
{
    // Sets each byte of each range listed for the resolved code page. An unlisted code page gives
    // an empty set, which makes TByteChars treat the text as single-byte.
    cp = ResolveCodePage(cp);
    TLeadBytes lead;
    for (const TLeadRange& r : LeadRanges) {
        if (r.CodePage == cp) {
            for (unsigned b = r.First; b <= r.Last; ++b)
                lead.set(b);
        }
    }
    return lead;
}

bool MecsIsLeadElement(uint8_t b, unsigned cp)
{
    // Zero is never a lead byte, and under UTF-8 any byte from C0 counts as one.
    if (b == 0)
        return false;
    cp = ResolveCodePage(cp);
    if (cp == CodePageUtf8)
        return b >= 0xC0;
    return MecsGetLeadBytes(cp)[b];
}

bool MecsIsTrailElement(uint8_t b, unsigned cp)
{
    // The byte is judged alone, with nothing before index 0, so it can be a trail only under UTF-8
    // (80–BF); double-byte pages give lead or single.
    return MecsElementType(QByteArray(1, char(b)), 1, cp) == etTrail;
}

bool MecsIsMECElement(uint8_t b, unsigned cp)
{
    return MecsElementType(QByteArray(1, char(b)), 1, cp) != etSingle;
}

bool MecsIsLeadElement(QChar c)
{
    return c.isHighSurrogate();
}

bool MecsIsTrailElement(QChar c)
{
    return c.isLowSurrogate();
}

bool MecsIsMECElement(QChar c)
{
    return c.isSurrogate();
}

// ---------------------------------------------------------------------------
// Counting and indexing
// ---------------------------------------------------------------------------

int MecsLength(const QByteArray& s, unsigned cp)
{
    return CountChars(TByteChars(s, cp));
}

int MecsLength(const QString& s)
{
    return CountChars(TTextChars(s));
}

int MecsLengthC(const QString& s)
{
    return CountChars(TSequenceChars(s));
}

int MecsCharToElementIndex(const QByteArray& s, int n, unsigned cp)
{
    const TByteChars w(s, cp);
    // Under a single-byte code page characters and bytes coincide, so n is returned unchecked,
    // even past the end. Otherwise a missing character makes StartOfChar -1 and the result 0.
    if (w.IsSingleByte())
        return n;
    return int(StartOfChar(w, n) + 1);
}

int MecsCharToElementIndex(const QString& s, int n)
{
    return int(StartOfChar(TTextChars(s), n) + 1);
}

int MecsCCSToElementIndex(const QString& s, int n)
{
    return int(StartOfChar(TSequenceChars(s), n) + 1);
}

int MecsCharToElementIndexCount(const QByteArray& s, int n, int count, TIndexCount& out, unsigned cp)
{
    const TByteChars w(s, cp);
    // Single-byte text that is not empty echoes the request and returns count without comparing it
    // with the length.
    if (!s.isEmpty() && w.IsSingleByte()) {
        out = {n, n + count - 1, count};
        return count;
    }
    return IndexCount(w, s.isEmpty(), n, count, out);
}

int MecsCharToElementIndexCount(const QString& s, int n, int count, TIndexCount& out)
{
    return IndexCount(TTextChars(s), s.isEmpty(), n, count, out);
}

int MecsCCSToElementIndexCount(const QString& s, int n, int count, TIndexCount& out)
{
    return IndexCount(TSequenceChars(s), s.isEmpty(), n, count, out);
}

int MecsCharToElementLen(const QByteArray& s, int count, unsigned cp)
{
    // The element length of the first count characters, which is also the 0-based element that
    // follows them.
    return int(SkipChars(TByteChars(s, cp), 0, count));
}

int MecsCharToElementLen(const QString& s, int count)
{
    return int(SkipChars(TTextChars(s), 0, count));
}

int MecsCCSToElementLen(const QString& s, int count)
{
    return int(SkipChars(TSequenceChars(s), 0, count));
}

int MecsElementToCharIndex(const QByteArray& s, int i, unsigned cp)
{
    const TByteChars w(s, cp);
    if (w.IsSingleByte())
        return i;
    // 0 when element i lies outside the walked text.
    return CharOfElement(w, i - 1);
}

int MecsElementToCharIndex(const QString& s, int i)
{
    return CharOfElement(TTextChars(s), i - 1);
}

int MecsElementToCCSIndex(const QString& s, int i)
{
    return CharOfElement(TSequenceChars(s), i - 1);
}

int MecsElementToCharLen(const QByteArray& s, int i, unsigned cp)
{
    const TByteChars w(s, cp);
    // A position outside the text falls back to the total character count.
    const int k = w.IsSingleByte() ? (i >= 1 && i <= w.N ? i : 0) : CharOfElement(w, i - 1);
    return k > 0 ? k : CountChars(w);
}

int MecsElementToCharLen(const QString& s, int i)
{
    const TTextChars w(s);
    const int k = CharOfElement(w, i - 1);
    return k > 0 ? k : CountChars(w);
}

int MecsElementToCCSLen(const QString& s, int i)
{
    const TSequenceChars w(s);
    const int k = CharOfElement(w, i - 1);
    return k > 0 ? k : CountChars(w);
}

int MecsNextCharIndex(const QByteArray& s, int i, unsigned cp)
{
    return NextIndex(TByteChars(s, cp), i);
}

int MecsNextCharIndex(const QString& s, int i)
{
    return NextIndex(TTextChars(s), i);
}

int MecsNextCCSIndex(const QString& s, int i)
{
    return NextIndex(TSequenceChars(s), i);
}

int MecsCharLength(const QByteArray& s, int i, unsigned cp)
{
    // Positions outside the text measure 1.
    if (i < 1 || i > s.size())
        return 1;
    const TByteChars w(s, cp);
    if (w.IsUtf8())
        return Utf8Announced(w.At(i - 1));
    // Under a double-byte page a lead measures 2 only when another byte follows it.
    return (w.Type(i - 1) == etLead && i < s.size()) ? 2 : 1;
}

int MecsCharLength(const QString& s, int i)
{
    // A high surrogate at i measures 2 by itself, without a look at the unit after it.
    return (i >= 1 && i <= s.size() && s[i - 1].isHighSurrogate()) ? 2 : 1;
}

int MecsCCSLength(const QString& s, int i)
{
    const TSequenceChars w(s);
    if (i < 1 || i > w.N)
        return 1;
    // The distance from i to the end of the sequence walked from i; a position inside a sequence
    // measures from that point on.
    return int(w.Next(i - 1) - (i - 1));
}

TElementType MecsElementType(const QByteArray& s, int i, unsigned cp)
{
    // The 1-based i becomes 0-based here, and positions outside the data give etSingle.
    return TByteChars(s, cp).Type(i - 1);
}

TElementType MecsElementType(const QString& s, int i)
{
    if (i < 1 || i > s.size())
        return etSingle;
    const QChar c = s[i - 1];
    return c.isHighSurrogate() ? etLead : (c.isLowSurrogate() ? etTrail : etSingle);
}

// ---------------------------------------------------------------------------
// String operations
// ---------------------------------------------------------------------------

QByteArray MecsCopy(const QByteArray& s, int n, int count, unsigned cp)
{
    return MidOf(s, TByteChars(s, cp), n, count);
}

QByteArray MecsMidStr(const QByteArray& s, int n, int count, unsigned cp)
{
    return MecsCopy(s, n, count, cp);
}

QByteArray MecsLeftStr(const QByteArray& s, int count, unsigned cp)
{
    return MecsCopy(s, 1, count, cp);
}

QByteArray MecsRightStr(const QByteArray& s, int count, unsigned cp)
{
    return RightOf(s, TByteChars(s, cp), count);
}

void MecsDelete(QByteArray& s, int n, int count, unsigned cp)
{
    // DeleteOf reads through the walker while removing from s, so the walker is built over a copy
    // whose bytes stay unchanged.
    const QByteArray copy = s;
    DeleteOf(s, TByteChars(copy, cp), n, count);
}

void MecsInsert(const QByteArray& sub, QByteArray& s, int n, unsigned cp)
{
    // The walker reads a copy for the same reason: s changes during the insert.
    const QByteArray copy = s;
    InsertOf(sub, s, TByteChars(copy, cp), n);
}

QByteArray MecsReverseString(const QByteArray& s, unsigned cp)
{
    return ReverseOf(s, TByteChars(s, cp));
}

QString MecsCopy(const QString& s, int n, int count)
{
    return MidOf(s, TTextChars(s), n, count);
}

QString MecsMidStr(const QString& s, int n, int count)
{
    return MecsCopy(s, n, count);
}

QString MecsLeftStr(const QString& s, int count)
{
    return MecsCopy(s, 1, count);
}

QString MecsRightStr(const QString& s, int count)
{
    return RightOf(s, TTextChars(s), count);
}

void MecsDelete(QString& s, int n, int count)
{
    const QString copy = s;
    DeleteOf(s, TTextChars(copy), n, count);
}

void MecsInsert(const QString& sub, QString& s, int n)
{
    const QString copy = s;
    InsertOf(sub, s, TTextChars(copy), n);
}

QString MecsReverseString(const QString& s)
{
    return ReverseOf(s, TTextChars(s));
}

QString MecsCopyC(const QString& s, int n, int count)
{
    return MidOf(s, TSequenceChars(s), n, count);
}

QString MecsMidStrC(const QString& s, int n, int count)
{
    return MecsCopyC(s, n, count);
}

QString MecsLeftStrC(const QString& s, int count)
{
    return MecsCopyC(s, 1, count);
}

QString MecsRightStrC(const QString& s, int count)
{
    return RightOf(s, TSequenceChars(s), count);
}

void MecsDeleteC(QString& s, int n, int count)
{
    const QString copy = s;
    DeleteOf(s, TSequenceChars(copy), n, count);
}

void MecsInsertC(const QString& sub, QString& s, int n)
{
    const QString copy = s;
    InsertOf(sub, s, TSequenceChars(copy), n);
}

QString MecsReverseStringC(const QString& s)
{
    return ReverseOf(s, TSequenceChars(s));
}

int MecsAnsiPos(const QByteArray& sub, const QByteArray& s, unsigned cp)
{
    return MecsAnsiPosEx(sub, s, 1, cp);
}

int MecsAnsiPosEx(const QByteArray& sub, const QByteArray& s, int offset, unsigned cp)
{
    // An empty sub or an offset outside 1..size gives 0.
    if (sub.isEmpty() || offset < 1 || offset > s.size())
        return 0;
    const TByteChars w(s, cp);
    qsizetype p = s.indexOf(sub, offset - 1);
    // A match that starts on a trail byte sits inside a double-byte character, so the search
    // resumes one byte further; the result is 1-based, or 0 when nothing is left.
    while (p >= 0 && w.Type(p) == etTrail)
        p = s.indexOf(sub, p + 1);
    return int(p + 1);
}

int MecsAnsiPos(const QString& sub, const QString& s)
{
    return MecsAnsiPosEx(sub, s, 1);
}

int MecsAnsiPosEx(const QString& sub, const QString& s, int offset)
{
    if (sub.isEmpty() || offset < 1 || offset > s.size())
        return 0;
    // The search goes unit by unit with no check of surrogate boundaries.
    return int(s.indexOf(sub, offset - 1) + 1);
}

// ---------------------------------------------------------------------------
// Zero-terminated data
// ---------------------------------------------------------------------------

namespace {

QByteArray RawBytes(const char* p)
{
    // fromRawData wraps the bytes without copying, so the result is used only while p's memory
    // lives.
    return QByteArray::fromRawData(p, qsizetype(std::strlen(p)));
}

QString RawText(const char16_t* p)
{
    qsizetype n = 0;
    while (p[n])
        ++n;
    return QString::fromRawData(reinterpret_cast<const QChar*>(p), n);
}

} // namespace

const char* MecsAnsiStrPos(const char* p, const char* sub, unsigned cp)
{
    const int at = MecsAnsiPos(RawBytes(sub), RawBytes(p), cp);
    // Turns the 1-based position back into a pointer into p, or nullptr when sub is empty or
    // absent.
    return at > 0 ? p + at - 1 : nullptr;
}

const char16_t* MecsAnsiStrPos(const char16_t* p, const char16_t* sub)
{
    const int at = MecsAnsiPos(RawText(sub), RawText(p));
    return at > 0 ? p + at - 1 : nullptr;
}

int MecsStrLen(const char* p, unsigned cp)
{
    return MecsLength(RawBytes(p), cp);
}

int MecsStrLen(const char16_t* p)
{
    return MecsLength(RawText(p));
}

int MecsStrLenC(const char16_t* p)
{
    return MecsLengthC(RawText(p));
}

int MecsStrCharLength(const char* p, unsigned cp)
{
    const QByteArray s = RawBytes(p);
    const TByteChars w(s, cp);
    // The element length of the first character, 0 for an empty string.
    return w.N > 0 ? int(w.Next(0)) : 0;
}

int MecsStrCharLength(const char16_t* p)
{
    const QString s = RawText(p);
    const TTextChars w(s);
    return w.N > 0 ? int(w.Next(0)) : 0;
}

int MecsStrCCSLength(const char16_t* p)
{
    const QString s = RawText(p);
    const TSequenceChars w(s);
    return w.N > 0 ? int(w.Next(0)) : 0;
}

const char* MecsStrNextChar(const char* p, unsigned cp)
{
    // At the terminator the length is 0, so p itself is returned.
    return p + MecsStrCharLength(p, cp);
}

const char16_t* MecsStrNextChar(const char16_t* p)
{
    return p + MecsStrCharLength(p);
}

const char16_t* MecsStrNextCCS(const char16_t* p)
{
    return p + MecsStrCCSLength(p);
}

TElementType MecsStrElementType(const char* p, int i, unsigned cp)
{
    // i is 0-based here, so one is added for MecsElementType.
    return MecsElementType(RawBytes(p), i + 1, cp);
}

TElementType MecsStrElementType(const char16_t* p, int i)
{
    return MecsElementType(RawText(p), i + 1);
}

// ---------------------------------------------------------------------------
// Unicode classes and widths
// ---------------------------------------------------------------------------

TEastAsianWidth MecsEastAsianWidth(char32_t cp)
{
    const auto& table = MecsTables::EastAsianWidths;
    // upper_bound finds the first range that starts after cp, so only the range before it can hold
    // cp; this needs the table sorted by First. A code point in no range is neutral.
    const auto* it = std::upper_bound(std::begin(table), std::end(table), cp,
                                      [](char32_t c, const MecsTables::TWidthRange& r) { return c < r.First; });
    if (it == std::begin(table))
        return eawNeutral;
    --it;
    return cp <= it->Last ? it->Width : eawNeutral;
}

namespace {

bool IsCombining(char32_t cp)
{
    const auto& table = MecsTables::CombiningMarks;
    // The same lookup as for widths; a code point in no range is not combining.
    const auto* it = std::upper_bound(std::begin(table), std::end(table), cp,
                                      [](char32_t c, const MecsTables::TMarkRange& r) { return c < r.First; });
    if (it == std::begin(table))
        return false;
    --it;
    return cp <= it->Last;
}

} // namespace

TCombiningType MecsCombiningType(char32_t cp)
{
    return IsCombining(cp) ? ctCombining : ctBase;
}

bool MecsIsFullWidth(char32_t cp, bool ambiguousIsWide)
{
    // Ambiguous width counts as full only when ambiguousIsWide is set.
    switch (MecsEastAsianWidth(cp)) {
    case eawFullwidth:
    case eawWide:
        return true;
    case eawAmbiguous:
        return ambiguousIsWide;
    default:
        return false;
    }
}

bool MecsIsFullWidth(const QString& s, int i, bool ambiguousIsWide)
{
    if (i < 1 || i > s.size())
        return false;
    // At a high surrogate the code point of the pair is judged, and at a low surrogate its own
    // unit value.
    return MecsIsFullWidth(CodePointAt(s.constData(), s.size(), i - 1), ambiguousIsWide);
}

bool MecsIsFullWidth(const QByteArray& s, int i, unsigned cp, bool ambiguousIsWide)
{
    if (i < 1 || i > s.size())
        return false;
    const TByteChars w(s, cp);
    if (!w.IsUtf8())
        return MecsCharLength(s, i, cp) > 1;
    // The bytes the lead announces are decoded and their first code point judged; an empty decode
    // counts as half width.
    const QString text = QString::fromUtf8(s.mid(i - 1, Utf8Announced(w.At(i - 1))));
    return !text.isEmpty() && MecsIsFullWidth(text, 1, ambiguousIsWide);
}

int MecsStringWidth(const QString& s, bool ambiguousIsWide)
{
    const TTextChars w(s);
    int width = 0;
    for (qsizetype i = 0; i < w.N; i = w.Next(i))
        width += MecsIsFullWidth(w.CodePoint(i), ambiguousIsWide) ? 2 : 1;
    return width;
}

// ---------------------------------------------------------------------------
// Normalization and mapping
// ---------------------------------------------------------------------------

namespace {

// Gives false for a TNORM_FORM value outside the four forms, and callers then return false without
// touching r.
bool QtForm(TNORM_FORM form, QString::NormalizationForm* out)
{
    switch (form) {
    case NormalizationC:
        *out = QString::NormalizationForm_C;
        return true;
    case NormalizationD:
        *out = QString::NormalizationForm_D;
        return true;
    case NormalizationKC:
        *out = QString::NormalizationForm_KC;
        return true;
    case NormalizationKD:
        *out = QString::NormalizationForm_KD;
        return true;
    }
    return false;
}

} // namespace

bool MecsNormalize(const QString& s, QString& r, TNORM_FORM form)
{
    QString::NormalizationForm qtForm;
    if (!QtForm(form, &qtForm))
        return false;
    // Empty input gives a null QString.
    r = s.isEmpty() ? QString() : s.normalized(qtForm);
    return true;
}

bool MecsIsNormalized(const QString& s, TNORM_FORM form)
{
    QString::NormalizationForm qtForm;
    if (!QtForm(form, &qtForm))
        return false;
    // Empty text counts as normalized; other text is compared with its own normalization.
    return s.isEmpty() || s.normalized(qtForm) == s;
}

QString MecsStrConv(const QString& s, unsigned mapFlags, unsigned)
{
    // The code-page argument plays no part for UTF-16 text.
    return Utility::Windows::TStringUtils::Convert(s, mapFlags);
}

QByteArray MecsStrConv(const QByteArray& s, unsigned mapFlags, unsigned cp)
{
    cp = ResolveCodePage(cp);
    // A round trip through UTF-16: decode with the resolved code page, map, then encode back with
    // the same page.
    return UTF16ToAnsi(MecsStrConv(AnsiToUTF16(s, cp), mapFlags), cp);
}
