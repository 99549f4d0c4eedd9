#pragma once

#include "mail/BasicMail.h"
#include "platform/DateTime.h"

#include <QString>

#include <memory>

class TParsedMail;

// Sample mails of the search tests, made by hand. Body and header bytes in
// UTF-8 from the code charts: Ａ U+FF21 EF BC A1, Ｂ U+FF22 EF BC A2, Ｃ U+FF23
// EF BC A3, ß U+00DF C3 9F, 検 U+691C E6 A4 9C, 索 U+7D22 E7 B4 A2, け U+3051
// E3 81 91, ん U+3093 E3 82 93, さ U+3055 E3 81 95, く U+304F E3 81 8F.
namespace SearchFixtures {

// From Taro, to hanako, Cc jiro, subject "xABCx DEF", dated
// 2014-11-23 09:05:00 +0900, body lines "Hello ＡＢＣ straße", "検索",
// "けんさく".
RawLines FullMail();
// No Date header; subject "no date", body "plain".
RawLines MailWithoutDate();
// Multipart with the attachment "report.txt"; subject "with attachment",
// dated 2014-11-24 10:00:00 +0900.
RawLines MailWithAttachment();
// Header lines ("Subject: " + subject, and so on) and a one-line body.
RawLines SimpleMail(const char* subject, const char* body);

// A view over a TMail parsed from lines.
std::unique_ptr<TParsedMail> ViewOf(const RawLines& lines);

// Local wall time.
TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0);

} // namespace SearchFixtures
