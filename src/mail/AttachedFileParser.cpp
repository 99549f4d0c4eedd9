#include "mail/AttachedFileParser.h"

#include "mail/MailCase_p.h"
#include "platform/Exception.h"
#include "platform/TrimControl.h"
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

// The parameter value from a position: up to the next ";", trimmed, quotes
// off. A quoted value may hold ";" (RFC 2045 section 5.1), so the ";" is
// looked for only after its closing quote.
QString ParameterValue(const QString& text, qsizetype position)
{
    qsizetype from = position;
    while (from < text.size() && text[from].unicode() <= 0x20)
        ++from;
    if (from < text.size() && text[from] == u'"') {
        const qsizetype closing = text.indexOf(u'"', from + 1);
        if (closing >= 0)
            from = closing;
    }
    qsizetype end = text.indexOf(u';', from);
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

namespace {

// Where "key" occurs in lower as a parameter name; with wholeName, only
// where no other letter of a name stands right before it ("name=" inside
// "filename=" is not the name parameter). -1 when nowhere.
qsizetype FindKey(const QString& lower, const QString& key, bool wholeName)
{
    for (qsizetype at = lower.indexOf(key); at >= 0; at = lower.indexOf(key, at + 1)) {
        if (!wholeName || at == 0)
            return at;
        const QChar before = lower[at - 1];
        if (!before.isLetterOrNumber() && before != u'-' && before != u'_' && before != u'*'
            && before != u'.')
            return at;
    }
    return -1;
}

// The value of parameter `name` in header values run together: "name=" wins
// over "name*=", then RFC 2231 continuations "name*0=" / "name*0*=", ...
QString ParameterOf(const QStringList& values, const QString& name, bool wholeName)
{
    const QString text = values.join(QString());
    const QString lower = LowerPerUnit(text);

    const QString plainKey = name + u'=';
    const QString extendedKey = name + QStringLiteral("*=");
    qsizetype at = FindKey(lower, plainKey, wholeName);
    if (at >= 0)
        return ParameterValue(text, at + plainKey.size());
    at = FindKey(lower, extendedKey, wholeName);
    if (at >= 0)
        return DecodeExtendedValue(ParameterValue(text, at + extendedKey.size()));

    QString joined;
    bool extended = false;
    for (int n = 0;; ++n) {
        const QString stem = name + u'*' + QString::number(n);
        const QString plainPiece = stem + u'=';
        const QString extendedPiece = stem + QStringLiteral("*=");
        qsizetype start = FindKey(lower, plainPiece, wholeName);
        if (start >= 0) {
            start += plainPiece.size();
        } else {
            start = FindKey(lower, extendedPiece, wholeName);
            if (start < 0)
                break;
            start += extendedPiece.size();
            if (n == 0)
                extended = true;
        }
        joined += ParameterValue(text, start);
    }
    // The pieces already end where their parameters do: a ";" in them came
    // from inside quotes and belongs to the name.
    const QString nameText = Dequoted(TrimControl(joined));
    return extended ? DecodeExtendedValue(nameText) : nameText;
}

}

QString GetAttachedFileName(const QStringList& values)
{
    return ParameterOf(values, QStringLiteral("filename"), false);
}

QString GetAttachmentName(const THeaderMap& headers)
{
    const QStringList* disposition = FindHeader(headers, HeaderDisposition);
    const QString fileName = disposition ? GetAttachedFileName(*disposition) : QString();
    if (!fileName.isEmpty())
        return fileName;
    // Older mailers name the file in the Content-Type only; every reader
    // falls back to it.
    const QStringList* type = FindHeader(headers, HeaderContentType);
    return type ? ParameterOf(*type, QStringLiteral("name"), true) : QString();
}
