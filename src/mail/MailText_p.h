#pragma once

#include <QByteArray>
#include <QString>

namespace MailText {

// A raw header value with its RFC 2047 words decoded; codePage for the rest.
QString DecodeHeader(const QByteArray& value, int codePage);
// Bytes to text; CodePageUnknown detects the charset first.
QString ConvertToUnicode(const QByteArray& bytes, int codePage);

}
