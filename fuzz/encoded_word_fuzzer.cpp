// RFC 2047 encoded words in header values and RFC 2231 parameter names
// (charset, language, percent escapes, numbered continuations).

#include "FuzzSupport.h"

#include "mail/AttachedFileParser.h"
#include "mail/Tcharnkfconv.h"
#include "platform/Exception.h"

#include <QStringList>

namespace {

const int CodePages[] = {50220, -1, 0xFFFF, 932, 20932, 65001, 1200, 1252, 12000, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const int codePage = CodePages[Fuzz::TakeByte(bytes) % std::size(CodePages)];

    TCharNkfConv::DecodeHeader(bytes, codePage);

    // Each line is one decoded header value, as the parser hands them over.
    QStringList values;
    for (const QByteArray& line : Fuzz::Lines(bytes))
        values << TCharNkfConv::DecodeHeader(line, codePage);
    try {
        GetAttachedFileName(values);
    } catch (const Exception&) {
    }
    try {
        GetAttachedFileName(QStringList{QString::fromLatin1(bytes)});
    } catch (const Exception&) {
    }
    return 0;
}
