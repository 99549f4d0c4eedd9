#include "platform/DateTime.h"

#include "platform/Exception.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kSecondsPerDay = 86400;
// 1899-12-30, day 0 of TDateTime, counted from 1970-01-01.
constexpr qint64 kDayZeroFromUnix = -25569;
// Two-digit years in the general forms land within this many years before
// this year, or later (the Windows run-time library's default window).
constexpr int kTwoDigitYearWindow = 50;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// algorithm), and back.
qint64 DaysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(qint64 z, int& year, int& month, int& day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

bool IsValidDate(int y, int m, int d)
{
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool IsValidTime(int h, int n, int s, int ms)
{
    return h >= 0 && h <= 23 && n >= 0 && n <= 59 && s >= 0 && s <= 59 && ms >= 0 && ms <= 999;
}

// The text of a formatted date, built without a string per field.
using TFormatted = QVarLengthArray<QChar, 64>;

// QString::number(value) right-justified with "0" to width, appended to out.
void AppendPadded(TFormatted& out, int value, int width)
{
    char digits[16];
    int size = 0;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[size++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[size++] = '-';
    for (int i = size; i < width; ++i)
        out.append(QLatin1Char('0'));
    while (size > 0)
        out.append(QLatin1Char(digits[--size]));
}

bool IsAsciiDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool IsAsciiLetters(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

// A number of 1..maxDigits ASCII digits.
bool ReadNumber(QStringView s, int maxDigits, int& value)
{
    if (!IsAsciiDigits(s) || s.size() > maxDigits)
        return false;
    value = 0;
    for (const QChar c : s)
        value = value * 10 + (c.unicode() - u'0');
    return true;
}

// h:n or h:n:s with one or two digits each.
bool ReadTime(QStringView s, int& h, int& n, int& sec)
{
    const qsizetype first = s.indexOf(QLatin1Char(':'));
    if (first < 0)
        return false;
    const qsizetype second = s.indexOf(QLatin1Char(':'), first + 1);
    if (second >= 0 && s.indexOf(QLatin1Char(':'), second + 1) >= 0)
        return false;
    sec = 0;
    if (second < 0)
        return ReadNumber(s.first(first), 2, h) && ReadNumber(s.sliced(first + 1), 2, n);
    return ReadNumber(s.first(first), 2, h) && ReadNumber(s.sliced(first + 1, second - first - 1), 2, n)
        && ReadNumber(s.sliced(second + 1), 2, sec);
}

// --- Internet dates ---------------------------------------------------------

const char* const kMonthNames[] = {"january", "february", "march", "april", "may", "june", "july",
                                   "august", "september", "october", "november", "december"};
const char* const kDayNames[] = {"sunday", "monday", "tuesday", "wednesday",
                                 "thursday", "friday", "saturday"};

// The three-letter abbreviation, a longer prefix of the full name ("Sept"),
// or the full name, in any case.
bool MatchesName(QLatin1StringView lower, const char* full)
{
    const qsizetype len = lower.size();
    if (len < 3 || len > static_cast<qsizetype>(std::strlen(full)))
        return false;
    return QLatin1StringView(full, len) == lower;
}

int MonthOf(QLatin1StringView lower)
{
    for (int i = 0; i < 12; ++i) {
        if (MatchesName(lower, kMonthNames[i]))
            return i + 1;
    }
    return 0;
}

bool IsDayName(QLatin1StringView lower)
{
    for (const char* name : kDayNames) {
        if (MatchesName(lower, name))
            return true;
    }
    return false;
}

// Offsets in minutes east of UTC of the zone names RFC 822 section 5 lists,
// plus JST, which Japanese mailers write.
bool ZoneOfName(QLatin1StringView lower, int& minutes)
{
    static const struct {
        const char* name;
        int minutes;
    } kZones[] = {
        {"ut", 0},         {"utc", 0},        {"gmt", 0},        {"z", 0},          {"jst", 9 * 60},
        {"est", -5 * 60},  {"edt", -4 * 60},  {"cst", -6 * 60},  {"cdt", -5 * 60},  {"mst", -7 * 60},
        {"mdt", -6 * 60},  {"pst", -8 * 60},  {"pdt", -7 * 60},
    };
    for (const auto& zone : kZones) {
        if (lower == QLatin1StringView(zone.name)) {
            minutes = zone.minutes;
            return true;
        }
    }
    return false;
}

// +hhmm, +hh:mm, +hmm or +hh; the sign is the first character.
bool ReadNumericZone(QStringView s, int& minutes)
{
    // The digits after the sign, colons left out: 1 to 4 of them.
    int digits = 0;
    int value = 0;
    for (const QChar c : s.sliced(1)) {
        if (c == QLatin1Char(':'))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || ++digits > 4)
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (digits == 0)
        return false;
    const int hours = digits <= 2 ? value : value / 100;
    const int mins = digits <= 2 ? 0 : value % 100;
    if (hours > 23 || mins > 59)
        return false;
    minutes = (hours * 60 + mins) * (s.front() == QLatin1Char('-') ? -1 : 1);
    return true;
}

struct InternetDate {
    int year = -1, month = 0, day = -1;
    int hour = 0, minute = 0, second = 0;
    bool hasTime = false;
    bool hasNumericZone = false;
    bool hasZone = false;
    int zoneMinutes = 0;
};

// Removes RFC 5322 comments, nested ones and quoted pairs included; their
// text goes to comments. An unclosed comment runs to the end.
QString StripComments(const QString& text, QString& comments)
{
    QString clean;
    clean.reserve(text.size());
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (depth > 0 && c == QLatin1Char('\\') && i + 1 < text.size()) {
            comments.append(text[++i]);
        } else if (c == QLatin1Char('(')) {
            ++depth;
            comments.append(QLatin1Char(' '));
        } else if (c == QLatin1Char(')') && depth > 0) {
            --depth;
            comments.append(QLatin1Char(' '));
        } else if (depth > 0) {
            comments.append(c);
        } else {
            clean.append(c == QLatin1Char(')') ? QLatin1Char(' ') : c);
        }
    }
    return clean;
}

bool ReadToken(QStringView token, InternetDate& date)
{
    if (IsAsciiDigits(token)) {
        int value = 0;
        if (!ReadNumber(token, 4, value))
            return false;
        if (token.size() <= 2 && date.day < 0)
            date.day = value;
        else if (date.year < 0)
            date.year = token.size() == 2 ? (value < 50 ? 2000 + value : 1900 + value)
                      : token.size() == 3 ? 1900 + value
                                          : value;
        else
            return false;
        return true;
    }
    if (token.contains(QLatin1Char(':')) && token.front().isDigit()) {
        if (date.hasTime)
            return false;
        date.hasTime = true;
        return ReadTime(token, date.hour, date.minute, date.second);
    }
    if (token.front() == QLatin1Char('+') || token.front() == QLatin1Char('-')) {
        int minutes = 0;
        if (!ReadNumericZone(token, minutes))
            return false;
        if (!date.hasNumericZone) {
            date.hasNumericZone = date.hasZone = true;
            date.zoneMinutes = minutes;
        }
        return true;
    }
    // "GMT+0900", written by some web mailers.
    for (const char* prefix : {"gmt", "utc"}) {
        if (token.size() > 4 && token.startsWith(QLatin1StringView(prefix), Qt::CaseInsensitive)
            && (token[3] == QLatin1Char('+') || token[3] == QLatin1Char('-')))
            return ReadToken(token.sliced(3), date);
    }
    if (!IsAsciiLetters(token))
        return false;
    // The names are read lower-cased; none is longer than nine letters.
    char lowered[16];
    const qsizetype length = std::min<qsizetype>(token.size(), sizeof lowered);
    for (qsizetype i = 0; i < length; ++i)
        lowered[i] = char(token[i].unicode() | 0x20);
    const QLatin1StringView lower(lowered, token.size() <= qsizetype(sizeof lowered) ? length : 0);
    if (IsDayName(lower))
        return true;
    if (const int month = MonthOf(lower)) {
        if (date.month != 0)
            return false;
        date.month = month;
        return true;
    }
    int minutes = 0;
    if (ZoneOfName(lower, minutes)) {
        if (!date.hasZone) {
            date.hasZone = true;
            date.zoneMinutes = minutes;
        }
        return true;
    }
    // RFC 822's military letters have their signs reversed, so RFC 5322 4.3
    // reads them, and any other unknown zone name after the time, as UTC.
    if (token.size() == 1 || date.hasTime) {
        date.hasZone = true;
        return true;
    }
    return false;
}

// A zone name inside a comment, "Tue, 1 Jan 2013 09:00:00 (JST)", when no
// zone stands outside one.
void ZoneFromComments(const QString& comments, InternetDate& date)
{
    qsizetype i = 0;
    while (i < comments.size()) {
        qsizetype end = i;
        while (end < comments.size() && IsAsciiLetters(QStringView(comments).mid(end, 1)))
            ++end;
        int minutes = 0;
        if (end - i > 1 && ZoneOfName(QLatin1StringView(comments.mid(i, end - i).toLower().toLatin1()), minutes)) {
            date.hasZone = true;
            date.zoneMinutes = minutes;
            return;
        }
        i = end + 1;
    }
}

bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Calls take(token) for each run of characters between blanks and commas
// of text, in order, while it returns true; false when one returned false.
template <typename Take>
bool ForEachToken(QStringView text, Take take)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || IsBlank(text[i]) || text[i] == QLatin1Char(',');
        if (blank && start >= 0) {
            if (!take(text.sliced(start, i - start)))
                return false;
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return true;
}

QStringList SplitAtBlanks(const QString& text)
{
    QStringList tokens;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || IsBlank(text[i]) || text[i] == QLatin1Char(',');
        if (blank && start >= 0) {
            tokens.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return tokens;
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool TDateTime::TryEncode(const TParts& p, TDateTime& result)
{
    if (!IsValidDate(p.Year, p.Month, p.Day) || !IsValidTime(p.Hour, p.Minute, p.Second, p.Millisecond))
        return false;
    const double date = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) - kDayZeroFromUnix);
    const double time =
        static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond) / kMsPerDay;
    result = TDateTime(date >= 0 ? date + time : date - time);
    return true;
}

TDateTime TDateTime::Encode(const TParts& parts)
{
    TDateTime result;
    if (!TryEncode(parts, result))
        throw Exception(QStringLiteral("日付のエンコードに対する引数が無効です。"));
    return result;
}

TDateTime TDateTime::EncodeDate(int year, int month, int day)
{
    TParts parts;
    parts.Year = year;
    parts.Month = month;
    parts.Day = day;
    return Encode(parts);
}

TDateTime TDateTime::EncodeTime(int hour, int minute, int second, int millisecond)
{
    TParts parts;
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    parts.Millisecond = millisecond;
    return Encode(parts);
}

TDateTime::TParts TDateTime::Decode() const
{
    // Rounding the whole value, then cutting days off towards zero, keeps the
    // time of day of negative values counted away from zero.
    const qint64 totalMs = std::llround(FValue * kMsPerDay);
    const qint64 days = totalMs / kMsPerDay;
    qint64 ms = std::llabs(totalMs) % kMsPerDay;
    TParts p;
    CivilFromDays(days + kDayZeroFromUnix, p.Year, p.Month, p.Day);
    p.Millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.Second = static_cast<int>(ms % 60);
    ms /= 60;
    p.Minute = static_cast<int>(ms % 60);
    p.Hour = static_cast<int>(ms / 60);
    return p;
}

TDateTime TDateTime::DatePart() const
{
    const TParts p = Decode();
    return EncodeDate(p.Year, p.Month, p.Day);
}

TDateTime TDateTime::TimePart() const
{
    const TParts p = Decode();
    return EncodeTime(p.Hour, p.Minute, p.Second, p.Millisecond);
}

TDateTime TDateTime::Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime TDateTime::Today()
{
    return Now().DatePart();
}

QDateTime TDateTime::ToQDateTime() const
{
    const TParts p = Decode();
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.Millisecond),
                     Qt::LocalTime);
}

