/*
 * Both Has and Get go through Find, which compares the leading units of each argument, upper-cased
 * one unit at a time, with "-" or "/" followed by the upper-cased switch, and returns the first
 * match.
 */
#include "text/ArgsParser.h"

namespace {

// Upper-cased one UTF-16 unit at a time, never by full case mapping.
QString UpperUnits(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = s[i].toUpper();
    return out;
}

} // namespace

qsizetype TArgsParser::Find(const QString& Switch) const
{
    if (Switch.isEmpty())
        return -1;
    const QString name = UpperUnits(Switch);
    const QString dash = QLatin1Char('-') + name;
    const QString slash = QLatin1Char('/') + name;
    for (qsizetype i = 0; i < FArgs.size(); ++i) {
        const QString head = UpperUnits(QStringView(FArgs[i]).left(dash.size()));
        if (head == dash || head == slash)
            return i;
    }
    return -1;
}

bool TArgsParser::Has(const QString& Switch) const
{
    return Find(Switch) >= 0;
}

QString TArgsParser::Get(const QString& Switch) const
{
    const qsizetype i = Find(Switch);
    if (i < 0)
        return QString();
    // Upper-casing keeps the length, so the prefix is Switch.size() + 1 units: "-size:12" with
    // "size" leaves ":12", and then "12".
    QString rest = FArgs[i].mid(Switch.size() + 1);
    if (rest.startsWith(QLatin1Char(':')))
        rest.remove(0, 1);
    return rest;
}
