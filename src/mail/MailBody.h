#pragma once

#include "mail/BasicMail.h"
#include "mail/MailLines.h"
#include "mail/SaveAttachedFile.h"

#include <QStringView>

#include <memory>
#include <vector>

// The decoded lines of a body held as one text: the lines joined with CR LF,
// which is what the view shows and the search reads, and how many there are.
// The lines come back by splitting the text at each CR LF; only once a line
// holds a CR LF of its own (its code page decoded one) is where each line
// ends kept as well, so a body of millions of short lines costs its text
// alone. A value; built by appending.
class TLineText {
public:
    bool IsEmpty() const { return FCount == 0; }
    qsizetype Count() const { return FCount; }
    // The lines joined with CR LF.
    const QString& Text() const { return FText; }
    QStringList Lines() const;

    void AppendLine(QStringView line);
    // A line of raw bytes decoded with codePage as ConvertToUnicode decodes
    // it; a line that reads as Latin-1 (TCharNkfConv::ReadsAsLatin1) is
    // widened straight into the text, with no string of its own.
    void AppendDecodedLine(QByteArrayView line, int codePage);
    // AppendDecodedLine for each of lines [first, last), in one call to the
    // converter for the whole run when its readers without ICU read all of
    // it: then every line comes out as decoding it alone gives. Text in
    // UTF-16 or UTF-32 goes to AppendWideText instead.
    void AppendDecodedLines(const TMailLines& lines, qsizetype first, qsizetype last, int codePage);
    // A raw header line decoded as TCharNkfConv::DecodeHeader decodes it,
    // widened straight into the text when DecodeHeader would only widen it.
    void AppendDecodedHeaderLine(const QByteArray& line, int codePage);
    void Append(const TLineText& lines);
    // The lines of decoded text as TextLines::ForEach splits it (at CR LF,
    // CR or LF), without making each line a string of its own.
    void AppendSplit(QStringView text);
    // Room for about this many more units.
    void Reserve(qsizetype units) { FText.reserve(FText.size() + units); }

private:
    // One line (QStringView, or bytes read as Latin-1) after a CR LF.
    template <typename View>
    void AppendView(View line);
    // The `count` lines of text, whose first count - 1 LF units are the
    // breaks between them.
    void AppendLfLines(QStringView text, qsizetype count);
    // Room for one more line of `units` units, after the CR LF that ends the
    // line before it: where its units go (their end is recorded).
    QChar* NewLine(qsizetype units);
    // After a line holding an LF was written at `start` to the end of the
    // text: keeps every line's end from now on when it holds a CR LF.
    void CheckLine(qsizetype start);
    // The end of each of the `count` lines of text, split at every CR LF.
    static std::vector<qsizetype> SplitEnds(QStringView text, qsizetype count);
    // Writes lines straight into the text, in room made once for them all,
    // rather than growing it line by line.
    class TWriter;

    QString FText;
    qsizetype FCount = 0;
    // Where each line ends in FText, kept only once a line held a CR LF
    // (FEndsKept); empty before.
    std::vector<qsizetype> FEnds;
    bool FEndsKept = false;
};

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

// Whether a part's content is bytes rather than the mail's lines: sent
// binary, or sent 8bit and no text, or text in UTF-16 or UTF-32 sent as it
// is (no base64, quoted-printable or uuencode). Then unit is the size of
// its text's units (TStringUtils::WideUnitSize), else 1. codePage is that
// of the part's Content-Type (ContentTypeToCodePage) when the caller has
// it, else kCodePageOfHeaders to find it.
inline constexpr int kCodePageOfHeaders = -2;
bool IsStoredAsBytes(const THeaderMap& headers, qsizetype& unit, int codePage = kCodePageOfHeaders);
// Writes the part of lines [first, last) to writer, as `stored` whole when
// it is not null (what KeepStoredBytes gave), else line by line, and
// flushes it. Raises as the writer does.
void WriteAttachment(TSaveAttachedFile& writer, const TMailLines& lines, qsizetype first,
                     qsizetype last, QByteArrayView stored);
// The bytes of the part of lines [first, last) with these headers as stored
// (TMailLines::Stored), their range appended to `stored`, when it has lines
// and IsStoredAsBytes; else a null view and nothing appended. The one
// decision of a part that the exports and its attachment file follow.
QByteArrayView KeepStoredBytes(const TMailLines& lines, qsizetype first, qsizetype last,
                               const THeaderMap& headers, TStoredRanges& stored,
                               int codePage = kCodePageOfHeaders);

// The code page detected over the first DetectBufferSize bytes of the raw
// lines [first, last) run together; CodePageUnknown when undecided.
int DetectLinesCodePage(const TMailLines& lines, qsizetype first, qsizetype last);
// The code page to read the raw text lines [first, last) declared in
// codePage with: detected for 8-bit lines declared in a 7-bit charset (see
// TCharNkfConv::IsSevenBitCodePage), else codePage as it is.
int CodePageForLines(const TMailLines& lines, qsizetype first, qsizetype last, int codePage);
// The code page the text of lines [first, last) sent in `encoding`,
// labelled codePage, is read in: as labelled where it is UTF-16 or UTF-32
// or sent in base64 or quoted-printable; else CodePageForLines, and with
// `detectUnlabelled` (a single body) what detection finds where it has no
// label. Decided before KeepStoredBytes, so that text found to be UTF-16
// is kept as stored like text labelled so.
int TextPartCodePage(const TMailLines& lines, qsizetype first, qsizetype last, TransferEncoding encoding,
                     int codePage, bool detectUnlabelled);

// The base64 lines [first, last) joined, decoded, read with codePage
// (CodePageUnknown detects; 8-bit text in a 7-bit charset too) and appended
// to body split into lines.
void AppendBase64Text(const TMailLines& lines, qsizetype first, qsizetype last, int codePage,
                      TLineText& body);

// Lines [first, last) of a body or text part in UTF-16 or UTF-32
// (TCharNkfConv::IsWideCodePage), read with the code page (a byte-order mark
// decides the byte order and is dropped), split at the text's own line
// breaks and appended to body. Base64 and quoted-printable text is the
// bytes its lines stood in, breaks included (TMailLines::Run), decoded whole
// (an encoded CR kept). Text sent as it is (7bit, 8bit, binary) is the bytes
// the part holds as stored (TMailLines::Stored, which decides where they
// end). Bytes over a whole unit at the end are dropped. `stored` is what
// KeepStoredBytes kept of the part: the text is read from those bytes; only
// text that is kept nowhere (a preamble, uuencoded text) asks Stored here.
void AppendWideText(const TMailLines& lines, qsizetype first, qsizetype last,
                    TransferEncoding encoding, int codePage, TLineText& body,
                    QByteArrayView stored = QByteArrayView());

// Decodes the body lines [firstBodyLine, end) of a single-part text mail by
// its transfer encoding and codePage (what TextPartCodePage decided) and
// appends them to body; `stored` as for AppendWideText.
void ParseSingleTextBody(const TMailLines& lines, qsizetype firstBodyLine, TransferEncoding encoding,
                         int codePage, TLineText& body, QByteArrayView stored = QByteArrayView());

// A single-part non-text mail: with a Content-Disposition, appends its file
// name to attachmentNames and, when attachmentFolder is not empty, writes the
// file there (WriteAttachment, with the body's `stored` bytes) and appends
// the name actually created instead. Raises when the file cannot be written.
void SaveSingleAttachment(const TMailLines& lines, qsizetype firstBodyLine,
                          const THeaderMap& headers, QByteArrayView stored,
                          QStringList& attachmentNames, const QString& attachmentFolder);
