#include "mail/stores/MboxIndex.h"

#include "platform/Exception.h"
#include "text/StringUtility.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

static void PrintTo(const TMboxEntry& e, std::ostream* out)
{
    *out << "(" << e.Offset << ", " << e.Length << ")";
}

namespace {

using Entries = std::vector<TMboxEntry>;

// The mbox index rule written out byte by byte, as plainly as it is stated:
// CR bytes count in offsets but are never stored in a line; a line whose
// stored bytes become exactly "From " is a separator; the first line always
// is one. Two choices are the program's, not the rule's wording: an entry is
// only made while a message is open (a first line of CR bytes and "From "
// opens none), and every separator closes the open message, kept or not, so
// a separator line without its LF at the very end is never part of a message.
struct Reference {
    std::function<bool(const std::vector<std::string>& lines)> IsValid;
    std::vector<std::string> Log; // the lines at every IsValid call

    Entries Scan(const QByteArray& bytes)
    {
        Entries index;
        bool afterSeparator = true;
        bool offsetSet = false;
        qint64 offset = 0;
        qint64 position = -1;
        qint64 n = -1;
        std::string line;
        std::vector<std::string> lines;
        auto valid = [&] {
            std::string joined;
            for (const std::string& l : lines)
                joined += l + "|";
            Log.push_back(joined);
            return IsValid ? IsValid(lines) : true;
        };
        for (char c : bytes) {
            ++position;
            ++n;
            if (c == '\r')
                continue;
            if (c == '\n') {
                if (afterSeparator) {
                    afterSeparator = false;
                    offsetSet = true;
                    offset = position + 1;
                    n = 0;
                }
                lines.push_back(line);
                line.clear();
                continue;
            }
            line += c;
            if (line == "From ") {
                afterSeparator = true;
                if (offsetSet && n > 6 && valid())
                    index.push_back({offset, n - 5});
                offsetSet = false;
                lines.clear();
            }
        }
        if (offsetSet && valid())
            index.push_back({offset, n});
        return index;
    }
};

// Collects the lines the scan hands over, CR bytes removed as the rule
// stores them, and keeps a message unless one of its lines is "DROP".
class RecordingFilter : public TMboxMessageFilter {
public:
    std::vector<std::string> Log;

    void AddLineBytes(const char* data, qsizetype size) override
    {
        for (qsizetype i = 0; i < size; ++i) {
            EXPECT_NE(data[i], '\n');
            if (data[i] != '\r')
                FLine += data[i];
        }
    }
    void EndLine() override
    {
        FLines.push_back(FLine);
        FLine.clear();
    }
    bool Keep() override
    {
        std::string joined;
        for (const std::string& l : FLines)
            joined += l + "|";
        Log.push_back(joined);
        return Decide(FLines);
    }
    void Clear() override { FLines.clear(); }

    static bool Decide(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines) {
            if (l == "DROP")
                return false;
        }
        return true;
    }

private:
    std::string FLine;
    std::vector<std::string> FLines;
};

constexpr qsizetype kWhole = std::numeric_limits<qsizetype>::max();

Entries Index(const QByteArray& bytes, TMboxMessageFilter* filter = nullptr,
              qsizetype chunk = kWhole)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    TBigFileReader reader(std::move(buffer), TMboxIndex::kScanBufferKiB);
    return TMboxIndex::Build(reader, filter, chunk);
}

QByteArray Crlf(QByteArray lf)
{
    return lf.replace("\n", "\r\n");
}

struct Row {
    const char* Row;
    QByteArray Store;
    Entries Expected;
};

const Row kRows[] = {
    {"two messages of one line", "From a\nx\nFrom b\ny\n", {{7, 2}, {16, 2}}},
    {"the same with CR LF counts the CR bytes", Crlf("From a\nx\nFrom b\ny\n"), {{8, 3}, {19, 3}}},
    {"two separator lines in a row", "From a\nFrom b\nx\n", {{14, 2}}},
    {"a 1-byte message between separators is not indexed", "From a\n\nFrom b\nx\n", {{15, 2}}},
    {"with CR LF that message has 2 bytes and is", Crlf("From a\n\nFrom b\nx\n"),
     {{8, 2}, {18, 3}}},
    {"a first line that is not a separator is skipped with the first separator",
     "Received: x\nFrom a\nbody\n", {{19, 5}}},
    {"no separator after the first line: one message", "Subject: s\n\nbody\nmore\n",
     {{11, 11}}},
    {"From at a body line start splits; lower case and quoted do not",
     "From a\nx\n\nfrom b\n>From c\nFrom d\ny\n", {{7, 18}, {32, 2}}},
    {"a last message without final LF keeps its last line", "From a\nx\ny", {{7, 3}}},
    {"a store ending in a separator line and its LF ends with an empty message",
     "From a\nx\nFrom b\n", {{7, 2}, {16, 0}}},
    {"a separator line without LF at the end closes the message", "From a\nx\nFrom b",
     {{7, 2}}},
    {"a short message before a final separator without LF is dropped", "From a\n\nFrom b",
     {}},
    {"an empty store", "", {}},
    {"a single line without LF", "From a", {}},
    {"\"From\" without the blank is no separator", "From a\nFrom\nFromage\n", {{7, 13}}},
    {"a CR inside the first five bytes is skipped; the cut stays 4 bytes before the fifth",
     "From a\nx\nF\rrom b\ny\n", {{7, 3}, {17, 2}}},
    {"CR bytes before From stay in the message", "From a\nxy\n\r\rFrom b\ny\n",
     {{7, 5}, {19, 2}}},
};

