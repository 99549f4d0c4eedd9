#include "mail/MailText_p.h"

namespace MailText {

QString DecodeHeader(const QByteArray& value, int)
{
    return QString::fromLatin1(value);
}

QString ConvertToUnicode(const QByteArray& bytes, int)
{
    return QString::fromLatin1(bytes);
}

}
