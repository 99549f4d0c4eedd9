/*
 * Checks TDateTime, a day count since 1899-12-30 with the time as the fraction of a day, and the
 * functions around it. These cover encoding and decoding of parts with range checks,
 * FormatDateTime with its letter patterns, conversion to and from QDateTime, TryParseInternetDate
 * for mail Date headers rendered in the system zone, and TryParseGeneralDateTime for
 * slash-separated forms. The header tests switch the process zone with ScopedTimeZone, so their
 * expectations depend on the zone set in each scope.
 */
#include "platform/DateTime.h"

#include "TestSupport.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Seconds are the finest field shown, so milliseconds never reach the comparisons that use this.
QString Shown(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), value);
}

struct EncodeRow {
    const char* name;
    TDateTime::TParts parts;
    double value;
};

const EncodeRow kEncodeRows[] = {
    {"day zero", {1899, 12, 30, 0, 0, 0, 0}, 0.0},
    {"the day after", {1899, 12, 31, 0, 0, 0, 0}, 1.0},
    {"1900-01-01", {1900, 1, 1, 0, 0, 0, 0}, 2.0},
    {"2013-01-01 noon", {2013, 1, 1, 12, 0, 0, 0}, 41275.5},
    {"2014-11-23", {2014, 11, 23, 0, 0, 0, 0}, 41966.0},
    {"before day zero counts the time away from zero", {1899, 12, 29, 6, 0, 0, 0}, -1.25},
    {"first representable day", {1, 1, 1, 0, 0, 0, 0}, -693593.0},
    {"last representable day", {9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
    {"leap day of a 400th year", {2000, 2, 29, 0, 0, 0, 0}, 36585.0},
};

// The round trip compares only year to minute; second and millisecond are not checked on the way
// back.
TEST(DateTime, EncodesAndDecodesDaysSince18991230)
{
    for (const auto& row : kEncodeRows) {
        SCOPED_TRACE(row.name);
        TDateTime value;
        ASSERT_TRUE(TDateTime::TryEncode(row.parts, value));
        EXPECT_DOUBLE_EQ(value.Value(), row.value);
        const TDateTime::TParts back = TDateTime(row.value).Decode();
        EXPECT_EQ(back.Year, row.parts.Year);
        EXPECT_EQ(back.Month, row.parts.Month);
        EXPECT_EQ(back.Day, row.parts.Day);
        EXPECT_EQ(back.Hour, row.parts.Hour);
        EXPECT_EQ(back.Minute, row.parts.Minute);
    }
}

struct BadEncodeRow {
    const char* name;
    TDateTime::TParts parts;
};

const BadEncodeRow kBadEncodeRows[] = {
    {"29 February of a common year", {2013, 2, 29, 0, 0, 0, 0}},
    {"29 February of a century year", {1900, 2, 29, 0, 0, 0, 0}},
    {"month 13", {2013, 13, 1, 0, 0, 0, 0}},
    {"day 0", {2013, 1, 0, 0, 0, 0, 0}},
    {"year 0", {0, 1, 1, 0, 0, 0, 0}},
    {"hour 24", {2013, 1, 1, 24, 0, 0, 0}},
    {"second 60", {2013, 1, 1, 0, 0, 60, 0}},
    {"millisecond 1000", {2013, 1, 1, 0, 0, 0, 1000}},
};

TEST(DateTime, RefusesImpossibleFields)
{
    for (const auto& row : kBadEncodeRows) {
        SCOPED_TRACE(row.name);
        // 7.0 is a marker: a refused TryEncode must leave the value untouched, while Encode throws
        // Exception for the same parts.
        TDateTime value(7.0);
        EXPECT_FALSE(TDateTime::TryEncode(row.parts, value));
        EXPECT_EQ(value.Value(), 7.0);
        EXPECT_THROW(TDateTime::Encode(row.parts), Exception);
    }
}

struct FormatRow {
    const char* name;
    const char* pattern;
    double value;
    const char* expected;
};

// 41966 is 2014-11-23; 0.378472222 of a day is 32,699,999.98 ms, a hair
// below 09:05:00, as a value read back from a file or summed from parts is.
const FormatRow kFormatRows[] = {
    {"hit record date", "yyyy/mm/dd hh:nn:ss", 41966.378472222, "2014/11/23 09:05:00"},
    {"just below a minute in binary", "hh:nn:ss", 41966.0 + (9 * 60 + 5) / 1440.0 - 1e-9, "09:05:00"},
    {"just below midnight carries into the next day", "yyyy/mm/dd hh:nn:ss.zzz", 41966.99999999999,
     "2014/11/24 00:00:00.000"},
    {"quoted separators", "yyyy'/'mm'/'dd hh':'nn", 41966.378472222, "2014/11/23 09:05"},
    {"message id stamp", "yyyymmddhhnnsszzz", 41966.5 + 1.5 / 86400.0, "20141123120001500"},
    {"unpadded letters", "m/d h:n:s z", 41640.0 + (3 * 3600 + 4 * 60 + 5 + 0.006) / 86400.0, "1/1 3:4:5 6"},
    {"two-digit year", "yy", 41966.0, "14"},
    {"upper-case letters", "YYYY/MM/DD HH:NN:SS", 41966.378472222, "2014/11/23 09:05:00"},
    {"double-quoted text", "\"at\" hh", 41966.378472222, "at 09"},
    {"other characters copied", "yyyy-mm-dd T x", 41966.0, "2014-11-23 T x"},
    {"unclosed quote runs to the end", "hh 'nn", 41966.378472222, "09 nn"},
    {"before day zero", "yyyy/mm/dd hh:nn", -1.25, "1899/12/29 06:00"},
};

TEST(DateTime, FormatsWithThePatternLetters)
{
    for (const auto& row : kFormatRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(row.pattern), TDateTime(row.value)),
                  QString::fromUtf8(row.expected));
    }
}

