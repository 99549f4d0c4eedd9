/*
 * Finds where a character together with its combining marks starts and ends. CodePointAt reads one
 * code point and counts a lone surrogate as one unit. ContinuesCharacter decides whether a unit
 * joins the one before it. CharacterEnd and CharacterStart walk forward or back over such units.
 */
#include "platform/CombiningMarks.h"

#include <QChar>

namespace CombiningMarks {

char32_t CodePointAt(QStringView text, qsizetype at, qsizetype* units)
{
    const QChar c = text[at];
    const bool pair = c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    if (units != nullptr)
        *units = pair ? 2 : 1;
    return pair ? QChar::surrogateToUcs4(c, text[at + 1]) : c.unicode();
}

bool IsCombiningMark(char32_t codePoint)
{
    // Nothing below U+0300 combines: most text is answered without a lookup.
    if (codePoint < 0x0300)
        return false;
    return QChar::isMark(codePoint) || QChar::combiningClass(codePoint) != 0;
}

bool ContinuesCharacter(QStringView text, qsizetype at)
{
    if (text[at].isLowSurrogate())
        return true;
    qsizetype units = 0;
    return IsCombiningMark(CodePointAt(text, at, &units));
}

qsizetype CharacterEnd(QStringView text, qsizetype at)
{
    qsizetype units = 0;
    CodePointAt(text, at, &units);
    at += units;
    while (at < text.size() && ContinuesCharacter(text, at)) {
        CodePointAt(text, at, &units);
        at += units;
    }
    return at;
}

qsizetype CharacterStart(QStringView text, qsizetype at)
{
    // Walking back one unit at a time works for a mark outside the BMP: its low half continues,
    // and its high half reads the whole mark through CodePointAt, so it continues too.
    while (at > 0 && ContinuesCharacter(text, at))
        --at;
    return at;
}

} // namespace CombiningMarks
