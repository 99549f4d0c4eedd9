#include "mail/Tquotedprintable.h"

#include <array>
#include <cstring>

namespace {

constexpr unsigned char kNotHex = 127;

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

} // namespace

QByteArray DecodeQuotedPrintable(const QByteArray& text, TQpCarriageReturn cr)
{
    if (text.isEmpty())
        return text;
    QByteArray out;
    out.resize(text.size());
    char* const begin = out.data();
    char* dst = begin;
    const char* const s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != '=') {
            // Plain text between escapes is copied a run at a time.
            const void* eq = std::memchr(s + i, '=', size_t(n - i));
            const qsizetype stop = eq ? static_cast<const char*>(eq) - s : n;
            std::memcpy(dst, s + i, size_t(stop - i));
            dst += stop - i;
            i = stop;
            continue;
        }
        // "=" followed by nothing but blanks up to the line end (or the end
        // of the text) is a soft line break: RFC 2045 section 6.7 asks to
        // drop white space that transport added after it.
        qsizetype after = i + 1;
        while (after < n && (s[after] == ' ' || s[after] == '\t' || s[after] == '\r'))
            ++after;
        if (after == n) {
            i = n;
            break;
        }
        if (s[after] == '\n') {
            i = after + 1;
            continue;
        }
        const unsigned char hi =
            n - i >= 3 ? kHexTable[static_cast<unsigned char>(s[i + 1])] : kNotHex;
        const unsigned char lo =
            n - i >= 3 ? kHexTable[static_cast<unsigned char>(s[i + 2])] : kNotHex;
        if (hi == kNotHex || lo == kNotHex) {
            // Not an escape: RFC 2045 advises to keep it as written, so an
            // "=" that a mailer forgot to encode loses no text.
            *dst++ = '=';
            ++i;
            continue;
        }
        // An encoded CR is dropped: bodies are split into lines at LF
        // later, and "=0D=0A" must give one line break, not two.
        if (cr == TQpCarriageReturn::Keep || (hi * 16 + lo) != 0x0D)
            *dst++ = static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    out.truncate(dst - begin);
    return out;
}
