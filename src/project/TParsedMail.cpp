#include "project/TParsedMail.h"

#include "platform/Exception.h"
#include "text/MailUtils.h"
#include "text/StringUtility.h"

namespace {

QString JoinedValues(const THeaderMap& headers, const QString& key, const QString& separator)
{
    const auto it = headers.find(key);
    if (it == headers.end())
        return QString();
    // Nearly every field has one value: shared as it is, not joined into a
    // copy (an empty one is joined, which gives a null text).
    const QStringList& values = it->second;
    return values.size() == 1 && !values.front().isEmpty() ? values.front()
                                                            : JoinStrings(values, separator);
}

} // namespace

TParsedMail::TParsedMail(std::unique_ptr<TBasicMail> mail)
    : FOwned(std::move(mail)), FMail(dynamic_cast<const TMail*>(FOwned.get()))
{
}

TParsedMail::~TParsedMail() = default;

void TParsedMail::ReadHeaders() const
{
    if (FHeadersRead)
        return;
    FHeadersRead = true;
    if (!FMail)
        return;
    // The mail's own map answers all five questions; a copy of it would cost
    // an allocation per header name of every mail a search reads.
    const THeaderMap& headers = FMail->GetHeaderMap();
    const QString space = QStringLiteral(" ");
    FSubject = JoinedValues(headers, QStringLiteral("SUBJECT:"), QString());
    FFrom = JoinedValues(headers, QStringLiteral("FROM:"), space);
    FTo = JoinedValues(headers, QStringLiteral("TO:"), space);
    FMessageId = JoinedValues(headers, QStringLiteral("MESSAGE-ID:"), space);
    FDateText = JoinedValues(headers, QStringLiteral("DATE:"), space);
}

QString TParsedMail::GetSubject() const
{
    ReadHeaders();
    return FSubject;
}

QString TParsedMail::GetFrom() const
{
    ReadHeaders();
    return FFrom;
}

QString TParsedMail::GetTo() const
{
    ReadHeaders();
    return FTo;
}

QString TParsedMail::GetMessageId() const
{
    ReadHeaders();
    return FMessageId;
}

QString TParsedMail::GetHeaderLines() const
{
    if (!FHeaderLines)
        FHeaderLines = FMail ? FMail->GetHeaderLinesText() : QString();
    return *FHeaderLines;
}

QString TParsedMail::GetHeaderText() const
{
    if (!FHeaderText)
        FHeaderText = FMail ? FMail->GetHeaderText() : QString();
    return *FHeaderText;
}

QString TParsedMail::GetBody() const
{
    if (!FBody)
        FBody = FMail ? FMail->GetBodyText() : QString();
    return *FBody;
}

TDateTime TParsedMail::GetDate() const
{
    if (FDate)
        return *FDate;
    ReadHeaders();
    FHasDate = false;
    FDate = TDateTime(0);
    // Some clients write "Date: 0" for a mail they never dated.
    if (FDateText.isEmpty() || FDateText == QLatin1String("0"))
        return *FDate;
    try {
        FDate = TMailUtils::ConvertDateTime(FDateText);
        FHasDate = true;
    } catch (const Exception&) {
        // Not a date at all: the mail has no usable date, which is no error.
    }
    return *FDate;
}

QString TParsedMail::FormatDate(const QString& pattern) const
{
    const TDateTime date = GetDate();
    return FHasDate ? FormatDateTime(pattern, date) : QString();
}

QStringList TParsedMail::GetAttachmentNames() const
{
    if (!FAttachmentNames)
        FAttachmentNames = FMail ? FMail->GetAttachmentNames() : QStringList();
    return *FAttachmentNames;
}
