#include "project/TCSVExporter.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "project/ExportOutput.h"
#include "project/TParsedMail.h"
#include "text/CSV.h"
#include "text/MailUtils.h"

namespace {

const QString CreateFailed = QStringLiteral("ファイルの作成に失敗しました。\n");
const QString DatePattern = QStringLiteral("yyyy/m/d h:nn:ss");

const TStringDynArray HeaderRow = {
    QStringLiteral("件名"),   QStringLiteral("送信者"), QStringLiteral("送信者(名前)"),
    QStringLiteral("送信者(メールアドレス)"), QStringLiteral("宛先"), QStringLiteral("宛先(名前)"),
    QStringLiteral("宛先(メールアドレス)"), QStringLiteral("送信日"), QStringLiteral("本文"),
};

// A spreadsheet that opens the file runs a cell starting with one of these
// as a formula (=HYPERLINK(...), +cmd|...). Blanks and line breaks in front
// stop not every spreadsheet (some trim them on import), and the writer drops
// NULs, so the first character above U+0020 decides.
bool StartsAFormula(const QString& cell)
{
    for (const QChar c : cell) {
        if (c.unicode() > 0x20)
            return c == u'=' || c == u'+' || c == u'-' || c == u'@';
    }
    return false;
}

// A cell that mail text fills: one that would start a formula gets an
// apostrophe in front, so that a spreadsheet shows it as text.
QString MailTextCell(const QString& cell)
{
    return StartsAFormula(cell) ? u'\'' + cell : cell;
}

TStringDynArray MailRow(const TParsedMail& mail)
{
    const QString from = mail.GetFrom();
    const QString to = mail.GetTo();
    return {
        MailTextCell(mail.GetSubject()),
        MailTextCell(from),
        MailTextCell(TMailUtils::GetMailName(from)),
        MailTextCell(TMailUtils::GetMailAddress(from)),
        MailTextCell(to),
        MailTextCell(TMailUtils::GetMailName(to)),
        MailTextCell(TMailUtils::GetMailAddress(to)),
        FormatDateTime(DatePattern, mail.GetDate()),
        MailTextCell(mail.GetBody()),
    };
}

} // namespace

quint16 CsvCodePageOfIndex(int index)
{
    return index == 1 ? 65001 : 0;
}

TCSVExporter::TCSVExporter() = default;

TCSVExporter::~TCSVExporter() = default;

void TCSVExporter::SetFileName(const QString& fileName)
{
    FFileName = fileName;
    FinishExport();
}

void TCSVExporter::SetAppend(bool append)
{
    FAppend = append;
}

void TCSVExporter::SetCodePage(int index)
{
    FCodePage = index == 1 ? 1 : 0;
}

void TCSVExporter::SetLineFeed(int index)
{
    FLineFeed = index == 1 ? 1 : 0;
}

void TCSVExporter::OpenCsvFile()
{
    FinishExport();
    auto writer = std::make_unique<TCsvSaveFile>(FFileName,
                                                 FLineFeed == 1 ? QStringLiteral("\r\n") : QStringLiteral("\n"),
                                                 CsvCodePageOfIndex(FCodePage),
                                                 TCsvUtility::TCellQuotation::cqDefault);
    // Without the append flag an existing file is replaced (when the run is
    // finished); with it, a file holding no row yet gets the mark and the
    // header as a new one does.
    if (!writer->Open(!FAppend)) {
        if (writer->IsBusy())
            throw Exception(OutputBusyText + u'\n' + FFileName);
        throw Exception(CreateFailed + FFileName + u'\n' + writer->ErrorText());
    }
    if (writer->IsNewFile() && !(writer->WritePreamble() && writer->Write(HeaderRow)))
        RaiseFileWriteError(FFileName, writer->ErrorText());
    FWriter = std::move(writer);
}

void TCSVExporter::StartExport()
{
    RunExportStep([&] {
        if (!FWriter)
            OpenCsvFile();
    });
}

void TCSVExporter::ExportMail(TBasicMailParser* source, int index)
{
    Q_ASSERT(source);
    FLastMailLostCharacters = false;
    RunExportStep([&] {
        if (!FWriter)
            OpenCsvFile();
        const TParsedMail mail(source->CreateMail(index, QString()));
        FWriter->TakeLostCharacters();
        if (!FWriter->Write(MailRow(mail)))
            RaiseFileWriteError(FFileName, FWriter->ErrorText());
        FLastMailLostCharacters = FWriter->TakeLostCharacters();
    });
}

void TCSVExporter::FinishExport()
{
    if (!FWriter)
        return;
    const std::unique_ptr<TCsvSaveFile> writer = std::move(FWriter);
    const bool replaces = writer->ReplacesAtClose();
    if (!writer->Close()) {
        FDroppedRows = replaces;
        RaiseFileWriteError(FFileName, writer->ErrorText());
    }
}
