#pragma once

// Helpers every test area shares: literals as Qt values, and failure output
// that shows code units and bytes.

#include "QtPrinters.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <string>
#include <string_view>

// Text from a UTF-16 literal; write u"..."sv to keep an embedded U+0000.
inline QString Text(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

// Bytes from a literal; write "..."sv to keep an embedded zero byte.
inline QByteArray Bytes(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// UTF-16 code units as "3042 FF5E ", so that a failure names the unit that
// differs instead of printing look-alike glyphs.
inline std::string Units(const QString& s)
{
    std::string out;
    char buf[8];
    for (QChar c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", c.unicode());
        out += buf;
    }
    return out;
}

// Bytes as "82 a0", for the same reason.
inline std::string Hex(const QByteArray& b)
{
    return b.toHex(' ').toStdString();
}
