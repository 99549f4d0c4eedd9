// The mbox scan and reader: the message index must not depend on how the
// store is cut into blocks or pieces and must stay inside the store, in
// order; then the reader over the store as a file (plain, or by its name an
// archive of mbox files), with attachments written into a fresh folder.

#include "FuzzSupport.h"

#include "mail/stores/MBOXParser.h"
#include "mail/stores/MboxIndex.h"
#include "platform/Exception.h"
#include "text/StringUtility.h"

#include <QBuffer>
#include <QFile>

namespace {

// Mails parsed per input (the index covers the whole store anyway).
constexpr int MailsPerInput = 16;

// Store names: plain mbox files and the archive kinds the reader unpacks.
const char* const Names[] = {"Inbox", "inbox.mbx", "store.zip", "store.tgz", "store.lzh", "store.tar"};

std::vector<TMboxEntry> Index(const QByteArray& bytes, qsizetype chunk)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    TBigFileReader reader(std::move(buffer), TMboxIndex::kScanBufferKiB);
    return TMboxIndex::Build(reader, nullptr, chunk);
}

void ReadMail(TMBOXParser& parser, int index, const QString& folder)
{
    try {
        parser.GetLines(index);
        std::unique_ptr<TBasicMail> mail = parser.CreateMail(index, folder);
        mail->GetHeadersWithAttachments();
    } catch (const Exception&) {
    }
}

} // namespace

// The first byte chooses the piece size (bits 0-4) and the store's name
// (bits 5-7).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const unsigned choice = Fuzz::TakeByte(bytes);
    const qsizetype piece = qsizetype(choice & 31) + 1;
    const char* name = Names[(choice >> 5) % std::size(Names)];

    const std::vector<TMboxEntry> entries = Index(bytes, std::numeric_limits<qsizetype>::max());
    qint64 end = 0;
    for (const TMboxEntry& entry : entries) {
        Fuzz::Check(entry.Offset >= end && entry.Length >= 0 && entry.Offset + entry.Length <= bytes.size(),
                    "mbox entry outside the store or out of order");
        end = entry.Offset + entry.Length;
    }
    Fuzz::Check(Index(bytes, piece) == entries, "mbox index depends on the block size");
    TMboxScanner scanner(nullptr);
    for (qsizetype from = 0; from < bytes.size(); from += piece)
        scanner.Feed(bytes.constData() + from, qMin(piece, bytes.size() - from));
    Fuzz::Check(scanner.Finish() == entries, "mbox index fed in pieces differs");

    Fuzz::TScratch scratch;
    const QString path = scratch.Box() + u'/' + QLatin1String(name);
    {
        QFile file(path);
        Fuzz::Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                    "cannot write the input file");
    }
    {
        Fuzz::TWriteConfinement confinement(scratch.Box());
        TMBOXParser parser(path, TMailParseOptions{});
        int count = 0;
        try {
            count = parser.GetCount();
        } catch (const Exception&) {
        }
        const QString folder = scratch.Box() + QStringLiteral("/att");
        for (int i = 0; i < count && i < MailsPerInput; ++i)
            ReadMail(parser, i, folder);
        if (count > MailsPerInput)
            ReadMail(parser, count - 1, folder);
        ReadMail(parser, count, folder);
    }
    const QStringList outside = scratch.WrittenOutside();
    Fuzz::Check(outside.isEmpty(), "written outside the box", outside.join(u'\n'));
    return 0;
}
