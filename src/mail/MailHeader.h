#pragma once

#include "mail/BasicMail.h"

#include <QStringList>

#include <functional>
#include <utility>

// Told when decoding a header block raised Exception; the parser then keeps
// the headers decoded so far. The user interface installs a modal warning box;
// with no handler installed the failure is dropped silently.
using THeaderWarningHandler = std::function<void(const QString& message)>;

// Installs the handler for header-decoding warnings; returns the one it
// replaces (so a test or a window can restore it).
THeaderWarningHandler SetHeaderWarningHandler(THeaderWarningHandler handler);

// Tells the handler, or the capture living on this thread, of a warning.
void ReportHeaderWarning(const QString& warning);

// Hands warnings kept by a capture to the installed handler, in order. Call it
// on the thread the handler belongs to.
void DeliverHeaderWarnings(const QStringList& warnings);

// While one lives, header-decoding warnings raised on its thread are kept in
// it instead of reaching the handler: a mail built on a worker thread keeps
// its warnings until the window's thread delivers them. Nests; not copyable.
class THeaderWarningCapture {
public:
    THeaderWarningCapture();
    ~THeaderWarningCapture();
    THeaderWarningCapture(const THeaderWarningCapture&) = delete;
    THeaderWarningCapture& operator=(const THeaderWarningCapture&) = delete;

    void Add(const QString& warning) { FWarnings.append(warning); }
    QStringList Take() { return std::exchange(FWarnings, {}); }

private:
    THeaderWarningCapture* FPrevious;
    QStringList FWarnings;
};

// Removes characters <= U+0020 from both ends (never QString::trimmed).
// Trims in place when handed a text nobody else holds.
QString TrimControl(QString text);

// The header map of the lines before the first empty line; bodyStart gets
// the index after that empty line, or lines.size() when there is none.
THeaderMap ReadHeaderBlock(const RawLines& lines, qsizetype& bodyStart);

// The header map of raw header lines [first, last). Decoding failures are
// reported to the header-warning handler and the map read so far returned.
THeaderMap ParseHeaderBlock(const RawLines& lines, qsizetype first, qsizetype last);
inline THeaderMap ParseHeaderBlock(const RawLines& lines)
{
    return ParseHeaderBlock(lines, 0, lines.size());
}

// The code page named by the charset parameter of a content-type text;
// CodePageUnknown (0xFFFF) when there is none or it names nothing known.
int ContentTypeToCodePage(const QString& contentType);

// Every line before the first empty line, decoded on its own with codePage
// and not trimmed; continuation lines stay separate entries.
QStringList DecodeHeaderLines(const RawLines& lines, int codePage);

// The boundary parameter of a content-type text as written: blanks before
// the value skipped, no other trimming, ends before ";" or a closing double
// quote; "" when there is none.
QString ExtractBoundary(const QString& contentType);

// The Content-Type fields among the header lines [first, last) (stopping at
// an empty line), each unfolded by removing only its line breaks and trimmed,
// joined by ";"; one character per byte, as delimiter lines are compared byte
// for byte. A boundary folded inside its quotes then keeps its blank.
QString UnfoldedContentType(const RawLines& lines, qsizetype first, qsizetype last);

// The media type ("text/plain") of the first Content-Type field of a header
// map, lower-cased, without parameters; "" when there is none. Decides what
// a part is: a parameter such as type="text/html" or a second Content-Type
// field never does.
QString MediaTypeOfHeaders(const THeaderMap& headers);

// Looks a key up without creating it; null when absent.
const QStringList* FindHeader(const THeaderMap& headers, const QString& key);

// Header keys the mail model itself looks at.
inline const QString HeaderSubject = QStringLiteral("SUBJECT:");
inline const QString HeaderContentType = QStringLiteral("CONTENT-TYPE:");
inline const QString HeaderTransferEncoding = QStringLiteral("CONTENT-TRANSFER-ENCODING:");
inline const QString HeaderDisposition = QStringLiteral("CONTENT-DISPOSITION:");
