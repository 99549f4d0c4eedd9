#include "project/TEmlExporter.h"

#include "mail/stores/BasicMailParser.h"
#include "project/TParsedMail.h"
#include "project/Tsequencenumber.h"
#include "text/StringUtility.h"

TEmlExporter::TEmlExporter()
{
    SetBaseFormat(EmlBasePattern);
}

TEmlExporter::~TEmlExporter() = default;

void TEmlExporter::SetSkipSameMail(bool skipSameMail)
{
    FSkipSameMail = skipSameMail;
}

void TEmlExporter::ExportMail(TBasicMailParser* source, int index)
{
    Q_ASSERT(source);
    OpenOutputs();
    // Parsing writes the attachments, also for a mail skipped below.
    std::unique_ptr<TBasicMail> parsed = source->CreateMail(index, GetAttachedFileDir());
    const TStoredRanges kept = parsed ? parsed->GetStoredRanges() : TStoredRanges();
    const TParsedMail mail(std::move(parsed));
    if (GetSaveDir().isEmpty())
        return;

    const QString folder = GetExportFilePath(*source, GetSaveDir(), GetMakeDir());
    MakeOutputFolder(folder);
    if (FSkipSameMail) {
        const QString messageId = mail.GetMessageId();
        if (!messageId.isEmpty() && !FWrittenKeys.insert(folder + messageId).second)
            return;
    }

    // The stored lines exactly, not the parsed mail: nothing is re-encoded,
    // and a part that is bytes (binary, UTF-16 sent 8bit) is those bytes.
    const QByteArray content = source->GetExportBytes(index, kept);
    WriteMailFile(folder, mail, content);
}

void TEmlExporter::StartExport()
{
    OpenOutputs(TStart::Claim);
}

void TEmlExporter::FinishExport()
{
    SyncOutputs();
}
