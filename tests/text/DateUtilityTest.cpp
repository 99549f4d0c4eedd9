/*
 * Checks the date helpers by their results. Each ConvertDateTime row is printed with
 * FormatDateTime, so its expectation is either a readable Tokyo timestamp or an exception whose
 * message quotes the input. GetFromDateAndTime, Max and Min are checked on encoded values, and Max
 * and Min also on an empty list.
 */
#include "text/DateUtility.h"

#include "platform/Exception.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// "nn" is the minutes field and "mm" after the year is the month: "10:20" prints as 10:20:00 and
// January as 01.
QString Shown(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), value);
}

struct Row {
    const char* name;
    const char* text;
    const char* expected;  // nullptr: raises
};

// CTest runs this under TZ=Asia/Tokyo.
const Row kRows[] = {
    {"Internet date in local time", "Tue, 01 Jan 2013 09:00:00 +0900", "2013/01/01 09:00:00"},
    {"Internet date from UTC", "Tue, 01 Jan 2013 00:00:00 +0000", "2013/01/01 09:00:00"},
    {"general form", "2013/01/01 10:20", "2013/01/01 10:20:00"},
    {"two-digit year built from a header", "13/1/1 10:20:30", "2013/01/01 10:20:30"},
    {"time alone", "10:20", "1899/12/30 10:20:00"},
    {"first day after the bound", "Mon, 01 Jan 1900 00:00:00 +0900", "1900/01/01 00:00:00"},
    {"Internet date on the bound falls to the general forms", "Sun, 31 Dec 1899 00:00:00 +0900", nullptr},
    {"impossible Internet date", "Thu, 30 Feb 2013 09:00:00 +0900", nullptr},
    {"three letters", "abc", nullptr},
    {"empty", "", nullptr},
};

TEST(DateUtility, ConvertDateTimeTriesInternetThenGeneralForms)
{
    // The UTC row expects 09:00, nine hours on, so the results depend on the zone; setting it here
    // keeps the rows true whatever zone the process started in.
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        const QString text = QString::fromUtf8(row.text);
        if (row.expected) {
            EXPECT_EQ(Shown(TDateUtility::ConvertDateTime(text)), QString::fromUtf8(row.expected));
            continue;
        }
        try {
            TDateUtility::ConvertDateTime(text);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The message puts the original text between double quotes, so each failing row checks
            // its own input comes back unchanged.
            EXPECT_EQ(e.Message(), QStringLiteral("\"") + text + QStringLiteral("\"は日付または時刻ではありません。"));
        }
    }
}

TEST(DateUtility, GetFromDateAndTimeJoinsDayAndTime)
{
    const TDateTime date = TDateTime::Encode({2014, 11, 23, 18, 30, 0, 0});
    const TDateTime time = TDateTime::Encode({2000, 1, 1, 9, 5, 7, 8});
    // The day comes from the first value and the whole time, milliseconds included, from the
    // second: 2000/01/01 is dropped and 09:05:07.008 kept.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss.zzz"), TDateUtility::GetFromDateAndTime(date, time)),
              QStringLiteral("2014/11/23 09:05:07.008"));
}

TEST(DateUtility, MaxAndMin)
{
    // The smallest value appears twice, and that must not disturb Min.
    const QList<TDateTime> days = {TDateTime(41966.5), TDateTime(41275.0), TDateTime(41967.25), TDateTime(41275.0)};
    EXPECT_EQ(TDateUtility::Max(days).Value(), 41967.25);
    EXPECT_EQ(TDateUtility::Min(days).Value(), 41275.0);
    // A list of one value is its own maximum.
    EXPECT_EQ(TDateUtility::Max({TDateTime(3.0)}).Value(), 3.0);
    // Max and Min share one signature, so one loop checks that each raises the same message on an
    // empty list.
    for (auto* f : {&TDateUtility::Max, &TDateUtility::Min}) {
        try {
            f({});
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("日付が指定されていません。"));
        }
    }
}

} // namespace
