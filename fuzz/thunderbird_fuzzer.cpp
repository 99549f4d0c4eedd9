// The Thunderbird status rule: a message is left out when the first line
// beginning "X-Mozilla-Status:" (CR bytes ignored, body included) has a value
// (from the line's 19th byte) whose last byte is a hexadecimal digit with bit
// 0x0008 set. The reader's filter, fed in pieces of any size, must agree with
// that rule applied to the whole lines; the reader over the store may only
// leave messages out.

#include "FuzzSupport.h"

#include "mail/stores/MBOXParser.h"
#include "mail/stores/ThunderbirdParser.h"
#include "platform/Exception.h"

#include <QFile>

namespace {

class TProbe : public TThunderbirdParser {
public:
    using TThunderbirdParser::TThunderbirdParser;
    using TThunderbirdParser::CreateMessageFilter;
};

bool Deleted(QByteArray line)
{
    line.replace('\r', QByteArray());
    if (!line.startsWith("X-Mozilla-Status:"))
        return false;
    if (line.size() < 19)
        return false;
    const char c = line.back();
    return (c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The rule over the complete lines (each ended by LF) of bytes.
bool Keep(const QByteArray& bytes)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0)
            return true;  // no complete status line
        const QByteArray line = bytes.mid(start, lf - start);
        QByteArray plain = line;
        plain.replace('\r', QByteArray());
        if (plain.startsWith("X-Mozilla-Status:"))
            return !Deleted(line);
        start = lf + 1;
    }
}

bool FilterKeeps(TMboxMessageFilter& filter, const QByteArray& bytes, qsizetype piece)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        for (qsizetype from = start; from < end; from += piece)
            filter.AddLineBytes(bytes.constData() + from, qMin(piece, end - from));
        if (lf < 0)
            break;
        filter.EndLine();
        start = lf + 1;
    }
    return filter.Keep();
}

} // namespace

// The first byte chooses the piece size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const qsizetype piece = qsizetype(Fuzz::TakeByte(bytes) % 32) + 1;

    Fuzz::TScratch scratch;
    const QString path = scratch.Box() + QStringLiteral("/Inbox");
    {
        QFile file(path);
        Fuzz::Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                    "cannot write the input file");
    }
    Fuzz::TWriteConfinement confinement(scratch.Box());

    TProbe probe(path, TMailParseOptions{});
    const bool expected = Keep(bytes);
    {
        const std::unique_ptr<TMboxMessageFilter> filter = probe.CreateMessageFilter();
        Fuzz::Check(FilterKeeps(*filter, bytes, piece) == expected, "status filter disagrees with the rule");
        // After Clear the next message is judged on its own lines.
        filter->EndLine();
        filter->Clear();
        Fuzz::Check(FilterKeeps(*filter, bytes, bytes.size() + 1) == expected,
                    "status filter remembers the message before Clear");
    }

    try {
        TMBOXParser mbox(path, TMailParseOptions{});
        const int all = mbox.GetCount();
        const int kept = probe.GetCount();
        Fuzz::Check(kept <= all, "the Thunderbird reader finds more messages than the mbox reader");
        for (int i = 0; i < kept && i < 8; ++i)
            probe.GetLines(i);
    } catch (const Exception&) {
    }
    return 0;
}
