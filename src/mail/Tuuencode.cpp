#include "mail/Tuuencode.h"

#include "platform/Exception.h"

#include <QIODevice>

namespace {

// Every character stands for (c - 0x20) & 0x3F, so "`" and a blank are both 0.
inline unsigned Value(const QByteArray& line, qsizetype i)
{
    return i < line.size() ? (static_cast<unsigned char>(line[i]) - 0x20u) & 0x3Fu : 0u;
}

} // namespace

void UUDecodeLine(QIODevice& output, const QByteArray& line)
{
    if (line.isEmpty())
        return;
    // The count character can say at most 63 bytes (six bits).
    const int count = static_cast<int>(Value(line, 0));
    char bytes[66];
    int n = 0;
    for (qsizetype i = 1; n < count; i += 4) {
        const unsigned a = Value(line, i);
        const unsigned b = Value(line, i + 1);
        const unsigned c = Value(line, i + 2);
        const unsigned d = Value(line, i + 3);
        bytes[n++] = static_cast<char>(((a << 2) | (b >> 4)) & 0xFF);
        bytes[n++] = static_cast<char>(((b << 4) | (c >> 2)) & 0xFF);
        bytes[n++] = static_cast<char>(((c << 6) | d) & 0xFF);
    }
    if (count > 0 && output.write(bytes, count) != count)
        throw Exception(QStringLiteral("ストリームの書き込みエラーです。") + output.errorString());
}
