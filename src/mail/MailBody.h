#pragma once

#include "mail/BasicMail.h"
#include "mail/SaveAttachedFile.h"

#include <memory>

// The transfer encoding of a header map's Content-Transfer-Encoding values.
enum class TransferEncoding : int {
    None = 0,  // none or not recognised
    Base64 = 1,
    QuotedPrintable = 2,
    UUEncode = 3,
};

// Base64 when any value (trimmed, upper-cased) holds "BASE64", else
// quoted-printable for "QUOTED-PRINTABLE", else uuencode for "X-UUENCODE".
TransferEncoding TransferEncodingOf(const THeaderMap& headers);

// The writer for a part's transfer encoding, owned by the caller; raises as
// the writers' constructors do.
std::unique_ptr<TSaveAttachedFile> CreateAttachmentWriter(TransferEncoding encoding,
                                                          const QString& fileName,
                                                          const QString& folder);

// Decodes the body lines [firstBodyLine, end) of a single-part text mail by
// its transfer encoding and codePage (CodePageUnknown detects) and appends
// them to body.
void ParseSingleTextBody(const RawLines& lines, qsizetype firstBodyLine,
                         const THeaderMap& headers, int codePage, QStringList& body);

// A single-part non-text mail: with a Content-Disposition, appends its file
// name to attachmentNames and, when attachmentFolder is not empty, writes the
// file there and appends the name actually created instead. Raises when the
// file cannot be written.
void SaveSingleAttachment(const RawLines& lines, qsizetype firstBodyLine,
                          const THeaderMap& headers, QStringList& attachmentNames,
                          const QString& attachmentFolder);

// Splits decoded text at CR LF, CR or LF; a final break adds no empty line.
QStringList SplitDecodedLines(const QString& text);