TEST(TMboxIndex, FindsTheMessagesOfTheRule)
{
    for (const Row& row : kRows) {
        EXPECT_EQ(Index(row.Store), row.Expected) << row.Row;
        Reference reference;
        EXPECT_EQ(reference.Scan(row.Store), row.Expected) << row.Row << " (reference)";
        for (qsizetype chunk : {1, 2, 3, 5, 7}) {
            EXPECT_EQ(Index(row.Store, nullptr, chunk), row.Expected)
                << row.Row << ", pieces of " << chunk;
        }
    }
}

// Stores built from fragments that meet at every kind of boundary, compared
// with the byte-by-byte rule, with and without a filter, in blocks of many sizes.
TEST(TMboxIndex, MatchesTheByteByByteRuleOnGeneratedStores)
{
    static const char* const kFragments[] = {
        "From ", "From a@b Mon Jan  1 00:00:00 2024", "From", "F", "rom ", "\r", "\n", "\r\n",
        "\n\n", "x", "Subject: s", ">From ", "from ", "DROP", "\r\r", "FFrom ", " ", "body text",
    };
    std::mt19937 random(20240101);
    std::uniform_int_distribution<int> pick(0, int(std::size(kFragments)) - 1);
    std::uniform_int_distribution<int> count(0, 60);
    for (int store = 0; store < 3000; ++store) {
        QByteArray bytes;
        const int pieces = count(random);
        for (int i = 0; i < pieces; ++i)
            bytes += kFragments[pick(random)];

        Reference plain;
        const Entries expected = plain.Scan(bytes);
        Reference filtered {RecordingFilter::Decide, {}};
        const Entries expectedFiltered = filtered.Scan(bytes);

        for (qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(16), kWhole}) {
            ASSERT_EQ(Index(bytes, nullptr, chunk), expected)
                << "store " << store << " pieces " << chunk << ": " << bytes.toStdString();
            RecordingFilter filter;
            ASSERT_EQ(Index(bytes, &filter, chunk), expectedFiltered)
                << "store " << store << " pieces " << chunk << ": " << bytes.toStdString();
            ASSERT_EQ(filter.Log, filtered.Log)
                << "store " << store << " pieces " << chunk << ": " << bytes.toStdString();
        }
    }
}

// The scan steps over lines in blocks of bytes: a separator (or a line
// start that only looks like one) at every position of such a block, and
// pieces that end at every place around it, find what the rule finds.
TEST(TMboxIndex, FindsSeparatorsAtEveryPositionOfAScanBlock)
{
    static const char* const kNextLines[] = {
        "From b\ny\n", "\r\rFrom b\ny\n", "F\rrom b\ny\n", "Fr\n", ">From b\n", "\rx\n", "From",
    };
    for (const char* next : kNextLines) {
        for (int length = 0; length < 150; ++length) {
            // Lines after it, so that the blocks around it are whole.
            const QByteArray store = "From a\n" + QByteArray(length, 'x') + "\n" + next
                + QByteArray(70, 'z') + "\nFrom c\n" + QByteArray(70, 'w');
            for (const QByteArray& bytes : {store, Crlf(store)}) {
                const Entries expected = Reference().Scan(bytes);
                for (qsizetype chunk : {qsizetype(15), qsizetype(16), qsizetype(17), qsizetype(64),
                                        qsizetype(65), kWhole}) {
                    ASSERT_EQ(Index(bytes, nullptr, chunk), expected)
                        << "pieces " << chunk << ": " << bytes.toStdString();
                }
            }
        }
    }
}

TEST(TMboxIndex, AFilterDropsMessagesWithoutMovingOthers)
{
    const QByteArray store = "From a\nDROP\nFrom b\nkeep\nFrom c\nDROP\n";
    RecordingFilter filter;
    EXPECT_EQ(Index(store, &filter), (Entries {{19, 5}}));
    EXPECT_EQ(filter.Log,
              (std::vector<std::string> {"From a|DROP|", "From b|keep|", "From c|DROP|"}));
}

// A device whose every read fails, as a disk error does.
class FailingDevice : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

TEST(TMboxIndex, UnreadableStoreRaises)
{
    auto device = std::make_unique<FailingDevice>();
    device->open(QIODevice::ReadOnly);
    TBigFileReader reader(std::move(device), TMboxIndex::kScanBufferKiB);
    EXPECT_THROW(TMboxIndex::Build(reader), Exception);
}

} // namespace
