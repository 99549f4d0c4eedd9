#include "mail/MailMultipart.h"

#include "mail/AttachedFileParser.h"
#include "mail/MailBody.h"
#include "mail/MailCase_p.h"
#include "mail/MailHeader.h"
#include "mail/Tcharnkfconv.h"

#include <QFileInfo>

TMailMultipart::TMailMultipart(int startLine, const QString& boundary)
    : Boundary(boundary), StartLine(startLine)
{
}

namespace {

// RFC 2045 section 5.2: a part without a media type is plain text.
bool IsPlainMediaType(const QString& mediaType)
{
    return mediaType.isEmpty() || mediaType == QLatin1StringView("text/plain");
}

}

QStringList TMailMultipart::GetInlineText() const
{
    QStringList text;
    if (IsPlainMediaType(MediaTypeOfHeaders(Headers))) {
        const QStringList* disposition = FindHeader(Headers, HeaderDisposition);
        if (disposition) {
            for (const QString& value : *disposition) {
                if (LowerPerUnit(value).contains(QStringLiteral("inline"))) {
                    text += Body.Lines();
                    break;
                }
            }
        }
    }
    for (const TMailMultipart& part : Parts)
        text += part.GetInlineText();
    return text;
}

namespace {

// The open and close delimiter lines of one boundary, as bytes. A boundary
// holding a character above U+00FF can equal no raw line.
struct TDelimiter {
    explicit TDelimiter(const QString& boundary)
    {
        for (const QChar c : boundary) {
            if (c.unicode() > 0xFF) {
                Usable = false;
                return;
            }
        }
        Open = "--" + boundary.toLatin1();
        Close = Open + "--";
    }

    bool IsOpen(QByteArrayView line) const { return Usable && IsDelimiterLine(line, Open); }
    bool IsClose(QByteArrayView line) const { return Usable && IsDelimiterLine(line, Close); }
    bool IsEither(QByteArrayView line) const { return IsOpen(line) || IsClose(line); }

