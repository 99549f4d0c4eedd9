#pragma once

#include "mail/BasicMail.h"
#include "text/StringUtility.Lines.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstring>
#include <vector>

// Where byte c first stands in bytes, -1 if nowhere: asked of every line of
// a mail, it goes straight to memchr.
inline qsizetype IndexOfByte(QByteArrayView bytes, char c)
{
    if (bytes.isEmpty())
        return -1;
    const void* found = std::memchr(bytes.data(), c, size_t(bytes.size()));
    return found ? static_cast<const char*>(found) - bytes.data() : -1;
}

// Where a part kept as stored ends and what is written after it. One model
// decides both, from the mail's own line break K (the break that ends its
// first header line) and, in a store whose writer adds a line break after a
// mail that ends without one (an mbox), the break it adds (F):
// - before a delimiter, the part's break is K where its bytes end in K,
//   else the break the lines were split at there (in a mail of LF lines a
//   CR before that LF is content);
// - at the mail's end, the widest break among K and F that its bytes end
//   in; where they end in neither, there is none and every byte is the
//   part's;
// - text in units (UTF-16, UTF-32) takes that break only while what is left
//   is a whole number of units; else the LF of a CR LF when the CR completes
//   the last unit; else none, and the break's bytes are the text's too;
// - a written mail has CR LF lines and no store around it: after a part
//   that took a break goes a CR LF (only the LF where the part took the CR
//   of its CR LF, so that the break stays the one it was); after one that
//   took none nothing; each as long as reading the written mail by the
//   rules above gives the part's bytes back (and a delimiter after it still
//   starts a line), else CR LF.
namespace StoredPart {

// How many bytes a break has.
constexpr qsizetype Width(TLineBreak b)
{
    return b == TLineBreak::CrLf ? 2 : b == TLineBreak::None ? 0 : 1;
}
// Whether bytes end in the break b (never in None).
bool EndsIn(QByteArrayView bytes, TLineBreak b);
// The break that ends the first line of bytes split at `breaks`; None when
// the bytes hold no break.
TLineBreak FirstLineBreak(QByteArrayView bytes, TextLines::TBreaks breaks);
// How many of a mbox message's bytes are the mail's: all but the blank line
// before the next "From " line, a final `added` (the break the store's
// "From " lines end with) after a break of either kind, else a final break
// of the mail's own kind after another. Nothing else is the store's.
qsizetype HeldSize(QByteArrayView message, TLineBreak added);
// How many of `size` bytes (a part's bytes and the break after them) are
// the part's, the break after them being `after`, in units of `unit` bytes.
qsizetype ContentSize(qsizetype size, TLineBreak after, qsizetype unit);
// The break after a part of `bytes` that ends before a delimiter line, in a
// mail whose own break is `mail`, its lines split at `breaks`; None when
// the bytes end in no break there (the delimiter then starts no line).
TLineBreak BreakBeforeDelimiter(QByteArrayView bytes, TLineBreak mail, TextLines::TBreaks breaks);
// The break after a part of `bytes` that ends the mail, the store adding
// `added` after a mail without a break of its own.
TLineBreak BreakAtEnd(QByteArrayView bytes, TLineBreak mail, TLineBreak added);
// The line break a written mail has after a part of bytes `part`, before a
// delimiter or at the end: `taken` when reading took a break after it,
// `tookCr` when the part took the CR of that break, a CR LF.
TLineBreak WrittenBreak(QByteArrayView part, bool taken, bool tookCr, bool beforeDelimiter, qsizetype unit);

} // namespace StoredPart

// The raw lines a mail is parsed from: each a view of bytes that outlive the
// mail's constructor, without its line break. A reader that holds a message
// in one buffer splits it here, with no allocation per line (the room for
// the views is kept from message to message); a run of such lines is then
// also the run of bytes it stood in, so a body joined for a decoder is
// viewed where it stands instead of being copied.
class TMailLines {
public:
    TMailLines() = default;

    // Replaces the lines by those of `bytes` split by TextLines::ForEach at
    // the breaks given (a final break adds no empty line, "" gives no line),
    // each a view of `bytes`, which must outlive the lines. `bytes` is the
    // mail alone, its store's framing taken off; `added` is the break its
    // store adds after a mail that ends without one (StoredPart).
    // A message of up to kViewedBytes, or of lines long enough that a view
    // per line costs at most an eighth of its bytes, keeps a view per line
    // (in room kept from message to message). Any other keeps nothing per
    // line, which a mail of millions of short lines would otherwise pay
    // several times its size for: only where every kGroupLines-th line
    // starts, and where the lines of two groups of kGroupLines lines start
    // and end; a line of another group is split again from its group's
    // start.
    void Split(QByteArrayView bytes, TextLines::TBreaks breaks = TextLines::TBreaks::CrOrLf,
               TLineBreak added = TLineBreak::None);
    // No lines; the room for them is kept.
    void Clear();
    // How many lines there is room for without growing.
    qsizetype Capacity() const { return qsizetype(FLines.capacity()) + qsizetype(FMarks.capacity()) * kGroupLines; }

