#include "platform/TrimControl.h"

QString TrimControl(QString text)
{
    const QChar* const data = text.constData();
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && data[first].unicode() <= 0x20)
        ++first;
    while (last > first && data[last - 1].unicode() <= 0x20)
        --last;
    // Every header value starts with the blank after its colon; trimming the
    // decoded value where it lies saves a copy per header line.
    text.truncate(last);
    text.remove(0, first);
    return text;
}
