#pragma once

// The objects of an Outlook Express 5/6 folder file (.dbx) that the reader
// needs: the file header, the index tree of message-info objects, the
// indexed-info objects with their field tables, and the chains of blocks that
// hold a message's text. A .dbx from a damaged disk is ordinary input: every
// read is bounded by the file size, every structural fault raises
// DbxException with a fixed English text (the user sees it in the error log),
// and nothing is repaired or skipped.

#include "platform/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <vector>

class QIODevice;

namespace TOeDbx {

// A structural error of a folder file, with its English text.
class DbxException : public Exception {
public:
    explicit DbxException(const QString& message);
    // Each byte of the message becomes one character U+0000..U+00FF.
    explicit DbxException(const QByteArray& message);
    explicit DbxException(const char* message);
};

// Positioned reads over an open folder file. Borrows the device, which must
// stay open for reading and allow seeking while this object lives; the size
// is taken once, so every read and allocation is bounded by it.
class DbxFile {
public:
    explicit DbxFile(QIODevice& device);

    quint64 Size() const { return FSize; }
    // Reads exactly `length` bytes at `offset`; false when the file ends
    // before them or the device fails (the target is then undefined).
    bool ReadAt(quint64 offset, char* target, quint64 length) const;
    // Reads up to `length` bytes at `offset`; the number read, -1 on failure.
    qint64 ReadUpTo(quint64 offset, char* target, quint64 length) const;

private:
    QIODevice& FDevice;
    quint64 FSize;
};

// The first 9404 bytes of the file, read as one block; no signature test.
class DbxFileHeader {
public:
    static constexpr quint32 Size = 0x24BC;
    static constexpr quint32 MessageCountOffset = 0xC4; // entries in the tree
    static constexpr quint32 RootNodeOffset = 0xE4;     // root node of the tree

    // Raises "Error reading object from input stream !" when the file cannot
    // be read at all. Header bytes past the end of a shorter file read as 0,
    // which makes it a store without messages.
    explicit DbxFileHeader(const DbxFile& file);

    // The 32-bit word at a byte offset inside the header (0 past its end).
    quint32 WordAt(quint32 offset) const;
    quint32 MessageCount() const { return WordAt(MessageCountOffset); }
    quint32 RootNode() const { return WordAt(RootNodeOffset); }

private:
    std::array<char, Size> FBytes{};
};

// The index tree, flattened at construction into the message-info offsets in
// message order (in order: left subtree, then per entry its value and its
// child's subtree).
class DbxTree {
public:
    static constexpr quint32 NodeSize = 0x27C;
    static constexpr int MaxEntries = 51;

    // Raises DbxException with "Error allocating memory !" (a count the file
    // cannot hold), "To many values to read !", "Error reading node from
    // input stream !", "Wrong object marker !", "Wrong parent !" (also for a
    // node reached twice, which would loop), "Wrong value for entries !",
    // "To many values !" or "Wrong number of values found!".
    DbxTree(const DbxFile& file, quint32 rootOffset, quint32 count);

    // The message-info offset at `index`; "Wrong index !" unless
    // 0 <= index < Count().
    quint32 Get(int index) const;
    quint32 Count() const { return FCount; }
    quint32 RootOffset() const { return FRootOffset; }

private:
    quint32 FRootOffset;
    quint32 FCount;
    std::vector<quint32> FValues;
};

// An object with a 12-byte header and a body made of an entry table and a
// data area; each entry names one of 32 fields, with its value either in the
// entry itself (3 bytes) or in the data area.
class DbxIndexedInfo {
public:
    static constexpr int FieldCount = 32;
    static constexpr quint32 HeaderSize = 12;

    // Raises DbxException with "Error reading from input stream !" (object,
    // entry table or an indirect value beyond its bounds, or indirect
    // offsets that fall), "Wrong object marker !" or "Index to big !".
    DbxIndexedInfo(const DbxFile& file, quint32 offset);
    virtual ~DbxIndexedInfo();

    // The field's name and type code (1 integer, 2 file time, 4 string,
    // 8 data, 0 none); none and 0 in this base class.
    virtual const char* GetFieldName(int index) const;
    virtual int GetFieldType(int index) const;

    // The field's bytes inside the body, valid while this object lives; a
    // null view for an absent field. Raises "Index to big !" above 31.
    QByteArrayView GetValue(int field) const;
    // True when an entry names the field. Raises "Index to big !" above 31.
    bool HasValue(int field) const;
    // The value as a little-endian integer of its own width, at most 4 bytes;
    // 0 for an absent field. Raises "Index to big !" above 31.
    quint32 GetValueInt(int field) const;

    quint32 Offset() const { return FOffset; }
    quint32 BodyLength() const { return FBodyLength; }
    quint32 PresenceMask() const { return FPresence; }

private:
    static void CheckField(int field);

    quint32 FOffset;
    quint32 FBodyLength = 0;
    quint16 FValue1 = 0;
    quint8 FEntryCount = 0;
    quint8 FValue2 = 0;
    QByteArray FBody;
    quint32 FPresence = 0;
    std::array<qint64, FieldCount> FPosition{}; // into FBody, -1 when absent
    std::array<quint32, FieldCount> FLength{};
};

// The message-info object: the field table of a message.
class DbxMessageInfo : public DbxIndexedInfo {
public:
    static constexpr int MessageAddressField = 4;  // offset of the first text block
    static constexpr int SendTimeField = 2;        // time message created/send
    static constexpr int ReceivedTimeField = 18;   // time message created/received

    using DbxIndexedInfo::DbxIndexedInfo;

    // Raise "Wrong index !" above 31.
    const char* GetFieldName(int index) const override;
    int GetFieldType(int index) const override;
};

// A message's text: the data of every block of its chain, joined.
class DbxMessage {
public:
    static constexpr quint32 BlockHeaderSize = 16;

    // Raises DbxException with "Error reading from input stream !" (a block
    // beyond the file), "Wrong object marker !" (also for a chain that leads
    // back to a block already read), "Error allocating memory !" (a total
    // longer than the file) or "No text found !" (no data at all).
    // beforeText, when given, is called with the text's length once the
    // chain is walked, before room is made for the text or a byte of it
    // read; what it raises goes through.
    DbxMessage(const DbxFile& file, quint32 firstBlock,
               const std::function<void(quint64 length)>& beforeText = {});

    quint32 Start() const { return FStart; }
    quint64 Length() const { return FLength; }
    // The text; QByteArray keeps a NUL byte after its end.
    const QByteArray& Text() const { return FText; }
    // The text moved out; Text() is empty after.
    QByteArray TakeText() { return std::move(FText); }

private:
    quint32 FStart;
    quint64 FLength = 0;
    QByteArray FText;
};

} // namespace TOeDbx
