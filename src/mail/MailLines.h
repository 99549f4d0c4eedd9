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
// viewed where it stands instead of being copied. A list of lines
// (RawLines) is viewed as it is, a line at a time.
class TMailLines {
public:
    TMailLines() = default;
    // Views every line of `lines`, which must outlive this object.
    // Implicit: whatever reads a mail's lines takes a list of lines too.
    TMailLines(const RawLines& lines);  // NOLINT(google-explicit-constructor)

    // Replaces the lines by those of `bytes` split by TextLines::ForEach at
    // the breaks given (a final break adds no empty line, "" gives no line),
    // each a view of `bytes`, which must outlive the lines. `after` bytes
    // past the end of `bytes` stay readable too: a line break the reader cut
    // off, from which Run may take a CR back.
    void Split(QByteArrayView bytes, TextLines::TBreaks breaks = TextLines::TBreaks::CrOrLf,
               qsizetype after = 0);
    // No lines; the room for them is kept.
    void Clear();
    // How many lines there is room for without growing.
    qsizetype Capacity() const { return qsizetype(FLines.capacity()); }

    qsizetype size() const { return qsizetype(FLines.size()); }
    bool isEmpty() const { return FLines.empty(); }
    QByteArrayView operator[](qsizetype i) const
    {
        return QByteArrayView(FLines[size_t(i)].Data, FLines[size_t(i)].Size);
    }
    // Whether a line of [first, last) holds an LF of its own (split lines
    // never do).
    bool HoldLineFeed(qsizetype first, qsizetype last) const;
    // Line i as a byte array that views its bytes, for what takes one.
    QByteArray Bytes(qsizetype i) const
    {
        return QByteArray::fromRawData(FLines[size_t(i)].Data, FLines[size_t(i)].Size);
    }

    // Lines [first, last) with one LF between neighbours: a view of the
    // split bytes when exactly that stands between them there, else the
    // lines joined into `scratch` (its room reused) and a view of it.
    QByteArrayView JoinedWithLf(qsizetype first, qsizetype last, QByteArray& scratch) const;
    // Lines [first, last) as they stood in the split bytes, the breaks
    // between them as they were, so text whose characters hold CR or LF
    // bytes (UTF-16, UTF-32) is read whole; lines not split here are joined
    // with CR LF into `scratch`. With unit > 1, a run whose size is no
    // multiple of unit takes back the CR that ended its last line: the
    // text's last byte, which a break (CR LF or a final CR) took.
    QByteArrayView Run(qsizetype first, qsizetype last, QByteArray& scratch,
                       qsizetype unit = 1) const;
    // For a decoder that skips CR and LF bytes: lines [first, last) as they
    // stood in the split bytes, their line breaks between them, or else run
    // together into `scratch` with nothing between them.
    QByteArrayView RunSkippingBreaks(qsizetype first, qsizetype last, QByteArray& scratch) const;

private:
    struct TLine {
        const char* Data;
        qsizetype Size;
    };
    // Whether split lines [first, last) have a lone LF between neighbours.
    bool JoinedByLf(qsizetype first, qsizetype last) const;

    std::vector<TLine> FLines;
    // The end of the split bytes.
    const char* FEnd = nullptr;
    // Split out of one run of bytes: a line's break stands after its bytes.
    bool FSplit = false;
};
