// The Outlook Express reader over a .dbx file: header, index tree, message
// info objects, block chains, and the mails made of them with their
// attachments written into a fresh folder.

#include "FuzzSupport.h"

#include "mail/stores/DBXParser.h"
#include "platform/Exception.h"
#include "text/StringUtility.h"

#include <QFile>

namespace {

// Mails parsed per input: the tree is read whole anyway, and parsing every
// message of a large store would only slow the search down.
constexpr int MailsPerInput = 16;

void ReadMail(TDBXParser& parser, int index, const QString& folder)
{
    try {
        TPseudoHeaders pseudo;
        parser.ReadMessage(index, pseudo);
        const RawLines lines = parser.GetLines(index);
        Fuzz::Check(parser.GetJoinedLines(index) == TUtility::Join(lines, QByteArrayLiteral("\r\n")),
                    "the joined message is not its lines joined");
        std::unique_ptr<TBasicMail> mail = parser.CreateMail(index, folder);
        mail->GetHeadersWithAttachments();
        mail->GetAllText();
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::TScratch scratch;
    const QString path = scratch.Box() + QStringLiteral("/store.dbx");
    {
        QFile file(path);
        Fuzz::Check(file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                    "cannot write the input file");
    }
    {
        Fuzz::TWriteConfinement confinement(scratch.Box());
        TDBXParser parser(path, TMailParseOptions{});
        int count = 0;
        try {
            count = parser.GetCount();
        } catch (const Exception&) {
        }
        Fuzz::Check(count >= 0 && quint64(count) <= size, "more messages than bytes");
        const QString folder = scratch.Box() + QStringLiteral("/att");
        for (int i = 0; i < count && i < MailsPerInput; ++i)
            ReadMail(parser, i, folder);
        if (count > MailsPerInput)
            ReadMail(parser, count - 1, folder);
        ReadMail(parser, count, folder);
        ReadMail(parser, -1, folder);
    }
    const QStringList outside = scratch.WrittenOutside();
    Fuzz::Check(outside.isEmpty(), "written outside the box", outside.join(u'\n'));
    return 0;
}
