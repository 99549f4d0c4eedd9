#pragma once

#include <QByteArray>
#include <QString>

// The byte-to-text conversions the mail model needs, in one place.
namespace MailText {

inline constexpr int CodePageUnknown = 0xFFFF;

// A raw header value with its RFC 2047 words decoded; codePage for the rest.
QString DecodeHeader(const QByteArray& value, int codePage);
// Bytes to text; CodePageUnknown detects the charset first.
QString ConvertToUnicode(const QByteArray& bytes, int codePage);

}