    QByteArray Open;
    QByteArray Close;
    bool Usable = true;

private:
    // RFC 2046 section 5.1.1: blanks and tabs may follow a delimiter
    // ("transport padding"); anything else makes the line text.
    static bool IsDelimiterLine(QByteArrayView line, const QByteArray& delimiter)
    {
        // Every line of every part is asked: most fail on their first byte.
        if (line.size() < delimiter.size() || line.front() != '-' || !line.startsWith(delimiter))
            return false;
        for (qsizetype i = delimiter.size(); i < line.size(); ++i) {
            if (line[i] != ' ' && line[i] != '\t')
                return false;
        }
        return true;
    }
};

// The delimiters in force: the innermost first, then every enclosing one.
// A part also ends at an enclosing delimiter, so one missing close delimiter
// cannot swallow the rest of the mail.
using TDelimiterChain = std::vector<const TDelimiter*>;

bool IsPartEnd(const TMailLines& lines, const TDelimiterChain& chain, qsizetype index)
{
    if (index >= lines.size())
        return true;
    // Every line of every part is asked, and every delimiter starts "--".
    const QByteArrayView line = lines[index];
    if (line.size() < 2 || line[0] != '-' || line[1] != '-')
        return false;
    for (const TDelimiter* delimiter : chain) {
        if (delimiter->IsEither(line))
            return true;
    }
    return false;
}

// Only a disposition of "attachment" makes an attachment; "inline", with a
// file name or not, leaves the part to be shown.
bool IsAttachmentPart(const THeaderMap& headers)
{
    const QStringList* values = FindHeader(headers, HeaderDisposition);
    if (!values)
        return false;
    for (const QString& value : *values) {
        if (LowerPerUnit(value).contains(QLatin1StringView("attachment")))
            return true;
    }
    return false;
}

// Multiparts whose parts are read one by one. Mixed and signed hold the text
// and the attachments of forwarded and signed mails as often as the others.
bool IsNestedMediaType(const QString& mediaType)
{
    static const QLatin1StringView kinds[] = {
        QLatin1StringView("multipart/alternative"), QLatin1StringView("multipart/related"),
        QLatin1StringView("multipart/report"), QLatin1StringView("multipart/mixed"),
        QLatin1StringView("multipart/signed"),
    };
    return std::find(std::begin(kinds), std::end(kinds), mediaType) != std::end(kinds);
}

// Nested lists whose body wins only when no text came before them.
bool IsForwardedOrSigned(const QString& mediaType)
{
    return mediaType == QLatin1StringView("multipart/mixed")
        || mediaType == QLatin1StringView("multipart/signed");
}

void ParsePartText(TMailMultipart& part, const TMailLines& lines, qsizetype& index,
                   const TDelimiterChain& chain, TStoredRanges& stored)
{
    const qsizetype first = index;
    while (!IsPartEnd(lines, chain, index))
        ++index;
    if (index == first)
        return;
    const TransferEncoding encoding = TransferEncodingOf(part.Headers);
    const int codePage = TextPartCodePage(lines, first, index, encoding,
                                          ContentTypeToCodePage(part.Headers[HeaderContentType].join(u' ')), false);
    const QByteArrayView kept = KeepStoredBytes(lines, first, index, part.Headers, stored, codePage);
    if (TCharNkfConv::IsWideCodePage(codePage)) {
        AppendWideText(lines, first, index, encoding, codePage, part.Body, kept);
        return;
    }
    switch (encoding) {
    case TransferEncoding::Base64:
        AppendBase64Text(lines, first, index, codePage, part.Body);
        return;
    case TransferEncoding::QuotedPrintable:
        part.Body.AppendSplit(TCharNkfConv::QuotedPrintableLinesToUnicode(
            lines, first, index, TCharNkfConv::TLineJoin::LfBetween, codePage));
        return;
    case TransferEncoding::UUEncode:
    case TransferEncoding::None:
        break;
    }
    part.Body.AppendDecodedLines(lines, first, index, codePage);
}

// Whether a lower-cased content-type text is multipart/digest.
bool IsDigest(const QString& contentType)
{
    static constexpr QLatin1StringView digest("multipart/digest");
    qsizetype start = 0;
    while (start < contentType.size() && contentType[start].unicode() <= 0x20)
        ++start;
    if (!QStringView(contentType).sliced(start).startsWith(digest))
        return false;
    const qsizetype end = start + digest.size();
    return end == contentType.size() || contentType[end] == u';' || contentType[end] == u'('
        || contentType[end].unicode() <= 0x20;
}

// Parses the part whose open delimiter (of chain.front()) stands at index and
// leaves index on the line where the part ended. In a digest a part without
// a Content-Type is a mail (RFC 2046 section 5.1.5), never text.
TMailMultipart ParsePart(const TMailLines& lines, const QString& boundary,
                         const TDelimiterChain& chain, qsizetype& index,
                         const TMailParseOptions& options, const QString& attachmentFolder,
                         int depth, bool inDigest, TStoredRanges& stored)
{
    TMailMultipart part(static_cast<int>(index), boundary);
    ++index;

    const qsizetype headerStart = index;
    while (index < lines.size() && !lines[index].isEmpty()) {
        if (IsPartEnd(lines, chain, index)) {
            part.Headers[HeaderContentType];
            return part;
        }
        ++index;
    }
    if (index >= lines.size()) {
        part.Headers[HeaderContentType];
        return part;
    }
    part.Headers = ParseHeaderBlock(lines, headerStart, index, options.HeaderWarning);
    part.ContentType = part.Headers[HeaderContentType].join(QString());
    const QString mediaType = MediaTypeOfHeaders(part.Headers);

    if (IsAttachmentPart(part.Headers)) {
        part.AttachmentName = GetAttachmentName(part.Headers);
        const qsizetype first = ++index;
        while (!IsPartEnd(lines, chain, index))
            ++index;
        const QByteArrayView bytes = KeepStoredBytes(lines, first, index, part.Headers, stored);
        if (!attachmentFolder.isEmpty()) {
            const auto writer = CreateAttachmentWriter(TransferEncodingOf(part.Headers),
                                                       part.AttachmentName, attachmentFolder);
            part.AttachmentName = QFileInfo(writer->GetFileName()).fileName();
            WriteAttachment(*writer, lines, first, index, bytes);
        }
        return part;
    }

    const bool digestedMail = inDigest && mediaType.isEmpty();
    if (!digestedMail && (IsPlainMediaType(mediaType) || mediaType == QLatin1StringView("text/html"))) {
        ++index;
        ParsePartText(part, lines, index, chain, stored);
        return part;
    }

    if (IsNestedMediaType(mediaType) && depth < MaxMultipartDepth) {
        part.NestedBoundary = ExtractBoundary(UnfoldedContentType(lines, headerStart, index));
        const TDelimiter inner(part.NestedBoundary);
        TDelimiterChain innerChain;
        innerChain.reserve(chain.size() + 1);
        innerChain.push_back(&inner);
        innerChain.insert(innerChain.end(), chain.begin(), chain.end());
        while (index < lines.size()) {
            const QByteArrayView line = lines[index];
            if (inner.IsClose(line))
                break;
            if (inner.IsOpen(line)) {
                part.Parts.push_back(ParsePart(lines, part.NestedBoundary, innerChain, index,
                                               options, attachmentFolder, depth + 1, false,
                                               stored));
                continue;
            }
            if (IsPartEnd(lines, chain, index))
                break;
            ++index;
        }
        return part;
    }

    const qsizetype first = index + 1;
    while (!IsPartEnd(lines, chain, index))
        ++index;
    KeepStoredBytes(lines, first, index, part.Headers, stored);
    return part;
}

}

