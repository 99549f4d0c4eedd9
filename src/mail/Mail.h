#pragma once

#include "mail/BasicMail.h"
#include "mail/MailLines.h"
#include "mail/MailMultipart.h"

#include <memory>
#include <vector>

// The parsed mail every reader returns. The constructor parses at once:
// header block, then the body as one part or as MIME parts; with a non-empty
// attachment folder every attachment is written there while parsing.
// Raises Exception when a decoder or an attachment writer fails (no mail is
// made then; files already written stay). Header decoding failures do not
// raise: the header-warning handler is told and the headers read so far kept.
class TMail : public TBasicMail {
public:
    // codePage is stored and then replaced by the Content-Type charset's code
    // page; readers pass DefaultMailCodePage. attachmentFolder "" writes nothing.
    // Keeps nothing of `lines` (views of a reader's buffer), which need only
    // outlive the constructor.
    TMail(const TMailLines& lines, TMailParseOptions options, int codePage,
          const QString& attachmentFolder);
    ~TMail() override;

    THeaderMap GetHeaders() const override;
    // The header map itself, without GetHeaders' copy; valid while the mail
    // lives.
    virtual const THeaderMap& GetHeaderMap() const;
    QStringList GetBody() const override;
    QString GetBoundary() const override;
    QStringList GetAttachmentNames() const override;
    QStringList GetAllText() const override;
    TStoredRanges GetStoredRanges() const override;

    // The body lines joined with CR LF.
    virtual QString GetBodyText() const;
    // Every header field decoded as one line, its folded lines joined.
    virtual QStringList GetHeaderLines() const;
    // The same lines each followed by CR LF, as one text.
    virtual QString GetHeaderLinesText() const;
    // The header lines, each followed by CR LF: the text of
    // GetHeaderLinesText, as the fields are already unfolded.
    virtual QString GetHeaderText() const;
    // The addresses of GetHeaderValue(headerName), split at commas outside
    // quotes, comments and angle brackets, each trimmed; empty ones dropped.
    virtual QStringList GetAddressList(const QString& headerName) const;
    // All values of the upper-cased header name run together; "" if absent.
    // The name is given with its colon, as keys are: "RECEIVED:".
    virtual QString GetHeaderValue(const QString& headerName) const;

protected:
    // Parses the raw lines into the fields below; run once, by the constructor.
    virtual void Parse(const TMailLines& lines);

    THeaderMap Headers;
    TLineText Body;
    mutable QString BoundaryCache;
    int CodePage;
    TLineText HeaderLines;
    QStringList AttachmentNames;
    std::vector<TMailMultipart> Parts;
    QString AttachmentFolder;
    TMailParseOptions Options;
    TStoredRanges StoredRanges;
};

// A mail read from an .eml file: the reader sets the file's path afterwards.
class TEMLMail : public TMail {
public:
    // The mail of an .eml file's bytes, as the EML reader makes every mail:
    // split at LF (TextLines::TBreaks::Lf: a CR right before an LF goes with
    // it, a lone CR stays in its line, a final LF adds no line) and parsed
    // with DefaultMailCodePage. `bytes` need only outlive the call. Raises
    // what TMail raises.
    static std::unique_ptr<TEMLMail> FromFileBytes(QByteArrayView bytes, TMailParseOptions options,
                                                   const QString& attachmentFolder);
    ~TEMLMail() override;

    QString GetFileName() const override;
    void SetFileName(const QString& fileName);

private:
    TEMLMail(const TMailLines& lines, TMailParseOptions options,
             const QString& attachmentFolder);

    QString FileName;
};
