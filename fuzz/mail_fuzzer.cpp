// The whole mail model from the bytes of an .eml file: header block,
// single-part and multipart bodies, attachments written into a fresh folder
// per input. Every file written must lie directly inside that folder.

#include "FuzzSupport.h"

#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/TParsedMail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void Read(const TMail& mail)
{
    mail.GetHeaders();
    mail.GetHeadersWithAttachments();
    mail.GetBody();
    mail.GetBoundary();
    mail.GetAttachmentNames();
    mail.GetAllText();
    mail.GetBodyText();
    mail.GetHeaderLines();
    mail.GetHeaderText();
    mail.GetAddressList(QStringLiteral("TO:"));
    mail.GetAddressList(QStringLiteral("FROM:"));
    mail.GetHeaderValue(QStringLiteral("RECEIVED:"));
    mail.GetFileName();
}

} // namespace

// The first byte chooses: bit 0 prefer HTML, bit 1 read through the EML
// folder reader from a stored file (else straight from the bytes, as that
// reader makes a mail of a file's bytes), bit 2 write attachments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const unsigned choice = Fuzz::TakeByte(bytes);
    TMailParseOptions options;
    options.BodyPreference = (choice & 1) ? BodyPreferHtml : BodyPreferPlain;

    Fuzz::TScratch scratch;
    const QString folder = (choice & 4) ? scratch.Box() + QStringLiteral("/att") : QString();
    const QString store = scratch.Box() + QStringLiteral("/store");
    if (choice & 2) {
        QDir().mkpath(store);
        QFile file(store + QStringLiteral("/mail.eml"));
        Fuzz::Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                    "cannot write the input file");
    }
    {
        Fuzz::TWriteConfinement confinement(scratch.Box());
        try {
            if (choice & 2) {
                // Through the EML folder reader, as a stored .eml file.
                const std::unique_ptr<TBasicMailParser> reader
                    = TExportTarget(TargetType::EML, store).CreateParser();
                for (int i = 0; i < reader->GetCount(); ++i) {
                    std::unique_ptr<TBasicMail> mail = reader->CreateMail(i, folder);
                    Read(static_cast<const TMail&>(*mail));
                    // And the per-mail view the search and the exporters use.
                    const TParsedMail view(std::move(mail));
                    view.GetSubject();
                    view.GetFrom();
                    view.GetTo();
                    view.GetMessageId();
                    view.GetHeaderLines();
                    view.GetBody();
                    view.FormatDate(QStringLiteral("yyyy/mm/dd hh:nn:ss"));
                    view.GetAttachmentNames();
                }
            } else {
                Read(*TEMLMail::FromFileBytes(bytes, options, folder));
            }
        } catch (const Exception&) {
        }
    }

    const QStringList outside = scratch.WrittenOutside();
    Fuzz::Check(outside.isEmpty(), "written outside the box", outside.join(u'\n'));
    const QFileInfoList box = QDir(scratch.Box()).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : box)
        Fuzz::Check(entry.fileName() == QLatin1String(".tmp")
                        || (entry.fileName() == QLatin1String("store") && (choice & 2))
                        || (entry.fileName() == QLatin1String("att") && !folder.isEmpty()),
                    "unexpected entry beside the attachment folder", entry.filePath());
    if (!folder.isEmpty()) {
        const QFileInfoList written = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& file : written)
            Fuzz::Check(file.isFile() && !file.isSymLink(), "attachment that is no plain file",
                        file.filePath());
    }
    return 0;
}
