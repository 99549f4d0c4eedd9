#pragma once

#include "text/Utility.Common.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The raw lines of one stored message as a reader produces them: one byte
// string per line, without line terminators, not decoded. A mail reads them
// and never changes the caller's list.
using RawLines = QList<QByteArray>;

// A line break of a mail: its kind, or none.
enum class TLineBreak : std::uint8_t { None, Lf, CrLf, Cr };

// Bytes of a stored message that an export writes as they are: a part whose
// content is bytes, not the mail's lines (TMailLines::Stored). Offsets into
// the mail's bytes as the reader split them, its store's framing taken off.
// Begin..End is the part; End..Next the line break after it that reading
// took, empty where it took none; Next is the delimiter line's start or the
// end of the mail. Written: the line break a written mail has after the
// part (StoredPart in MailLines.h decides both).
struct TStoredRange {
    qsizetype Begin = 0;
    qsizetype End = 0;
    qsizetype Next = 0;
    TLineBreak Written = TLineBreak::None;
    bool operator==(const TStoredRange&) const = default;
};
using TStoredRanges = std::vector<TStoredRange>;

// Orders header keys by their UTF-16 code units, one unit at a time, so the
// order never depends on locale or on how surrogates are paired.
struct TUtf16Less {
    bool operator()(const QString& a, const QString& b) const noexcept;
};

// Header key (the name up to and including its first ":", read as CP932 and
// upper-cased, e.g. "SUBJECT:") to its decoded, trimmed values in header order.
// Lines without a colon and a leading continuation line go under "".
using THeaderMap = std::map<QString, QStringList, TUtf16Less>;

// Looks a key up without creating it; null when absent.
inline const QStringList* FindHeader(const THeaderMap& headers, const QString& key)
{
    const auto it = headers.find(key);
    return it == headers.end() ? nullptr : &it->second;
}

// Header keys the mail model itself looks at: the header block's parser, the
// body's decoders and the attachment names read them.
inline const QString HeaderSubject = QStringLiteral("SUBJECT:");
inline const QString HeaderContentType = QStringLiteral("CONTENT-TYPE:");
inline const QString HeaderTransferEncoding = QStringLiteral("CONTENT-TRANSFER-ENCODING:");
inline const QString HeaderDisposition = QStringLiteral("CONTENT-DISPOSITION:");

// Which part of a multipart mail becomes its body.
enum : std::int32_t {
    BodyPreferPlain = 0,  // any value but BodyPreferHtml prefers text/plain
    BodyPreferHtml = 1,
};

// Told when decoding a header block raised Exception; the parser then keeps
// the headers decoded so far. The window shows a modal warning box.
using THeaderWarningHandler = std::function<void(const QString& message)>;

// Called after every folder entry the EML reader examines while it lists a
// folder, so that the window can process pending messages during a long
// listing. Called once per entry: the handler throttles itself.
using TListingMessagePump = std::function<void()>;

// Options that travel by value from the parser factory through a reader into
// every mail it builds. The factory leaves BodyPreference at 0 (plain text).
// The hooks are where a mail reaches the window; unset, nothing is called.
struct TMailParseOptions {
    std::int32_t BodyPreference = BodyPreferPlain;
    // Reached through ReportHeaderWarning, so that a mail built on a worker
    // thread keeps its warnings for the window's thread (THeaderWarningCapture).
    THeaderWarningHandler HeaderWarning;
    TListingMessagePump ListingPump;
};

// Code page every reader hands to a new mail (50220); parsing replaces it with
// the code page of the Content-Type charset before any text is converted.
using Utility::Common::DefaultMailCodePage;

// Key under which GetHeadersWithAttachments lists the attachment names.
inline const QString AttachmentNamesKey = QStringLiteral("[添付ファイル名]:");

// A parsed mail as the rest of the program sees it. Whoever asks a mail
// source for a mail owns it and deletes it through this base.
class TBasicMail {
public:
    TBasicMail() = default;
    TBasicMail(const TBasicMail&) = delete;
    TBasicMail& operator=(const TBasicMail&) = delete;

    // A copy of the header map.
    virtual THeaderMap GetHeaders() const = 0;
    // GetHeaders plus every attachment name appended, in document order, to
    // the values of AttachmentNamesKey (key absent when there is no name).
    virtual THeaderMap GetHeadersWithAttachments() const;
    // A copy of the decoded body lines.
    virtual QStringList GetBody() const = 0;
    // The boundary parameter of the mail's Content-Type, "" when none.
    virtual QString GetBoundary() const = 0;
    virtual ~TBasicMail();
    // The file the mail was read from; "" unless the reader sets one.
    virtual QString GetFileName() const;
    // A copy of the attachment file names in document order.
    virtual QStringList GetAttachmentNames() const = 0;
    // Body lines followed by the text of inline text/plain parts; empty here.
    virtual QStringList GetAllText() const;
    // The parts kept as stored bytes, in the order they stand; none here.
    virtual TStoredRanges GetStoredRanges() const;
};
