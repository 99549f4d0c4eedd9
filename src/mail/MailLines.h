#pragma once

#include "mail/BasicMail.h"
#include "text/StringUtility.Lines.h"

#include <QByteArray>
#include <QByteArrayView>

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
    // each a view of `bytes`, which must outlive the lines. `after` bytes
    // past the end of `bytes` stay readable too: a line break the reader cut
    // off, which Stored reads as the mail's last break when the message
    // holds none, and of which it may give a part the bytes that complete
    // its last unit.
    // A message of up to kViewedBytes, or of lines long enough that a view
    // per line costs at most an eighth of its bytes, keeps a view per line
    // (in room kept from message to message). Any other keeps nothing per
    // line, which a mail of millions of short lines would otherwise pay
    // several times its size for: only where every kGroupLines-th line
    // starts, and where the lines of two groups of kGroupLines lines start
    // and end; a line of another group is split again from its group's
    // start.
    void Split(QByteArrayView bytes, TextLines::TBreaks breaks = TextLines::TBreaks::CrOrLf,
               qsizetype after = 0);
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
    // `unit` bytes. The line break after the part belongs to the mail (RFC
    // 2046 section 5.1.1): the one before the next line (a delimiter), or
    // at the end of the split bytes the message's last one (MailBreak).
    // Before a delimiter, the break is as wide as the one that ends the
    // delimiter line itself (after a lone LF, a CR before it is content).
    // Only while the content is no whole number of units do the break's
    // bytes that complete its last unit belong to it. With `range`, also
    // where the bytes stand and where their break ends (TStoredRange).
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
    // Where the mail's last line break starts and ends, as offsets from
    // lineEnd, the end of its last line, into the bytes after it: what the
    // message holds, then the break the reader took off. Text in units
    // (wide) takes the widest break, a CR LF where the bytes are one; bytes
    // of a mail whose lines end in a lone LF end at the first LF, a CR
    // before it being content; bytes of a mail of CR LF lines end at the
    // first CR LF, and without one the mail has no last break of its own.
    // A lone CR last ends no line of a mail of LF or CR LF lines, nor does
    // a lone LF before a CR LF the reader took off.
    struct TTailBreak {
        qsizetype Start;
        qsizetype End;
    };
    enum class TLineEnd { Lf, CrLf, Cr };
    TTailBreak MailBreak(const char* lineEnd, bool wide, TLineEnd lines) const;
    // How the line before line `first` ends: the empty line that ends a
    // part's header, as the mail's own lines end.
    TLineEnd LineEndBefore(qsizetype first) const;
    // The split bytes from the start of line first to the end of line
    // last - 1.
    QByteArrayView SplitRun(qsizetype first, qsizetype last) const;

    // Views of the lines, unless FViewsDropped.
    std::vector<TLine> FLines;
    qsizetype FCount = 0;
    // The split bytes and their end (past the `after` bytes).
    const char* FData = nullptr;
    qsizetype FSize = 0;
    const char* FEnd = nullptr;
    TextLines::TBreaks FBreaks = TextLines::TBreaks::CrOrLf;
    // Lines without views: where the first line of each group starts, and
    // two groups at hand, as a run of lines is often read from its first
    // line to its last and again (-1: the slot holds none).
    bool FViewsDropped = false;
    std::vector<qsizetype> FMarks;
    mutable qsizetype FGroups[2] = {-1, -1};
    mutable int FRecent = 0;
    mutable TGroup FGroupLines[2];
};
