#pragma once

#include <QtGlobal>
#include <limits>
#include <vector>

class TBigFileReader;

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
class TMboxScanner;

class TMboxIndex {
public:
    // Buffer size (KiB) for the reader that indexes a store: big enough that
    // the scan costs one read per MiB, small enough to keep; readers let it
    // go once the index is built.
    static constexpr int kScanBufferKiB = 1024;

    // Reads `reader` forward from its position to its end, block by block
    // (offsets count from the start of its stream), and returns the messages
    // in store order. `filter` (borrowed, may be null) decides which are
    // kept. Raises Exception when the stream cannot be read. `chunk` only
    // changes in tests: it cuts every block into pieces of that many bytes,
    // so that lines cross piece boundaries everywhere.
    static std::vector<TMboxEntry> Build(TBigFileReader& reader,
                                         TMboxMessageFilter* filter = nullptr,
                                         qsizetype chunk = std::numeric_limits<qsizetype>::max());
};

// The same index built from bytes handed over piece by piece (the mbox
// reader indexes archive members while it joins them). Offsets count from
// the first byte fed.
class TMboxScanner {
public:
    // `filter` is borrowed and may be null.
    explicit TMboxScanner(TMboxMessageFilter* filter);
    ~TMboxScanner();
    TMboxScanner(const TMboxScanner&) = delete;
    TMboxScanner& operator=(const TMboxScanner&) = delete;

    // The next bytes of the store, any size, in order.
    void Feed(const char* data, qsizetype size);
    // Closes the last message and hands over the index; feed nothing after.
    std::vector<TMboxEntry> Finish();

private:
    void Separator(qint64 last);

    TMboxMessageFilter* FFilter;
    std::vector<TMboxEntry> FEntries;
    qint64 FBase = 0;
    // The store's first line counts as a separator line whatever it holds:
    // the first message starts after its LF.
    bool FInMessage = false;
    qint64 FOffset = 0;
    // How far the line in progress matches "From " (CR bytes skipped).
    bool FMatching = true;
    int FMatched = 0;
};
