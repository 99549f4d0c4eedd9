/*
 * Checks the reading of DBX mail stores by building small files with the DbxGen helpers, reading
 * them back and comparing the message texts or the error text. ReadAll follows the mail source's
 * path: a DbxFileHeader gives the count and root, a DbxTree walks the nodes into info offsets,
 * each DbxMessageInfo gives field 4, and a DbxMessage joins that text chain. Table-driven tests
 * cover walk order, every structural error, and the value lengths of info fields. Single tests
 * cover files cut at each offset, a 20000-node chain, the accessors' index checks, short headers,
 * failing reads and the widening of exception bytes.
 */
#include "mail/stores/OeDbx.h"

#include "mail/stores/DbxFileSupport.h"

#include <QBuffer>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

using namespace TOeDbx;
using namespace DbxGen;

namespace {

// The outcome of one ReadAll. Count stays 0 when the header names no messages or no root, or when
// an error comes before the tree is built.
struct Reading {
    QStringList Texts; // per message: its text, or "-" without field 4
    QString Error;     // the DbxException text, "" when all was read
    quint32 Count = 0;
};

// Reads a file the way the mail source does: header, tree, then every
// message's info object and text chain.
Reading ReadAll(const QByteArray& bytes)
{
    Reading reading;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The buffer is declared before the file, so it outlives every object that reads through the
    // file.
    const DbxFile file(buffer);
    try {
        const DbxFileHeader header(file);
        // A zero count or zero root is an empty store, not an error: the result has no texts and
        // an empty Error. The tests for cut files and short headers rely on this.
        if (header.MessageCount() == 0 || header.RootNode() == 0)
            return reading;
        const DbxTree tree(file, header.RootNode(), header.MessageCount());
        reading.Count = tree.Count();
        for (quint32 i = 0; i < tree.Count(); ++i) {
            // Get(i) gives the offset of the i-th info object in walk order. Get checks i against
            // the tree's count.
            const DbxMessageInfo info(file, tree.Get(int(i)));
            // A "-" keeps Texts aligned with the walk order, so the row whose message lost its
            // first-block field expects "before", "-".
            if (!info.HasValue(DbxMessageInfo::MessageAddressField)) {
                reading.Texts << "-";
                continue;
            }
            const DbxMessage message(file, info.GetValueInt(DbxMessageInfo::MessageAddressField));
            reading.Texts << QString::fromLatin1(message.Text());
        }
    } catch (const DbxException& e) {
        reading.Error = e.Message();
    }
    return reading;
}

// The message's text is its tag, so the read-back texts spell out the order in which the tree was
// walked.
Message Tagged(const char* tag)
{
    return MailMessage(tag);
}

// Numbered tags, for example Tags("m", 3) gives m0, m1, m2.
QStringList Tags(const char* prefix, int count)
{
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags << QString::fromLatin1(prefix) + QString::number(i);
    return tags;
}

// A node with no subtrees holding one message per tag, which the walk returns in tag order.
Node LeafOf(const QStringList& tags)
{
    std::vector<Message> messages;
    for (const QString& tag : tags)
        messages.push_back(MailMessage(tag.toLatin1()));
    return Leaf(std::move(messages));
}

// An entry whose value is read before its child subtree, as the order rows expect.
Entry ValueWithChild(const char* tag, Node child)
{
    Entry entry{Tagged(tag)};
    entry.Child.push_back(std::move(child));
    return entry;
}

// The left subtree is walked before any of the node's entries.
Node WithLeft(Node node, Node left)
{
    node.Left.push_back(std::move(left));
    return node;
}

// ---------------------------------------------------------------------------
// Message order: the tree is walked in order (left subtree, then per entry
// its value and its child's subtree); the expected orders are written out by
// hand from the layout of each row.

struct OrderRow {
    const char* Name;
    // A maker instead of a value, so each run builds its own File.
    std::function<File()> Make;
    QStringList Expected;
};

const OrderRow OrderRows[] = {
    {"one message in the root",
     [] { return File{LeafOf({"only"})}; },
     {"only"}},
    {"three values in the root, in entry order",
     [] { return File{LeafOf({"a", "b", "c"})}; },
     {"a", "b", "c"}},
    {"left child before the root's value, entry child after it",
     [] {
         // Walk: left leaf (l1, l2), then the entry's value r, then its child c1.
         Node root;
         root.Entries.push_back(ValueWithChild("r", LeafOf({"c1"})));
         return File{WithLeft(std::move(root), LeafOf({"l1", "l2"}))};
     },
     {"l1", "l2", "r", "c1"}},
    {"51 entries fill one node",
     [] { return File{LeafOf(Tags("m", 51))}; },
     Tags("m", 51)},
    {"three levels with left children and entry children",
     [] {
         // Walks as a, b: the left leaf comes before the node's own value.
         Node middleLeft = WithLeft(LeafOf({"b"}), LeafOf({"a"}));
         Node middleRight;
         middleRight.Entries.push_back(ValueWithChild("e", LeafOf({"f", "g"})));
         middleRight.Entries.push_back({Tagged("h")});
         // Root walk: middleLeft (a, b), then c with its child d, then d2 with middleRight (e, f,
         // g, h), then i.
         Node root;
         root.Entries.push_back(ValueWithChild("c", LeafOf({"d"})));
         root.Entries.push_back(ValueWithChild("d2", std::move(middleRight)));
         root.Entries.push_back({Tagged("i")});
         return File{WithLeft(std::move(root), std::move(middleLeft))};
     },
     {"a", "b", "c", "d", "d2", "e", "f", "g", "h", "i"}},
    {"an entry without a value still leads to its child",
     [] {
         Node root;
         root.Entries.push_back({Tagged("x")});
         // An entry with no value: nothing is listed for it, but its child's messages still
         // follow.
         Entry empty;
         empty.Child.push_back(LeafOf({"y", "z"}));
         root.Entries.push_back(std::move(empty));
         return File{std::move(root)};
     },
     {"x", "y", "z"}},
    {"text spread over blocks of one byte and of 496 bytes",
     [] {
         Node root;
         // As the row name says, "split" sits in one-byte blocks and the 1000 bytes in 496-byte
         // blocks, so the reader has to join the text across blocks.
         root.Entries.push_back({MailMessage("split", 1)});
         root.Entries.push_back({MailMessage(QByteArray(1000, 'q'))});
         return File{std::move(root)};
     },
     {"split", QString(1000, 'q')}},
    {"a message without the first-block field",
     [] {
         Message message = Tagged("gone");
         // Removing the field marked FirstBlock leaves the info without field 4, so ReadAll
         // records "-" while the message still counts in the tree.
         std::erase_if(message.Fields, [](const Field& f) { return f.FirstBlock; });
         Node root;
         root.Entries.push_back({Tagged("before")});
         root.Entries.push_back({std::move(message)});
         return File{std::move(root)};
     },
     {"before", "-"}},
};

TEST(OeDbx, WalksTheTreeInOrder)
{
    for (const OrderRow& row : OrderRows) {
        SCOPED_TRACE(row.Name);
        const Reading reading = ReadAll(Build(row.Make()).Bytes);
        // Count comes from the tree, so it also counts messages whose text is "-".
        EXPECT_EQ(reading.Error, QString());
        EXPECT_EQ(reading.Count, quint32(row.Expected.size()));
        EXPECT_EQ(reading.Texts, row.Expected);
    }
}

// ---------------------------------------------------------------------------
// Every structural error, with the text the user sees.

struct ErrorRow {
    const char* Name;
    std::function<QByteArray()> Make;
    const char* Expected;
};

// Most error rows build a valid File, change one value in it and take the bytes. Rows that need
// raw damage patch the Built bytes instead.
QByteArray Bytes(const File& file)
{
    return Build(file).Bytes;
}

// Control file for the header and tree rows: three values in one leaf root.
File ThreeInRoot()
{
    return File{LeafOf({"a", "b", "c"})};
}

// Walks as l1, l2, r, c1, s. Judging by the patches below, Nodes[0] is the root and Nodes[2] is
// the leaf that holds c1.
File RootWithChildren()
{
    Node root;
    root.Entries.push_back(ValueWithChild("r", LeafOf({"c1"})));
    root.Entries.push_back({Tagged("s")});
    return File{WithLeft(std::move(root), LeafOf({"l1", "l2"}))};
}

// A root of one entry, so the info and text-chain rows have exactly one message to damage.
File OneMessage(Message message)
{
    Node root;
    root.Entries.push_back({std::move(message)});
    return File{std::move(root)};
}

// Its text reads back as "abcdefg", the two blocks joined in chain order.
Message TwoBlocks()
{
    Message message = Tagged("x");
    message.Blocks = {{"abc"}, {"defg"}};
    return message;
}

const ErrorRow ErrorRows[] = {
    // Header and tree.
    {"header count beyond what the file can hold",
     [] { File f = ThreeInRoot(); f.MessageCount = 1000000; return Bytes(f); },
     "Error allocating memory !"},
    {"header count 4 for a tree of 3",
     [] { File f = ThreeInRoot(); f.MessageCount = 4; return Bytes(f); },
     "Wrong number of values found!"},
    {"header count 2 for three values in the root",
     [] { File f = ThreeInRoot(); f.MessageCount = 2; return Bytes(f); },
     "To many values !"},
    {"header count 2, left subtree declares 3",
     [] {
         // A count of 2 passes the root's own entries, but the left subtree alone claims 3, more
         // than the header allows.
         File f = RootWithChildren();
         f.MessageCount = 2;
         f.Root->LeftCount = 3;
         return Bytes(f);
     },
     "To many values to read !"},
    {"left subtree count too small",
     [] { File f = RootWithChildren(); f.Root->LeftCount = 1; return Bytes(f); },
     "Wrong number of values found!"},
    {"entry child count too large",
     [] {
         // The header count is raised to 6 so that the totals agree. The mismatch only shows when
         // the child holds 1 value instead of the 2 it declares.
         File f = RootWithChildren();
         f.Root->Entries[0].ChildCount = 2;
         f.MessageCount = 6;
         return Bytes(f);
     },
     "Wrong number of values found!"},
    {"declared subtree count overflowing 32 bits",
     [] {
         // Added to the other counts this would wrap a 32-bit sum. The expected text shows that
         // the sum is refused rather than wrapped into a small value.
         File f = RootWithChildren();
         f.Root->Entries[0].ChildCount = 0xFFFFFFFF;
         return Bytes(f);
     },
     "To many values to read !"},
    {"root offset past the end of the file",
     [] { File f = ThreeInRoot(); f.RootOffset = 0x00100000; return Bytes(f); },
     "Error reading node from input stream !"},
    {"root node cut short by the end of the file",
     [] { return Bytes(File{Node{}, 1, HeaderSize + 100}).left(HeaderSize + 300); },
     "Error reading node from input stream !"},
    {"node marker differs from its offset",
     [] { File f = ThreeInRoot(); f.Root->Marker = HeaderSize + 4; return Bytes(f); },
     "Wrong object marker !"},
    {"root node with a parent",
     [] { File f = ThreeInRoot(); f.Root->Parent = HeaderSize; return Bytes(f); },
     "Wrong parent !"},
    {"child node naming another parent",
     [] {
         // The entry child names parent 0, which is not the root's offset.
         File f = RootWithChildren();
         f.Root->Entries[0].Child[0].Parent = 0;
         return Bytes(f);
     },
     "Wrong parent !"},
    {"node naming itself as its child",
     [] {
         // The left leaf's left pointer names the leaf itself, a cycle that ends in the parent
         // check rather than a hang.
         Built b = Build(RootWithChildren());
         PatchU32(b.Bytes, b.Nodes[1] + NodeLeftAt, b.Nodes[1]);
         return b.Bytes;
     },
     "Wrong parent !"},
    {"child naming the root as its child",
     [] {
         // The c1 leaf's first entry child points back at the root.
         Built b = Build(RootWithChildren());
         PatchU32(b.Bytes, b.Nodes[2] + NodeEntryChildAt(0), b.Nodes[0]);
         return b.Bytes;
     },
     "Wrong parent !"},
    {"one node reached through two entries of its parent",
     [] {
         // Both entries name the same child with its true parent: each
         // check passes, yet walking it twice would count its values twice.
         File f = RootWithChildren();
         // Count 6 matches the doubled walk, so the count checks pass and only the node's second
         // visit is left to catch it.
         f.MessageCount = 6;
         Built b = Build(f);
         PatchU32(b.Bytes, b.Nodes[0] + NodeEntryChildAt(1), b.Nodes[2]);
         PatchU32(b.Bytes, b.Nodes[0] + NodeEntryCountAt(1), 1);
         return b.Bytes;
     },
     "Wrong parent !"},
    {"52 entries in one node",
     [] { return Bytes(File{LeafOf(Tags("m", 52))}); },
     "Wrong value for entries !"},
    {"entry count 255",
     [] { File f = ThreeInRoot(); f.Root->EntryCount = 255; return Bytes(f); },
     "Wrong value for entries !"},
    {"child node past the end of the file",
     [] {
         // A child offset this close to the 32-bit limit lies far past the end of the file.
         Built b = Build(RootWithChildren());
         PatchU32(b.Bytes, b.Nodes[0] + NodeEntryChildAt(0), 0xFFFFFF00);
         return b.Bytes;
     },
     "Error reading node from input stream !"},

    // Message-info objects.
    {"tree value past the end of the file",
     [] {
         // A tree value is the offset of an info object, so this one points far past the file.
         File f = ThreeInRoot();
         f.Root->Entries[1].RawValue = 0x7FFFFFF0;
         return Bytes(f);
     },
     "Error reading from input stream !"},
    {"info marker differs from its offset",
     [] { Message m = Tagged("x"); m.Marker = 5; return Bytes(OneMessage(m)); },
     "Wrong object marker !"},
    {"info body longer than the file",
     [] { Message m = Tagged("x"); m.BodyLength = 0xFFFFFFF0; return Bytes(OneMessage(m)); },
     "Error reading from input stream !"},
    {"info entry table longer than the body",
     [] { Message m = Tagged("x"); m.EntryCount = 200; return Bytes(OneMessage(m)); },
     "Error reading from input stream !"},
    {"indirect value beyond the data area",
     [] {
         // The fifth field's data offset points past the info's data area.
         Message m = Tagged("x");
         m.Fields[4].DataOffset = 0x10000;
         return Bytes(OneMessage(m));
     },
     "Error reading from input stream !"},
    {"indirect offsets falling (negative length)",
     [] {
         // An indirect field with data offset 0 after fields stored at higher offsets. Its length,
         // taken from the next offset, would be negative.
         Message m = Tagged("x");
         m.Fields.push_back({30, false, "tail", false, 0});
         return Bytes(OneMessage(m));
     },
     "Error reading from input stream !"},
    {"field index 32",
     [] {
         // A field index must be below 32. The accessor test shows that 31 is still accepted.
         Message m = Tagged("x");
         m.Fields.push_back({32, true, "abc"});
         return Bytes(OneMessage(m));
     },
     "Index to big !"},
    {"field index 127",
     [] {
         // Inserted first, so the bad index is the first entry the info reads.
         Message m = Tagged("x");
         m.Fields.insert(m.Fields.begin(), {127, false, "abcd"});
         return Bytes(OneMessage(m));
     },
     "Index to big !"},

    // Text chains.
    {"block marker differs from its offset",
     [] { Message m = TwoBlocks(); m.Blocks[1].Marker = 0; return Bytes(OneMessage(m)); },
     "Wrong object marker !"},
    {"block chain leading back to its first block",
     [] {
         // The second block's next pointer leads back to the first block. The loop must end in an
         // error, not run forever.
         Built b = Build(OneMessage(TwoBlocks()));
         PatchU32(b.Bytes, b.Blocks[0][1] + BlockNextAt, b.Blocks[0][0]);
         return b.Bytes;
     },
     "Wrong object marker !"},
    {"block naming itself as the next block",
     [] {
         // The shortest cycle: a block that is its own successor.
         Built b = Build(OneMessage(TwoBlocks()));
         PatchU32(b.Bytes, b.Blocks[0][0] + BlockNextAt, b.Blocks[0][0]);
         return b.Bytes;
     },
     "Wrong object marker !"},
    {"next block past the end of the file",
     [] { Message m = TwoBlocks(); m.Blocks[1].Next = 0x00FFFFF0; return Bytes(OneMessage(m)); },
     "Error reading from input stream !"},
    {"block data longer than the file",
     [] { Message m = TwoBlocks(); m.Blocks[1].Length = 5000; return Bytes(OneMessage(m)); },
     "Error reading from input stream !"},
    {"blocks sharing their bytes, longer than the file together",
     [] {
         // A second block header hidden inside the first block's data: each
         // block lies in the file, but their total does not.
         Message m = Tagged("x");
         // One 20000-byte block. A fake block header is then written 100 bytes into its data.
         m.Blocks = {{QByteArray(20000, 'z')}};
         Built b = Build(OneMessage(m));
         const quint32 first = b.Blocks[0][0];
         const quint32 inner = first + BlockHeaderSize + 100;
         PatchU32(b.Bytes, first + BlockNextAt, inner);
         // The fake header's marker is its own offset and its length runs to the end of the file,
         // so on its own it looks valid.
         PatchU32(b.Bytes, inner, inner);
         PatchU32(b.Bytes, inner + 8, quint32(b.Bytes.size()) - inner - BlockHeaderSize);
         // Next 0 ends the chain after the fake block, so the total is the first block plus the
         // overlapping fake one, more than the file holds.
         PatchU32(b.Bytes, inner + BlockNextAt, 0);
         return b.Bytes;
     },
     "Error allocating memory !"},
    {"every block empty",
     [] {
         // A chain that exists but has no bytes counts as having no text.
         Message m = Tagged("x");
         m.Blocks = {{""}, {""}};
         return Bytes(OneMessage(m));
     },
     "No text found !"},
    {"first-block field 0",
     [] { Message m = Tagged("x"); m.Blocks.clear(); return Bytes(OneMessage(m)); },
     "No text found !"},
};

TEST(OeDbx, StructuralErrorsRaiseTheirText)
{
    for (const ErrorRow& row : ErrorRows) {
        SCOPED_TRACE(row.Name);
        const Reading reading = ReadAll(row.Make());
        // The expected text must also be listed in AllTexts, which FileCutAtEveryOffset uses to
        // accept any error a cut can cause.
        EXPECT_EQ(reading.Error, QString::fromLatin1(row.Expected));
        EXPECT_TRUE(AllTexts.contains(QString::fromLatin1(row.Expected)));
    }
}

TEST(OeDbx, ControlFilesOfTheErrorRowsReadCleanly)
{
    // The undamaged files the error rows start from, so that each error row
    // fails for the damage it brings and nothing else.
    const File files[] = {ThreeInRoot(), RootWithChildren(), OneMessage(TwoBlocks())};
    // These texts follow the walk order of each control file.
    const QStringList expected[] = {
        {"a", "b", "c"}, {"l1", "l2", "r", "c1", "s"}, {"abcdefg"}};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const Reading reading = ReadAll(Bytes(files[i]));
        EXPECT_EQ(reading.Error, QString());
        EXPECT_EQ(reading.Texts, expected[i]);
    }
}

