#include "mail/Tquotedprintable.h"

#include <array>
#include <cstring>

namespace {

// Anything from 16 up is no hexadecimal digit.
constexpr unsigned char kNotHex = 0x80;

constexpr std::array<unsigned char, 256> MakeHexTable()
{
    std::array<unsigned char, 256> table{};
    for (auto& v : table)
        v = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<unsigned char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        table[c] = static_cast<unsigned char>(c - 'A' + 10);
        table[c + ('a' - 'A')] = static_cast<unsigned char>(c - 'A' + 10);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kHexTable = MakeHexTable();

// Decodes [s, e) to d and returns the end of what it wrote. It never writes
// more than it has read, so d may be s: the text is then decoded in place.
template <bool KeepCr>
char* DecodeRange(const char* s, const char* const e, char* d)
{
    while (s < e) {
        if (*s != '=') {
            // Plain text between escapes is copied a run at a time.
            const void* eq = std::memchr(s, '=', size_t(e - s));
            const char* const stop = eq ? static_cast<const char*>(eq) : e;
            std::memmove(d, s, size_t(stop - s));
            d += stop - s;
            s = stop;
            continue;
        }
        // Text in a script beyond ASCII is escapes back to back: they are
        // decoded here without a look at anything else. Two digits after
        // the "=" can be neither a soft break nor padding.
        while (e - s >= 3 && *s == '=') {
            const unsigned hi = kHexTable[static_cast<unsigned char>(s[1])];
            const unsigned lo = kHexTable[static_cast<unsigned char>(s[2])];
            if ((hi | lo) & kNotHex)
                break;
            const char byte = static_cast<char>(hi << 4 | lo);
            *d = byte;
            // An encoded CR is dropped: bodies are split into lines at LF
            // later, and "=0D=0A" must give one line break, not two.
            d += KeepCr || byte != '\r';
            s += 3;
        }
        if (s == e || *s != '=')
            continue;
        // "=" followed by nothing but blanks up to the line end (or the end
        // of the text) is a soft line break: RFC 2045 section 6.7 asks to
        // drop white space that transport added after it.
        const char* after = s + 1;
        while (after < e && (*after == ' ' || *after == '\t' || *after == '\r'))
            ++after;
        if (after == e)
            break;
        if (*after == '\n') {
            s = after + 1;
            continue;
        }
        // Not an escape: RFC 2045 advises to keep it as written, so an "="
        // that a mailer forgot to encode loses no text.
        *d++ = '=';
        ++s;
    }
    return d;
}

} // namespace

qsizetype DecodeQuotedPrintableInPlace(char* text, qsizetype size, TQpCarriageReturn cr)
{
    char* const end = cr == TQpCarriageReturn::Keep ? DecodeRange<true>(text, text + size, text)
                                                    : DecodeRange<false>(text, text + size, text);
    return end - text;
}

QByteArray DecodeQuotedPrintable(const QByteArray& text, TQpCarriageReturn cr)
{
    if (text.isEmpty())
        return text;
    QByteArray out(text.size(), Qt::Uninitialized);
    const char* const s = text.constData();
    char* const end = cr == TQpCarriageReturn::Keep ? DecodeRange<true>(s, s + text.size(), out.data())
                                                    : DecodeRange<false>(s, s + text.size(), out.data());
    out.truncate(end - out.constData());
    return out;
}
