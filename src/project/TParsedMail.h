#pragma once

#include "mail/Mail.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The read-only view through which the search and every exporter see one
// mail: the Subject, From, To, Date and Message-ID values joined into single
// texts, the date as a date-time, the body and header texts and the
// attachment names. Every answer is computed once and kept, since each mail
// is asked several times (search, hit record, exporter, file naming).
class TParsedMail {
public:
    // Takes the mail over whatever its class and deletes it with the view.
    // A mail that is not a TMail (or null) gives a view with empty texts, no
    // attachment names and date 0.
    explicit TParsedMail(std::unique_ptr<TBasicMail> mail);
    ~TParsedMail();
    TParsedMail(const TParsedMail&) = delete;
    TParsedMail& operator=(const TParsedMail&) = delete;

    // The "SUBJECT:" values run together with no separator.
    QString GetSubject() const;
    // The "FROM:", "TO:" and "MESSAGE-ID:" values joined with " ".
    QString GetFrom() const;
    QString GetTo() const;
    QString GetMessageId() const;
    // Every decoded header line followed by CR LF, the last one too.
    QString GetHeaderLines() const;
    // The header lines with folded lines joined again (TMail::GetHeaderText).
    QString GetHeaderText() const;
    // The decoded body lines joined with CR LF, nothing after the last one.
    QString GetBody() const;
    // The "DATE:" values joined with " " as local date-time; 0 when the mail
    // has no usable date (no Date header, the text "0", or no date at all).
    TDateTime GetDate() const;
    // The date in the pattern language of FormatDateTime ("yyyy/mm/dd
    // hh:nn:ss"); "" when the mail has no usable date.
    QString FormatDate(const QString& pattern) const;
    // A copy of the attachment names in document order.
    QStringList GetAttachmentNames() const;

private:
    void ReadHeaders() const;

    std::unique_ptr<TBasicMail> FOwned;
    const TMail* FMail;  // FOwned as a TMail, or null

    mutable bool FHeadersRead = false;
    mutable QString FSubject;
    mutable QString FFrom;
    mutable QString FTo;
    mutable QString FMessageId;
    mutable QString FDateText;
    mutable std::optional<TDateTime> FDate;  // set once evaluated; nullopt before
    mutable bool FHasDate = false;
    mutable std::optional<QString> FHeaderLines;
    mutable std::optional<QString> FHeaderText;
    mutable std::optional<QString> FBody;
    mutable std::optional<QStringList> FAttachmentNames;
};
