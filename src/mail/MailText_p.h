#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The byte-to-text conversions and decoders the mail model needs, gathered in
// one place so the model reads as the algorithm it follows.
namespace MailText {

inline constexpr int CodePageUnknown = 0xFFFF;
inline constexpr int DetectBufferSize = 102400;

// A raw header value with its RFC 2047 words decoded; codePage for the rest.
QString DecodeHeader(const QByteArray& value, int codePage);
// Bytes to text; CodePageUnknown detects the charset first.
QString ConvertToUnicode(const QByteArray& bytes, int codePage);
// Bytes to text with a fixed code page (CodePageUnknown widens each byte).
QString ToUnicode(const QByteArray& bytes, int codePage);
// The code page detected over at most DetectBufferSize bytes, or CodePageUnknown.
int CheckCharset(const QByteArray& bytes);
// The code page of a charset name; of the first alias found in a text.
int CodePageOfCharset(const QString& charset);
int CodePageFromString(const QString& text);
// Text to bytes in the system ANSI code page.
QByteArray ToSystemAnsi(const QString& text);
// The low byte of every UTF-16 unit.
QByteArray UniToRaw(const QString& text);

// Percent-decoding of an RFC 2231 value read as code page 437; raises
// Exception on a malformed escape.
QByteArray UrlDecode437(const QString& text);

// Lines at CR LF, CR or LF; no empty line after a final break.
QStringList SplitLine(const QString& text);

// Characters that Windows forbids in file names replaced one for one.
QString GetUsingFileName(const QString& name);

}
