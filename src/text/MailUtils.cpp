/*
 * Parses and builds mail header values. Addresses and display names come from one shared regular
 * expression, with GetMailName and GetMailAddressAll both built on GetMailAddress. Dates are read
 * through TDateUtility, with a token-by-token fallback for RFC 2822 forms. Outgoing headers get
 * RFC 2047 base64 words, RFC 2822 date text and message ids. Every method is static and uses only
 * its arguments; the compiled pattern is the one piece of state and is built on first use. A date
 * that cannot be read raises Exception, while the address helpers return empty results instead.
 */
#include "text/MailUtils.h"

#include "platform/Exception.h"
#include "platform/Regex.h"
#include "platform/TrimControl.h"
#include "text/Base64.h"
#include "text/DateUtility.h"
#include "text/MECSUtils.h"
#include "text/Utility.Common.h"

#include <QDate>

#include <array>

namespace {

using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

const QString kDateErrorFormat = QStringLiteral("%1:\"%2\" は日付または時刻ではありません");
const QString kDateErrorCode = QStringLiteral("E0313");

// Upper case suits MonthNumber, which compares without regard to case; DateToStrRFC2822 writes the
// title-case names of kTitleMonthNames instead.
constexpr std::array<const char*, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Indexed by QDate::dayOfWeek() % 7, so Sunday must stay at index 0.
constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kTitleMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Only upper-case letters are listed because AllCharsIn upper-cases each character before looking
// it up. Neither set holds a blank, "@" or a double quote, so IsMailAddress refuses the quoted
// local parts that GetMailAddress accepts.
const QString kLocalPartChars =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_!#$%&*+-/=?^_{|}~.");
const QString kDomainChars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_.-");

// Longest base64 text of one encoded word: one line of RFC 2045 base64
// (RFC 2047 section 2 allows 75 characters per word; mail clients read these).
constexpr qsizetype kEncodedWordLength = 76;

// Compiled on the first call and shared by every later one.
const TRegex& AddressPattern()
{
    // A local part of the characters RFC 5322 allows in a dot-atom (or the
    // same in double quotes), "@", then a domain that begins with a letter or
    // digit. Case-sensitive; the classes hold both cases.
    static const TRegex pattern(QStringLiteral(
        "([0-9A-Za-z_!#\\$%&*+\\-\\/=\\?^_{\\|}\\~\\.]+|\"[0-9A-Za-z_!#\\$%&*+\\-\\/=\\?^_{\\|}\\~\\.]+\")"
        "@[0-9A-Za-z][0-9a-zA-Z_\\.-]*"));
    return pattern;
}

// True when each character, upper-cased, is in allowed. An empty text gives true, so callers
// reject empty parts before calling.
bool AllCharsIn(const QString& text, const QString& allowed)
{
    for (const QChar c : text) {
        if (!allowed.contains(c.toUpper()))
            return false;
    }
    return true;
}

// 1 .. 12 for a month name of kMonthNames in any case, 0 otherwise.
int MonthNumber(const QString& token)
{
    for (size_t i = 0; i < kMonthNames.size(); ++i) {
        if (token.compare(QLatin1String(kMonthNames[i]), Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return 0;
}

[[noreturn]] void RaiseDateError(const QString& value)
{
    // Filled piece by piece: the value is mail text and may hold "%1".
    QString message = kDateErrorFormat;
    message.replace(QLatin1String("%1"), kDateErrorCode);
    // kDateErrorFormat holds "%2" once, so at is found, and the code put in for "%1" adds no
    // second "%2".
    const qsizetype at = message.indexOf(QLatin1String("%2"));
    message.replace(at, 2, value);
    throw Exception(message);
}

// Only ASCII letters, digits and "_-=?" pass, so a blank or any non-ASCII character sends the
// whole text to encoding.
bool IsHeaderSafe(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        u == '_' || u == '-' || u == '=' || u == '?';
        if (!ok)
            return false;
    }
    return true;
}

// The chunk is converted to codePage bytes and then to base64. B64HeaderEncode encodes each
// candidate chunk again in full, so its length test sees the exact size of the word.
QByteArray EncodeChunk(const QString& chunk, quint16 codePage)
{
    return TBase64::Encode(TStringUtils::UnicodeToAnsi(chunk, codePage), false);
}

} // namespace

QString TMailUtils::GetMailAddress(const QString& value)
{
    // The pattern cannot match across a line break, so the first match in the
    // whole value is the first match of the first line that has one.
    const QRegularExpressionMatch match = AddressPattern().Match(value);
    return match.hasMatch() ? match.captured(0) : QString();
}

QString TMailUtils::GetMailName(const QString& value)
{
    const QString address = GetMailAddress(value);
    if (address.isEmpty())
        return QString();
    // For "Name <user@host>", at is 6, value.left(5) is "Name " and the trimmed name is "Name".
    // For "<user@host>", at is 1 and no name is taken from the front.
    const qsizetype at = value.indexOf(address);
    // Everything before the address less the one character just before it,
    // normally the "<".
    QString name = at > 1 ? TrimControl(value.left(at - 1)) : QString();
    if (!name.isEmpty()) {
        if (name.endsWith(u'<'))
            name = TrimControl(name.chopped(1));
        if (name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.size() >= 2 ? name.sliced(1, name.size() - 2) : QString();
        if (!name.isEmpty())
            return name;
    }
    // "address (Name)", the old RFC 822 comment form.
    const QString after = TrimControl(value.sliced(at + address.size()));
    if (after.startsWith(u'(') && after.endsWith(u')') && after.size() >= 2)
        return after.sliced(1, after.size() - 2);
    return QString();
}

void TMailUtils::GetMailAddressAll(const QString& value, QStringList& list)
{
    QString rest = value;
    for (;;) {
        const QString address = GetMailAddress(rest);
        if (address.isEmpty())
            return;
        if (!list.contains(address, Qt::CaseInsensitive))
            list.append(address);
        // Each pass drops the text up to the end of the address found, so the loop ends once no
        // address is left.
        rest = rest.sliced(rest.indexOf(address) + address.size());
    }
}

bool TMailUtils::IsMailAddress(const QString& value)
{
    if (TrimControl(value).isEmpty())
        return false;
    // This takes the first "@". A second one lands in the domain and fails there, since
    // kDomainChars holds none.
    const qsizetype at = value.indexOf(u'@');
    if (at <= 0 || at == value.size() - 1)
        return false;
    const QString local = value.left(at);
    const QString domain = value.sliced(at + 1);
    if (TrimControl(local).isEmpty() || TrimControl(domain).isEmpty())
        return false;
    return AllCharsIn(local, kLocalPartChars) && AllCharsIn(domain, kDomainChars);
}

TDateTime TMailUtils::ConvertDateTime(const QString& value)
{
    // Empty text is not parsed; it yields TDateTime(0) instead of an exception.
    if (value.isEmpty())
        return TDateTime(0);
    return TDateUtility::ConvertDateTime(value);
}

TDateTime TMailUtils::ConvertDateTime_RFC2822(const QString& value)
{
    TDateTime parsed;
    // A parse that gives date-time 0 is treated like a refusal, and the text is read again token
    // by token below.
    if (TryParseInternetDate(value, parsed) && parsed.Value() != 0)
        return parsed;
    if (value.isEmpty())
        RaiseDateError(value);

    QString text = value;
    // Drops a leading weekday such as "Tue," together with its comma.
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text = text.sliced(comma + 1);
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    // A missing token reads as "" instead of indexing past the list.
    const auto token = [&tokens](qsizetype i) { return i < tokens.size() ? tokens[i] : QString(); };
    QString day, month;
    // Day and month are taken in either order. A month name becomes its number, e.g. "Jan" gives
    // "1".
    if (MonthNumber(token(0)) != 0) {
        month = token(0);
        day = token(1);
    } else {
        day = token(0);
        month = token(1);
    }
    const QString year = token(2);
    const QString time = token(3);
    if (const int number = MonthNumber(month))
        month = QString::number(number);

    // The zone: four characters after the first "-" of what follows the
    // year, else after the first "+"; -hhmm and +hhmm move the time to UTC+9.
    const QString rest = tokens.mid(3).join(u' ');
    // For "Tue, 1 Jan 2013 09:00:00 +0900" the tokens are 1, Jan, 2013, 09:00:00 and +0900. rest
    // is then "09:00:00 +0900", hhmm is 900, the offset is 0.375 day and shiftDays is 0. For
    // -0500, hhmm 500 gives 9/24 + 5/24, moving the time 14 hours ahead.
    double shiftDays = 0;
    qsizetype sign = rest.indexOf(u'-');
    bool minus = sign >= 0;
    if (!minus)
        sign = rest.indexOf(u'+');
    if (sign >= 0) {
        bool ok = false;
        const int hhmm = rest.sliced(sign + 1).left(4).toInt(&ok);
        if (ok && hhmm >= 0) {
            // Hours over 24 plus minutes over 1440 give a fraction of a day, the unit that Value()
            // and shiftDays are added in.
            const double offset = (hhmm / 100) / 24.0 + (hhmm % 100) / 1440.0;
            shiftDays = 9 / 24.0 + (minus ? offset : -offset);
        }
    }

    try {
        // Any Exception from the general parser is reported as E0313 with the original value, not
        // the rebuilt text.
        const TDateTime local = ConvertDateTime(year + u'/' + month + u'/' + day + u' ' + time);
        return TDateTime(local.Value() + shiftDays);
    } catch (const Exception&) {
        RaiseDateError(value);
    }
}

QString TMailUtils::DateToStrRFC2822(TDateTime dateTime)
{
    const TDateTime::TParts parts = dateTime.Decode();
    const QDate date(parts.Year, parts.Month, parts.Day);
    // QDate counts Monday as 1 and Sunday as 7.
    const int weekday = date.dayOfWeek() % 7;
    // Only the zone text is fixed; dateTime is written as given, with no conversion to UTC+9.
    return QLatin1String(kDayNames[size_t(weekday)]) + QStringLiteral(", ") + QString::number(parts.Day) +
           u' ' + QLatin1String(kTitleMonthNames[size_t(parts.Month - 1)]) + u' ' +
           FormatDateTime(QStringLiteral("yyyy hh:nn:ss"), dateTime) + QStringLiteral(" +0900 (JST)");
}

QStringList TMailUtils::ToBodyStringArray(const QStringList& strings)
{
    QStringList lines;
    lines.reserve(strings.size());
    for (const QString& line : strings)
        lines.append(MecsMappingFix_JISX0208ToUnicode(line));
    return lines;
}

QString TMailUtils::ConvertJis(const QString& str)
{
    return MecsMappingFix_UnicodeToJISX0208(str);
}

QString TMailUtils::ConvertCharSet(const QString& str, quint16 codePage)
{
    // Only 50220 goes through the JIS X 0208 mapping fix.
    return codePage == 50220 ? ConvertJis(str) : str;
}

QString TMailUtils::B64HeaderEncode(const QString& str, quint16 codePage)
{
    if (str.isEmpty() || IsHeaderSafe(str))
        return str;
    const QString charset = TCodePage::CodePageToCharset(codePage).toUpper();
    QStringList words;
    const auto addWord = [&words, &charset](const QByteArray& encoded) {
        // Every word after the first starts with a blank, so joining with CR LF gives the folded
        // form CR LF space.
        QString word = words.isEmpty() ? QString() : QStringLiteral(" ");
        word += QStringLiteral("=?") + charset + QStringLiteral("?B?") + QString::fromLatin1(encoded) +
                QStringLiteral("?=");
        words.append(word);
    };

    QString chunk;
    QByteArray encoded;
    // Packing is greedy: each character is tried on the current chunk. When the chunk's base64
    // would pass 76 characters (57 bytes), the previous encoding becomes a word and the character
    // starts a new chunk. A single character whose encoding alone passes the limit still becomes
    // one word, because chunk is empty at that point.
    for (qsizetype i = 0; i < str.size();) {
        // A surrogate pair is one character: split, each half would become "?".
        const qsizetype length =
            (str[i].isHighSurrogate() && i + 1 < str.size() && str[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString character = str.sliced(i, length);
        i += length;
        const QByteArray longer = EncodeChunk(chunk + character, codePage);
        if (longer.size() > kEncodedWordLength && !chunk.isEmpty()) {
            addWord(encoded);
            chunk = character;
            encoded = EncodeChunk(chunk, codePage);
        } else {
            chunk += character;
            encoded = longer;
        }
    }
    if (!chunk.isEmpty())
        addWord(encoded);

    QString result = words.join(QStringLiteral("\r\n"));
    qsizetype end = result.size();
    while (end > 0 && (result[end - 1] == u' ' || result[end - 1] == u'\r' || result[end - 1] == u'\n'))
        --end;
    result.truncate(end);
    return result;
}

QString TMailUtils::GenerateMessageId(const QString& mailAddress, int sequenceNumber, TDateTime dateTime)
{
    // "Name <user@domain>" gives the address in the angle brackets.
    QString address = mailAddress;
    const qsizetype open = address.indexOf(u'<');
    const qsizetype close = open >= 0 ? address.indexOf(u'>', open) : -1;
    // close > open holds only when "<" is found with a ">" after it; otherwise the whole text is
    // taken as the address.
    if (close > open)
        address = address.sliced(open + 1, close - open - 1);
    address = TrimControl(address);
    // The last "@": a quoted local part may hold one.
    const qsizetype at = address.lastIndexOf(u'@');
    // With no "@", the whole text is the user and the domain is empty.
    const QString user = at >= 0 ? address.left(at) : address;
    const QString domain = at >= 0 ? address.sliced(at + 1) : QString();

    // The cast turns a negative number into its 32-bit form, so -1 gives "FFFFFFFF". A small value
    // is padded: 10 gives "A" and then "000A".
    QString sequence = QString::number(quint32(sequenceNumber), 16).toUpper();
    if (sequence.size() < 4)
        sequence = QString(4 - sequence.size(), u'0') + sequence;
    return u'<' + FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), dateTime) + u'.' + sequence + u'.' +
           QString::fromLatin1(TBase64::Encode(user.toUtf8(), false)) + u'@' + domain + u'>';
}
