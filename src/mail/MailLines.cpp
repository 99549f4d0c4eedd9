#include "mail/MailLines.h"

#include <algorithm>

TMailLines::TMailLines(const RawLines& lines)
{
    FLines.reserve(size_t(lines.size()));
    for (const QByteArray& line : lines)
        FLines.push_back({line.constData(), line.size()});
    FCount = lines.size();
}

void TMailLines::Clear()
{
    FLines.clear();
    FCount = 0;
    FData = nullptr;
    FSize = 0;
    FEnd = nullptr;
    FSplit = false;
    FBlocked = false;
    FMarks.clear();
    FBlocks[0] = FBlocks[1] = -1;
}

void TMailLines::Split(QByteArrayView bytes, TextLines::TBreaks breaks, qsizetype after)
{
    Clear();
    FSplit = true;
    FBreaks = breaks;
    FData = bytes.data();
    FSize = bytes.size();
    FEnd = FData + FSize + after;
    const char* const d = FData;
    if (FSize <= kViewedBytes) {
        TextLines::ForEach(bytes, breaks, [&](qsizetype start, qsizetype length) {
            FLines.push_back({d + start, length});
        });
        FCount = qsizetype(FLines.size());
        return;
    }
    // A view per line while they cost at most an eighth of the bytes:
    // lines of 128 bytes and more on average.
    const size_t viewed = size_t(FSize / 8 / qsizetype(sizeof(TLine)));
    TextLines::ForEach(bytes, breaks, [&](qsizetype start, qsizetype length) {
        if (!FBlocked && FLines.size() < viewed)
            FLines.push_back({d + start, length});
        else
            MarkLine(start);
    });
    if (!FBlocked)
        FCount = qsizetype(FLines.size());
}

void TMailLines::MarkLine(qsizetype start)
{
    if (!FBlocked)
        Block();
    if ((FCount & (kBlockLines - 1)) == 0)
        FMarks.push_back(start);
    ++FCount;
}

void TMailLines::Block()
{
    const qsizetype count = qsizetype(FLines.size());
    TBlock& first = FBlockLines[0];
    for (qsizetype k = 0; k < std::min(count, kBlockLines); ++k) {
        first.Starts[k] = FLines[size_t(k)].Data - FData;
        first.Ends[k] = first.Starts[k] + FLines[size_t(k)].Size;
    }
    for (qsizetype i = 0; i < count; i += kBlockLines)
        FMarks.push_back(FLines[size_t(i)].Data - FData);
    FBlocked = true;
    FBlocks[0] = count > 0 ? 0 : -1;
    FRecent = 0;
    FCount = count;
    // The room goes too: what a large message needs is what this saves.
    FLines = std::vector<TLine>();
}

int TMailLines::LoadBlock(qsizetype block) const
{
    Q_ASSERT(block >= 0 && block * kBlockLines < FCount);
    const int slot = 1 - FRecent;
    TBlock& lines = FBlockLines[slot];
    // The block's lines are those of the bytes from its mark to the next
    // block's, split again: a mark starts a line, after a whole break.
    const qsizetype start = FMarks[size_t(block)];
    const qsizetype end = size_t(block + 1) < FMarks.size() ? FMarks[size_t(block + 1)] : FSize;
    qsizetype k = 0;
    TextLines::ForEach(QByteArrayView(FData + start, end - start), FBreaks,
                       [&](qsizetype from, qsizetype length) {
                           lines.Starts[k] = start + from;
                           lines.Ends[k] = start + from + length;
                           ++k;
                       });
    Q_ASSERT(k == std::min(kBlockLines, FCount - block * kBlockLines));
    FBlocks[slot] = block;
    return slot;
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
    if (FBlocked) {
        // Without a CR in their bytes, the breaks between the lines are
        // lone LFs (a CR of a line's own only sends the lines the long way).
        return IndexOfByte(SplitRun(first, last), '\r') < 0;
    }
    for (qsizetype i = first; i + 1 < last; ++i) {
        const TLine& line = FLines[size_t(i)];
        if (FLines[size_t(i + 1)].Data != line.Data + line.Size + 1 || line.Data[line.Size] != '\n')
            return false;
    }
    return true;
}

QByteArrayView TMailLines::SplitRun(qsizetype first, qsizetype last) const
{
    const char* const begin = (*this)[first].data();
    const QByteArrayView end = (*this)[last - 1];
    return QByteArrayView(begin, end.data() + end.size());
}

qsizetype TMailLines::ByteCount(qsizetype first, qsizetype last) const
{
    if (first >= last)
        return 0;
    if (FSplit)
        return SplitRun(first, last).size();
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += (*this)[i].size();
    return size;
}

QByteArrayView TMailLines::JoinedWithLf(qsizetype first, qsizetype last, QByteArray& scratch) const
{
    if (first >= last)
        return QByteArrayView();
    if (JoinedByLf(first, last))
        return SplitRun(first, last);
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += (*this)[i].size() + 1;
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
    if (FSplit)
        return SplitRun(first, last);
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += (*this)[i].size();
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
        const QByteArrayView run = SplitRun(first, last);
        const char* const begin = run.data();
        const char* stop = run.data() + run.size();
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
