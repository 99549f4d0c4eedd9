#pragma once

#include "platform/DateTime.h"

#include <QList>
#include <QString>

class TDateUtility {
public:
    TDateUtility() = delete;

    // A mail date to local time: first as an Internet date (RFC 5322, the
    // zone taken away and the local offset added); when that fails or gives
    // a day on or before 1899-12-31, the general Japanese forms (yyyy/m/d,
    // yy/m/d, with or without h:n[:s], or a time alone).
    // Raises Exception ""<S>"は日付または時刻ではありません。" when neither reads
    // S, and for the empty text.
    static TDateTime ConvertDateTime(const QString& S);
    // Year, month and day of Date with the time of day of Time.
    static TDateTime GetFromDateAndTime(TDateTime Date, TDateTime Time);
    // The latest (earliest) of Days; on a tie the first one. Raises Exception
    // "日付が指定されていません。" for an empty list.
    static TDateTime Max(const QList<TDateTime>& Days);
    static TDateTime Min(const QList<TDateTime>& Days);
};
