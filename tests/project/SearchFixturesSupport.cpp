/*
 * Builds the raw mail lines, parsed views and local timestamps that the search tests share. The
 * fixed mails are byte lines passed through Lines, while SimpleMail assembles its lines directly.
 * ViewOf parses lines with EmlMail and wraps the result in a TParsedMail. At gives the TDateTime
 * that parsed dates are compared against.
 */
#include "project/SearchFixturesSupport.h"

#include "TestSupport.h"
#include "EmlMailSupport.h"
#include "mail/Mail.h"
#include "project/TParsedMail.h"

namespace SearchFixtures {

RawLines FullMail()
{
    return Lines({
        "From: Taro Yamada <taro@example.jp>",
        "To: hanako@example.jp",
        "Cc: jiro@example.jp",
        "Subject: xABCx DEF",
        "Date: Sun, 23 Nov 2014 09:05:00 +0900",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=UTF-8",
        "Content-Transfer-Encoding: 8bit",
        "",
        "Hello \xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3 stra\xC3\x9F" "e",
        "\xE6\xA4\x9C\xE7\xB4\xA2",
        "\xE3\x81\x91\xE3\x82\x93\xE3\x81\x95\xE3\x81\x8F",
    });
}

RawLines MailWithoutDate()
{
    return Lines({
        "From: nodate@example.jp",
        "To: someone@example.jp",
        "Subject: no date",
        "",
        "plain",
    });
}

RawLines MailWithAttachment()
{
    return Lines({
        "From: c@example.jp",
        "To: d@example.jp",
        "Subject: with attachment",
        "Date: Mon, 24 Nov 2014 10:00:00 +0900",
        "MIME-Version: 1.0",
        "Content-Type: multipart/mixed; boundary=\"BND\"",
        "",
        "--BND",
        "Content-Type: text/plain; charset=US-ASCII",
        "",
        "see the file",
        "--BND",
        "Content-Type: text/plain; name=\"report.txt\"",
        "Content-Disposition: attachment; filename=\"report.txt\"",
        "Content-Transfer-Encoding: base64",
        "",
        "aGVsbG8=",
        "--BND--",
    });
}

RawLines SimpleMail(const char* subject, const char* body)
{
    // The empty QByteArray is the blank line that ends the header, so body is the only body line
    // and the mail has no To or MIME headers.
    return RawLines{QByteArray("From: s@example.jp"), QByteArray("Subject: ") + subject,
                    QByteArray("Date: Sat, 1 Mar 2014 12:00:00 +0900"), QByteArray(), QByteArray(body)};
}

std::unique_ptr<TParsedMail> ViewOf(const RawLines& lines)
{
    // The caller owns the returned view; each call parses lines afresh.
    return std::make_unique<TParsedMail>(EmlMail(lines));
}

TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms)
{
    // The encoded date and the encoded time of day are summed into one value, so the hour, minute,
    // second and ms all add onto the given day.
    return TDateTime(TDateTime::EncodeDate(year, month, day).Value()
                     + TDateTime::EncodeTime(hour, minute, second, ms).Value());
}

} // namespace SearchFixtures
