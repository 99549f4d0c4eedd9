#include "mail/MailLines.h"

#include <algorithm>

void TMailLines::Clear()
{
    FLines.clear();
    FCount = 0;
    FData = nullptr;
    FSize = 0;
    FMailBreak = TLineBreak::None;
    FAdded = TLineBreak::None;
    FViewsDropped = false;
    FMarks.clear();
    FGroups[0] = FGroups[1] = -1;
}

void TMailLines::Split(QByteArrayView bytes, TextLines::TBreaks breaks, TLineBreak added)
{
    Clear();
    FBreaks = breaks;
    FData = bytes.data();
    FSize = bytes.size();
    FMailBreak = StoredPart::FirstLineBreak(bytes, breaks);
    FAdded = added;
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
    const char* const begin = (*this)[first].data();
    // The part's bytes with the break after them: up to the delimiter
    // line's start, or to the end of the mail.
    const bool beforeDelimiter = last < FCount;
    const char* const next = beforeDelimiter ? (*this)[last].data() : FData + FSize;
    const QByteArrayView bytes(begin, next);
    const TLineBreak after = beforeDelimiter ? StoredPart::BreakBeforeDelimiter(bytes, FMailBreak, FBreaks)
                                             : StoredPart::BreakAtEnd(bytes, FMailBreak, FAdded);
    const QByteArrayView part = bytes.first(StoredPart::ContentSize(bytes.size(), after, unit));
    if (range != nullptr) {
        const qsizetype end = begin - FData + part.size();
        // The part took the CR of its CR LF to complete its last unit.
        const bool tookCr = after == TLineBreak::CrLf && part.size() == bytes.size() - 1;
        *range = {begin - FData, end, next - FData,
                  StoredPart::WrittenBreak(part, part.size() < bytes.size(), tookCr, beforeDelimiter, unit)};
    }
    return part;
}

namespace StoredPart {

bool EndsIn(QByteArrayView bytes, TLineBreak b)
{
    switch (b) {
    case TLineBreak::Lf:
        return bytes.endsWith('\n');
    case TLineBreak::CrLf:
        return bytes.endsWith("\r\n");
    case TLineBreak::Cr:
        return bytes.endsWith('\r');
    case TLineBreak::None:
        break;
    }
    return false;
}

namespace {

// The break bytes end in as lines split at `breaks` end there; None when
// they end in no break.
TLineBreak LastBreak(QByteArrayView bytes, TextLines::TBreaks breaks)
{
    if (bytes.endsWith("\r\n"))
        return TLineBreak::CrLf;
    if (bytes.endsWith('\n'))
        return TLineBreak::Lf;
    return bytes.endsWith('\r') && breaks == TextLines::TBreaks::CrOrLf ? TLineBreak::Cr : TLineBreak::None;
}

} // namespace

TLineBreak FirstLineBreak(QByteArrayView bytes, TextLines::TBreaks breaks)
{
    // A header line is short: the first CR or LF is found within a few
    // dozen bytes.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return TLineBreak::Lf;
        if (bytes[i] != '\r')
            continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            return TLineBreak::CrLf;
        if (breaks == TextLines::TBreaks::CrOrLf)
            return TLineBreak::Cr;
    }
    return TLineBreak::None;
}

qsizetype HeldSize(QByteArrayView message, TLineBreak added)
{
    const TLineBreak mail = FirstLineBreak(message, TextLines::TBreaks::CrOrLf);
    // A blank line ends a line of its own: the break before it ends the
    // mail's last line. Mbox writers end it as their "From " lines, after
    // the mail's own break or one of theirs; some end it as the mail's own
    // lines, after the mail's own break.
    if (EndsIn(message, added)) {
        const QByteArrayView before = message.chopped(Width(added));
        if (EndsIn(before, mail) || EndsIn(before, added))
            return before.size();
    }
    if (EndsIn(message, mail) && EndsIn(message.chopped(Width(mail)), mail))
        return message.size() - Width(mail);
    return message.size();
}

qsizetype ContentSize(qsizetype size, TLineBreak after, qsizetype unit)
{
    const qsizetype content = size - Width(after);
    if (unit <= 1 || content % unit == 0)
        return content;
    if (after == TLineBreak::CrLf && (content + 1) % unit == 0)
        return content + 1;
    return size;
}

TLineBreak BreakBeforeDelimiter(QByteArrayView bytes, TLineBreak mail, TextLines::TBreaks breaks)
{
    return EndsIn(bytes, mail) ? mail : LastBreak(bytes, breaks);
}

TLineBreak BreakAtEnd(QByteArrayView bytes, TLineBreak mail, TLineBreak added)
{
    const bool inMail = EndsIn(bytes, mail);
    const bool inAdded = EndsIn(bytes, added);
    if (inMail && inAdded)
        return Width(added) > Width(mail) ? added : mail;
    return inMail ? mail : inAdded ? added : TLineBreak::None;
}

namespace {

// Whether a written mail reads `part` back, `after` written after it: its
// lines end in CR LF, no store adds a break, and a delimiter line starts
// only after an LF (an .eml file's lines end at LF).
bool ReadsBack(QByteArrayView part, TLineBreak after, bool beforeDelimiter, qsizetype unit)
{
    constexpr TLineBreak written = TLineBreak::CrLf;
    // The last bytes tell the break, the count of all the units: the part's
    // last two bytes and what is written after them, held on the stack (this
    // is asked of every part kept as stored, at every reading).
    char bytes[4];
    const QByteArrayView last = part.last(std::min(part.size(), Width(written)));
    std::copy(last.begin(), last.end(), bytes);
    qsizetype size = last.size();
    if (after == TLineBreak::CrLf || after == TLineBreak::Cr)
        bytes[size++] = '\r';
    if (after == TLineBreak::CrLf || after == TLineBreak::Lf)
        bytes[size++] = '\n';
    const QByteArrayView tail(bytes, size);
    TLineBreak read = TLineBreak::None;
    if (beforeDelimiter) {
        if (!tail.endsWith('\n'))
            return false;
        read = BreakBeforeDelimiter(tail, written, TextLines::TBreaks::Lf);
    } else {
        read = BreakAtEnd(tail, written, TLineBreak::None);
    }
    return ContentSize(part.size() + Width(after), read, unit) == part.size();
}

} // namespace

TLineBreak WrittenBreak(QByteArrayView part, bool taken, bool tookCr, bool beforeDelimiter, qsizetype unit)
{
    // What is left of the store's CR LF: the break stays the one it was.
    if (tookCr && ReadsBack(part, TLineBreak::Lf, beforeDelimiter, unit))
        return TLineBreak::Lf;
    if (!taken && ReadsBack(part, TLineBreak::None, beforeDelimiter, unit))
        return TLineBreak::None;
    return TLineBreak::CrLf;
}

} // namespace StoredPart
