#include "mail/Tquotedprintable.h"

#include <array>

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
    // 0: plain text; 1: after "="; 2: after "=" and one held byte.
    int pending = 0;
    unsigned char first = 0;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (pending == 0) {
            if (b == '=')
                pending = 1;
            else
                *dst++ = ch;
        } else if (b == '\n') {
            // A soft line break ("=" LF, "=" CR LF), or an escape cut short
            // by the end of the line: both vanish.
            pending = 0;
        } else if (pending == 1) {
            first = b;
            pending = 2;
        } else {
            const unsigned char hi = kHexTable[first];
            const unsigned char lo = kHexTable[b];
            // An encoded CR is dropped: bodies are split into lines at LF
            // later, and "=0D=0A" must give one line break, not two.
            const bool dropped = cr == TQpCarriageReturn::Drop && (hi * 16 + lo) == 0x0D;
            if (hi != kNotHex && lo != kNotHex && !dropped)
                *dst++ = static_cast<char>(hi * 16 + lo);
            pending = 0;
        }
    }
    out.truncate(dst - begin);
    return out;
}
