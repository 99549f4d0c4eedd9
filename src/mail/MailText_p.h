#pragma once

#include <QByteArray>
#include <QIODevice>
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

QByteArray DecodeBase64(const QByteArray& text);
QByteArray DecodeQuotedPrintable(const QByteArray& text);

// Percent-decoding of an RFC 2231 value read as code page 437; raises
// Exception on a malformed escape.
QByteArray UrlDecode437(const QString& text);

// Lines at CR LF, CR or LF; no empty line after a final break.
QStringList SplitLine(const QString& text);

// Characters that Windows forbids in file names replaced one for one.
QString GetUsingFileName(const QString& name);

// Base64 across calls: a packet split between two calls still decodes.
class TBase64Decoder {
public:
    void Decode(QIODevice& stream, const QByteArray& piece);
    void Flush(QIODevice& stream);

private:
    QByteArray FLeft;
};

// Appends the bytes one uuencoded line stands for.
void UUDecodeLine(QIODevice& output, const QByteArray& line);

}
