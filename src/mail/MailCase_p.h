#pragma once

#include <QString>

// Case changes one UTF-16 unit at a time, as the program's header keys and
// content-type tests expect (never full case mapping, which can change length).
inline QString UpperPerUnit(QString text)
{
    for (QChar& c : text)
        c = c.toUpper();
    return text;
}

inline QString LowerPerUnit(QString text)
{
    for (QChar& c : text)
        c = c.toLower();
    return text;
}
