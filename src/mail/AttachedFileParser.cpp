#include "mail/AttachedFileParser.h"

#include "mail/MailCase_p.h"
#include "mail/MailHeader.h"
#include "platform/Exception.h"
#include "text/MECSUtils.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

using namespace Utility::Common;

namespace {

QString Dequoted(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u'"')
        ++first;
    while (last > first && text[last - 1] == u'"')
        --last;
    return text.mid(first, last - first);
}

// The parameter value from a position: up to the next ";", trimmed, quotes off.
QString ParameterValue(const QString& text, qsizetype position)
{
    qsizetype end = text.indexOf(u';', position);
    if (end < 0)
        end = text.size();
    return Dequoted(TrimControl(text.mid(position, end - position)));
}

// RFC 2231 section 4: charset'language'percent-encoded-bytes.
QString DecodeExtendedValue(const QString& value)
{
    const qsizetype first = value.indexOf(u'\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf(u'\'', first + 1);
    if (second < 0)
        return value;
    const QString charset = UpperPerUnit(value.left(first));
    QByteArray bytes;
    try {
        bytes = TUtility::UrlDecode(UTF16ToAnsi(value.mid(second + 1), 437));
    } catch (const Exception&) {
        // A broken escape must not cost the whole mail: keep the name as sent.
        return value;
    }
    return TStringUtils::ToUnicode(bytes, TCodePage::GetInstance().GetCodePage(charset));
}

}

QString GetAttachedFileName(const QStringList& values)
{
    const QString text = values.join(QString());
    const QString lower = LowerPerUnit(text);

    static const QString plainKey = QStringLiteral("filename=");
    static const QString extendedKey = QStringLiteral("filename*=");
    qsizetype at = lower.indexOf(plainKey);
    if (at >= 0)
        return ParameterValue(text, at + plainKey.size());
    at = lower.indexOf(extendedKey);
    if (at >= 0)
        return DecodeExtendedValue(ParameterValue(text, at + extendedKey.size()));

    QString joined;
    bool extended = false;
    for (int n = 0;; ++n) {
        const QString stem = QStringLiteral("filename*") + QString::number(n);
        const QString plainPiece = stem + u'=';
        const QString extendedPiece = stem + QStringLiteral("*=");
        qsizetype start = lower.indexOf(plainPiece);
        if (start >= 0) {
            start += plainPiece.size();
        } else {
            start = lower.indexOf(extendedPiece);
            if (start < 0)
                break;
            start += extendedPiece.size();
            if (n == 0)
                extended = true;
        }
        joined += ParameterValue(text, start);
    }
    const QString name = ParameterValue(joined, 0);
    return extended ? DecodeExtendedValue(name) : name;
}
