#pragma once

#include "text/StringUtility.Case.h"

#include <QString>

// Case changes one UTF-16 unit at a time, as the program's header keys and
// content-type tests expect (never full case mapping, which can change length).
inline QString UpperPerUnit(QString text)
{
    QChar* const units = text.data();
    UpperCasePerUnit(QStringView(units, text.size()), units);
    return text;
}

inline QString LowerPerUnit(QString text)
{
    QChar* const units = text.data();
    LowerCasePerUnit(QStringView(units, text.size()), units);
    return text;
}
