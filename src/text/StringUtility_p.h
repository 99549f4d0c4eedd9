#pragma once

// Shared by the string helpers and the file helpers of this unit.

#include <QString>
#include <QStringView>

// Copies text with each span from an open character to the next close
// character handed to replace(inner, out): it appends what stands for the
// span and returns true, or returns false to keep the span as written up to
// its close character, which may then open the next span. A span that never
// closes is kept with the rest of the text.
template <class Replace>
QString ReplaceSpans(const QString& text, char16_t open, char16_t close, Replace replace)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = text.indexOf(QChar(open), i);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(QChar(close), start + 1);
        if (end < 0)
            break;
        out += QStringView(text).mid(i, start - i);
        if (replace(QStringView(text).mid(start + 1, end - start - 1), out)) {
            i = end + 1;
        } else {
            out += QStringView(text).mid(start, end - start);
            i = end;
        }
    }
    out += QStringView(text).mid(i);
    return out;
}