// ---------------------------------------------------------------------------
// A file cut at any offset: a store without messages while the cut removes
// the header's count or root offset, one of the thirteen texts afterwards;
// never a crash, a hang or a partial success.

TEST(OeDbx, FileCutAtEveryOffset)
{
    Node root;
    root.Entries.push_back(ValueWithChild("first", LeafOf({"second"})));
    root.Entries.push_back({MailMessage("third, in two blocks", 10)});
    const QByteArray whole = Bytes(File{std::move(root)});
    // Checks the uncut file first, so that each failure below comes from the cut alone.
    ASSERT_EQ(ReadAll(whole).Texts, QStringList({"first", "second", "third, in two blocks"}));

    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Reading reading = ReadAll(whole.left(cut));
        // The count is 3 in its low byte and the root offset's low byte is
        // not 0: a cut zeroes one of them until the root's low byte is in.
        const bool headerZeroed = cut <= qsizetype(HeaderRootAt);
        // Cuts up to and including HeaderRootAt leave the root word without its low byte, which
        // ReadAll treats as an empty store.
        if (headerZeroed) {
            EXPECT_EQ(reading.Error, QString());
            EXPECT_EQ(reading.Count, 0u);
        } else {
            // Any other cut must fail with a known text, never return a partial list of texts
            // without an error.
            EXPECT_TRUE(AllTexts.contains(reading.Error)) << reading.Error.toStdString();
        }
    }
}

