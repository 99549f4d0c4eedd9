/*
 * Implements the conversions declared in MECSUtils.h. Byte text goes through a per-code-page
 * converter to UTF-16 and back. Apart from the 65001 shortcuts, composite conversions such as
 * AnsiToUTF8 and AnsiToUTF32 pass through that UTF-16 step, so its rules (code page 0, empty
 * input, stopping at U+0000) hold for them too. UTF-8 and UTF-32 are built by hand with surrogate
 * pairing. The mapping fixes rewrite single units or whole code points in one pass. The byte casts
 * lay text out as little-endian units with zero terminators and read it back up to the first zero.
 */
#include "text/MECSUtils.h"

#include "platform/CodePageConverter.h"
#include "platform/MultiLanguage.h"

using Platform::TCodePageConverter;
using Platform::TMultiLanguage;

namespace {

// Code pages are 32-bit here but the converter takes 16-bit numbers, so anything above 0xFFFF
// gives no converter; otherwise 0x10000 would be truncated to 0.
TCodePageConverter* ConverterFor(quint32 codePage)
{
    return codePage > 0xFFFF ? nullptr : TCodePageConverter::For(quint16(codePage));
}

// Surrogate ranges of UTF-16: high (first of a pair) D800-DBFF, low (second) DC00-DFFF.
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Applies a one-to-one unit replacement in one pass; the text is shared, not
// copied, when no unit needs replacing (the common case for mail text).
template <typename Map>
QString ReplaceUnits(const QString& s, Map map)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    qsizetype first = 0;
    // Finds the first unit the map changes, so text that needs no change is only read and never
    // copied.
    while (first < n && map(data[first]) == data[first])
        ++first;
    if (first == n)
        return s;
    // out shares s until data() detaches it, so the writes below leave the caller's s untouched.
    QString out = s;
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = first; i < n; ++i)
        w[i] = map(w[i]);
    return out;
}

