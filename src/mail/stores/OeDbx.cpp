#include "mail/stores/OeDbx.h"

#include "mail/stores/BasicMailParser.h"
#include "text/MECSUtils.h"

#include <QIODevice>
#include <QtEndian>

#include <limits>
#include <new>
#include <unordered_set>

namespace TOeDbx {

namespace {

// The texts Outlook Express users have seen for years in error reports; kept
// character for character, typos included.
constexpr char ErrReadingObject[] = "Error reading object from input stream !";
constexpr char ErrAllocating[] = "Error allocating memory !";
constexpr char ErrTooManyToRead[] = "To many values to read !";
constexpr char ErrReadingNode[] = "Error reading node from input stream !";
constexpr char ErrObjectMarker[] = "Wrong object marker !";
constexpr char ErrParent[] = "Wrong parent !";
constexpr char ErrEntries[] = "Wrong value for entries !";
constexpr char ErrTooMany[] = "To many values !";
constexpr char ErrValuesFound[] = "Wrong number of values found!";
constexpr char ErrIndex[] = "Wrong index !";
constexpr char ErrReading[] = "Error reading from input stream !";
constexpr char ErrIndexTooBig[] = "Index to big !";
constexpr char ErrNoText[] = "No text found !";

quint32 Le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 Le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

// ---------------------------------------------------------------------------

DbxException::DbxException(const QString& message)
    : Exception(message)
{
}

DbxException::DbxException(const QByteArray& message)
    : Exception(MecsStretchElement(message))
{
}

DbxException::DbxException(const char* message)
    : Exception(QString::fromLatin1(message))
{
}

// ---------------------------------------------------------------------------

DbxFile::DbxFile(QIODevice& device)
    : FDevice(device), FSize(quint64(qMax<qint64>(device.size(), 0)))
{
}

qint64 DbxFile::ReadUpTo(quint64 offset, char* target, quint64 length) const
{
    if (offset > FSize)
        return 0;
    const quint64 wanted = qMin(length, FSize - offset);
    if (!FDevice.seek(qint64(offset)))
        return -1;
    quint64 done = 0;
    while (done < wanted) {
        const qint64 got = FDevice.read(target + done, qint64(wanted - done));
        if (got < 0)
            return -1;
        if (got == 0)
            break; // the file shrank under us: the caller sees a short read
        done += quint64(got);
    }
    return qint64(done);
}

bool DbxFile::ReadAt(quint64 offset, char* target, quint64 length) const
{
    // Checked before seeking, so an offset from a damaged object never moves
    // the device past the end of the file.
    if (offset > FSize || length > FSize - offset)
        return false;
    return ReadUpTo(offset, target, length) == qint64(length);
}

// ---------------------------------------------------------------------------

DbxFileHeader::DbxFileHeader(const DbxFile& file)
{
    if (file.ReadUpTo(0, FBytes.data(), Size) < 0)
        throw DbxException(ErrReadingObject);
}

quint32 DbxFileHeader::WordAt(quint32 offset) const
{
    if (offset > Size - 4)
        return 0;
    return Le32(FBytes.data() + offset);
}

// ---------------------------------------------------------------------------

namespace {

// Tree node layout.
constexpr quint32 NodeLeftChild = 8;
constexpr quint32 NodeParent = 12;
constexpr quint32 NodeEntryCount = 17;
constexpr quint32 NodeLeftCount = 20;
constexpr quint32 NodeEntries = 24;
constexpr quint32 EntrySize = 12;

struct NodeFrame {
    quint32 Offset = 0;
    quint64 Start = 0;    // index of the subtree's first value
    quint64 Expected = 0; // values its parent says the subtree holds
    quint64 Found = 0;
    int Next = -1;        // -1 before the left child, then the next entry
    std::array<char, DbxTree::NodeSize> Bytes{};

