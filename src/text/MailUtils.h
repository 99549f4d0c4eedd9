#pragma once

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

// Mail address, display name and mail date helpers, plus the encoders for
// composing a mail (RFC 2047 header words, message ids, RFC 2822 dates).
// Stateless class methods; the address pattern is compiled once.
class TMailUtils {
public:
    TMailUtils() = delete;

    // The first e-mail address in the value (quotes of a quoted local part
    // kept), "" when there is none. Never raises.
    static QString GetMailAddress(const QString& value);
    // The display name that goes with GetMailAddress: the text before it
    // without "<" and surrounding double quotes, else a "(comment)" after
    // it; "" for a bare address or no address. Never raises.
    static QString GetMailName(const QString& value);
    // Appends every address of the value, in order, that list does not hold
    // yet (compared case-insensitively).
    static void GetMailAddressAll(const QString& value, QStringList& list);
    // Whether the value is one plain address (local part and domain of the
    // allowed characters only, no blank anywhere). Never raises.
    static bool IsMailAddress(const QString& value);

    // "" gives date-time 0 (1899-12-30 00:00); any other text goes to
    // TDateUtility::ConvertDateTime (an Internet date in local time, else the
    // general forms). Raises Exception for a text that is no date.
    static TDateTime ConvertDateTime(const QString& value);
    // RFC 2822 dates that the Internet-date parser refuses, read token by
    // token ("day month year time zone" or "month day year time zone"); the
    // result is shifted to UTC+9. Raises Exception "E0313:"<value>" は日付
    // または時刻ではありません" when the text cannot be read.
    static TDateTime ConvertDateTime_RFC2822(const QString& value);
    // "Tue, 1 Jan 2013 09:00:00 +0900 (JST)": the zone text is always +0900.
    static QString DateToStrRFC2822(TDateTime dateTime);

    // Every line through the JIS X 0208 to Unicode mapping fix.
    static QStringList ToBodyStringArray(const QStringList& strings);
    // The Unicode to JIS X 0208 mapping fix.
    static QString ConvertJis(const QString& str);
    // ConvertJis for code page 50220, the text unchanged otherwise.
    static QString ConvertCharSet(const QString& str, quint16 codePage);
    // RFC 2047 "B" encoded words of the text in codePage, each at most 76
    // characters of base64, folded with CR LF and a space. A text of only
    // letters, digits, "_", "-", "=" and "?" (or "") comes back unchanged.
    static QString B64HeaderEncode(const QString& str, quint16 codePage);
    // "<yyyymmddhhnnsszzz.SEQ.USER@DOMAIN>": SEQ at least four upper-case
    // hexadecimal digits, USER the base64 of the UTF-8 user name.
    static QString GenerateMessageId(const QString& mailAddress, int sequenceNumber,
                                     TDateTime dateTime);
};