TEST(OeDbx, DeepChainOfNodesIsWalkedWithoutRecursion)
{
    // A damaged tree can chain thousands of nodes; the walk must not depend
    // on the call stack. The chain is appended by hand: each node's left
    // child is the next one, the last one's is the leaf holding the message.
    constexpr quint32 Depth = 20000;
    // The leaf holding "deepest" is the first node. The chain nodes are appended after the built
    // file.
    Built built = Build(File{LeafOf({"deepest"})});
    QByteArray& bytes = built.Bytes;
    const quint32 first = quint32(bytes.size());
    for (quint32 k = 0; k < Depth; ++k) {
        // Nodes are laid end to end, and node k's marker at offset 0 is its own offset, as the
        // marker check needs.
        const quint32 offset = first + k * NodeSize;
        QByteArray node(NodeSize, '\0');
        PatchU32(node, 0, offset);
        // Each node's left child is the next node. The last one points back at the original leaf.
        PatchU32(node, NodeLeftAt, k + 1 < Depth ? offset + NodeSize : built.RootOffset);
        // The first chain node becomes the root with parent 0. Every other node names the node
        // before it.
        PatchU32(node, NodeParentAt, k == 0 ? 0 : offset - NodeSize);
        // Each subtree in the chain holds the single message, so every count check passes all the
        // way down.
        PatchU32(node, NodeLeftCountAt, 1);
        bytes += node;
    }
    // The leaf's parent is moved to the last chain node and the header root to the first, which
    // gives one valid 20001-level tree.
    PatchU32(bytes, built.RootOffset + NodeParentAt, first + (Depth - 1) * NodeSize);
    PatchU32(bytes, HeaderRootAt, first);

    const Reading reading = ReadAll(bytes);
    EXPECT_EQ(reading.Error, QString());
    EXPECT_EQ(reading.Texts, QStringList({"deepest"}));
}

