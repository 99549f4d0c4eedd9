#pragma once

#include <QString>
#include <QStringView>

// Integers read from text as the Windows run-time library reads them, so that
// settings and saved lists written there load unchanged.

// Optional sign, then decimal digits or hexadecimal digits after "$" or "0x";
// the whole text must be the number (no blanks). Decimal must fit a signed
// 32-bit integer; hexadecimal takes up to 32 bits and wraps into the sign
// ("$FFFFFFFF" is -1). False, with *value untouched, for anything else.
bool ParseInteger(const QString& text, int* value);

// The number in text, or defaultValue when text is no number as above.
int StrToIntDef(const QString& text, int defaultValue);

// The digits of `base` (10 or 16, either case) that make up all of `digits`,
// as a number of at most `limit`. False for an empty text, any other
// character, or a number above the limit (found as soon as it is passed, so
// a long run of digits never overflows).
bool ParseDigits(QStringView digits, int base, quint64 limit, quint64* value);
