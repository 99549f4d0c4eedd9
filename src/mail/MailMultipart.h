#pragma once

#include "mail/BasicMail.h"

#include <vector>

// One MIME part of a multipart mail. A plain value: parts are stored by value
// and moved or copied whole, nested parts included.
class TMailMultipart {
public:
    TMailMultipart(int startLine, const QString& boundary);

    THeaderMap Headers;        // the part's own header block
    QStringList Body;          // decoded lines of a text part, else empty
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
