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
        // "=" at the very end, or with one byte after it, vanishes.
        if (n - i < 3) {
            if (n - i == 2 && s[i + 1] == '\n')
                i += 2;
            break;
        }
        // A soft line break ("=" LF, "=" CR LF), or an escape cut short by
        // the end of the line: both vanish.
        if (s[i + 1] == '\n') {
            i += 2;
            continue;
        }
        if (s[i + 2] == '\n') {
            i += 3;
            continue;
        }
        const unsigned char hi = kHexTable[static_cast<unsigned char>(s[i + 1])];
        const unsigned char lo = kHexTable[static_cast<unsigned char>(s[i + 2])];
        // An encoded CR is dropped: bodies are split into lines at LF
        // later, and "=0D=0A" must give one line break, not two.
        const bool dropped = cr == TQpCarriageReturn::Drop && (hi * 16 + lo) == 0x0D;
        if (hi != kNotHex && lo != kNotHex && !dropped)
            *dst++ = static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    out.truncate(dst - begin);
    return out;
}