// ---------------------------------------------------------------------------
// Field values of an indexed-info object.

struct FieldRow {
    const char* Name;
    std::vector<Field> Fields;
    int FieldIndex;
    // Null and empty differ: a present field of 0 bytes has an empty value, not a null one.
    QByteArray Expected;    // the value's bytes; null for an absent field
    // The integer is the value's first bytes read little-endian, at most 4 of them, and 0 when the
    // field is absent.
    quint32 ExpectedInt;
};

// Indirect values take their length from the next value's offset, and the last one runs to the end
// of the body. With values at 0 and 10 in 25 bytes, the first is 10 bytes long and the last 15.
const FieldRow FieldRows[] = {
    {"indirect values at 0 and 10 in 25 bytes of data: first is 10 long",
     {{5, false, QByteArray(10, 'a')}, {8, false, QByteArray(15, 'b')}},
     5, QByteArray(10, 'a'), 0x61616161},
    {"indirect values at 0 and 10 in 25 bytes of data: last runs to the end",
     {{5, false, QByteArray(10, 'a')}, {8, false, QByteArray(15, 'b')}},
     8, QByteArray(15, 'b'), 0x62626262},
    {"direct value: the entry's last 3 bytes",
     {{4, true, Le(0x123456, 3)}},
     4, Le(0x123456, 3), 0x123456},
    {"direct value followed by an entry: no byte of it is borrowed",
     {{0, true, Le(0x0000FF, 3)}, {1, true, Le(0xFFFFFF, 3)}},
     0, Le(0x0000FF, 3), 0xFF},
    {"indirect value of 2 bytes gives a 16-bit integer",
     {{17, false, Le(0xBEEF, 2)}, {18, false, Le(0xFFFF, 2)}},
     17, Le(0xBEEF, 2), 0xBEEF},
    {"8-byte file time: integer of its first 4 bytes",
     {{2, false, Le(0x0123456789ABCDEFULL, 8)}},
     2, Le(0x0123456789ABCDEFULL, 8), 0x89ABCDEF},
    {"indirect value of 0 bytes is present and empty",
     {{7, false, {}}, {8, false, "x"}},
     7, QByteArray(""), 0},
    {"absent field",
     {{7, false, "abc"}},
     9, QByteArray(), 0},
    {"a field named twice takes the later entry",
     {{3, false, Le(1, 4)}, {3, false, Le(2, 4)}},
     3, Le(2, 4), 2},
    {"an indirect value replaced by a direct one keeps 3 bytes",
     {{3, false, Le(1, 4)}, {3, true, Le(9, 3)}, {5, false, "tail"}},
     3, Le(9, 3), 9},
    {"the value after a replaced one runs to the end of the body",
     {{3, false, Le(1, 4)}, {3, true, Le(9, 3)}, {5, false, "tail"}},
     5, QByteArray("tail"), 0x6C696174},
};

