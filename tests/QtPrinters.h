/*
 * Each overload writes one value to the stream GoogleTest hands it: text and bytes in quotes, a
 * list in braces through the text overload, a rectangle as its corner and size.
 */
#pragma once

// Readable GoogleTest failure output for Qt text values (and lists of them)
// and rectangles.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // A separator goes before every item but the first, so two items print as {"a", "b"} and
        // an empty list as {}.
        if (i)
            *out << ", ";
        PrintTo(texts[i], out);
    }
    *out << '}';
}

// QRect(10, 20, 30, 40) prints as (10,20 30x40).
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << '(' << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height() << ')';
}