// Walks the text by code points, mapping each; unpaired surrogates are
// dropped. Only taken when a surrogate or a mapped character occurs.
template <typename Map>
QString ReplaceCodePoints(const QString& s, bool (*needsWork)(char16_t), Map map)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    qsizetype first = 0;
    // A surrogate counts as work, so unpaired surrogates are dropped even when no mapped character
    // occurs; the untouched prefix is copied as a block.
    while (first < n && !IsSurrogate(data[first]) && !needsWork(data[first]))
        ++first;
    if (first == n)
        return s;
    QString out;
    // n + 1 covers one BMP unit growing into a pair (U+53F1 to U+20B9F); further growth only
    // reallocates.
    out.reserve(n + 1);
    out.append(QStringView(s).left(first));
    for (qsizetype i = first; i < n; ++i) {
        char32_t cp = data[i];
        if (IsHighSurrogate(data[i])) {
            // A high surrogate at the end, or before anything but a low surrogate, is skipped with
            // no output.
            if (i + 1 >= n || !IsLowSurrogate(data[i + 1]))
                continue;
            // Example: D842 DF9F gives (0x042 << 10) + 0x39F + 0x10000 = 0x20B9F.
            cp = ((char32_t(data[i]) & 0x3FF) << 10) + (char32_t(data[i + 1]) & 0x3FF) + 0x10000;
            ++i;
        } else if (IsLowSurrogate(data[i])) {
            continue;
        }
        cp = map(cp);
        // The reverse split: 0x20B9F gives D842 and DF9F again.
        if (cp > 0xFFFF) {
            out.append(QChar(char16_t(((cp - 0x10000) >> 10) | 0xD800)));
            out.append(QChar(char16_t((cp & 0x3FF) | 0xDC00)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
    }
    return out;
}

} // namespace

QString AnsiToUTF16(const QByteArray& s, quint32 codePage)
{
    // Code page 0 is resolved before the empty check; MecsGetCodePage always answers
    // DefaultAnsiCodePage.
    if (codePage == 0)
        codePage = MecsGetCodePage(s);
    if (s.isEmpty())
        return {};
    TCodePageConverter* cnv = ConverterFor(codePage);
    // A code page without a converter yields empty text, the same as empty input.
    return cnv ? cnv->Decode(s) : QString();
}

QByteArray UTF16ToAnsi(const QString& w, quint32 codePage, bool* hadUnmappable)
{
    // Reset first so the flag reads false on each early return, including empty text and an
    // unknown code page.
    if (hadUnmappable != nullptr)
        *hadUnmappable = false;
    if (codePage == 0)
        codePage = DefaultAnsiCodePage;
    if (w.isEmpty())
        return {};
    TCodePageConverter* cnv = ConverterFor(codePage);
    if (!cnv)
        return {};
    // Only the text before the first U+0000 is encoded: "ab\0c" gives the bytes of "ab".
    const qsizetype nul = w.indexOf(QChar(u'\0'));
    return cnv->Encode(nul < 0 ? QStringView(w) : QStringView(w).left(nul), hadUnmappable);
}

QString UTF8ToUTF16(const QByteArray& s)
{
    return AnsiToUTF16(s, 65001);
}

QByteArray UTF16ToUTF8(const QString& w)
{
    return UTF16ToAnsi(w, 65001);
}

QByteArray AnsiToUTF8(const QByteArray& s, quint32 codePage)
{
    // UTF-8 to UTF-8 skips the round trip, so invalid sequences come back unchanged instead of
    // being replaced.
    if (codePage == 65001)
        return s;
    return UTF16ToAnsi(AnsiToUTF16(s, codePage), 65001);
}

QByteArray UTF8ToAnsi(const QByteArray& s, quint32 codePage)
{
    // The source is already UTF-8, so s comes back unchanged.
    if (codePage == 65001)
        return s;
    return UTF16ToAnsi(AnsiToUTF16(s, 65001), codePage);
}

UCS4String AnsiToUTF32(const QByteArray& s, quint32 codePage)
{
    return UTF16ToUTF32(AnsiToUTF16(s, codePage));
}

QByteArray UTF32ToAnsi(const UCS4String& u, quint32 codePage)
{
    return UTF16ToAnsi(UTF32ToUTF16(u), codePage);
}

bool ConvertString(quint32 fromCodePage, quint32 toCodePage, const QByteArray& s, QByteArray& r)
{
    // Cleared first so r is empty on every false return.
    r.clear();
    // The service takes 16-bit code page numbers; larger ones fail rather than being truncated.
    if (fromCodePage > 0xFFFF || toCodePage > 0xFFFF)
        return false;
    auto result = TMultiLanguage::ConvertINetString(quint16(fromCodePage), quint16(toCodePage), s);
    if (!result)
        return false;
    r = std::move(*result);
    return true;
}

bool ConvertMultiByteToUnicode(quint32 codePage, const QByteArray& s, QString& w)
{
    w.clear();
    if (codePage > 0xFFFF)
        return false;
    auto result = TMultiLanguage::ConvertINetMultiByteToUnicode(quint16(codePage), s);
    if (!result)
        return false;
    w = std::move(*result);
    return true;
}

bool ConvertUnicodeToMultiByte(quint32 codePage, const QString& w, QByteArray& s)
{
    s.clear();
    if (codePage > 0xFFFF)
        return false;
    auto result = TMultiLanguage::ConvertINetUnicodeToMultiByte(quint16(codePage), w);
    if (!result)
        return false;
    s = std::move(*result);
    return true;
}

UCS4String UTF16ToUTF32(const QString& w)
{
    UCS4String out;
    if (w.isEmpty())
        return out;
    const char16_t* data = reinterpret_cast<const char16_t*>(w.constData());
    const qsizetype n = w.size();
    // n + 1 leaves room for the terminating 0; pairing only lowers the count.
    out.reserve(size_t(n) + 1);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = data[i];
        if (IsHighSurrogate(u)) {
            if (i + 1 < n && IsLowSurrogate(data[i + 1])) {
                out.push_back(((char32_t(u) & 0x3FF) << 10) + (char32_t(data[i + 1]) & 0x3FF) + 0x10000);
                ++i;
            }
        } else if (!IsLowSurrogate(u)) {
            out.push_back(u);
        }
    }
    // The terminator is appended only for non-empty input; empty text returns before it, as an
    // empty vector.
    out.push_back(0);
    return out;
}

QString UTF32ToUTF16(const UCS4String& u)
{
    // A first element of 0 marks an empty zero-terminated string.
    if (u.empty() || u.front() == 0)
        return {};
    size_t count = u.size();
    // Only one trailing 0 is dropped; a 0 elsewhere becomes a U+0000 unit.
    if (u.back() == 0)
        --count;
    QString out;
    out.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        const char32_t v = u[i];
        if (v > 0xFFFF) {
            out.append(QChar(char16_t(((v - 0x10000) >> 10) | 0xD800)));
            out.append(QChar(char16_t((v & 0x3FF) | 0xDC00)));
        } else {
            out.append(QChar(char16_t(v)));
        }
    }
    return out;
}

