#pragma once

#include "mail/BasicMail.h"
#include "mail/MailBody.h"
#include "mail/MailLines.h"
#include "platform/TrimControl.h"

#include <QStringList>

#include <utility>
#include <vector>

// A warning kept for later, with the handler it is for.
struct THeaderWarning {
    THeaderWarningHandler Handler;
    QString Message;
};
using THeaderWarnings = std::vector<THeaderWarning>;

// Tells handler of a warning, or keeps both in the capture living on this
// thread. An empty handler drops the warning.
void ReportHeaderWarning(const THeaderWarningHandler& handler, const QString& warning);

// Hands warnings kept by a capture to their handlers, in order. Call it on
// the thread the handlers belong to.
void DeliverHeaderWarnings(const THeaderWarnings& warnings);

// While one lives, header-decoding warnings raised on its thread are kept in
// it instead of reaching the handler: a mail built on a worker thread keeps
// its warnings until the window's thread delivers them. Nests; not copyable.
class THeaderWarningCapture {
public:
    THeaderWarningCapture();
    ~THeaderWarningCapture();
    THeaderWarningCapture(const THeaderWarningCapture&) = delete;
    THeaderWarningCapture& operator=(const THeaderWarningCapture&) = delete;

    void Add(const THeaderWarningHandler& handler, const QString& warning)
    {
        FWarnings.push_back({handler, warning});
    }
    THeaderWarnings Take() { return std::exchange(FWarnings, {}); }

private:
    THeaderWarningCapture* FPrevious;
    THeaderWarnings FWarnings;
};

// The header map of the lines before the first empty line; bodyStart gets
// the index after that empty line, or lines.size() when there is none. Of
// lines split at a reader's breaks, that is where TextLines::HeaderSize
// ends the header of the reader's bytes.
THeaderMap ReadHeaderBlock(const TMailLines& lines, qsizetype& bodyStart,
                           const THeaderWarningHandler& warning);

// A header block is held as its bytes, decoded into the header map and
// again into the header lines (twice its bytes each), with a few dozen bytes
// per line besides: one larger than these, far past any real mail, is that
// mail's error instead of gigabytes of memory.
inline constexpr qsizetype MaxHeaderBlockBytes = 16 * 1024 * 1024;
inline constexpr qsizetype MaxHeaderBlockLines = 256 * 1024;

// The header map of raw header lines [first, last): one value per field,
// decoded unfolded and trimmed (a repeated field adds a value), all Subject
// fields run together as one value. Decoding failures are reported through
// ReportHeaderWarning(warning, ...) and the map read so far returned. Raises
// Exception "メールのヘッダが大きすぎて読み込めません（<bytes> バイト、<lines>
// 行）。" for a block past MaxHeaderBlockBytes or MaxHeaderBlockLines.
THeaderMap ParseHeaderBlock(const TMailLines& lines, qsizetype first, qsizetype last,
                            const THeaderWarningHandler& warning);
inline THeaderMap ParseHeaderBlock(const TMailLines& lines, const THeaderWarningHandler& warning)
{
    return ParseHeaderBlock(lines, 0, lines.size(), warning);
}

// The charset parameter of a content-type text, lower-cased per UTF-16 unit:
// the first "charset=" (in any case) followed by a name, optionally after a
// double quote; the name is the longest run of ASCII letters, digits, "_" and
// "-" there (after lower-casing). "" when there is none.
QString CharsetOfContentType(const QString& contentType);

// The code page named by the charset parameter of a content-type text;
// CodePageUnknown (0xFFFF) when there is none or it names nothing known.
int ContentTypeToCodePage(const QString& contentType);

// Every field before the first empty line, its folded lines joined without
// their line breaks, decoded as one line with codePage and not trimmed, the
// lines held as one text.
TLineText DecodeHeaderLineText(const TMailLines& lines, int codePage);

// The boundary parameter of a content-type text as written: blanks before
// the value skipped, no other trimming, ends before ";" or a closing double
// quote; "" when there is none.
QString ExtractBoundary(const QString& contentType);

// The Content-Type fields among the header lines [first, last) (stopping at
// an empty line), each unfolded by removing only its line breaks and trimmed,
// joined by ";"; one character per byte, as delimiter lines are compared byte
// for byte. A boundary folded inside its quotes then keeps its blank.
QString UnfoldedContentType(const TMailLines& lines, qsizetype first, qsizetype last);

// The media type ("text/plain") of the first Content-Type field of a header
// map, lower-cased, without parameters; "" when there is none. Decides what
// a part is: a parameter such as type="text/html" or a second Content-Type
// field never does.
QString MediaTypeOfHeaders(const THeaderMap& headers);
