#pragma once

#include <QDateTime>
#include <QString>

#include <compare>

// A point in local wall time as days since 1899-12-30 00:00, the fraction
// being the time of day (0.5 is noon). Days before 1899-12-30 are negative
// with the time of day counted away from zero, so -1.25 is 1899-12-29 06:00.
class TDateTime {
public:
    struct TParts {
        int Year = 1899, Month = 12, Day = 30;
        int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    };

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : FValue(value) {}
    constexpr double Value() const { return FValue; }
    friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;

    // False (result untouched) for a field out of range: year 1..9999, a day
    // the month has, hour 0..23, minute and second 0..59, ms 0..999.
    static bool TryEncode(const TParts& parts, TDateTime& result);
    // As TryEncode; raises Exception for a field out of range.
    static TDateTime Encode(const TParts& parts);
    static TDateTime EncodeDate(int year, int month, int day);
    static TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

    // The fields, rounded to the millisecond first (the carry goes into the
    // day), so a value a hair below 09:05:00 reads 09:05:00, not 09:04:59.
    TParts Decode() const;
    // Midnight of the day; the time of day alone (on 1899-12-30).
    TDateTime DatePart() const;
    TDateTime TimePart() const;

    static TDateTime Now();
    static TDateTime Today();
    // Local time, to the millisecond. An invalid QDateTime gives 0.
    QDateTime ToQDateTime() const;
    static TDateTime FromQDateTime(const QDateTime& value);

private:
    double FValue = 0.0;
};

// Formats with the pattern letters of the Windows run-time library, case-
// insensitively: yyyy (yy: two digits), m/mm month, d/dd day, h/hh hour
// 0-23, n/nn minute, s/ss second, z/zzz millisecond; a run of one letter
// is unpadded, of two (three for z) zero-padded. Text in single or double
// quotes is copied without the quotes; "/" and ":" are the Japanese date and
// time separators themselves; every other character is copied.
QString FormatDateTime(const QString& pattern, TDateTime value);

// A mail date of RFC 5322 section 3.3 read leniently (obsolete forms of
// section 4.3 included) and converted to local time with the offset the
// system zone had at that instant. Accepts comments anywhere, with or
// without weekday (a wrong one is ignored), missing seconds, two- and
// three-digit years, "01-Jan-2013" dates, ctime order ("Jan 1 09:00:00
// 2013"), zones +hhmm/+hh:mm, UT, UTC, GMT, JST, the North American names,
// military letters and unknown names (both read as UTC, RFC 5322 4.3), and
// a zone named only inside a comment. No time gives midnight, no zone UTC.
// False when the text is no such date.
bool TryParseInternetDate(const QString& text, TDateTime& result);

// The fixed Japanese general forms, never the machine's locale:
// yyyy/m/d or yy/m/d (a two-digit year within 50 years of this year),
// each optionally followed by blanks and h:n or h:n:s, or such a time
// alone (giving a time on 1899-12-30). Blanks around the text are ignored.
// False when the text is none of these or names an impossible date.
bool TryParseGeneralDateTime(const QString& text, TDateTime& result);