QByteArray UTF32ToUTF8(const UCS4String& u)
{
    QByteArray out;
    // Fewer than two elements hold at most the terminator, so nothing is written.
    if (u.size() < 2)
        return out;
    out.reserve(qsizetype(u.size()) * 3);
    // i + 1 < size leaves out the last element whether or not it is 0.
    for (size_t i = 0; i + 1 < u.size(); ++i) {
        const char32_t v = u[i];
        if (v < 0x80) {
            out.append(char(v));
            continue;
        }
        int length;
        unsigned char lead;
        if (v < 0x800) {
            length = 2;
            lead = 0xC0;
        } else if (v <= 0xFFFF) {
            length = 3;
            lead = 0xE0;
        } else if (v <= 0x1FFFFF) {
            length = 4;
            lead = 0xF0;
        } else if (v <= 0x3FFFFFF) {
            length = 5;
            lead = 0xF8;
        } else {
            length = 6;
            lead = 0xFC;
        }
        // Example, U+3042 with length 3: 0xE0 | (0x3042 >> 12) = 0xE3, then 0x80 | 0x01 = 0x81 and
        // 0x80 | 0x02 = 0x82.
        out.append(char(lead | (v >> (6 * (length - 1)))));
        for (int k = length - 2; k >= 0; --k)
            out.append(char(0x80 | ((v >> (6 * k)) & 0x3F)));
    }
    return out;
}

UCS4String UTF8ToUTF32(const QByteArray& s)
{
    UCS4String out;
    out.reserve(size_t(s.size()) + 1);
    const auto* data = reinterpret_cast<const unsigned char*>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = data[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        if (b < 0xC0) {  // a stray continuation byte
            ++i;
            continue;
        }
        // 0xFE and 0xFF start no sequence; each is kept as its low seven bits, 0x7E or 0x7F.
        if (b >= 0xFE) {
            out.push_back(b & 0x7F);
            ++i;
            continue;
        }
        int length = 2;
        // Counts the leading one bits: 0xE3 has 0x20 set and 0x10 clear, so length stops at 3.
        while (length < 6 && (b & (0x80 >> length)))
            ++length;
        // A truncated sequence skips only its lead byte; the bytes after it are then skipped as
        // stray continuations.
        if (i + length > n) {
            ++i;
            continue;
        }
        // 0x7F >> length keeps the payload bits of the lead byte: for length 3 the mask is 0x0F.
        char32_t v = b & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            v = (v << 6) | (data[i + k] & 0x3F);
        out.push_back(v);
        i += length;
    }
    out.push_back(0);
    return out;
}

QString CodePointToUTF16(char32_t codePoint)
{
    // The 0 is the terminator; for U+0000 the vector is {0, 0} and UTF32ToUTF16 returns empty
    // because the first element is 0.
    return UTF32ToUTF16(UCS4String{codePoint, 0});
}

QByteArray CodePointToUTF8(char32_t codePoint)
{
    // UTF32ToUTF8 writes every element but the last, so U+0000 gives one zero byte.
    return UTF32ToUTF8(UCS4String{codePoint, 0});
}

void TrimNullTerm(QString& x)
{
    qsizetype n = x.size();
    // Every trailing zero unit is removed, not only one.
    while (n > 0 && x[n - 1].unicode() == 0)
        --n;
    x.truncate(n);
}

void TrimNullTerm(UCS4String& x)
{
    while (!x.empty() && x.back() == 0)
        x.pop_back();
}

void TrimNullTerm(QByteArray& x)
{
    qsizetype n = x.size();
    while (n > 0 && x[n - 1] == '\0')
        --n;
    x.truncate(n);
}

QString MecsMappingFix_CP932ToUnicode(const QString& s)
{
    // Text decoded from CP932 gets no correction in this direction.
    return s;
}

QString MecsMappingFix_JISX0208ToUnicode(const QString& s)
{
    // The unit map comes from Platform::JisX0208Fix; when nothing changes, the text is shared.
    return ReplaceUnits(s, Platform::JisX0208Fix);
}

QString MecsMappingFix_JISX0213ToJISX0208(const QString& s)
{
    // needsWork lists the BMP units the map changes. U+20B9F needs no entry because surrogates
    // always force the code-point walk.
    return ReplaceCodePoints(
        s, [](char16_t c) { return c == 0x525D || c == 0x5861 || c == 0x9830; },
        [](char32_t c) -> char32_t {
            switch (c) {
            case 0x525D: return 0x5265;
            case 0x5861: return 0x586B;
            case 0x9830: return 0x982C;
            case 0x20B9F: return 0x53F1;
            default: return c;
            }
        });
}

