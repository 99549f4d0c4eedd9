#pragma once

#include <QChar>
#include <QStringView>

// Case changed one UTF-16 unit at a time, each unit as QChar::toUpper or
// QChar::toLower changes it: never full case mapping ("ß" stays), never a
// change of length, a surrogate unit left as it is. The search upper-cases
// every mail's header and body this way, and the mail model its header
// keys and content types. out has room for text.size() units and may be
// where text lies.
void UpperCasePerUnit(QStringView text, QChar* out);
void LowerCasePerUnit(QStringView text, QChar* out);
