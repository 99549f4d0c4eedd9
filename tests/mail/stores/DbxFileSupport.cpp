/*
 * Generates DBX-style byte images in memory for tests: helpers build messages and leaf nodes, and
 * Build lays out a File as a header, then every node in preorder, then one info object per
 * message, then all message blocks. Builder first counts the values below each node, assigns node
 * offsets and collects messages in tree order. It then fixes every info and block offset before
 * writing any bytes, because nodes point at infos and infos point at their first block. Optional
 * fields on files, nodes, entries, messages and blocks replace the computed words, so a test can
 * write values that differ from the computed ones.
 */
#include "mail/stores/DbxFileSupport.h"

#include <QtEndian>

#include <algorithm>
#include <map>

namespace DbxGen {

// Writes the low width bytes of value, least significant first, and drops any higher bytes; e.g.
// Le(7, 3) gives 07 00 00.
QByteArray Le(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Overwrites four bytes at offset without changing the size; the assertion requires the whole word
// to lie inside bytes.
void PatchU32(QByteArray& bytes, quint32 offset, quint32 value)
{
    Q_ASSERT(qsizetype(offset) + 4 <= bytes.size());
    bytes.replace(qsizetype(offset), 4, Le(value, 4));
}

const QStringList AllTexts = {
    "Error reading object from input stream !", "Error allocating memory !",
    "To many values to read !", "Error reading node from input stream !",
    "Wrong object marker !", "Wrong parent !", "Wrong value for entries !",
    "To many values !", "Wrong number of values found!", "Wrong index !",
    "Error reading from input stream !", "Index to big !", "No text found !",
};

Message MailMessage(const QByteArray& text, int blockSize,
                    std::optional<quint64> sendTime, std::optional<quint64> receivedTime)
{
    Message message;
    // Direct fields carry their value inside the table word, so it is only three bytes wide.
    message.Fields.push_back({0, true, Le(7, 3)});
    message.Fields.push_back({1, true, Le(0x81, 3)});
    if (sendTime)
        message.Fields.push_back({2, false, Le(*sendTime, 8)});
    // Indirect first-block placeholder, later patched with the first block's offset; it lands at
    // data offset 8 when sendTime is present, otherwise at 0.
    message.Fields.push_back({4, false, {}, true});
    // String lengths include the terminating zero, e.g. 15 characters plus one here.
    message.Fields.push_back({7, false, QByteArray("<id@example.jp>", 16)});
    message.Fields.push_back({8, false, QByteArray("subject", 8)});
    message.Fields.push_back({13, false, QByteArray("sender", 7)});
    message.Fields.push_back({14, false, QByteArray("sender@example.jp", 18)});
    if (receivedTime)
        message.Fields.push_back({18, false, Le(*receivedTime, 8)});
    message.Fields.push_back({26, false, QByteArray("account", 8)});
    // Cuts the text into blockSize pieces, e.g. 10 bytes with blockSize 4 give 4, 4 and 2;
    // blockSize must be positive or the loop never advances, and empty text gives no blocks.
    for (qsizetype at = 0; at < text.size(); at += blockSize)
        message.Blocks.push_back({text.mid(at, blockSize)});
    return message;
}

Node Leaf(std::vector<Message> messages)
{
    Node node;
    for (Message& message : messages)
        node.Entries.push_back({std::move(message)});
    return node;
}

namespace {

// Entries past NodeMaxEntries are neither placed, counted nor written.
std::size_t WrittenEntries(const Node& node)
{
    return std::min<std::size_t>(node.Entries.size(), NodeMaxEntries);
}

// A raw value wins over the message: a nonzero raw word counts even without a message, and a zero
// one hides a message that is present.
bool HasValue(const Entry& entry)
{
    return entry.RawValue ? *entry.RawValue != 0 : entry.Value.has_value();
}

// Counts the values below every node once (a deep chain of nodes would
// otherwise be counted over and over).
quint32 CountValues(const Node& node, std::map<const Node*, quint32>& counts)
{
    quint32 count = 0;
    for (const Node& left : node.Left)
        count += CountValues(left, counts);
    for (std::size_t i = 0; i < WrittenEntries(node); ++i) {
        const Entry& entry = node.Entries[i];
        count += HasValue(entry) ? 1 : 0;
        for (const Node& child : entry.Child)
            count += CountValues(child, counts);
    }
    // Each total covers left subtrees, values of written entries and their child subtrees;
    // NodeBytes reads these for its left and child counts.
    counts[&node] = count;
    return count;
}

struct InfoBody {
    QByteArray Table;
    QByteArray Data;
    std::vector<qsizetype> FirstBlockAt; // places of the first-block offset
};

// The body with the first-block offset left as 0, so that the object's size
// is known before the blocks are placed.
InfoBody MakeBody(const Message& message)
{
    InfoBody body;
    for (const Field& field : message.Fields) {
        // Each table word holds the index in bits 0-6, the direct flag in bit 7 and a 24-bit value
        // or data offset above; e.g. index 1 with value 0x81 gives 0x00008181.
        quint32 entry = quint32(field.Index) & 0x7F;
        // The value is zero-padded before a 32-bit read so short values don't overrun, and only
        // the low three bytes are kept.
        if (field.Direct) {
            entry |= 0x80;
            // The position skips the index byte, so only the three value bytes are patched later.
            if (field.FirstBlock)
                body.FirstBlockAt.push_back(body.Table.size() + 1);
            else
                entry |= quint32(qFromLittleEndian<quint32>(
                             (field.Value + QByteArray(4, '\0')).constData()) & 0xFFFFFF) << 8;
        } else {
            // DataOffset changes only the offset written in the table; the bytes are still
            // appended at the end of Data.
            const quint32 at = field.DataOffset.value_or(quint32(body.Data.size()));
            entry |= at << 8;
            if (field.FirstBlock) {
                // Data positions are stored as -1 - position, so offset 0 becomes -1 and 8 becomes
                // -9, apart from table positions, which are never negative.
                body.FirstBlockAt.push_back(-1 - body.Data.size());
                body.Data += Le(0, 4);
            } else {
                body.Data += field.Value;
            }
        }
        body.Table += Le(entry, 4);
    }
    return body;
}

class Builder {
public:
    Built Run(const File& file)
    {
        // Without a root only the header is written, with zero count and root offset unless
        // overridden.
        if (file.Root) {
            CountValues(*file.Root, FCounts);
            PlaceNodes(*file.Root);
            CollectMessages(*file.Root);
        }
        quint32 at = HeaderSize + quint32(FNodes.size()) * NodeSize;
        for (const Message* message : FMessages) {
            InfoBody body = MakeBody(*message);
            FResult.Infos.push_back(at);
            // The body's size doesn't depend on the zero placeholder, so info offsets can be fixed
            // before block offsets exist.
            at += InfoHeaderSize + quint32(body.Table.size() + body.Data.size());
            FBodies.push_back(std::move(body));
        }
        for (const Message* message : FMessages) {
            std::vector<quint32> blocks;
            for (const Block& block : message->Blocks) {
                blocks.push_back(at);
                at += BlockHeaderSize + quint32(block.Data.size());
            }
            FResult.Blocks.push_back(std::move(blocks));
        }

        QByteArray& bytes = FResult.Bytes;
        bytes = QByteArray(qsizetype(HeaderSize), '\0');
        // The count word is the number of values in the whole tree unless MessageCount overrides
        // it.
        const quint32 count = file.Root ? FCounts.at(&*file.Root) : 0;
        FResult.RootOffset = file.Root ? HeaderSize : 0;
        PatchU32(bytes, HeaderCountAt, file.MessageCount.value_or(count));
        PatchU32(bytes, HeaderRootAt, file.RootOffset.value_or(FResult.RootOffset));
        // The second tree's words sit right behind the ones the reader uses;
        // a reader that takes the wrong word fails loudly.
        PatchU32(bytes, HeaderCountAt + 4, count + 5);
        PatchU32(bytes, HeaderRootAt + 4, 0x7FFFFFF0);
        for (const auto& [node, parent] : FNodes)
            bytes += NodeBytes(*node, parent);
        for (std::size_t i = 0; i < FMessages.size(); ++i)
            bytes += InfoBytes(*FMessages[i], FBodies[i], i);
        for (std::size_t i = 0; i < FMessages.size(); ++i)
            bytes += BlockBytes(*FMessages[i], FResult.Blocks[i]);
        // Holds only if the 12-byte info header and 16-byte block header written below match
        // InfoHeaderSize and BlockHeaderSize.
        Q_ASSERT(quint32(bytes.size()) == at);
        // FResult is moved out, so a Builder serves a single Run.
        return std::move(FResult);
    }

private:
    // Preorder: the node, its left nodes, then the child of each written entry, each NodeSize
    // after the previous; children record this node's offset as their parent.
    void PlaceNodes(const Node& node, quint32 parent = 0)
    {
        const quint32 offset = HeaderSize + quint32(FNodes.size()) * NodeSize;
        FNodes.push_back({&node, parent});
        FOffsets[&node] = offset;
        FResult.Nodes.push_back(offset);
        for (const Node& left : node.Left)
            PlaceNodes(left, offset);
        for (std::size_t i = 0; i < WrittenEntries(node); ++i)
            for (const Node& child : node.Entries[i].Child)
                PlaceNodes(child, offset);
    }

    // Left subtree first, then each written entry's message followed by its child subtree; this
    // order fixes the info and block layout.
    void CollectMessages(const Node& node)
    {
        for (const Node& left : node.Left)
            CollectMessages(left);
        for (std::size_t i = 0; i < WrittenEntries(node); ++i) {
            const Entry& entry = node.Entries[i];
            if (entry.Value) {
                FValueOf[&*entry.Value] = quint32(FMessages.size());
                FMessages.push_back(&*entry.Value);
            }
            for (const Node& child : entry.Child)
                CollectMessages(child);
        }
    }

    quint32 OffsetOf(const Node& node) const
    {
        return FOffsets.at(&node);
    }

    QByteArray NodeBytes(const Node& node, quint32 parent) const
    {
        QByteArray bytes(qsizetype(NodeSize), '\0');
        const quint32 offset = OffsetOf(node);
        PatchU32(bytes, 0, node.Marker.value_or(offset));
        PatchU32(bytes, 4, 0x00000001);
        // Only the first node of Left or Child is linked, though every one was placed and counted.
        PatchU32(bytes, NodeLeftAt, node.Left.empty() ? 0 : OffsetOf(node.Left.front()));
        PatchU32(bytes, NodeParentAt, node.Parent.value_or(parent));
        bytes[16] = char(0x5A);
        // Reports all entries, including those past NodeMaxEntries, unless EntryCount overrides
        // it.
        bytes[17] = char(node.EntryCount.value_or(quint32(node.Entries.size())) & 0xFF);
        PatchU32(bytes, NodeLeftCountAt,
                 node.LeftCount.value_or(node.Left.empty() ? 0 : FCounts.at(&node.Left.front())));
        for (quint32 i = 0; i < WrittenEntries(node); ++i) {
            const Entry& entry = node.Entries[i];
            quint32 value = 0;
            if (entry.Value)
                value = FResult.Infos[FValueOf.at(&*entry.Value)];
            PatchU32(bytes, NodeEntryValueAt(i), entry.RawValue.value_or(value));
            const Node* child = entry.Child.empty() ? nullptr : &entry.Child.front();
            PatchU32(bytes, NodeEntryChildAt(i), child ? OffsetOf(*child) : 0);
            PatchU32(bytes, NodeEntryCountAt(i),
                     entry.ChildCount.value_or(child ? FCounts.at(child) : 0));
        }
        return bytes;
    }

    // body is a copy, so patching leaves FBodies unchanged; a message without blocks gets 0 as its
    // first block offset.
    QByteArray InfoBytes(const Message& message, InfoBody body, std::size_t index) const
    {
        const quint32 offset = FResult.Infos[index];
        const quint32 first =
            FResult.Blocks[index].empty() ? 0 : FResult.Blocks[index].front();
        for (qsizetype at : body.FirstBlockAt) {
            if (at >= 0)
                body.Table.replace(at, 3, Le(first, 3));
            else
                body.Data.replace(-1 - at, 4, Le(first, 4));
        }
        const quint32 length = quint32(body.Table.size() + body.Data.size());
        QByteArray bytes;
        // Marker (own offset unless overridden), body length, two fixed bytes, the field count
        // byte and a fixed byte.
        bytes += Le(message.Marker.value_or(offset), 4);
        bytes += Le(message.BodyLength.value_or(length), 4);
        bytes += Le(0x5A5A, 2);
        bytes += char(message.EntryCount.value_or(quint32(message.Fields.size())) & 0xFF);
        bytes += char(0xA5);
        return bytes + body.Table + body.Data;
    }

    // Each block header holds marker, a fixed 0x200, data length and the next block's offset;
    // blocks at A, B and C get next words B, C and 0.
    static QByteArray BlockBytes(const Message& message, const std::vector<quint32>& offsets)
    {
        QByteArray bytes;
        for (std::size_t i = 0; i < message.Blocks.size(); ++i) {
            const Block& block = message.Blocks[i];
            const quint32 next = i + 1 < offsets.size() ? offsets[i + 1] : 0;
            bytes += Le(block.Marker.value_or(offsets[i]), 4);
            bytes += Le(0x200, 4);
            bytes += Le(block.Length.value_or(quint32(block.Data.size())), 4);
            bytes += Le(block.Next.value_or(next), 4);
            bytes += block.Data;
        }
        return bytes;
    }

    std::vector<std::pair<const Node*, quint32>> FNodes; // with the parent's offset
    std::map<const Node*, quint32> FOffsets;
    // Values below each node, filled by CountValues before any node is written.
    std::map<const Node*, quint32> FCounts;
    // Index i here matches FBodies, FValueOf, FResult.Infos and FResult.Blocks.
    std::vector<const Message*> FMessages;
    std::map<const Message*, quint32> FValueOf;
    std::vector<InfoBody> FBodies;
    Built FResult;
};

} // namespace

// A fresh Builder per call, since Run leaves its state behind and moves its result out.
Built Build(const File& file)
{
    return Builder().Run(file);
}

} // namespace DbxGen
