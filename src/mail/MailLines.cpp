#include "mail/MailLines.h"

#include <algorithm>

void TMailLines::Clear()
{
    FLines.clear();
    FCount = 0;
    FData = nullptr;
    FSize = 0;
    FEnd = nullptr;
    FViewsDropped = false;
    FMarks.clear();
    FGroups[0] = FGroups[1] = -1;
}

void TMailLines::Split(QByteArrayView bytes, TextLines::TBreaks breaks, qsizetype after)
{
    Clear();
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
        if (!FViewsDropped && FLines.size() < viewed)
            FLines.push_back({d + start, length});
        else
            MarkLine(start);
    });
    if (!FViewsDropped)
        FCount = qsizetype(FLines.size());
}

void TMailLines::MarkLine(qsizetype start)
{
    if (!FViewsDropped)
        DropViews();
    if ((FCount & (kGroupLines - 1)) == 0)
        FMarks.push_back(start);
    ++FCount;
}

void TMailLines::DropViews()
{
    const qsizetype count = qsizetype(FLines.size());
    TGroup& first = FGroupLines[0];
    for (qsizetype k = 0; k < std::min(count, kGroupLines); ++k) {
        first.Starts[k] = FLines[size_t(k)].Data - FData;
        first.Ends[k] = first.Starts[k] + FLines[size_t(k)].Size;
    }
    for (qsizetype i = 0; i < count; i += kGroupLines)
        FMarks.push_back(FLines[size_t(i)].Data - FData);
    FViewsDropped = true;
    FGroups[0] = count > 0 ? 0 : -1;
    FRecent = 0;
    FCount = count;
    // The room goes too: what a large message needs is what this saves.
    FLines = std::vector<TLine>();
}

int TMailLines::LoadGroup(qsizetype group) const
{
    Q_ASSERT(group >= 0 && group * kGroupLines < FCount);
    const int slot = 1 - FRecent;
    TGroup& lines = FGroupLines[slot];
    // The group's lines are those of the bytes from its mark to the next
    // group's, split again: a mark starts a line, after a whole break.
    const qsizetype start = FMarks[size_t(group)];
    const qsizetype end = size_t(group + 1) < FMarks.size() ? FMarks[size_t(group + 1)] : FSize;
    qsizetype k = 0;
    TextLines::ForEach(QByteArrayView(FData + start, end - start), FBreaks,
                       [&](qsizetype from, qsizetype length) {
                           lines.Starts[k] = start + from;
                           lines.Ends[k] = start + from + length;
                           ++k;
                       });
    Q_ASSERT(k == std::min(kGroupLines, FCount - group * kGroupLines));
    FGroups[slot] = group;
    return slot;
}

bool TMailLines::JoinedByLf(qsizetype first, qsizetype last) const
{
    if (FViewsDropped) {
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
    return first < last ? SplitRun(first, last).size() : 0;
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

QByteArrayView TMailLines::Run(qsizetype first, qsizetype last) const
{
    return first < last ? SplitRun(first, last) : QByteArrayView();
}

QByteArrayView TMailLines::Stored(qsizetype first, qsizetype last, qsizetype unit,
                                  TStoredRange* range) const
{
    if (first >= last)
        return QByteArrayView();
    const QByteArrayView run = SplitRun(first, last);
    const char* const begin = run.data();
    // Where the content ends (the mail's line break starts), where that
    // break ends, and how far the content may take bytes of what follows.
    const char* end = begin + run.size();
    const char* breakEnd = end;
    const char* limit = FEnd;
    if (last < FCount) {
        const QByteArrayView delimiter = (*this)[last];
        limit = delimiter.data();
        breakEnd = limit;
        // A writer ends the delimiter line as it ended the line before it:
        // after one ended by a lone LF, a CR before the LF is content.
        const char* const delimiterEnd = delimiter.data() + delimiter.size();
        if (limit - end == 2 && delimiterEnd < FEnd && *delimiterEnd == '\n')
            ++end;
    } else {
        const TTailBreak tail = MailBreak(end, unit > 1, LineEndBefore(first));
        end += tail.Start;
        breakEnd = begin + run.size() + tail.End;
    }
    // The break is the mail's, unless the content is no whole number of
    // units: then the break's bytes that complete its last unit are the
    // content's (a UTF-16 text whose last byte the break was taken for).
    const qsizetype missing = (unit - (end - begin) % unit) % unit;
    const char* const stored = std::min(end + missing, limit);
    if (range != nullptr) {
        // At the end of the message, a part that took its break whole
        // leaves the mail's last break to what the reader took off, when
        // that is a whole break.
        const char* next = breakEnd;
        if (last == FCount && stored > end && stored >= breakEnd) {
            const QByteArrayView rest(stored, FEnd - stored);
            next = rest == "\n" || rest == "\r\n" ? FEnd : stored;
        }
        *range = {begin - FData, stored - FData, next - FData, stored > end};
    }
    return QByteArrayView(begin, stored);
}

TMailLines::TLineEnd TMailLines::LineEndBefore(qsizetype first) const
{
    // The break before a part's first line ends the empty line after its
    // header.
    const char* const start = (*this)[first].data();
    if (start - FData >= 1 && start[-1] == '\r')
        return TLineEnd::Cr;
    return start - FData >= 2 && start[-1] == '\n' && start[-2] != '\r' ? TLineEnd::Lf : TLineEnd::CrLf;
}

TMailLines::TTailBreak TMailLines::MailBreak(const char* lineEnd, bool wide, TLineEnd lines) const
{
    // The bytes after the last line: what the message holds of its last
    // line break, then the break the reader took off (an mbox's blank line
    // before the next "From ", or the mail's own break when it has none).
    const qsizetype held = FData + FSize - lineEnd;
    const QByteArrayView tail(lineEnd, FEnd - lineEnd);
    // A lone CR last ends no line of a mail of LF or CR LF lines: what
    // stands before it is content too.
    if (lines != TLineEnd::Cr && tail.endsWith('\r'))
        return {tail.size(), tail.size()};
    if (!wide && lines == TLineEnd::CrLf) {
        // Lines ended by CR LF: the first CR LF; a lone LF or CR before it
        // is content, and without one the mail has no last break of its own
        // (what the reader took off is then the store's, not the mail's).
        const qsizetype crlf = tail.indexOf("\r\n");
        return crlf < 0 ? TTailBreak{held, held} : TTailBreak{crlf, crlf + 2};
    }
    // Text in units takes the widest break, a CR LF where the bytes are
    // one (a CR is the text's only when its last unit needs it); bytes of a
    // mail of LF lines end at the first LF, a CR before it being content.
    // A lone LF held before a CR LF taken off is content: a CR LF ends
    // such a message, and a mail whose last line ends in a lone LF is not
    // followed by a blank line ended by CR LF.
    const qsizetype from = held == 1 && tail == "\n\r\n" ? 1 : 0;
    const qsizetype lf = tail.indexOf('\n', from);
    if (lf < 0)
        return {held, tail.size()};
    return {wide && lf > 0 && tail[lf - 1] == '\r' ? lf - 1 : lf, lf + 1};
}