TMultipartContent ParseMultipart(qsizetype firstBodyLine, const TMailLines& lines,
                                 const QString& boundary, int codePage,
                                 const QString& contentType, const TMailParseOptions& options,
                                 const QString& attachmentFolder)
{
    TMultipartContent content;
    std::vector<TMailMultipart>& parts = content.Parts;
    const TDelimiter delimiter(boundary);
    const TDelimiterChain chain{&delimiter};
    qsizetype preambleEnd = firstBodyLine;
    bool partSeen = false;
    const bool digest = IsDigest(contentType);
    qsizetype index = firstBodyLine;
    while (index < lines.size()) {
        const QByteArrayView line = lines[index];
        if (delimiter.IsOpen(line)) {
            partSeen = true;
            parts.push_back(ParsePart(lines, boundary, chain, index, options, attachmentFolder, 1,
                                      digest, content.Stored));
            continue;
        }
        if (delimiter.IsClose(line))
            break;
        ++index;
        if (!partSeen)
            preambleEnd = index;
    }

    if (!SelectBodyPart(parts, MediaTypeOf(contentType), options, content.Body)) {
        content.Body.AppendDecodedLines(lines, firstBodyLine, preambleEnd,
                                        CodePageForLines(lines, firstBodyLine, preambleEnd, codePage));
    }
    CollectAttachmentNames(parts, content.AttachmentNames);
    return content;
}

bool SelectBodyPart(const std::vector<TMailMultipart>& parts, const QString& mediaType,
                    const TMailParseOptions& options, TLineText& body)
{
    if (mediaType == QLatin1StringView("multipart/report")) {
        if (parts.empty())
            return false;
        body.Append(parts.front().Body);
        return true;
    }
    qsizetype plain = -1;
    qsizetype html = -1;
    for (qsizetype i = 0; i < qsizetype(parts.size()); ++i) {
        const TMailMultipart& part = parts[i];
        if (IsAttachmentPart(part.Headers))
            continue;
        const QString partType = MediaTypeOfHeaders(part.Headers);
        // A part cut off before its content has no media type and no text:
        // it is nothing to show.
        if (plain < 0 && IsPlainMediaType(partType) && (!partType.isEmpty() || !part.Body.IsEmpty())) {
            plain = i;
            continue;
        }
        if (html < 0 && partType == QLatin1StringView("text/html"))
            html = i;
        // A forwarded or signed structure after the text the sender wrote
        // first is not that mail's body (RFC 8621 section 4.1.4).
        if (IsForwardedOrSigned(partType) && (plain >= 0 || html >= 0))
            continue;
        if (!part.Parts.empty() && SelectBodyPart(part.Parts, mediaType, options, body))
            return true;
    }
    const qsizetype order[2] = {
        options.BodyPreference == BodyPreferHtml ? html : plain,
        options.BodyPreference == BodyPreferHtml ? plain : html,
    };
    for (const qsizetype chosen : order) {
        if (chosen >= 0) {
            body.Append(parts[chosen].Body);
            return true;
        }
    }
    return false;
}

void CollectAttachmentNames(const std::vector<TMailMultipart>& parts, QStringList& names)
{
    for (const TMailMultipart& part : parts) {
        if (!part.AttachmentName.isEmpty())
            names.append(part.AttachmentName);
        else
            CollectAttachmentNames(part.Parts, names);
    }
}

QString MediaTypeOf(const QString& contentType)
{
    const qsizetype semicolon = contentType.indexOf(u';');
    return semicolon < 0 ? QString() : LowerPerUnit(contentType.left(semicolon));
}
