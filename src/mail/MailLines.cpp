#include "mail/MailLines.h"

TMailLines::TMailLines(const RawLines& lines)
{
    FLines.reserve(size_t(lines.size()));
    for (const QByteArray& line : lines)
        FLines.push_back({line.constData(), line.size()});
}

void TMailLines::Clear()
{
    FLines.clear();
    FEnd = nullptr;
    FSplit = false;
}

void TMailLines::Split(QByteArrayView bytes, TextLines::TBreaks breaks, qsizetype after)
{
    FLines.clear();
    FSplit = true;
    const char* const d = bytes.data();
    FEnd = d + bytes.size() + after;
    TextLines::ForEach(bytes, breaks, [&](qsizetype start, qsizetype length) {
        FLines.push_back({d + start, length});
    });
}

bool TMailLines::HoldLineFeed(qsizetype first, qsizetype last) const
{
    if (FSplit)
        return false;
    for (qsizetype i = first; i < last; ++i) {
        if (IndexOfByte((*this)[i], '\n') >= 0)
            return true;
    }
    return false;
}

bool TMailLines::JoinedByLf(qsizetype first, qsizetype last) const
{
    if (!FSplit)
        return false;
    for (qsizetype i = first; i + 1 < last; ++i) {
        const TLine& line = FLines[size_t(i)];
        if (FLines[size_t(i + 1)].Data != line.Data + line.Size + 1 || line.Data[line.Size] != '\n')
            return false;
    }
    return true;
}

QByteArrayView TMailLines::JoinedWithLf(qsizetype first, qsizetype last, QByteArray& scratch) const
{
    if (first >= last)
        return QByteArrayView();
    if (JoinedByLf(first, last)) {
        const TLine& end = FLines[size_t(last - 1)];
        return QByteArrayView(FLines[size_t(first)].Data, end.Data + end.Size);
    }
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += FLines[size_t(i)].Size + 1;
    scratch.resize(0);
    scratch.reserve(size);
    for (qsizetype i = first; i < last; ++i) {
        if (i > first)
            scratch += '\n';
        scratch += (*this)[i];
    }
    return scratch;
}

QByteArrayView TMailLines::RunSkippingBreaks(qsizetype first, qsizetype last,
                                            QByteArray& scratch) const
{
    if (first >= last)
        return QByteArrayView();
    if (FSplit) {
        const TLine& end = FLines[size_t(last - 1)];
        return QByteArrayView(FLines[size_t(first)].Data, end.Data + end.Size);
    }
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += FLines[size_t(i)].Size;
    scratch.resize(0);
    scratch.reserve(size);
    for (qsizetype i = first; i < last; ++i)
        scratch += (*this)[i];
    return scratch;
}

QByteArrayView TMailLines::Run(qsizetype first, qsizetype last, QByteArray& scratch,
                               qsizetype unit) const
{
    if (first >= last)
        return QByteArrayView();
    if (FSplit) {
        const TLine& end = FLines[size_t(last - 1)];
        const char* const begin = FLines[size_t(first)].Data;
        const char* stop = end.Data + end.Size;
        if ((stop - begin) % unit != 0 && stop < FEnd && stop[0] == '\r')
            ++stop;
        return QByteArrayView(begin, stop);
    }
    scratch.resize(0);
    for (qsizetype i = first; i < last; ++i) {
        if (i > first)
            scratch += "\r\n";
        scratch += (*this)[i];
    }
    return scratch;
}
