/*
 * Writes each mail as a text file. ExportMail reads the mail (saving attachments), works out its
 * folder and hands WriteContent to WriteMailFile, which supplies the writer. WriteContent keeps
 * the header lines whose key its flags allow, converts the text to the chosen code page after any
 * byte-order mark, and streams the body a piece at a time. StartExport, every ExportMail and
 * FinishExport run their work inside RunExportStep.
 */
#include "project/TTextExporter.h"

#include "mail/stores/BasicMailParser.h"
#include "project/TParsedMail.h"
#include "project/Tsequencenumber.h"
#include "text/EncodePieces.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

using Utility::Common::TStringUtils;

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString SubjectPrefix = QStringLiteral("Subject: ");

// The line up to and including its first ":", upper-cased per UTF-16 unit;
// "" for a line without ":".
QString HeaderKey(const QString& line)
{
    // Example: "To: a" gives "TO:" and "X-To: a" gives "X-TO:", so only an exact key matches; a
    // line without a colon gives "" and counts as another header.
    const qsizetype colon = line.indexOf(u':');
    QString key = colon < 0 ? QString() : line.left(colon + 1);
    for (QChar& c : key)
        c = c.toUpper();
    return key;
}

} // namespace

TTextExporter::TTextExporter()
{
    SetBaseFormat(TextBasePattern);
}

TTextExporter::~TTextExporter() = default;

void TTextExporter::SetHeaderFrom(bool headerFrom)
{
    FHeaderFrom = headerFrom;
}

void TTextExporter::SetHeaderTo(bool headerTo)
{
    FHeaderTo = headerTo;
}

void TTextExporter::SetHeaderDate(bool headerDate)
{
    FHeaderDate = headerDate;
}

void TTextExporter::SetHeaderSubject(bool headerSubject)
{
    FHeaderSubject = headerSubject;
}

void TTextExporter::SetHeaderOther(bool headerOther)
{
    FHeaderOther = headerOther;
}

void TTextExporter::SetCodePage(quint16 codePage)
{
    FCodePage = codePage;
}

int TTextExporter::WriteContent(const TParsedMail& mail, const TWritePiece& write, bool* lostCharacters) const
{
    QString text;
    // With no header flag set, neither header lines nor the empty separator line are written.
    const bool anyHeader = FHeaderFrom || FHeaderTo || FHeaderDate || FHeaderSubject || FHeaderOther;
    if (anyHeader) {
        for (const QString& line : TUtility::SplitLine(mail.GetHeaderText())) {
            const QString key = HeaderKey(line);
            if (key == QStringLiteral("SUBJECT:")) {
                // The whole decoded subject, not the line as it was folded.
                if (FHeaderSubject)
                    text += SubjectPrefix + mail.GetSubject() + CrLf;
                continue;
            }
            const bool wanted = key == QStringLiteral("FROM:")   ? FHeaderFrom
                                : key == QStringLiteral("TO:")   ? FHeaderTo
                                : key == QStringLiteral("DATE:") ? FHeaderDate
                                                                 : FHeaderOther;
            if (wanted)
                text += line + CrLf;
        }
        text += CrLf;
    }
    // The mark goes in front of the first write; code pages other than 65001 and 1200 get none.
    const QByteArray mark = FCodePage == 65001 ? QByteArray("\xEF\xBB\xBF")
                            : FCodePage == 1200 ? QByteArray("\xFF\xFE")
                                                : QByteArray();
    bool lost = false;
    int error = write(mark + TStringUtils::UnicodeToAnsi(text, FCodePage, &lost));
    const QString body = mail.GetBody();
    EncodePieces::ForEach(body, [&](QStringView piece) {
        bool pieceLost = false;
        // After the first nonzero result no further piece is written, so error keeps the first
        // errno; lost gathers the losses of every piece.
        error = error ? error : write(TStringUtils::UnicodeToAnsi(piece.toString(), FCodePage, &pieceLost));
        lost = lost || pieceLost;
        return error != 0;
    });
    if (lostCharacters)
        *lostCharacters = lost;
    return error;
}

void TTextExporter::ExportMail(TBasicMailParser* source, int index)
{
    Q_ASSERT(source);
    // Reset first, so a mail whose export fails never reports the previous mail's loss.
    FLastMailLostCharacters = false;
    RunExportStep([&] {
        OpenOutputs();
        // The mail is read, saving its attachments, before the save folder is checked, so with no
        // save folder only attachments are written.
        const TParsedMail mail(source->CreateMail(index, GetAttachedFileDir()));
        if (GetSaveDir().isEmpty())
            return;
        const QString folder = GetExportFilePath(*source, GetSaveDir(), GetMakeDir());
        bool lost = false;
        WriteMailFile(
            folder, mail, [&](const TWritePiece& write) { return WriteContent(mail, write, &lost); },
            TParentFolder::Create);
        FLastMailLostCharacters = lost;
    });
}

void TTextExporter::StartExport()
{
    RunExportStep([&] { OpenOutputs(TStart::Claim); });
}

void TTextExporter::FinishExport()
{
    RunExportStep([&] { SyncOutputs(); });
}