TEST(DateTime, QDateTimeRoundTripKeepsTheMillisecond)
{
    const TDateTime value = TDateTime::Encode({2014, 11, 23, 9, 5, 0, 123});
    const QDateTime q = value.ToQDateTime();
    EXPECT_EQ(q.date(), QDate(2014, 11, 23));
    EXPECT_EQ(q.time(), QTime(9, 5, 0, 123));
    EXPECT_EQ(Shown(TDateTime::FromQDateTime(q)), QStringLiteral("2014/11/23 09:05:00"));
    // An invalid QDateTime becomes day zero. DatePart drops the fraction, and TimePart keeps only
    // it.
    EXPECT_EQ(TDateTime::FromQDateTime(QDateTime()).Value(), 0.0);
    EXPECT_EQ(TDateTime(41966.75).DatePart().Value(), 41966.0);
    EXPECT_DOUBLE_EQ(TDateTime(41966.75).TimePart().Value(), 0.75);
}

struct InternetRow {
    const char* name;
    const char* text;
    // Expected rendering of the same header with the system zone set to Asia/Tokyo or to UTC.
    const char* tokyo;
    const char* utc;
};

// Two-digit years below 50 mean 20xx and from 50 mean 19xx, and a three-digit year adds 1900 (113
// is 2013). Unknown zone names and military letters are read as UTC, a zone given only in a
// comment is used, a header with no zone at all is read as UTC, second 60 is read as 59, and a
// missing time is midnight in the header's zone.
const InternetRow kInternetRows[] = {
    {"RFC 5322 form", "Tue, 01 Jan 2013 09:00:00 +0900", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"zone comment as Japanese mailers write", "Tue, 1 Jan 2013 09:00:00 +0900 (JST)", "2013/01/01 09:00:00",
     "2013/01/01 00:00:00"},
    {"no weekday", "1 Jan 2013 09:00:00 +0900", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"wrong weekday ignored", "Mon, 01 Jan 2013 09:00:00 +0900", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"no seconds", "Tue, 01 Jan 2013 09:30 +0900", "2013/01/01 09:30:00", "2013/01/01 00:30:00"},
    {"two-digit year below 50", "Tue, 01 Jan 13 09:00:00 +0900", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"two-digit year from 50", "Fri, 01 Jan 99 12:00:00 +0000", "1999/01/01 21:00:00", "1999/01/01 12:00:00"},
    {"three-digit year", "Wed, 01 Jan 113 12:00:00 +0000", "2013/01/01 21:00:00", "2013/01/01 12:00:00"},
    {"extra blanks and a tab", "Tue,  1 Jan 2013\t 09:00:00   +0900  ", "2013/01/01 09:00:00",
     "2013/01/01 00:00:00"},
    {"GMT", "Tue, 01 Jan 2013 00:00:00 GMT", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"UT", "Tue, 01 Jan 2013 00:00:00 UT", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"JST by name", "Tue, 01 Jan 2013 09:00:00 JST", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"EST crosses the year", "Mon, 31 Dec 2012 19:00:00 EST", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"summer time of New York", "Mon, 1 Jul 2013 10:00:00 -0400 (EDT)", "2013/07/01 23:00:00",
     "2013/07/01 14:00:00"},
    {"PDT by name", "Mon, 1 Jul 2013 07:00:00 PDT", "2013/07/01 23:00:00", "2013/07/01 14:00:00"},
    {"CDT by name", "Mon, 1 Jul 2013 09:00:00 CDT", "2013/07/01 23:00:00", "2013/07/01 14:00:00"},
    {"MST by name", "Mon, 1 Jul 2013 07:00:00 MST", "2013/07/01 23:00:00", "2013/07/01 14:00:00"},
    {"military Z", "Tue, 01 Jan 2013 00:00:00 Z", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"military letter read as UTC", "Tue, 01 Jan 2013 00:00:00 A", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"nested comment", "Tue, 01 Jan 2013 09:00:00 +0900 (\u6771\u4EAC (\u6A19\u6E96\u6642))",
     "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"comment between the parts", "Tue, 01 Jan 2013 (morning) 09:00:00 +0900", "2013/01/01 09:00:00",
     "2013/01/01 00:00:00"},
    {"RFC 850 form", "Tuesday, 01-Jan-13 00:00:00 GMT", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"ctime order without zone", "Tue Jan  1 09:00:00 2013", "2013/01/01 18:00:00", "2013/01/01 09:00:00"},
    {"one-digit hour, zone with colon", "Tue, 1 Jan 2013 9:00:00 +09:00", "2013/01/01 09:00:00",
     "2013/01/01 00:00:00"},
    {"before 1970", "Sat, 13 Mar 1965 12:00:00 +0900", "1965/03/13 12:00:00", "1965/03/13 03:00:00"},
    {"zone only in a comment", "Tue, 01 Jan 2013 09:00:00 (JST)", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"names in any case", "tue, 01 JAN 2013 09:00:00 +0900", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"negative zone crosses the year", "Wed, 31 Dec 2014 23:30:00 -0100", "2015/01/01 09:30:00",
     "2015/01/01 00:30:00"},
    {"leap second", "Tue, 01 Jan 2013 09:00:60 +0900", "2013/01/01 09:00:59", "2013/01/01 00:00:59"},
    {"web mailer GMT+hhmm", "Tue, 01 Jan 2013 09:00:00 GMT+0900", "2013/01/01 09:00:00", "2013/01/01 00:00:00"},
    {"unknown zone name read as UTC", "Tue, 01 Jan 2013 00:00:00 CET", "2013/01/01 09:00:00",
     "2013/01/01 00:00:00"},
    {"no time", "Tue, 01 Jan 2013 +0900", "2013/01/01 00:00:00", "2012/12/31 15:00:00"},
};

