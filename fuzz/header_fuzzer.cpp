// The header block of a mail from its lines: the header map, the decoded
// header lines, and what the MIME parser reads out of the values (charset,
// boundary, media type, transfer encoding, attachment name, date).

#include "FuzzSupport.h"

#include "mail/AttachedFileParser.h"
#include "mail/MailBody.h"
#include "mail/MailHeader.h"
#include "mail/MailLines.h"
#include "mail/MailMultipart.h"
#include "platform/Exception.h"
#include "text/DateUtility.h"

namespace {

const int CodePages[] = {50220, 0xFFFF, 932, 20932, 65001, 65000, 1200, 28591, 12000, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const int codePage = CodePages[Fuzz::TakeByte(bytes) % std::size(CodePages)];
    // Split where the mbox and Outlook Express readers split a message.
    TMailLines lines;
    lines.Split(bytes);

    qsizetype bodyStart = -1;
    const THeaderMap headers = ReadHeaderBlock(lines, bodyStart, {});
    Fuzz::Check(bodyStart >= 0 && bodyStart <= lines.size(), "body start outside the lines");
    ParseHeaderBlock(lines, lines.size() / 2, lines.size(), {});
    const QStringList decoded = DecodeHeaderLineText(lines, codePage).Lines();
    Fuzz::Check(decoded.size() <= lines.size(), "more decoded header lines than lines");

    TransferEncodingOf(headers);
    for (const auto& [key, values] : headers) {
        for (const QString& value : values) {
            ContentTypeToCodePage(value);
            ExtractBoundary(value);
            MediaTypeOf(value);
            TrimControl(value);
        }
        try {
            GetAttachedFileName(values);
        } catch (const Exception&) {
        }
    }
    if (const QStringList* dates = FindHeader(headers, QStringLiteral("DATE:"))) {
        for (const QString& date : *dates) {
            try {
                TDateUtility::ConvertDateTime(date);
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}
