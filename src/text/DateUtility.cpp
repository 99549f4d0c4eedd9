/*
 * Turns strings into TDateTime values and combines and compares such values. Failures raise
 * Exception quoting the offending text. ConvertDateTime tries the Internet form first and then
 * falls back to the general forms. Max and Min raise on an empty list.
 */
#include "text/DateUtility.h"

#include "platform/Exception.h"

namespace {

// 1899-12-31 00:00: an Internet date on or before it is taken for a failed
// read, and the general forms get their turn.
constexpr double kEarliestInternetDate = 1.0;

Exception NotADate(const QString& s)
{
    return Exception(QStringLiteral("\"") + s + QStringLiteral("\"は日付または時刻ではありません。"));
}

} // namespace

TDateTime TDateUtility::ConvertDateTime(const QString& S)
{
    if (S.isEmpty())
        throw NotADate(S);
    TDateTime result;
    // An Internet parse at or before 1.0 counts as failed, so that string still gets the general
    // parse.
    if (TryParseInternetDate(S, result) && result.Value() > kEarliestInternetDate)
        return result;
    if (TryParseGeneralDateTime(S, result))
        return result;
    throw NotADate(S);
}

TDateTime TDateUtility::GetFromDateAndTime(TDateTime Date, TDateTime Time)
{
    const TDateTime::TParts d = Date.Decode();
    TDateTime::TParts t = Time.Decode();
    // Only the calendar day comes from Date; all other parts of Time stay.
    t.Year = d.Year;
    t.Month = d.Month;
    t.Day = d.Day;
    return TDateTime::Encode(t);
}

TDateTime TDateUtility::Max(const QList<TDateTime>& Days)
{
    if (Days.isEmpty())
        throw Exception(QStringLiteral("日付が指定されていません。"));
    // The search starts from the first value, so among equal values the first one is returned.
    TDateTime result = Days.first();
    for (const TDateTime& day : Days) {
        if (day > result)
            result = day;
    }
    return result;
}

TDateTime TDateUtility::Min(const QList<TDateTime>& Days)
{
    if (Days.isEmpty())
        throw Exception(QStringLiteral("日付が指定されていません。"));
    TDateTime result = Days.first();
    for (const TDateTime& day : Days) {
        if (day < result)
            result = day;
    }
    return result;
}