TEST(DateTime, ReadsRealWorldDateHeadersInTokyoAndUtc)
{
    // Each row runs under both zones; the scope restores the previous zone on exit.
    for (const char* zone : {"Asia/Tokyo", "UTC"}) {
        ScopedTimeZone scoped(zone);
        const bool tokyo = std::string(zone) == "Asia/Tokyo";
        for (const auto& row : kInternetRows) {
            SCOPED_TRACE(std::string(zone) + ": " + row.name);
            TDateTime value;
            ASSERT_TRUE(TryParseInternetDate(QString::fromUtf8(row.text), value));
            EXPECT_EQ(Shown(value), QString::fromUtf8(tokyo ? row.tokyo : row.utc));
        }
    }
}

// The offset of the system zone at the mail's own instant counts, not the
// offset of today: a July mail read in winter keeps its summer hour.
TEST(DateTime, LocalOffsetIsTheOneInForceAtThatInstant)
{
    ScopedTimeZone scoped("America/New_York");
    TDateTime summer;
    TDateTime winter;
    ASSERT_TRUE(TryParseInternetDate(QStringLiteral("Mon, 1 Jul 2013 14:00:00 +0000"), summer));
    ASSERT_TRUE(TryParseInternetDate(QStringLiteral("Tue, 1 Jan 2013 14:00:00 +0000"), winter));
    EXPECT_EQ(Shown(summer), QStringLiteral("2013/07/01 10:00:00"));
    EXPECT_EQ(Shown(winter), QStringLiteral("2013/01/01 09:00:00"));
}

