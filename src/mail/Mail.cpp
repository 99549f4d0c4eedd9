/*
 * Implements the mail model's shared pieces: the code-unit order of header keys, the base class's
 * empty defaults, and TMail, whose constructor runs Parse once to fill every field the accessors
 * later copy out. Parse reads the header block, takes the code page from the Content-Type charset,
 * then builds either the multipart body with its parts or a single text body or attachment, and
 * finally the decoded header lines. BoundaryCache is set by Parse and refilled by GetBoundary
 * whenever it is empty. TEMLMail splits an .eml file's bytes at LF and parses them the same way.
 */
#include "mail/Mail.h"

#include "mail/MailBody.h"
#include "mail/MailCase_p.h"
#include "mail/MailHeader.h"

bool TUtf16Less::operator()(const QString& a, const QString& b) const noexcept
{
    const qsizetype n = std::min(a.size(), b.size());
    // constData, not utf16: every lookup of a header key compares a few
    // keys, and utf16 is a call of its own.
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    // Compares unit by unit up to the shorter length. For "A:" and "AB:", ':' (0x3A) is below 'B'
    // (0x42), so "A:" sorts first; when one key is a prefix of the other, the shorter one sorts
    // first.
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i];
    }
    return a.size() < b.size();
}

TBasicMail::~TBasicMail() = default;

THeaderMap TBasicMail::GetHeadersWithAttachments() const
{
    THeaderMap headers = GetHeaders();
    const QStringList names = GetAttachmentNames();
    if (!names.isEmpty())
        headers[AttachmentNamesKey] += names;
    return headers;
}

QString TBasicMail::GetFileName() const
{
    return QString();
}

QStringList TBasicMail::GetAllText() const
{
    return QStringList();
}

TStoredRanges TBasicMail::GetStoredRanges() const
{
    return {};
}

TStoredRanges TMail::GetStoredRanges() const
{
    return StoredRanges;
}

TMail::TMail(const TMailLines& lines, TMailParseOptions options, int codePage,
             const QString& attachmentFolder)
    : CodePage(codePage), AttachmentFolder(attachmentFolder), Options(options)
{
    Parse(lines);
}

TMail::~TMail() = default;

THeaderMap TMail::GetHeaders() const
{
    return Headers;
}

const THeaderMap& TMail::GetHeaderMap() const
{
    return Headers;
}

QStringList TMail::GetBody() const
{
    return Body.Lines();
}

QString TMail::GetBoundary() const
{
    // An empty cache means no boundary has been found yet, so a mail without one rereads the
    // decoded Content-Type on every call.
    if (BoundaryCache.isEmpty()) {
        const QStringList* values = FindHeader(Headers, HeaderContentType);
        BoundaryCache = values ? ExtractBoundary(values->join(QString())) : QString();
    }
    return BoundaryCache;
}

QStringList TMail::GetAttachmentNames() const
{
    return AttachmentNames;
}

QStringList TMail::GetAllText() const
{
    QStringList text = Body.Lines();
    for (const TMailMultipart& part : Parts)
        text += part.GetInlineText();
    return text;
}

QString TMail::GetBodyText() const
{
    return Body.Text();
}

QStringList TMail::GetHeaderLines() const
{
    return HeaderLines.Lines();
}

QString TMail::GetHeaderLinesText() const
{
    // With no header lines this returns "" rather than a lone CR LF.
    return HeaderLines.IsEmpty() ? QString() : HeaderLines.Text() + QStringLiteral("\r\n");
}

QString TMail::GetHeaderText() const
{
    return GetHeaderLinesText();
}