    int Entries() const { return uchar(Bytes[NodeEntryCount]); }
    quint32 Word(quint32 at) const { return Le32(Bytes.data() + at); }
};

class TreeReader {
public:
    TreeReader(const DbxFile& file, std::vector<quint32>& values)
        : FFile(file), FValues(values)
    {
    }

    // The tree is walked with an explicit stack: a damaged file can chain
    // nodes deeper than any call stack would take.
    void Read(quint32 root)
    {
        std::vector<NodeFrame> stack;
        stack.push_back(ReadNode(0, root, 0, FValues.size()));
        while (!stack.empty()) {
            NodeFrame& top = stack.back();
            if (top.Next < 0) {
                top.Next = 0;
                const quint32 left = top.Word(NodeLeftChild);
                if (left != 0) {
                    const quint32 leftCount = top.Word(NodeLeftCount);
                    top.Found = leftCount;
                    NodeFrame child = ReadNode(top.Offset, left, top.Start, leftCount);
                    stack.push_back(std::move(child));
                }
                continue;
            }
            if (top.Next < top.Entries()) {
                const quint32 at = NodeEntries + EntrySize * quint32(top.Next);
                ++top.Next;
                const quint32 value = top.Word(at);
                const quint32 child = top.Word(at + 4);
                const quint32 childCount = top.Word(at + 8);
                if (value != 0) {
                    if (top.Start + top.Found + 1 > FValues.size())
                        throw DbxException(ErrTooMany);
                    FValues[top.Start + top.Found] = value;
                    ++top.Found;
                }
                if (child != 0) {
                    const quint64 start = top.Start + top.Found;
                    top.Found += childCount;
                    NodeFrame next = ReadNode(top.Offset, child, start, childCount);
                    stack.push_back(std::move(next));
                }
                continue;
            }
            if (top.Found != top.Expected)
                throw DbxException(ErrValuesFound);
            stack.pop_back();
        }
    }

private:
    NodeFrame ReadNode(quint32 parent, quint32 offset, quint64 start, quint64 expected)
    {
        if (start + expected > FValues.size())
            throw DbxException(ErrTooManyToRead);
        NodeFrame node;
        node.Offset = offset;
        node.Start = start;
        node.Expected = expected;
        if (!FFile.ReadAt(offset, node.Bytes.data(), DbxTree::NodeSize))
            throw DbxException(ErrReadingNode);
        if (node.Word(0) != offset)
            throw DbxException(ErrObjectMarker);
        // A node reached a second time has a parent field that matches only
        // when one node names the same child twice; either way walking it
        // again could loop or multiply the work, so it is a wrong parent.
        if (node.Word(NodeParent) != parent || !FVisited.insert(offset).second)
            throw DbxException(ErrParent);
        if (node.Entries() > DbxTree::MaxEntries)
            throw DbxException(ErrEntries);
        return node;
    }

