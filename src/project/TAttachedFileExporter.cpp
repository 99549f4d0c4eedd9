#include "project/TAttachedFileExporter.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"

namespace {

const QString NoFolder = QStringLiteral("添付ファイルの保存先が選択されていません。");

} // namespace

TAttachedFileExporter::TAttachedFileExporter(const QString& attachedFileDir) : FAttachedFileDir(attachedFileDir) {}

TAttachedFileExporter::~TAttachedFileExporter() = default;

void TAttachedFileExporter::SetAttachedFileDir(const QString& attachedFileDir)
{
    FAttachedFileDir = attachedFileDir;
}

QString TAttachedFileExporter::GetAttachedFileDir() const
{
    return FAttachedFileDir;
}

void TAttachedFileExporter::ExportMail(TBasicMailParser* source, int index)
{
    Q_ASSERT(source);
    // An empty folder would make the source save nothing, and the run would
    // end as complete with no file written.
    if (FAttachedFileDir.isEmpty())
        throw Exception(NoFolder);
    // Building the mail writes its attachments; the mail itself is not needed.
    RunExportStep([&] {
        FOutput.OpenOnce({FAttachedFileDir});
        source->CreateMail(index, FAttachedFileDir);
    });
}

void TAttachedFileExporter::StartExport()
{
    FOutput.OpenOnce({FAttachedFileDir});
    FOutput.Claim();
}

void TAttachedFileExporter::FinishExport()
{
    RunExportStep([&] { FOutput.Sync(); });
}
