/*
 * Each line-break character becomes exactly one space, so the length stays the same and CR LF
 * gives two spaces.
 */
#include "ui/UiText.h"

QString SingleLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028
            || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return line;
}
