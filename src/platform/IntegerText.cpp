/*
 * Strips a sign, then a base prefix, and hands the remaining digits to ParseDigits with a limit
 * chosen by base and sign; *value is written only after every check passes.
 */
#include "platform/IntegerText.h"

#include <QStringView>

#include <limits>

bool ParseDigits(QStringView digits, int base, quint64 limit, quint64* value)
{
    if (digits.isEmpty())
        return false;
    quint64 v = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int d;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else
            return false;
        v = v * quint64(base) + quint64(d);
        // Checked after each digit, so with limit 2147483647 the text 2147483648 fails at its last
        // digit while v stays far below 64-bit overflow.
        if (v > limit)
            return false;
    }
    *value = v;
    return true;
}

bool ParseInteger(const QString& text, int* value)
{
    QStringView s(text);
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    // Hexadecimal takes up to 32 bits and wraps into the sign ("$FFFFFFFF"
    // is -1); decimal must fit a signed 32-bit integer.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : quint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    // A negative decimal may reach one more than INT_MAX, so -2147483648 is accepted and still
    // fits an int once negated.
    quint64 v = 0;
    if (!ParseDigits(s, base, limit, &v))
        return false;
    // Hex goes through quint32 and then qint32 to take the wrap: $80000000 becomes -2147483648.
    const qint64 signedValue = base == 16 ? qint64(qint32(quint32(v))) : qint64(v);
    *value = int(negative ? -signedValue : signedValue);
    return true;
}

int StrToIntDef(const QString& text, int defaultValue)
{
    int value = 0;
    return ParseInteger(text, &value) ? value : defaultValue;
}