TDateTime TDateTime::FromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return TDateTime();
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    TDateTime result;
    TryEncode({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()}, result);
    return result;
}

QString FormatDateTime(const QString& pattern, TDateTime value)
{
    const TDateTime::TParts p = value.Decode();
    // Pattern letters are ASCII: other characters are lower-cased only to
    // tell where a run of them ends.
    const auto lower = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x80 ? char16_t(u >= u'A' && u <= u'Z' ? u + 0x20 : u) : c.toLower().unicode();
    };
    const auto append = [](TFormatted& out, QStringView text) { out.append(text.data(), text.size()); };
    TFormatted out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            append(out, QStringView(pattern).mid(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const char16_t letter = lower(c);
        qsizetype run = 1;
        while (i + run < pattern.size() && lower(pattern[i + run]) == letter)
            ++run;
        switch (letter) {
        case 'y':
            AppendPadded(out, run <= 2 ? p.Year % 100 : p.Year, run <= 2 ? 2 : 4);
            break;
        case 'm':
            AppendPadded(out, p.Month, run >= 2 ? 2 : 1);
            break;
        case 'd':
            AppendPadded(out, p.Day, run >= 2 ? 2 : 1);
            break;
        case 'h':
            AppendPadded(out, p.Hour, run >= 2 ? 2 : 1);
            break;
        case 'n':
            AppendPadded(out, p.Minute, run >= 2 ? 2 : 1);
            break;
        case 's':
            AppendPadded(out, p.Second, run >= 2 ? 2 : 1);
            break;
        case 'z':
            AppendPadded(out, p.Millisecond, run >= 3 ? 3 : 1);
            break;
        default:
            append(out, QStringView(pattern).mid(i, run));
            break;
        }
        i += run;
    }
    return QString(out.constData(), out.size());
}

