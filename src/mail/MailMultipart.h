#pragma once

#include "mail/BasicMail.h"
#include "mail/MailBody.h"

#include <vector>

// One MIME part of a multipart mail. A plain value: parts are stored by value
// and moved or copied whole, nested parts included.
class TMailMultipart {
public:
    TMailMultipart(int startLine, const QString& boundary);

    THeaderMap Headers;        // the part's own header block
    TLineText Body;            // decoded lines of a text part, else empty
    QString Boundary;          // boundary of the multipart holding the part
    QString NestedBoundary;    // own boundary of an alternative/related/report part
    QString AttachmentName;    // file name of an attachment part, else ""
    std::int32_t StartLine;    // raw-line index of the delimiter that opened it
    std::vector<TMailMultipart> Parts;  // parts of a nested multipart
    QString ContentType;       // Content-Type values run together, case kept

    // Body lines if this is an inline text/plain part, then the same for each
    // nested part in order.
    QStringList GetInlineText() const;
};

// Deepest nesting of multipart/alternative, related or report parts that is
// parsed; a deeper one is skipped whole, so hostile mails cannot exhaust the
// stack.
inline constexpr int MaxMultipartDepth = 64;

// What ParseMultipart builds from the body of a multipart mail.
struct TMultipartContent {
    std::vector<TMailMultipart> Parts;  // the parts in document order
    TLineText Body;                     // the chosen body part's lines, else the preamble's
    QStringList AttachmentNames;        // every attachment name in document order
    TStoredRanges Stored;               // the parts kept as stored bytes, in order
};

// Splits the body of a multipart mail (from firstBodyLine) at the delimiters
// of boundary into parts, writing attachments into attachmentFolder when it is
// not empty; then chooses the body part (or takes the preamble) and collects
// the attachment names. contentType is the mail's lower-cased content type.
// Raises when a decoder or an attachment writer does.
TMultipartContent ParseMultipart(qsizetype firstBodyLine, const TMailLines& lines,
                                 const QString& boundary, int codePage,
                                 const QString& contentType, const TMailParseOptions& options,
                                 const QString& attachmentFolder);

// Appends the body of the preferred text part (see BodyPreference) to body;
// for multipart/report the first part's. mediaType is the mail's, lower-cased
// as MediaTypeOf gives it. A body found in a nested list wins over the text
// parts of this list, except that a nested multipart/mixed or
// multipart/signed after a text part is passed over. Returns whether one
// was chosen.
bool SelectBodyPart(const std::vector<TMailMultipart>& parts, const QString& mediaType,
                    const TMailParseOptions& options, TLineText& body);

// Appends every part's attachment name in document order; a part without a
// name contributes those of its nested parts.
void CollectAttachmentNames(const std::vector<TMailMultipart>& parts, QStringList& names);

// The lower-cased content type up to its first ";"; "" when it has none.
QString MediaTypeOf(const QString& contentType);