    const DbxFile& FFile;
    std::vector<quint32>& FValues;
    std::unordered_set<quint32> FVisited;
};

// Every value sits in a node entry, 51 to a 636-byte node, so a count above
// this cannot be right and is not worth an allocation; values are numbered
// with int, which bounds it too.
quint64 MostValuesIn(quint64 fileSize)
{
    return qMin<quint64>((fileSize / DbxTree::NodeSize) * DbxTree::MaxEntries,
                         quint64(std::numeric_limits<int>::max()));
}

} // namespace

DbxTree::DbxTree(const DbxFile& file, quint32 rootOffset, quint32 count)
    : FRootOffset(rootOffset), FCount(count)
{
    if (count > MostValuesIn(file.Size()))
        throw DbxException(ErrAllocating);
    try {
        FValues.assign(count, 0);
    } catch (const std::bad_alloc&) {
        throw DbxException(ErrAllocating);
    }
    TreeReader(file, FValues).Read(rootOffset);
}

quint32 DbxTree::Get(int index) const
{
    if (quint32(index) >= FCount)
        throw DbxException(ErrIndex);
    return FValues[std::size_t(index)];
}

// ---------------------------------------------------------------------------

DbxIndexedInfo::DbxIndexedInfo(const DbxFile& file, quint32 offset)
    : FOffset(offset)
{
    FPosition.fill(-1);
    char head[HeaderSize];
    if (!file.ReadAt(offset, head, HeaderSize))
        throw DbxException(ErrReading);
    if (Le32(head) != offset)
        throw DbxException(ErrObjectMarker);
    FBodyLength = Le32(head + 4);
    FValue1 = Le16(head + 8);
    FEntryCount = quint8(head[10]);
    FValue2 = quint8(head[11]);

    // A body running past the end of the file is refused before anything
    // is allocated for it.
    const quint64 bodyStart = quint64(offset) + HeaderSize;
    if (bodyStart > file.Size() || FBodyLength > file.Size() - bodyStart)
        throw DbxException(ErrReading);
    FBody.resize(qsizetype(FBodyLength));
    if (!file.ReadAt(bodyStart, FBody.data(), FBodyLength))
        throw DbxException(ErrReading);

    // The entry table and every indirect value must lie inside the body;
    // values are laid out in entry order, so a falling offset would give a
    // negative length.
    const quint32 tableLength = 4u * FEntryCount;
    if (tableLength > FBodyLength)
        throw DbxException(ErrReading);
    const quint32 dataLength = FBodyLength - tableLength;
    const char* body = FBody.constData();

    int previousField = -1;
    qint64 previousPosition = 0;
    for (quint32 i = 0; i < FEntryCount; ++i) {
        const quint32 entry = Le32(body + 4 * i);
        const int field = int(entry & 0x7F);
        if (field >= FieldCount)
            throw DbxException(ErrIndexTooBig);
        if (entry & 0x80) {
            FPosition[field] = qint64(4 * i + 1);
            FLength[field] = 3;
        } else {
            const quint32 relative = entry >> 8;
            if (relative > dataLength)
                throw DbxException(ErrReading);
            const qint64 position = qint64(tableLength) + relative;
            if (previousField >= 0) {
                if (position < previousPosition)
                    throw DbxException(ErrReading);
                // Only while the field still names that value: a later
                // direct entry for the same field has replaced it.
                if (FPosition[previousField] == previousPosition)
                    FLength[previousField] = quint32(position - previousPosition);
            }
            FPosition[field] = position;
            FLength[field] = 0;
            previousField = field;
            previousPosition = position;
        }
        FPresence |= 1u << field;
    }
    if (previousField >= 0 && FPosition[previousField] == previousPosition)
        FLength[previousField] = quint32(qint64(FBodyLength) - previousPosition);
}

DbxIndexedInfo::~DbxIndexedInfo() = default;

const char* DbxIndexedInfo::GetFieldName(int) const
{
    return nullptr;
}

int DbxIndexedInfo::GetFieldType(int) const
{
    return 0;
}

void DbxIndexedInfo::CheckField(int field)
{
    if (quint32(field) >= quint32(FieldCount))
        throw DbxException(ErrIndexTooBig);
}

bool DbxIndexedInfo::HasValue(int field) const
{
    CheckField(field);
    return (FPresence >> field) & 1u;
}

QByteArrayView DbxIndexedInfo::GetValue(int field) const
{
    CheckField(field);
    if (FPosition[field] < 0)
        return {};
    return QByteArrayView(FBody.constData() + FPosition[field], qsizetype(FLength[field]));
}

quint32 DbxIndexedInfo::GetValueInt(int field) const
{
    const QByteArrayView value = GetValue(field);
    // Only as many bytes as the field holds: a 3-byte direct value must not
    // borrow a byte of the next entry.
    const qsizetype width = qMin<qsizetype>(value.size(), 4);
    quint32 result = 0;
    for (qsizetype i = 0; i < width; ++i)
        result |= quint32(uchar(value[i])) << (8 * i);
    return result;
}

// ---------------------------------------------------------------------------

namespace {

struct FieldInfo {
    const char* Name;
    int Type;
};

const FieldInfo MessageFields[DbxIndexedInfo::FieldCount] = {
    {"message index", 1},
    {"flags", 1},
    {"time message created/send", 2},
    {"body lines", 1},
    {"message address", 1},
    {"original subject", 4},
    {"time message saved", 2},
    {"message id", 4},
    {"subject", 4},
    {"sender eMail address and name", 4},
    {"answered to message id", 4},
    {"server/newsgroup/message number", 4},
    {"server", 4},
    {"sender name", 4},
    {"sender eMail address", 4},
    {"id 0f", 0},
    {"message priority", 1},
    {"message text length", 1},
    {"time message created/received", 2},
    {"receiver name", 4},
    {"receiver eMail address", 4},
    {"id 15", 0},
    {"id 16", 1},
    {"id 17", 0},
    {"id 18", 1},
    {"id 19", 1},
    {"OE account name", 4},
    {"OE account registry key", 4},
    {"message text structure", 8},
    {"id 1d", 0},
    {"id 1e", 0},
    {"id 1f", 0},
};

const FieldInfo& MessageField(int index)
{
    if (quint32(index) >= quint32(DbxIndexedInfo::FieldCount))
        throw DbxException(ErrIndex);
    return MessageFields[index];
}

} // namespace

const char* DbxMessageInfo::GetFieldName(int index) const
{
    return MessageField(index).Name;
}

int DbxMessageInfo::GetFieldType(int index) const
{
    return MessageField(index).Type;
}

// ---------------------------------------------------------------------------

namespace {

constexpr quint32 BlockLength = 8;
constexpr quint32 BlockNext = 12;

struct BlockData {
    quint64 Offset;
    quint32 Length;
};

} // namespace

DbxMessage::DbxMessage(const DbxFile& file, quint32 firstBlock,
                       const std::function<void(quint64 length)>& beforeText)
    : FStart(firstBlock)
{
    // First the block headers, so that the text is allocated once; a chain
    // that comes back to a block already read would never end.
    std::vector<BlockData> blocks;
    std::unordered_set<quint32> seen;
    for (quint32 offset = firstBlock; offset != 0;) {
        if (!seen.insert(offset).second)
            throw DbxException(ErrObjectMarker);
        char head[BlockHeaderSize];
        if (!file.ReadAt(offset, head, BlockHeaderSize))
            throw DbxException(ErrReading);
        if (Le32(head) != offset)
            throw DbxException(ErrObjectMarker);
        const quint32 length = Le32(head + BlockLength);
        const quint64 data = quint64(offset) + BlockHeaderSize;
        if (data > file.Size() || length > file.Size() - data)
            throw DbxException(ErrReading);
        FLength += length;
        // Blocks of one message never share bytes, so a longer text means
        // overlapping blocks; refusing it bounds the allocation.
        if (FLength > file.Size())
            throw DbxException(ErrAllocating);
        if (length != 0)
            blocks.push_back({data, length});
        offset = Le32(head + BlockNext);
    }
    if (FLength == 0)
        throw DbxException(ErrNoText);
    if (beforeText)
        beforeText(FLength);
    // The limit of every reader, before the text is allocated.
    if (FLength > quint64(TBasicMailParser::kMaxMailBytes))
        TBasicMailParser::RaiseMailTooLarge(qint64(FLength));

    try {
        FText.resize(qsizetype(FLength));
    } catch (const std::bad_alloc&) {
        throw DbxException(ErrAllocating);
    }
    char* target = FText.data();
    for (const BlockData& block : blocks) {
        if (!file.ReadAt(block.Offset, target, block.Length))
            throw DbxException(ErrReading);
        target += block.Length;
    }
}

} // namespace TOeDbx
