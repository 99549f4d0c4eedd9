#pragma once

#include <QtGlobal>
#include <vector>

class QIODevice;

// One message of an mbox store: where its first byte is and how many bytes
// it has, CR bytes included. 64-bit: stores pass 4 GiB.
struct TMboxEntry {
    qint64 Offset;
    qint64 Length;
    friend bool operator==(const TMboxEntry&, const TMboxEntry&) = default;
};

// Decides message by message whether the index keeps it, from the lines the
// scan hands over (the Thunderbird reader drops messages marked deleted).
// The lines are those of the mbox rule: the separator line (or the store's
// first line), then the message's complete lines; a last line without LF is
// never complete.
class TMboxMessageFilter {
public:
    virtual ~TMboxMessageFilter();
    // More bytes of the line in progress: raw, CR bytes included, never the
    // LF. A line may come in several pieces.
    virtual void AddLineBytes(const char* data, qsizetype size) = 0;
    // The line in progress ended with an LF and is now complete.
    virtual void EndLine() = 0;
    // Whether the message made of the complete lines since the last Clear()
    // is kept.
    virtual bool Keep() = 0;
    // Forgets the complete lines; the line in progress stays.
    virtual void Clear() = 0;
};

// The message index of an mbox store. A message starts after a separator
// line: the store's first line, whatever it holds, and every line whose
// first five bytes other than CR are "From ". It ends where the next
// separator's "F" is, the line break before it included (exactly: 4 bytes
// before that line's fifth byte other than CR, so CR bytes before "From"
// stay in the message), or at the end of the store. A separator line is never
// part of a message. A message of fewer than 2 bytes before a separator is
// not indexed; the last one is, whatever its size (a store ending in a
// separator line and its LF ends with an empty message).
class TMboxIndex {
public:
    // Blocks of this size are read from the store while indexing, and
    // released when indexing ends.
    static constexpr qint64 kBlockSize = 1024 * 1024;

    // Reads `source` from its current position to its end (it should be at
    // 0: offsets count from where reading starts) and returns the messages
    // in store order. `filter` (borrowed, may be null) decides which are kept.
    // Raises Exception when the source cannot be read. `blockSize` is only
    // changed by tests, to put every line across a block boundary.
    static std::vector<TMboxEntry> Build(QIODevice& source, TMboxMessageFilter* filter = nullptr,
                                         qint64 blockSize = kBlockSize);
};