// Refused because a field is out of range, a name is unknown, a part is repeated or the text is
// too short.
const char* const kNotInternetDates[] = {
    "",
    "abc",
    "2013/01/01 10:20",
    "10:20",
    "Thu, 30 Feb 2013 09:00:00 +0900",
    "Tue, 01 Foo 2013 09:00:00 +0900",
    "Tue, 01 Jan 2013 25:00:00 +0900",
    "Tue, 01 Jan 2013 09:00:00 +9999",
    "Tue, 01 Jan 2013 09:00:00 09:00:00 +0900",
    "Tue, 01 Jan Feb 2013 09:00:00",
    "Tue, 01 Jan 2013 2014 09:00:00",
    "Tue, 01 Jan",
};

TEST(DateTime, TextsThatAreNoInternetDate)
{
    for (const char* text : kNotInternetDates) {
        SCOPED_TRACE(text);
        TDateTime value(7.0);
        EXPECT_FALSE(TryParseInternetDate(QString::fromUtf8(text), value));
    }
}

struct GeneralRow {
    const char* name;
    const char* text;
    const char* expected;  // nullptr: not read
};

// Only slashes separate date fields. A time alone lands on day zero, and a two-digit year follows
// the same split as in the Internet headers (13 is 2013, 99 is 1999).
const GeneralRow kGeneralRows[] = {
    {"four-digit year with time", "2013/01/01 10:20", "2013/01/01 10:20:00"},
    {"one-digit month and day", "2013/1/2", "2013/01/02 00:00:00"},
    {"two-digit year with seconds", "13/1/2 3:04:05", "2013/01/02 03:04:05"},
    {"two-digit year of the last century", "99/12/31", "1999/12/31 00:00:00"},
    {"blanks around and between", "  2013/01/01   10:20:30 ", "2013/01/01 10:20:30"},
    {"time alone", "10:20", "1899/12/30 10:20:00"},
    {"time alone with seconds", "23:59:59", "1899/12/30 23:59:59"},
    {"dashes are not the separator", "2013-01-01", nullptr},
    {"month 13", "2013/13/01", nullptr},
    {"29 February of a common year", "2013/02/29", nullptr},
    {"hour without minutes", "2013/01/01 10", nullptr},
    {"month and day only", "1/2", nullptr},
    {"AM/PM is no Japanese form", "2013/01/01 10:20 PM", nullptr},
    {"minute 60", "10:60", nullptr},
    {"letters", "abc", nullptr},
    {"empty", "", nullptr},
};

TEST(DateTime, ReadsTheJapaneseGeneralForms)
{
    for (const auto& row : kGeneralRows) {
        SCOPED_TRACE(row.name);
        TDateTime value;
        const bool read = TryParseGeneralDateTime(QString::fromUtf8(row.text), value);
        EXPECT_EQ(read, row.expected != nullptr);
        // A refused text is only checked for being refused; its value is not compared.
        if (read && row.expected) {
            EXPECT_EQ(Shown(value), QString::fromUtf8(row.expected));
        }
    }
}

} // namespace
