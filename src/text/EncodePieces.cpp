#include "text/EncodePieces.h"

#include <QChar>

#include <algorithm>

namespace EncodePieces {

bool StartsPiece(QStringView text, qsizetype at)
{
    const QChar c = text[at];
    if (c.isSurrogate() || c.isMark())
        return false;
    if (c.unicode() >= 0x0300 && QChar::combiningClass(c.unicode()) != 0)
        return false;
    return !(c == u'\n' && at > 0 && text[at - 1] == u'\r');
}

qsizetype PieceEnd(QStringView text, qsizetype from, qsizetype units)
{
    qsizetype end = from + units;
    while (end < text.size() && !StartsPiece(text, end))
        ++end;
    return std::min(end, text.size());
}

} // namespace EncodePieces
