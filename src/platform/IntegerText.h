#pragma once

#include <QString>

// Integers read from text as the Windows run-time library reads them, so that
// settings and saved lists written there load unchanged.

// Optional sign, then decimal digits or hexadecimal digits after "$" or "0x";
// the whole text must be the number (no blanks). Decimal must fit a signed
// 32-bit integer; hexadecimal takes up to 32 bits and wraps into the sign
// ("$FFFFFFFF" is -1). False, with *value untouched, for anything else.
bool ParseInteger(const QString& text, int* value);

// The number in text, or defaultValue when text is no number as above.
int StrToIntDef(const QString& text, int defaultValue);
