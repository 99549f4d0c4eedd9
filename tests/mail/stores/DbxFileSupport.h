#pragma once

// Builds Outlook Express folder files (.dbx) for the tests from a nested
// description: the header, the index tree, the message-info objects and the
// chains of text blocks. Counts, markers, parents and links are computed, and
// every field the reader checks can be overridden to produce a damaged file;
// links to other objects are patched afterwards with the offsets of Built.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace DbxGen {

// Header words.
constexpr quint32 HeaderSize = 0x24BC;
constexpr quint32 HeaderCountAt = 0xC4;
constexpr quint32 HeaderRootAt = 0xE4;

// Tree node layout.
constexpr quint32 NodeSize = 0x27C;
constexpr quint32 NodeMaxEntries = 51;
constexpr quint32 NodeLeftAt = 8;
constexpr quint32 NodeParentAt = 12;
constexpr quint32 NodeLeftCountAt = 20;
constexpr quint32 NodeEntryValueAt(quint32 entry) { return 24 + 12 * entry; }
constexpr quint32 NodeEntryChildAt(quint32 entry) { return 28 + 12 * entry; }
constexpr quint32 NodeEntryCountAt(quint32 entry) { return 32 + 12 * entry; }

// Message-info and block layout.
constexpr quint32 InfoHeaderSize = 12;
constexpr quint32 BlockHeaderSize = 16;
constexpr quint32 BlockNextAt = 12;

// 2014-03-07 00:05:00 UTC and one hour later, as Windows file times.
constexpr quint64 SampleSendTime = 130386243000000000ULL;
constexpr quint64 SampleReceivedTime = 130386279000000000ULL;

struct Block {
    QByteArray Data{};
    std::optional<quint32> Marker{}; // default: the block's own offset
    std::optional<quint32> Length{}; // default: Data.size()
    std::optional<quint32> Next{};   // default: the next block, 0 after the last
};

struct Field {
    int Index = 0;                     // written into bits 0..6 (32..127 are wrong)
    bool Direct = false;
    QByteArray Value{};                  // direct: its first 3 bytes; indirect: the data
    bool FirstBlock = false;           // value = offset of the message's first block
    std::optional<quint32> DataOffset{}; // indirect: written instead of the real place
};

struct Message {
    std::vector<Field> Fields{};         // index entries in this order
    std::vector<Block> Blocks{};         // the text chain
    std::optional<quint32> Marker{};     // default: the object's offset
    std::optional<quint32> BodyLength{}; // default: the real body length
    std::optional<quint32> EntryCount{}; // default: Fields.size() (one byte)
};

// A message as Outlook Express stores one: index, flags, the two file times,
// strings the reader must skip, and field 4 pointing at `text` cut into
// blocks of at most `blockSize` bytes.
Message MailMessage(const QByteArray& text, int blockSize = 0x1F0,
                    std::optional<quint64> sendTime = SampleSendTime,
                    std::optional<quint64> receivedTime = SampleReceivedTime);
// A little-endian value of `width` bytes.
QByteArray Le(quint64 value, int width);

struct Node {
    struct Entry {
        std::optional<Message> Value{};      // none: value 0
        std::vector<Node> Child{};           // zero or one node
        std::optional<quint32> RawValue{};   // written instead of the value's offset
        std::optional<quint32> ChildCount{}; // default: the values below Child
    };

    std::vector<Node> Left{};            // zero or one node
    std::vector<Entry> Entries{};        // at most 51 are written
    std::optional<quint32> Marker{};     // default: the node's offset
    std::optional<quint32> Parent{};     // default: the parent's offset, 0 for the root
    std::optional<quint32> LeftCount{};  // default: the values below Left
    std::optional<quint32> EntryCount{}; // default: Entries.size() (one byte)
};

using Entry = Node::Entry;

struct File {
    std::optional<Node> Root{};          // none: an empty store
    std::optional<quint32> MessageCount{};
    std::optional<quint32> RootOffset{};
};

struct Built {
    QByteArray Bytes{};
    quint32 RootOffset = 0;
    std::vector<quint32> Nodes{};               // pre-order: node, left, entry children
    std::vector<quint32> Infos{};               // in message order
    std::vector<std::vector<quint32>> Blocks; // per message, in chain order
};

// Layout: header, nodes, message-info objects, blocks, with no gap, so that
// every byte after the header belongs to an object the reader reads.
Built Build(const File& file);

// A leaf node holding one entry per message.
Node Leaf(std::vector<Message> messages);

void PatchU32(QByteArray& bytes, quint32 offset, quint32 value);

// Every text a DbxException may carry, spelling as the reader writes it.
extern const QStringList AllTexts;

} // namespace DbxGen
