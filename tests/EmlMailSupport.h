#pragma once

// How the tests of the mail model and above make a mail or the lines of one:
// from the bytes of an .eml file (EmlFileBytes), through the EML reader's
// own path, so that a test reads a mail as the program reads it.

#include "TestSupport.h"

#include "mail/Mail.h"
#include "mail/MailLines.h"

#include <memory>

// The mail of an .eml file holding `lines`, made as the EML reader makes it.
inline std::unique_ptr<TEMLMail> EmlMail(const QList<QByteArray>& lines, TMailParseOptions options = {},
                                         const QString& attachmentFolder = QString())
{
    return TEMLMail::FromFileBytes(EmlFileBytes(lines), std::move(options), attachmentFolder);
}

// The lines of an .eml file holding `lines`, split as the EML reader splits
// it (TMailLines::Split at LF), for the parts of the mail model that read
// lines; they view the file's bytes, which this holds.
class TEmlLines {
public:
    explicit TEmlLines(const QList<QByteArray>& lines) : FBytes(EmlFileBytes(lines))
    {
        FLines.Split(FBytes, TextLines::TBreaks::Lf);
    }
    TEmlLines(const TEmlLines&) = delete;
    TEmlLines& operator=(const TEmlLines&) = delete;

    operator const TMailLines&() const { return FLines; }  // NOLINT(google-explicit-constructor)
    const TMailLines& Lines() const { return FLines; }

private:
    QByteArray FBytes;
    TMailLines FLines;
};