namespace {

// tzset reads the zone again on every call (a stat of the zone file, under
// the C library's lock every thread shares), and every mail a search reads
// has a date: each thread calls it on its first date and when TZ changed.
void ReadZoneIfChanged()
{
    thread_local bool read = false;
    thread_local std::optional<std::string> lastTz;  // none while TZ is not set
    const char* const tz = std::getenv("TZ");
    if (read && (tz ? lastTz && *lastTz == tz : !lastTz))
        return;
    tzset();
    read = true;
    lastTz = tz ? std::optional<std::string>(tz) : std::nullopt;
}

} // namespace

bool TryParseInternetDate(const QString& text, TDateTime& result)
{
    // Every mail a search reads may have its date read: the text is taken
    // apart in views, with no string made for a token. Most dates have no
    // comment, and are read where they stand.
    QString comments;
    QString stripped;
    QStringView clean = text;
    if (text.contains(QLatin1Char('(')) || text.contains(QLatin1Char(')'))) {
        stripped = StripComments(text, comments);
        clean = stripped;
    }
    InternetDate date;
    const bool read = ForEachToken(clean, [&](QStringView token) {
        // "01-Jan-2013" of RFC 850 dates; a leading sign is a zone.
        const bool dashed = token.contains(QLatin1Char('-')) && token.front() != QLatin1Char('-')
                         && token.front() != QLatin1Char('+')
                         && !token.startsWith(QLatin1StringView("GMT"), Qt::CaseInsensitive)
                         && !token.startsWith(QLatin1StringView("UTC"), Qt::CaseInsensitive);
        if (!dashed)
            return ReadToken(token, date);
        // The pieces between dashes, empty ones skipped.
        qsizetype start = 0;
        while (start <= token.size()) {
            qsizetype end = token.indexOf(QLatin1Char('-'), start);
            if (end < 0)
                end = token.size();
            if (end > start && !ReadToken(token.sliced(start, end - start), date))
                return false;
            start = end + 1;
        }
        return true;
    });
    if (!read)
        return false;
    if (date.year < 0 || date.month == 0 || date.day < 0)
        return false;
    // A leap second (RFC 5322 3.3 allows 60) is kept within its minute.
    if (date.second == 60)
        date.second = 59;
    if (!IsValidDate(date.year, date.month, date.day) || !IsValidTime(date.hour, date.minute, date.second, 0))
        return false;
    if (!date.hasZone)
        ZoneFromComments(comments, date);

    const qint64 utc = DaysFromCivil(date.year, date.month, date.day) * kSecondsPerDay
                     + (date.hour * 60 + date.minute - date.zoneMinutes) * 60 + date.second;
    // The offset the system zone had at that instant (summer time included),
    // read afresh when TZ has changed.
    ReadZoneIfChanged();
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return false;
    return TDateTime::TryEncode({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                 local.tm_min, local.tm_sec, 0},
                                result);
}

bool TryParseGeneralDateTime(const QString& text, TDateTime& result)
{
    const QStringList tokens = SplitAtBlanks(TrimBlanks(text));
    if (tokens.isEmpty() || tokens.size() > 2 || text.contains(QLatin1Char(',')))
        return false;
    TDateTime::TParts p;
    QString timeText;
    if (tokens.size() == 2 || tokens[0].contains(QLatin1Char('/'))) {
        const QList<QStringView> fields = QStringView(tokens[0]).split(QLatin1Char('/'));
        if (fields.size() != 3 || !ReadNumber(fields[0], 4, p.Year) || !ReadNumber(fields[1], 2, p.Month)
            || !ReadNumber(fields[2], 2, p.Day))
            return false;
        if (fields[0].size() <= 2) {
            const int base = QDate::currentDate().year() - kTwoDigitYearWindow;
            p.Year += base / 100 * 100;
            if (p.Year < base)
                p.Year += 100;
        }
        if (tokens.size() == 2)
            timeText = tokens[1];
    } else {
        timeText = tokens[0];
    }
    if (!timeText.isEmpty() && !ReadTime(timeText, p.Hour, p.Minute, p.Second))
        return false;
    return TDateTime::TryEncode(p, result);
}
