/*
 * Finds where a piece of text may end so that it can be converted on its own: never inside a
 * character with its combining marks, and never between CR and LF.
 */
#include "text/EncodePieces.h"

#include "platform/CombiningMarks.h"

#include <algorithm>

namespace EncodePieces {

bool StartsPiece(QStringView text, qsizetype at)
{
    if (CombiningMarks::ContinuesCharacter(text, at))
        return false;
    return !(text[at] == u'\n' && at > 0 && text[at - 1] == u'\r');
}

qsizetype PieceEnd(QStringView text, qsizetype from, qsizetype units)
{
    qsizetype end = from + units;
    while (end < text.size() && !StartsPiece(text, end))
        ++end;
    return std::min(end, text.size());
}

} // namespace EncodePieces