TEST(OeDbx, FieldValuesAndTheirLengths)
{
    for (const FieldRow& row : FieldRows) {
        SCOPED_TRACE(row.Name);
        Message message;
        message.Fields = row.Fields;
        // The info is read directly at its offset, without a tree, so only the field decoding is
        // under test.
        const Built built = Build(OneMessage(message));
        QBuffer buffer;
        buffer.setData(built.Bytes);
        buffer.open(QIODevice::ReadOnly);
        const DbxFile file(buffer);
        const DbxMessageInfo info(file, built.Infos[0]);
        const QByteArrayView value = info.GetValue(row.FieldIndex);
        EXPECT_EQ(value.isNull(), row.Expected.isNull());
        EXPECT_EQ(value.toByteArray(), row.Expected);
        EXPECT_EQ(info.HasValue(row.FieldIndex), !row.Expected.isNull());
        EXPECT_EQ(info.GetValueInt(row.FieldIndex), row.ExpectedInt);
        // The presence mask has one bit per field index, set only for fields that have a value.
        EXPECT_EQ(info.PresenceMask() >> row.FieldIndex & 1, row.Expected.isNull() ? 0u : 1u);
    }
}

TEST(OeDbx, IndexChecksOfTheAccessors)
{
    const Built built = Build(ThreeInRoot());
    QBuffer buffer;
    buffer.setData(built.Bytes);
    buffer.open(QIODevice::ReadOnly);
    const DbxFile file(buffer);
    // A count of 3, so Get accepts indexes 0 to 2 only.
    const DbxTree tree(file, built.RootOffset, 3);
    const DbxMessageInfo info(file, tree.Get(0));
    // The base accessors report "Wrong index !" while the message info's value accessors report
    // "Index to big !". The rows below check both.
    const DbxIndexedInfo& base = info;

    struct Row {
        const char* Name;
        std::function<void()> Call;
        const char* Expected;
    };
    const Row rows[] = {
        {"tree index = count", [&] { tree.Get(3); }, "Wrong index !"},
        {"tree index -1", [&] { tree.Get(-1); }, "Wrong index !"},
        {"field name of 32", [&] { base.GetFieldName(32); }, "Wrong index !"},
        {"field type of -1", [&] { base.GetFieldType(-1); }, "Wrong index !"},
        {"value of 32", [&] { info.GetValue(32); }, "Index to big !"},
        {"integer value of 32", [&] { info.GetValueInt(32); }, "Index to big !"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        try {
            row.Call();
            ADD_FAILURE() << "no exception";
        } catch (const DbxException& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(row.Expected));
        }
    }
    // Name and type lookups for valid indexes, up to the highest, 31.
    EXPECT_STREQ(base.GetFieldName(4), "message address");
    EXPECT_EQ(base.GetFieldType(18), 2);
    EXPECT_STREQ(base.GetFieldName(31), "id 1f");
}