QStringList TMail::GetAddressList(const QString& headerName) const
{
    const QString value = GetHeaderValue(headerName);
    QStringList addresses;
    QString current;
    bool quoted = false;
    int comment = 0;
    bool angle = false;
    // A comma splits only outside quotes, comments and angle brackets; every other unit, quotes
    // and parentheses included, stays in the item. For `"Doe, J" <j@x>, k@y` the result is `"Doe,
    // J" <j@x>` and `k@y`.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            // An escaped unit is copied together with its backslash, so `\"` does not end the
            // quote.
            if (c == u'\\' && i + 1 < value.size()) {
                current += c;
                current += value[++i];
                continue;
            }
            if (c == u'"')
                quoted = false;
        } else if (comment > 0) {
            // Comments nest: each "(" inside a comment needs its own ")" before addresses split
            // again.
            if (c == u'(')
                ++comment;
            else if (c == u')')
                --comment;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            comment = 1;
        } else if (c == u'<') {
            angle = true;
        } else if (c == u'>') {
            angle = false;
        } else if (c == u',' && !angle) {
            const QString item = TrimControl(current);
            if (!item.isEmpty())
                addresses.append(item);
            current.clear();
            continue;
        }
        current += c;
    }
    const QString item = TrimControl(current);
    if (!item.isEmpty())
        addresses.append(item);
    return addresses;
}

QString TMail::GetHeaderValue(const QString& headerName) const
{
    const QStringList* values = FindHeader(Headers, UpperPerUnit(headerName));
    return values ? values->join(QString()) : QString();
}

std::unique_ptr<TEMLMail> TEMLMail::FromFileBytes(QByteArrayView bytes, TMailParseOptions options,
                                                  const QString& attachmentFolder)
{
    // The lines view the file's bytes instead of each being a copy of its
    // own, which costs dozens of bytes per line (a header of millions of
    // short lines); TMail keeps nothing of them.
    TMailLines lines;
    lines.Split(bytes, TextLines::TBreaks::Lf);
    // The constructor is private, so this uses new and not make_unique.
    return std::unique_ptr<TEMLMail>(new TEMLMail(lines, options, attachmentFolder));
}

TEMLMail::TEMLMail(const TMailLines& lines, TMailParseOptions options,
                   const QString& attachmentFolder)
    : TMail(lines, options, DefaultMailCodePage, attachmentFolder)
{
}

TEMLMail::~TEMLMail() = default;

QString TEMLMail::GetFileName() const
{
    return FileName;
}

void TEMLMail::SetFileName(const QString& fileName)
{
    FileName = fileName;
}

void TMail::Parse(const TMailLines& lines)
{
    qsizetype bodyStart = 0;
    // ReadHeaderBlock also sets bodyStart to the first line after the header block.
    Headers = ReadHeaderBlock(lines, bodyStart, Options.HeaderWarning);
    const QString contentType = LowerPerUnit(Headers[HeaderContentType].join(u' '));
    CodePage = ContentTypeToCodePage(contentType);
    // The boundary is taken from the raw, unfolded Content-Type lines; only when none is found
    // there does GetBoundary fall back to the decoded header values.
    BoundaryCache = ExtractBoundary(UnfoldedContentType(lines, 0, lines.size()));
    const QString boundary = GetBoundary();
    const QString mediaType = MediaTypeOfHeaders(Headers);
    if (!boundary.isEmpty()) {
        TMultipartContent content = ParseMultipart(bodyStart, lines, boundary, CodePage,
                                                   contentType, Options, AttachmentFolder);
        Parts = std::move(content.Parts);
        Body = std::move(content.Body);
        AttachmentNames = std::move(content.AttachmentNames);
        StoredRanges = std::move(content.Stored);
    } else {
        // A part with no media type counts as text; any other non-text type is treated as an
        // attachment, with no transfer decoding chosen here.
        const bool text = mediaType.isEmpty() || mediaType.startsWith(QLatin1StringView("text/"));
        const TransferEncoding encoding = text ? TransferEncodingOf(Headers) : TransferEncoding::None;
        const int bodyCodePage =
            text ? TextPartCodePage(lines, bodyStart, lines.size(), encoding, CodePage, true) : CodePage;
        // The returned view is empty unless the part is kept as stored bytes, in which case its
        // range is also pushed onto StoredRanges.
        const QByteArrayView stored = KeepStoredBytes(lines, bodyStart, lines.size(), Headers,
                                                      StoredRanges, bodyCodePage);
        if (!text)
            SaveSingleAttachment(lines, bodyStart, Headers, stored, AttachmentNames, AttachmentFolder);
        else
            ParseSingleTextBody(lines, bodyStart, encoding, bodyCodePage, Body, stored);
    }
    // Header lines are decoded last, with the code page from the charset rather than the one
    // passed to the constructor.
    HeaderLines = DecodeHeaderLineText(lines, CodePage);
}