QString MecsMappingFix_JISX0208ToJISX0213(const QString& s)
{
    // U+53F1 grows into the pair for U+20B9F, which is why this fix walks code points instead of
    // units.
    return ReplaceCodePoints(
        s, [](char16_t c) { return c == 0x5265 || c == 0x53F1 || c == 0x586B || c == 0x982C; },
        [](char32_t c) -> char32_t {
            switch (c) {
            case 0x5265: return 0x525D;
            case 0x53F1: return 0x20B9F;
            case 0x586B: return 0x5861;
            case 0x982C: return 0x9830;
            default: return c;
            }
        });
}

QString MecsMappingFix_UnicodeToCP932(const QString& s)
{
    // The unit fix runs first, then the JIS X 0213 to 0208 fix, which also drops unpaired
    // surrogates.
    return MecsMappingFix_JISX0213ToJISX0208(ReplaceUnits(s, [](char16_t c) -> char16_t {
        switch (c) {
        case 0x2011: case 0x2012: case 0x2013: return u'-';
        case 0x2014: return 0x2015;
        case 0x203E: return 0xFFE3;
        case 0x2212: case 0xFE58: case 0xFE63: return 0xFF0D;
        default: return c;
        }
    }));
}

QString MecsMappingFix_UnicodeToJISX0208(const QString& s)
{
    // Unlike the CP932 fix, minus-like units end at U+2212 instead of U+FF0D, and FF5E and
    // FFE0-FFE2 are changed too.
    return MecsMappingFix_JISX0213ToJISX0208(ReplaceUnits(s, [](char16_t c) -> char16_t {
        switch (c) {
        case 0x2011: case 0x2012: case 0x2013: return u'-';
        case 0x2014: return 0x2015;
        case 0x203E: return 0xFFE3;
        case 0x2225: return 0x2016;
        case 0xFE58: case 0xFE63: case 0xFF0D: return 0x2212;
        case 0xFF5E: return 0x301C;
        case 0xFFE0: return 0x00A2;
        case 0xFFE1: return 0x00A3;
        case 0xFFE2: return 0x00AC;
        default: return c;
        }
    }));
}

QByteArray MecsBytesOf(const QByteArray& s)
{
    QByteArray out;
    out.reserve(s.size() + 1);
    out.append(s);
    out.append('\0');
    return out;
}

QByteArray MecsAnsiBytesOf(const QByteArray& s)
{
    return MecsBytesOf(s);
}

QByteArray MecsBytesOf(const QString& s)
{
    // Zero-filled, so the two bytes after the last unit form the terminator; U+3042 is written as
    // 0x42, 0x30.
    QByteArray out(s.size() * 2 + 2, '\0');
    char* w = out.data();
    for (QChar c : s) {
        *w++ = char(c.unicode() & 0xFF);
        *w++ = char(c.unicode() >> 8);
    }
    return out;
}

QByteArray MecsWideBytesOf(const QString& s)
{
    return MecsBytesOf(s);
}

void MecsStringOf(const QByteArray& bytes, QByteArray& out)
{
    const qsizetype nul = bytes.indexOf('\0');
    // Everything from the first zero byte on is dropped; without one, the whole array is kept.
    out = nul < 0 ? bytes : bytes.left(nul);
}

void MecsStringOf(const QByteArray& bytes, QString& out)
{
    out.clear();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype units = bytes.size() / 2;
    qsizetype n = 0;
    // Stops at the first unit whose two bytes are both zero, or at the last whole unit; an odd
    // final byte is ignored.
    while (n < units && (data[2 * n] | data[2 * n + 1]) != 0)
        ++n;
    out.resize(n);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8)));
}

QByteArray MecsAnsiStringOf(const QByteArray& bytes)
{
    QByteArray out;
    MecsStringOf(bytes, out);
    return out;
}

QString MecsWideStringOf(const QByteArray& bytes)
{
    QString out;
    MecsStringOf(bytes, out);
    return out;
}

QString MecsStretchElement(const QByteArray& s)
{
    // Latin-1 is exactly "byte b is U+00bb".
    return QString::fromLatin1(s);
}

QByteArray MecsShrinkElement(const QString& w)
{
    // The high byte is lost, so only units up to U+00FF survive a round trip with
    // MecsStretchElement.
    QByteArray out(w.size(), Qt::Uninitialized);
    char* d = out.data();
    for (QChar c : w)
        *d++ = char(c.unicode() & 0xFF);
    return out;
}

quint32 MecsGetCodePage(const QByteArray&)
{
    // The bytes are not inspected; every call gives the same code page.
    return DefaultAnsiCodePage;
}

bool IsFarEastCharSet(int charset)
{
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

bool IsFarEastLCID(quint32 lcid)
{
    return lcid == 1028 || lcid == 1041 || lcid == 1042 || lcid == 2052 || lcid == 3076 || lcid == 4100;
}