TEST(OeDbx, HeaderWordsAndShortHeader)
{
    File f = ThreeInRoot();
    const QByteArray bytes = Bytes(f);
    struct Row {
        const char* Name;
        qsizetype Length;
        quint32 Count;
        quint32 Root;
    };
    const Row rows[] = {
        {"whole file", bytes.size(), 3, HeaderSize},
        {"cut before the root word", HeaderRootAt, 3, 0},
        {"cut after the root's low byte", HeaderRootAt + 1, 3, HeaderSize & 0xFF},
        {"cut before the count", HeaderCountAt, 0, 0},
        {"empty file", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QBuffer buffer;
        buffer.setData(bytes.left(row.Length));
        buffer.open(QIODevice::ReadOnly);
        // The header is built from a temporary DbxFile and is queried only after that temporary is
        // gone.
        const DbxFileHeader header{DbxFile(buffer)};
        EXPECT_EQ(header.MessageCount(), row.Count);
        EXPECT_EQ(header.RootNode(), row.Root);
        // A word at or beyond HeaderSize reads as 0 in every row.
        EXPECT_EQ(header.WordAt(HeaderSize), 0u);
    }
}

// A device that opens and reports its size but fails every read, as a file
// on a failing disk does.
class FailingDevice : public QIODevice {
public:
    // The device opens itself and reports a size, so size checks pass and only the read itself
    // fails.
    explicit FailingDevice(qint64 size) : FSize(size) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FSize;
};

TEST(OeDbx, ReadFailuresOfTheDevice)
{
    struct Row {
        const char* Name;
        std::function<void(const DbxFile&)> Read;
        const char* Expected;
    };
    // The header, the tree node and the info or block readers each raise their own text when the
    // read fails.
    const Row rows[] = {
        {"header", [](const DbxFile& f) { DbxFileHeader header(f); },
         "Error reading object from input stream !"},
        {"tree node", [](const DbxFile& f) { DbxTree tree(f, HeaderSize, 1); },
         "Error reading node from input stream !"},
        {"info object", [](const DbxFile& f) { DbxMessageInfo info(f, HeaderSize); },
         "Error reading from input stream !"},
        {"text block", [](const DbxFile& f) { DbxMessage message(f, HeaderSize); },
         "Error reading from input stream !"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // 1 MiB of reported size puts HeaderSize inside the file, so each reader gets as far as
        // the read.
        FailingDevice device(1 << 20);
        const DbxFile file(device);
        try {
            row.Read(file);
            ADD_FAILURE() << "no exception";
        } catch (const DbxException& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(row.Expected));
        }
    }
}

TEST(OeDbx, ExceptionWidensBytes)
{
    // Each byte becomes the character of the same code, NUL included, so four bytes give four
    // characters through the base class as well.
    const DbxException e(QByteArray("\x00\x82\xA0\xFF", 4));
    EXPECT_EQ(e.Message(), QString::fromUtf16(u"\u0000\u0082\u00A0\u00FF", 4));
    const Exception& base = e;
    EXPECT_EQ(base.Message().size(), 4);
}

} // namespace
