#include "mail/MailMultipart.h"

#include "mail/MailCase_p.h"
#include "mail/MailHeader.h"

TMailMultipart::TMailMultipart(int startLine, const QString& boundary)
    : Boundary(boundary), StartLine(startLine)
{
}

QStringList TMailMultipart::GetInlineText() const
{
    QStringList text;
    if (LowerPerUnit(ContentType).contains(QStringLiteral("text/plain"))) {
        const QStringList* disposition = FindHeader(Headers, HeaderDisposition);
        if (disposition) {
            for (const QString& value : *disposition) {
                if (LowerPerUnit(value).contains(QStringLiteral("inline"))) {
                    text += Body;
                    break;
                }
            }
        }
    }
    for (const TMailMultipart& part : Parts)
        text += part.GetInlineText();
    return text;
}
