#include "mail/Tquotedprintable.h"

#include <array>
#include <cstring>

namespace {

// The value of a hexadecimal digit in either place of an escape (shifted
// into the high half for the first), kNotHex for any other byte: the byte an
// escape stands for is the two values or'ed, told valid by one test.
constexpr unsigned kNotHex = 0x100;

constexpr std::array<unsigned short, 256> MakeHexTable(int shift)
{
    std::array<unsigned short, 256> table{};
    for (auto& v : table)
        v = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<unsigned short>((c - '0') << shift);
    for (int c = 'A'; c <= 'F'; ++c) {
        table[c] = static_cast<unsigned short>((c - 'A' + 10) << shift);
        table[c + ('a' - 'A')] = static_cast<unsigned short>((c - 'A' + 10) << shift);
    }
    return table;
}

constexpr std::array<unsigned short, 256> kHighDigit = MakeHexTable(4);
constexpr std::array<unsigned short, 256> kLowDigit = MakeHexTable(0);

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
        for (const char* const last = e - 3; s <= last && *s == '=';) {
            const unsigned byte = kHighDigit[static_cast<unsigned char>(s[1])]
                | kLowDigit[static_cast<unsigned char>(s[2])];
            if (byte & kNotHex)
                break;
            s += 3;
            // An encoded CR is dropped: bodies are split into lines at LF
            // later, and "=0D=0A" must give one line break, not two.
            if (!KeepCr && byte == '\r')
                continue;
            *d++ = static_cast<char>(byte);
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
