#include "mail/MailText_p.h"

#include <QStringDecoder>

namespace MailText {

QString DecodeHeader(const QByteArray& value, int)
{
    return QString::fromLatin1(value);
}

QString ConvertToUnicode(const QByteArray& bytes, int)
{
    return QString::fromLatin1(bytes);
}

QString ToUnicode(const QByteArray& bytes, int codePage)
{
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

int CheckCharset(const QByteArray&)
{
    return CodePageUnknown;
}

int CodePageOfCharset(const QString& charset)
{
    if (charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
        return 65001;
    return CodePageUnknown;
}

int CodePageFromString(const QString&)
{
    return CodePageUnknown;
}

QByteArray ToSystemAnsi(const QString& text)
{
    return text.toLatin1();
}

QByteArray UniToRaw(const QString& text)
{
    return text.toLatin1();
}

QByteArray UrlDecode437(const QString& text)
{
    return QByteArray::fromPercentEncoding(text.toLatin1());
}

QStringList SplitLine(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString GetUsingFileName(const QString& name)
{
    return name;
}

}
