/*
 * Converts mail bytes to text in a given code page, detecting the charset from the bytes when the
 * code page is unknown.
 */
#include "mail/MailText_p.h"

#include "text/Utility.Common.h"

using namespace Utility::Common;

namespace MailText {

QString DecodeHeader(const QByteArray& value, int codePage)
{
    return ConvertToUnicode(value, codePage);
}

QString ConvertToUnicode(const QByteArray& bytes, int codePage)
{
    // Both CodePageUnknown and -1 count as unknown.
    if (codePage == CodePageUnknown || codePage == -1)
        codePage = TStringUtils::CheckCharset(bytes, DetectBufferSize);
    return TStringUtils::ToUnicode(bytes, static_cast<TCodePage::Code>(codePage));
}

}