    qsizetype size() const { return FCount; }
    bool isEmpty() const { return FCount == 0; }
    // Line i; the view holds while the lines' bytes live. Lines that keep no
    // view are found a group at a time, so asking them in order (or near
    // the last one asked) costs about their bytes.
    QByteArrayView operator[](qsizetype i) const
    {
        if (!FViewsDropped)
            return QByteArrayView(FLines[size_t(i)].Data, FLines[size_t(i)].Size);
        const qsizetype group = i / kGroupLines;
        const int slot = group == FGroups[0] ? 0 : group == FGroups[1] ? 1 : LoadGroup(group);
        FRecent = slot;
        const TGroup& lines = FGroupLines[slot];
        const qsizetype k = i - group * kGroupLines;
        return QByteArrayView(FData + lines.Starts[k], lines.Ends[k] - lines.Starts[k]);
    }
    // Line i as a byte array that views its bytes, for what takes one.
    QByteArray Bytes(qsizetype i) const
    {
        const QByteArrayView line = (*this)[i];
        return QByteArray::fromRawData(line.data(), line.size());
    }

    // The bytes of lines [first, last) with the breaks between them, found
    // without walking the lines.
    qsizetype ByteCount(qsizetype first, qsizetype last) const;
    // Lines [first, last) with one LF between neighbours: a view of the
    // split bytes when exactly that stands between them there, else the
    // lines joined into `scratch` (its room reused) and a view of it.
    QByteArrayView JoinedWithLf(qsizetype first, qsizetype last, QByteArray& scratch) const;
    // Lines [first, last) as they stood in the split bytes, the breaks
    // between them as they were: for a decoder that skips CR and LF bytes.
    QByteArrayView Run(qsizetype first, qsizetype last) const;
    // The bytes a part of lines [first, last) holds as stored, for content
    // that is bytes rather than the mail's lines (binary, UTF-16 or UTF-32
    // text, whose characters hold CR and LF bytes) and comes in units of
    // `unit` bytes: up to the line break after it (RFC 2046 section 5.1.1)
    // as StoredPart decides it, before line `last` (a delimiter) or at the
    // end of the mail. With `range`, also where the bytes stand, where
    // their break ends and whether a written mail has a CR LF after them.
    QByteArrayView Stored(qsizetype first, qsizetype last, qsizetype unit = 1,
                          TStoredRange* range = nullptr) const;

private:
    // Lines whose views are given up are found again by groups of this
    // many consecutive lines (not to be taken for the 64-byte blocks the
    // splitter scans).
    static constexpr qsizetype kGroupLines = 256;
    static constexpr qsizetype kViewedBytes = 1024 * 1024;
    struct TLine {
        const char* Data;
        qsizetype Size;
    };
    // Where the lines of a group start and end in FData.
    struct TGroup {
        qsizetype Starts[kGroupLines];
        qsizetype Ends[kGroupLines];
    };
    // Whether split lines [first, last) have a lone LF between neighbours.
    bool JoinedByLf(qsizetype first, qsizetype last) const;
    // Gives up the views of the lines split so far for a mark per group.
    void DropViews();
    // The next line, starting at `start`, once views are given up.
    void MarkLine(qsizetype start);
    // Finds where the lines of a group start and end, into the slot not
    // asked last, and returns that slot.
    int LoadGroup(qsizetype group) const;
    // The split bytes from the start of line first to the end of line
    // last - 1.
    QByteArrayView SplitRun(qsizetype first, qsizetype last) const;

    // Views of the lines, unless FViewsDropped.
    std::vector<TLine> FLines;
    qsizetype FCount = 0;
    // The split bytes.
    const char* FData = nullptr;
    qsizetype FSize = 0;
    TextLines::TBreaks FBreaks = TextLines::TBreaks::CrOrLf;
    // The mail's own line break, and the one its store adds (StoredPart).
    TLineBreak FMailBreak = TLineBreak::None;
    TLineBreak FAdded = TLineBreak::None;
    // Lines without views: where the first line of each group starts, and
    // two groups at hand, as a run of lines is often read from its first
    // line to its last and again (-1: the slot holds none).
    bool FViewsDropped = false;
    std::vector<qsizetype> FMarks;
    mutable qsizetype FGroups[2] = {-1, -1};
    mutable int FRecent = 0;
    mutable TGroup FGroupLines[2];
};
