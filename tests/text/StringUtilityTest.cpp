/*
 * Checks the text, file and encoding helpers against fixed expectations, mostly as tables of rows
 * that each test walks with SCOPED_TRACE, so a failure names its row. The stream helpers below
 * feed TBigFileReader from memory, and the other reader tests use real files in QTemporaryDir
 * folders, which remove themselves when they go out of scope. Some tests set environment variables
 * (TMPDIR, XDG_CONFIG_HOME, QV_TEST_FOLDER) before the calls that read them and unset them
 * straight afterwards, so later tests see them unset. The split, join and search helpers are
 * checked on both byte arrays and QString, with the same expected results for each.
 */
#include "text/StringUtility.h"

#include "TestSupport.h"
#include "platform/Exception.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wraps the bytes in a QBuffer that is already open for reading, so the reader can read it at
// once, and hands ownership to the caller as the QIODevice that TBigFileReader's stream
// constructor takes.
std::unique_ptr<QIODevice> MemoryStream(const QByteArray& bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// Pulls bytes one at a time until Read(char&) returns false, so it collects everything from the
// reader's current forward position to the end. That position is not always 0: after a Read(c) it
// starts one byte further on.
QByteArray ReadAllForward(TBigFileReader& reader)
{
    QByteArray out;
    char c;
    while (reader.Read(c))
        out.append(c);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// SplitLine, Split, MultiStrPos, Join
// ---------------------------------------------------------------------------

struct SplitLineRow {
    const char* Name;
    const char* Text;
    std::initializer_list<const char*> Lines;
};

// Rules the rows pin down: CR LF is one break, and a lone CR or a lone LF is each a break of its
// own. A break at the very end adds no empty last line, and empty text gives no line at all.
// Example "a\n\r\nb": the LF ends "a", the CR LF ends an empty line, and "b" is left, so the lines
// are "a", "" and "b".
static const SplitLineRow splitLineRows[] = {
    {"empty text gives no line", "", {}},
    {"one LF gives one empty line", "\n", {""}},
    {"two CRLF between letters give one empty line", "a\r\n\r\nb", {"a", "", "b"}},
    {"CR CR is two breaks", "a\r\rb", {"a", "", "b"}},
    {"a final CRLF gives no trailing line", "a\r\n", {"a"}},
    {"LF CR is two breaks, the CR does not join the next LF", "a\n\r\nb", {"a", "", "b"}},
    {"mixed breaks", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    {"no break", "abc", {"abc"}},
    {"LF only text", "x\ny\nz\n", {"x", "y", "z"}},
    {"a final lone CR gives no trailing line", "a\r", {"a"}},
    {"CR before CRLF is two breaks", "a\r\r\nb", {"a", "", "b"}},
    {"breaks first give empty lines", "\n\r\nx", {"", "", "x"}},
};

// Four routes must agree on every row: SplitLine on bytes, the spans from ForEach, SplitLine on
// the text widened to QString, and JoinLinesInPlace compared with joining the expected lines by CR
// LF.
TEST(TUtilitySplitLine, BytesAndTextGiveTheLinesWithoutBreaks)
{
    for (const auto& row : splitLineRows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TUtility::SplitLine(Bytes(row.Text)), Lines(row.Lines));
        // The readers' split: each line where it stands in the text.
        const QByteArray text = Bytes(row.Text);
        QList<QByteArray> views;
        TextLines::ForEach(text, [&](qsizetype start, qsizetype length) {
            // The span must lie inside the text before sliced is called on it, because sliced has
            // no bounds check of its own.
            EXPECT_GE(start, 0);
            EXPECT_LE(start + length, text.size());
            views.append(text.sliced(start, length));
        });
        EXPECT_EQ(views, Lines(row.Lines));
        QStringList expected;
        for (const char* line : row.Lines)
            expected.append(QString::fromLatin1(line));
        EXPECT_EQ(TUtility::SplitLine(QString::fromLatin1(row.Text)), expected);
        QByteArray joined = Bytes(row.Text);
        TUtility::JoinLinesInPlace(joined);
        // Joining in place turns every break into CR LF and drops a break at the end, just as Join
        // does on the split lines.
        EXPECT_EQ(joined, TUtility::Join(Lines(row.Lines), "\r\n"));
    }
}

// Builds every text over {a, CR, LF} of length 0 to 9, that is 1 + 3 + 9 + ... + 3^9 = 29524
// texts, and checks each one.
TEST(TUtilitySplitLine, JoinInPlaceGivesTheJoinedLinesOfEveryShortText)
{
    // Every text of up to 9 bytes of a line byte, CR and LF: lone breaks
    // grow the text, CR LF pairs keep its size, breaks at either end drop.
    const char alphabet[] = {'a', '\r', '\n'};
    QByteArray text;
    // The lambda takes itself as self because a lambda cannot name itself. Room is how many more
    // bytes may be appended. Each append is undone by chop, so every branch starts from the same
    // prefix.
    const auto check = [&](const auto& self, int room) -> void {
        QByteArray joined = text;
        TUtility::JoinLinesInPlace(joined);
        // An ASSERT failure here returns only from this call of the lambda. The failure is still
        // recorded, and the other branches go on.
        ASSERT_EQ(joined, TUtility::Join(TUtility::SplitLine(text), "\r\n"))
            << QString::fromLatin1(text.toPercentEncoding()).toStdString();
        if (room == 0)
            return;
        for (const char c : alphabet) {
            text.append(c);
            self(self, room - 1);
            text.chop(1);
        }
    };
    // Starts from the empty text with room for nine bytes.
    check(check, 9);
}

TEST(TUtilitySplitLine, LongLfOnlyTextIsSplitInOnePass)
{
    // 200,000 lines: a scan that searched the rest of the text for CR once per
    // line would take minutes here.
    QByteArray text;
    // 200000 copies of "line\n" make 1,000,000 bytes.
    for (int i = 0; i < 200000; ++i)
        text += "line\n";
    const QList<QByteArray> lines = TUtility::SplitLine(text);
    ASSERT_EQ(lines.size(), 200000);
    EXPECT_EQ(lines.back(), "line");
    qsizetype viewed = 0;
    TextLines::ForEach(text, [&](qsizetype, qsizetype) { ++viewed; });
    EXPECT_EQ(viewed, 200000);
    QByteArray joined = text;
    TUtility::JoinLinesInPlace(joined);
    // 200000 lines of 4 bytes joined by 199999 CR LF pairs give 800000 + 399998 = 1,199,998 bytes,
    // which is 200000 * 6 - 2. The final LF leaves no trailing break.
    EXPECT_EQ(joined.size(), 200000 * 6 - 2);
    // The same with CR only: the search for LF must not restart per line.
    text.replace('\n', '\r');
    // Now every break is a lone CR, and the CR at the end still adds no trailing line, so the
    // count stays 200000.
    EXPECT_EQ(TUtility::SplitLine(text).size(), 200000);
    // A list of separators drops the trailing empty piece, as the Split table shows, so the final
    // CR also gives 200000 pieces here.
    const QStringList pieces = TUtility::Split(QString::fromLatin1(text),
                                               QStringList{QStringLiteral("\r\n"), QStringLiteral("\r"),
                                                           QStringLiteral("\n")});
    EXPECT_EQ(pieces.size(), 200000);
}

// Ret set keeps each separator at the end of the piece it closes. Pieces are the expected output.
struct SplitRow {
    const char* Name;
    const char* Text;
    std::initializer_list<const char*> Separators;
    bool Ret;
    std::initializer_list<const char*> Pieces;
};

// A single separator keeps a trailing empty piece, while a list drops it. The nearest match wins,
// and at the same position the separator listed first wins. Example "a\r\nb" with {"\r", "\r\n"}:
// both match at the same place, "\r" comes first, so the pieces are "a" and "\nb".
static const SplitRow splitRows[] = {
    {"single separator keeps the trailing empty piece", "a,b,", {","}, false, {"a", "b", ""}},
    {"single separator on empty text gives one empty piece", "", {","}, false, {""}},
    {"empty separator never matches", "a,b", {""}, false, {"a,b"}},
    {"list drops the trailing empty piece", "a\r\nb\r\n", {"\r\n", "\r", "\n"}, false, {"a", "b"}},
    {"list on empty text gives nothing", "", {"\r\n", "\n"}, false, {}},
    {"Ret keeps each separator", "a\r\nb", {"\r\n", "\r", "\n"}, true, {"a\r\n", "b"}},
    {"the first listed separator wins a tie", "a\r\nb", {"\r", "\r\n"}, false, {"a", "\nb"}},
    {"nearest separator wins", "a;b,c", {",", ";"}, false, {"a", "b", "c"}},
    {"single separator with Ret", "a,b", {","}, true, {"a,", "b"}},
    {"multi-character separator", "a<>b<>", {"<>"}, false, {"a", "b", ""}},
};

TEST(TUtilitySplit, PiecesFollowTheSeparatorRules)
{
    for (const auto& row : splitRows) {
        SCOPED_TRACE(row.Name);
        QList<QByteArray> seps = Lines(row.Separators);
        // The byte split and the QString split below must give the same pieces.
        EXPECT_EQ(TUtility::Split(Bytes(row.Text), seps, row.Ret), Lines(row.Pieces));
        QStringList textSeps;
        for (const auto& s : seps)
            textSeps.append(QString::fromLatin1(s));
        QStringList expected;
        for (const char* p : row.Pieces)
            expected.append(QString::fromLatin1(p));
        EXPECT_EQ(TUtility::Split(QString::fromLatin1(row.Text), textSeps, row.Ret), expected);
    }
}

TEST(TUtilityMultiStrPos, FindsTheNearestSeparatorFromTheOffset)
{
    // The empty QString in the list never matches, so "aaa", which holds neither "bc" nor "c",
    // gives 0.
    const QStringList seps{QStringLiteral("bc"), QStringLiteral("c"), QString()};
    QString found;
    // Positions are 1-based. From offset 1 in "abcabc", "bc" starts at 2 and "c" at 3, so the
    // result is 2 and found is "bc". From offset 3, "c" at 3 beats "bc" at 5.
    EXPECT_EQ(TUtility::MultiStrPos(QStringLiteral("abcabc"), seps, 1, &found), 2);
    EXPECT_EQ(found, QStringLiteral("bc"));
    EXPECT_EQ(TUtility::MultiStrPos(QStringLiteral("abcabc"), seps, 3, &found), 3);
    EXPECT_EQ(found, QStringLiteral("c"));
    // Offset 7 lies past the six characters, so nothing is found and the result is 0. The call
    // after it shows that a null found pointer is accepted.
    EXPECT_EQ(TUtility::MultiStrPos(QStringLiteral("abcabc"), seps, 7, &found), 0);
    EXPECT_EQ(TUtility::MultiStrPos(QStringLiteral("aaa"), seps, 1, nullptr), 0);
}

struct JoinRow {
    const char* Name;
    std::initializer_list<const char*> Items;
    const char* Separator;
    const char* Joined;
};

static const JoinRow joinRows[] = {
    {"empty item gives two separators", {"a", "", "b"}, ",", "a,,b"},
    {"no item gives empty text", {}, ",", ""},
    {"one item is itself", {"x"}, "\r\n", "x"},
    {"CRLF separator, nothing at the ends", {"a", "b"}, "\r\n", "a\r\nb"},
};

// Four joins must agree: JoinStrings on a QStringList and on a std::vector, and TUtility::Join on
// a byte list and on a TRawByteStringsEnumerator.
TEST(JoinStrings, SeparatorOnlyBetweenItems)
{
    for (const auto& row : joinRows) {
        SCOPED_TRACE(row.Name);
        QStringList list;
        std::vector<QString> vec;
        for (const char* item : row.Items) {
            list.append(QString::fromLatin1(item));
            vec.push_back(QString::fromLatin1(item));
        }
        const QString sep = QString::fromLatin1(row.Separator);
        EXPECT_EQ(JoinStrings(list, sep), QString::fromLatin1(row.Joined));
        EXPECT_EQ(JoinStrings(vec, sep), QString::fromLatin1(row.Joined));
        EXPECT_EQ(TUtility::Join(Lines(row.Items), Bytes(row.Separator)), Bytes(row.Joined));
        TRawByteStringsEnumerator e(Lines(row.Items));
        EXPECT_EQ(TUtility::Join(e, Bytes(row.Separator)), Bytes(row.Joined));
    }
}

// ---------------------------------------------------------------------------
// TBigFileReader
// ---------------------------------------------------------------------------

TEST(TBigFileReader, ForwardReadGivesEveryByteThenFalse)
{
    struct Row {
        const char* Name;
        QByteArray Content;
        int BufferKiB;
    };
    // BufferKiB is the reader's buffer size passed to its constructor. The rows of 1024 and 1025
    // bytes sit exactly on and just past one buffer of size 1.
    const Row rows[] = {
        {"zero-length stream", QByteArray(), 1},
        {"buffer size 0 reads nothing", QByteArray("abc"), 0},
        {"exactly one buffer", QByteArray(1024, 'x'), 1},
        {"one byte more than the buffer", QByteArray(1025, 'y'), 1},
        {"several buffers with all byte values", [] {
             // 7 and 256 share no factor, so i * 7 taken as a char runs through all 256 byte
             // values in every 256 steps. 5000 bytes cover five buffers of 1024.
             QByteArray b;
             for (int i = 0; i < 5000; ++i)
                 b.append(char(i * 7));
             return b;
         }(), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TBigFileReader reader(MemoryStream(row.Content), row.BufferKiB);
        // A buffer size of 0 makes the reader give nothing, whatever the content.
        const QByteArray expected = row.BufferKiB == 0 ? QByteArray() : row.Content;
        EXPECT_EQ(ReadAllForward(reader), expected);
        char c;
        // Once the end is reached, Read keeps returning false.
        EXPECT_FALSE(reader.Read(c)) << "again after the end";
        // A stream handed over part-read is still read from its start.
        std::unique_ptr<QIODevice> moved = MemoryStream(row.Content);
        // Seeks the stream to its end before handing it over. The reader must still start from
        // byte 0.
        moved->seek(moved->size());
        TBigFileReader fromStart(std::move(moved), row.BufferKiB);
        EXPECT_EQ(ReadAllForward(fromStart), expected);
    }
}

TEST(TBigFileReader, BlockViewAndPositionFollowTheForwardRead)
{
    QByteArray content;
    for (int i = 0; i < 3000; ++i)
        content.append(char('a' + i % 26));
    // 3000 bytes read through a buffer of size 1, so the blocks cross buffer edges.
    TBigFileReader reader(MemoryStream(content), 1);
    QByteArray seen;
    char c;
    // One byte is read first, so the block loop starts partway into a buffer, and Position counts
    // that byte.
    ASSERT_TRUE(reader.Read(c));
    seen.append(c);
    EXPECT_EQ(reader.Position(), 1);
    for (;;) {
        // Block gives the unread bytes it holds without moving on. Skip then consumes them, and an
        // empty block means the end. Before each Skip, Position must equal the number of bytes
        // seen so far.
        const QByteArrayView block = reader.Block();
        if (block.isEmpty())
            break;
        EXPECT_EQ(reader.Position(), seen.size());
        seen.append(block.data(), block.size());
        reader.Skip(block.size());
    }
    EXPECT_EQ(seen, content);
    EXPECT_EQ(reader.Position(), content.size());
}

TEST(TBigFileReader, RangeReads)
{
    const QByteArray content = "0123456789";
    struct Row {
        const char* Name;
        qint64 Start;
        qint64 Count;
        bool Raises;
        const char* Expected;
    };
    // Against 10 bytes, a range is read only when start is at least 0 and start + count is at most
    // 10. For example 7 + 3 = 10 reads "789", while 8 + 3 = 11 raises.
    const Row rows[] = {
        {"middle", 2, 3, false, "234"},
        {"whole", 0, 10, false, "0123456789"},
        {"count 0 gives empty bytes", 5, 0, false, ""},
        {"up to the last byte", 7, 3, false, "789"},
        {"one byte past the end raises", 8, 3, true, nullptr},
        {"start past the end raises", 11, 1, true, nullptr},
        {"negative start raises", -1, 1, true, nullptr},
        {"huge count raises without allocating", 0, qint64(1) << 50, true, nullptr},
    };
    // One reader serves all rows, so a failed range read must not upset the reads that follow it.
    TBigFileReader reader(MemoryStream(content), 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The word "unchanged" shows whether a failing read wrote to the buffer.
        QByteArray buffer = "unchanged";
        if (row.Raises) {
            EXPECT_THROW(reader.Read(row.Start, row.Count, buffer), Exception);
            EXPECT_EQ(buffer, "unchanged");
        } else {
            reader.Read(row.Start, row.Count, buffer);
            EXPECT_EQ(buffer, QByteArray(row.Expected));
        }
    }
}

TEST(TBigFileReader, RangeReadLeavesBufferedBytesToTheForwardRead)
{
    // 2048 'a' bytes followed by 2048 'b' bytes, read through one 1024-byte buffer.
    TBigFileReader reader(MemoryStream(QByteArray(2048, 'a') + QByteArray(2048, 'b')), 1);
    char c;
    // The first forward Read fills the buffer with bytes 0 to 1023 and consumes one of them.
    ASSERT_TRUE(reader.Read(c));
    QByteArray range;
    // Bytes 3000 and 3001 lie in the 'b' half.
    reader.Read(3000, 2, range);
    EXPECT_EQ(range, "bb");
    // The rest of the first buffer comes first, then the stream goes on from
    // where the range read left it.
    QByteArray rest = ReadAllForward(reader);
    EXPECT_EQ(rest.left(1023), QByteArray(1023, 'a'));
    // After the 1023 'a' bytes still in the buffer, the stream goes on at 3002, where the range
    // read stopped. That gives 4096 - 3002 = 1094 'b' bytes. Bytes 1024 to 2999 never reach the
    // forward read.
    EXPECT_EQ(rest.mid(1023), QByteArray(2048 - 3002 + 2048, 'b'));
}

TEST(TBigFileReader, SparseFileBeyondFourGiB)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.mbox"));
    // 4 GiB + 12345 = 4,294,979,641, which needs more than 32 bits.
    const qint64 offset = (qint64(4) << 30) + 12345; // past 4 GiB: 32-bit offsets wrap here
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize gives a file of offset + 100 bytes, with no data written before the offset.
        if (!f.resize(offset + 100))
            GTEST_SKIP() << "file system cannot hold a sparse 4 GiB file";
        ASSERT_TRUE(f.seek(offset));
        // Writes 12 bytes at the offset. The range read below takes the first 11 of them, leaving
        // out the LF.
        ASSERT_EQ(f.write("From marker\n"), 12);
    }
    TBigFileReader reader(path, 1);
    EXPECT_EQ(reader.Size(), offset + 100);
    QByteArray bytes;
    reader.Read(offset, 11, bytes);
    EXPECT_EQ(bytes, "From marker");
    // offset + 90 + 11 = offset + 101 passes the end at offset + 100, so the read raises, and
    // bytes keeps what the previous read left in it.
    EXPECT_THROW(reader.Read(offset + 90, 11, bytes), Exception);
    EXPECT_EQ(bytes, "From marker");
}

TEST(TBigFileReader, MissingFileRaises)
{
    // The path constructor raises as soon as the file cannot be opened.
    EXPECT_THROW(TBigFileReader(QStringLiteral("/nonexistent/store.mbox"), 10), Exception);
}

// ---------------------------------------------------------------------------
// URL decoding and encoding
// ---------------------------------------------------------------------------

TEST(TUtilityUrlDecode, DecodesEscapesAndRaisesOnBrokenOnes)
{
    struct Row {
        const char* Name;
        QByteArray Input;
        const char* Expected;
        const char* Error;
    };
    // "+" becomes a space, "%%" becomes one "%", lower-case hex is accepted, and a NUL ends the
    // decoding, so the cut escape after it raises nothing. The error messages carry the 1-based
    // place of the "%" that starts the bad escape: 1 for "%4" and 3 for "ab%".
    const Row rows[] = {
        {"escape", "%41", "A", nullptr},
        {"plus is a space", "a+b", "a b", nullptr},
        {"double percent", "100%%", "100%", nullptr},
        {"lower-case hex", "%e3%81%82", "\xE3\x81\x82", nullptr},
        {"stops at NUL", QByteArray("ab\0%4", 5), "ab", nullptr},
        {"empty", "", "", nullptr},
        {"escape cut at the end", "%4",
         nullptr, "URL 形式 (%XX) でエンコードされた文字列 (位置 1) をデコードする際にエラーが発生しました"},
        {"lone percent at the end", "ab%",
         nullptr, "URL 形式 (%XX) でエンコードされた文字列 (位置 3) をデコードする際にエラーが発生しました"},
        {"not hexadecimal", "%4G", nullptr, "位置 1 にある URL エンコードされた文字 (%4G) は無効です"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        if (row.Error) {
            // try and catch are used because the message text is compared, which EXPECT_THROW
            // cannot do.
            try {
                TUtility::UrlDecode(row.Input);
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(row.Error));
            }
        } else {
            EXPECT_EQ(TUtility::UrlDecode(row.Input), QByteArray(row.Expected));
        }
    }
}

TEST(TUtilityHTTPEncode, KeepsUnreservedBytesOnly)
{
    // Letters, '-', '.' and '_' stay as they are. The space and '~' are escaped, and bytes above
    // 0x7F become upper-case %XX. The second check shows that encoding stops at a NUL, so "x\0y"
    // gives "x".
    EXPECT_EQ(TUtility::HTTPEncode("a b-._~\xE3\x81\x82"), "a%20b-._%7E%E3%81%82");
    EXPECT_EQ(TUtility::HTTPEncode(QByteArray("x\0y", 3)), "x");
}

// ---------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------

struct TextRow {
    const char* Name;
    // Each helper under test is called through a pointer taking one QString. The wrappers below
    // fix any other arguments so that every helper fits that one signature.
    QString (*Function)(const QString&);
    QString Input;
    QString Expected;
};

static QString Dequote(const QString& s)
{
    // Fixes '"' as the quote character.
    return TUtility::DequotedStr(s, u'"');
}

static QString Extract(const QString& s)
{
    return TUtility::ExtractQuoted(s, u'"');
}

static QString Width6(const QString& s)
{
    // Fixes a width of 6, in which a full-width character counts 2.
    return TUtility::SetByteLength(s, 6);
}

static QString Wrap4(const QString& s)
{
    // Fixes a width of 4 and "|" as the break inserted at each wrap.
    return TUtility::WordRap(s, 4, QStringLiteral("|"));
}

static QString Range(const QString& s)
{
    return TUtility::GetRangeText(s, QStringLiteral("<<"), QStringLiteral(">>"));
}

// Worked cases. SetByteLength of "ab日本語" to 6 keeps ab (2) + 日 (2) + 本 (2); 語 would make 8.
// WordRap of "abcdeあいう" by 4 gives "abcd", then "e" (1) + "あ" (2) = 3, and "い" would make 5, so it
// breaks again before "いう" (4). ToCommaText groups the digits after the point as well: "1.23456"
// becomes "1.23,456". DeleteBlankLine leaves the lone CRs at the end alone.
static const TextRow textRows[] = {
    {"DequotedStr of two quotes is empty", Dequote, QStringLiteral("\"\""), QString()},
    {"DequotedStr of quote a", Dequote, QStringLiteral("\"a"), QStringLiteral("a")},
    {"DequotedStr keeps inner quotes", Dequote, QStringLiteral("\"a\"b\""), QStringLiteral("a\"b")},
    {"ExtractQuoted undoubles", Extract, QStringLiteral("\"a\"\"b\" c"), QStringLiteral("a\"b")},
    {"ExtractQuoted needs a leading quote", Extract, QStringLiteral("a\"b\""), QString()},
    {"ToCommaText negative", TUtility::ToCommaText, QStringLiteral("-1234567"), QStringLiteral("-1,234,567")},
    {"ToCommaText after a decimal point", TUtility::ToCommaText, QStringLiteral("1.23456"),
     QStringLiteral("1.23,456")},
    {"ToCommaText leaves three digits", TUtility::ToCommaText, QStringLiteral("0.123"), QStringLiteral("0.123")},
    {"ToZenkaku joins voiced kana", TUtility::ToZenkaku, QStringLiteral("ｶﾞｷﾞｳﾞﾊﾟｱﾞ"),
     QStringLiteral("ガギヴパア゛")},
    {"ToZenkaku punctuation", TUtility::ToZenkaku, QStringLiteral("｡｢｣､･ｰﾟ"), QStringLiteral("。「」、・ー゜")},
    {"Trim removes ideographic space", TUtility::Trim, QStringLiteral("\u3000 a b\t\r\n"), QStringLiteral("a b")},
    {"TrimMultiLine keeps the breaks", TUtility::TrimMultiLine, QStringLiteral(" a \r\n b\n\u3000c "),
     QStringLiteral("a\r\nb\nc")},
    {"Capitalize", TUtility::Capitalize, QStringLiteral("hELLO wORLD"), QStringLiteral("Hello world")},
    {"ConvertFileSystemName", TUtility::ConvertFileSystemName, QStringLiteral("a\\b/c:d*e?f\"g<h>i|j\tk\r\nl"),
     QStringLiteral("a￥b／c：d＊e？f”g＜h＞i｜jkl")},
    {"Crlf2Br", TUtility::Crlf2Br, QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("a<br />b<br />c<br />d")},
    {"DeleteBlankLine", TUtility::DeleteBlankLine, QStringLiteral("a\r\n\r\n\nb\n\nc\r\r"),
     QStringLiteral("a\r\nb\nc\r\r")},
    {"DeleteLastReturn", TUtility::DeleteLastReturn, QStringLiteral("a\r\nb\r\n\n"), QStringLiteral("a\r\nb")},
    {"DeleteReturn", TUtility::DeleteReturn, QStringLiteral("a\r\nb\rc\n"), QStringLiteral("abc")},
    {"ExtractFileBaseName", TUtility::ExtractFileBaseName, QStringLiteral("/x.y/file.tar.gz"),
     QStringLiteral("file.tar")},
    {"RemoveHtmlTag", TUtility::RemoveHtmlTag, QStringLiteral("<b>a</b>b<br/>c"), QStringLiteral("abc")},
    {"RemoveHtmlTag keeps an open tag", TUtility::RemoveHtmlTag, QStringLiteral("a<b>c<d"), QStringLiteral("ac<d")},
    {"SetByteLength counts full width as 2", Width6, QStringLiteral("ab日本語"), QStringLiteral("ab日本")},
    {"SetByteLength never splits a pair", Width6, QStringLiteral("abcde\U00020B9F"), QStringLiteral("abcde")},
    {"WordRap half and full width", Wrap4, QStringLiteral("abcdeあいう"), QStringLiteral("abcd|eあ|いう")},
    {"WordRap resets at a line break", Wrap4, QStringLiteral("abc\nabcd"), QStringLiteral("abc\nabcd")},
    {"GetRangeText", Range, QStringLiteral("x<<in>>y>>"), QStringLiteral("in")},
    {"GetRangeText without the markers", Range, QStringLiteral("plain"), QStringLiteral("plain")},
};

TEST(TUtilityText, RowsGiveTheExpectedText)
{
    for (const auto& row : textRows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(row.Function(row.Input), row.Expected);
    }
}

TEST(TUtilityText, CountsAndPositions)
{
    // CountString counts matches without overlap, so "aa" fits twice in "aaaa", and an empty
    // pattern counts 0.
    EXPECT_EQ(TUtility::CountString(QStringLiteral("aaaa"), QStringLiteral("aa")), 2);
    EXPECT_EQ(TUtility::CountString(QStringLiteral("aaaa"), QString()), 0);
    // RightPos gives the 1-based start of the last match: "aa" in "aaa" last starts at 2.
    EXPECT_EQ(TUtility::RightPos(QStringLiteral("aa"), QStringLiteral("aaa")), 2);
    EXPECT_EQ(TUtility::RPos(QStringLiteral("abcabc"), QStringLiteral("x")), 0);
    // PosEx searches from a 1-based start: from 3 in "abab" the "b" is at 4, and a start of 5 lies
    // past the text, giving 0.
    EXPECT_EQ(TUtility::PosEx(QStringLiteral("b"), QStringLiteral("abab"), 3), 4);
    EXPECT_EQ(TUtility::PosEx(QStringLiteral("b"), QStringLiteral("abab"), 5), 0);
    EXPECT_TRUE(TUtility::IsInt(QStringLiteral("0123")));
    EXPECT_FALSE(TUtility::IsInt(QStringLiteral("")));
    // Full-width digits do not count as an integer, and neither does the empty text.
    EXPECT_FALSE(TUtility::IsInt(QStringLiteral("１２")));
    EXPECT_TRUE(TUtility::IsAsciiOnly(QString()));
    EXPECT_FALSE(TUtility::IsAsciiOnly(QStringLiteral("aé")));
    EXPECT_FALSE(TUtility::IsAsciiOnly(QByteArray("a\x80")));
    // Bytes are taken eight at a time: a high byte at every place of a
    // word and of the rest after it is found.
    for (int at = 0; at < 19; ++at) {
        QByteArray bytes(19, 'a');
        EXPECT_TRUE(TUtility::IsAsciiOnly(bytes));
        bytes[at] = char(0xFF);
        EXPECT_FALSE(TUtility::IsAsciiOnly(bytes)) << at;
    }
    // Only ASCII letters change case. The high bytes 0xE3 and 0xC3 pass through unchanged.
    EXPECT_EQ(TUtility::UpperCase("abc\xE3xyz"), QByteArray("ABC\xE3XYZ"));
    EXPECT_EQ(TUtility::LowerCase("ABC\xC3XYZ"), QByteArray("abc\xC3xyz"));
    EXPECT_TRUE(TUtility::IsSingleLengthChar(QChar(u'a')));
    // A character of ambiguous width counts as single width.
    EXPECT_TRUE(TUtility::IsSingleLengthChar(QChar(0x00A7))); // ambiguous
    EXPECT_FALSE(TUtility::IsSingleLengthChar(QChar(0x3042)));
}

TEST(TUtilityText, CheckReturnFindsTheDominantBreak)
{
    struct Row {
        const char* Name;
        const char* Text;
        TReturnCode Expected;
    };
    // Text without a break gives CRLF. Otherwise the most common break wins: "a\r\nb\nc\nd" has
    // one CR LF and two lone LFs, so it gives LF.
    const Row rows[] = {
        {"no break", "abc", IS_RETURN_CRLF},
        {"CRLF only", "a\r\nb\r\n", IS_RETURN_CRLF},
        {"LF only", "a\nb\n", IS_RETURN_LF},
        {"CR only", "a\rb\r", IS_RETURN_CR},
        {"more LF than CRLF", "a\r\nb\nc\nd", IS_RETURN_LF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TUtility::CheckReturn(QString::fromLatin1(row.Text)), row.Expected);
        EXPECT_EQ(TUtility::CheckReturn(QByteArray(row.Text)), row.Expected);
    }
}

TEST(TUtilityText, BomAndRegexChecks)
{
    // Each full byte-order mark gives its code page number. Two bytes of a three-byte mark give 0.
    EXPECT_EQ(TUtility::CheckFileBom("\xEF\xBB\xBFx"), 65001);
    EXPECT_EQ(TUtility::CheckFileBom("\xFF\xFEx"), 1200);
    EXPECT_EQ(TUtility::CheckFileBom("\xFE\xFFx"), 1201);
    EXPECT_EQ(TUtility::CheckFileBom("\xEF\xBB"), 0);
    EXPECT_TRUE(TUtility::ValidateRegexp(QStringLiteral("^Subject:\\s*(.*)$")));
    EXPECT_FALSE(TUtility::ValidateRegexp(QStringLiteral("(unclosed")));
    EXPECT_TRUE(TUtility::IsUrl(QStringLiteral("https://example.com/a?b=c&d=%20#x")));
    EXPECT_FALSE(TUtility::IsUrl(QStringLiteral("ftp://example.com/")));
    // An invalid pattern gives no match instead of an error.
    EXPECT_FALSE(TUtility::IsMatchRegex(QStringLiteral("abc"), QStringLiteral("(")));
}

TEST(TUtilityHtml, EscapeAndUnescape)
{
    // The apostrophe is left as it is, while the other four characters become entities.
    EXPECT_EQ(TUtility::HtmlEscape(QStringLiteral("<\"&'>")), QStringLiteral("&lt;&quot;&amp;'&gt;"));
    // Entity names match in any case, so "&LT;" becomes "<", and the numeric entity "&#65;"
    // becomes "A".
    EXPECT_EQ(TUtility::HTMLUnescape(QStringLiteral("&LT;a&amp;b&#65;")), QStringLiteral("<a&bA"));
}

TEST(TUtilitySaveToFile, WritesExactlyTheBytesAndRaisesOnFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.eml"));
    TUtility::SaveToFile(path, QByteArray("long content\r\n"));
    // The second, shorter save must replace the whole file, leaving no bytes of the longer first
    // content. The NUL in the middle must be written too.
    TUtility::SaveToFile(path, QByteArray("a\0b", 3));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a\0b", 3));
    TUtility::SaveToFile(path, QByteArray());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    // A path whose folder does not exist raises an error.
    EXPECT_THROW(TUtility::SaveToFile(dir.filePath(QStringLiteral("missing/out.eml")), "x"), Exception);
}

// ---------------------------------------------------------------------------
// TFileUtils
// ---------------------------------------------------------------------------

TEST(TFileUtilsGetUsingFileName, ReplacesInPlaceAndNeverLeavesTheFolder)
{
    struct Row {
        const char* Name;
        QString Input;
        QString Expected;
    };
    // Each bad character is replaced by exactly one other, so the size never changes. A bare "."
    // or ".." becomes full-width dots, so the result cannot name the current or parent folder,
    // while "..." stays. In "../x" the slash is replaced, so the name cannot go up a folder.
    const Row rows[] = {
        {"colon and backslash", QStringLiteral("a:b\\c"), QStringLiteral("a：b￥c")},
        {"TAB and NUL become spaces", QString::fromUtf16(u"a\tb\0c", 5), QStringLiteral("a b c")},
        {"CR LF and other controls", QStringLiteral("a\r\n\x01\x1f"), QStringLiteral("a    ")},
        {"quote and the rest", QStringLiteral("\"*/<>?|"), QStringLiteral("”＊／＜＞？｜")},
        {"dot", QStringLiteral("."), QStringLiteral("．")},
        {"dot dot", QStringLiteral(".."), QStringLiteral("．．")},
        {"three dots are an ordinary name", QStringLiteral("..."), QStringLiteral("...")},
        {"dots inside a name stay", QStringLiteral("../x"), QStringLiteral("..／x")},
        {"empty", QString(), QString()},
        {"Japanese is kept", QStringLiteral("件名: テスト"), QStringLiteral("件名： テスト")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString result = TFileUtils::GetUsingFileName(row.Input);
        EXPECT_EQ(result, row.Expected);
        EXPECT_EQ(result.size(), row.Input.size());
    }
}

TEST(TFileUtilsFileNameBytes, CountsUtf8AndCutsAtCodePoints)
{
    // U+3042 takes E3 81 82; U+20BB7 is the pair D842 DFB7, F0 A0 AE B7.
    struct Row {
        const char* Name;
        QString Input;
        qsizetype Bytes;
        qsizetype CutTo;
        QString Cut;
    };
    // One code point stored as a surrogate pair: two UTF-16 units that take 4 bytes in UTF-8.
    const QString pair = QString::fromUtf16(u"\U00020BB7");
    // Cuts never split a character: two pairs take 8 bytes, so a limit of 7 keeps only the first
    // pair (4 bytes). A lone high surrogate counts 3 bytes. A limit of 0 or below gives the empty
    // name.
    const Row rows[] = {
        {"ascii", QStringLiteral("abc"), 3, 2, QStringLiteral("ab")},
        {"two-byte letter", QString::fromUtf16(u"\u00E9\u00E9"), 4, 3, QString::fromUtf16(u"\u00E9")},
        {"japanese not split", QString::fromUtf16(u"\u3042\u3042"), 6, 5, QString::fromUtf16(u"\u3042")},
        {"pair not split", pair + pair, 8, 7, pair},
        {"lone high surrogate counts 3", QString(QChar(0xD842)) + u'a', 4, 3, QString(QChar(0xD842))},
        {"room for everything", QStringLiteral("ab"), 2, 255, QStringLiteral("ab")},
        {"no room", QStringLiteral("ab"), 2, 0, QString()},
        {"negative room", QStringLiteral("ab"), 2, -5, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TFileUtils::FileNameBytes(row.Input), row.Bytes);
        EXPECT_EQ(TFileUtils::CutFileNameToBytes(row.Input, row.CutTo), row.Cut);
    }
}

TEST(TFileUtilsTemp, CreateTempDirectoryGivesFreshPrivateFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // TMPDIR is pointed at a fresh folder, so the empty base folder resolves there, and it is
    // unset again right after the two calls.
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    const QString a = TFileUtils::CreateTempDirectory(QString(), QString());
    const QString b = TFileUtils::CreateTempDirectory(QString(), QString());
    qunsetenv("TMPDIR");
    EXPECT_NE(a, b);
    for (const QString& path : {a, b}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_FALSE(path.endsWith(u'/'));
        EXPECT_TRUE(path.startsWith(root.path() + QStringLiteral("/tmp")));
        // stat reads the permission bits directly: 0700 means only the owner may read, write or
        // enter the folder.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The base folder x/y does not exist yet and is created. The check asks only for the first
    // three characters of the prefix "abcdef" at the start of the folder name.
    const QString nested = TFileUtils::CreateTempDirectory(root.filePath(QStringLiteral("x/y")), QStringLiteral("abcdef"));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(QFileInfo(nested).fileName().startsWith(QStringLiteral("abc")));
}

TEST(TFileUtilsTemp, CreateTempDirectoryRaisesWhereNothingCanBeMade)
{
    try {
        // /proc takes no new folders, so creation fails. The message starts with fixed text and
        // ends with CR LF and the folder asked for.
        TFileUtils::CreateTempDirectory(QStringLiteral("/proc/no-such-place"), QString());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("一時ファイルの作成に失敗しました。")));
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\r\n/proc/no-such-place")));
    }
}

TEST(TFileUtilsTemp, CreateTempFileNameMakesAnExclusiveEmptyFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Each call must create a new empty file whose name starts with "quo" and ends with ".tmp",
    // and two calls must give different names.
    const QString a = TFileUtils::CreateTempFileName(root.path(), QStringLiteral("quorvane"));
    const QString b = TFileUtils::CreateTempFileName(root.path(), QStringLiteral("quorvane"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).isFile());
    EXPECT_EQ(QFileInfo(a).size(), 0);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("quo")));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".tmp")));
}

TEST(TFileUtilsRemoveFile, RemovesTreesButNeverFollowsLinks)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A folder outside the one removed, reached through links inside it.
    const QString outside = root.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(WriteFile(outside + QStringLiteral("/keep.txt"), "keep"));

    const QString tree = root.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a/b")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/a/b/f.eml"), "x"));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/top.eml"), "y"));
    // a/link leads out of the tree, and "dangling" points at nothing. Removing the tree must
    // remove the links themselves and leave the folder they lead to.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tree + QStringLiteral("/a/link")).constData()), 0);
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(tree + QStringLiteral("/dangling")).constData()), 0);
    const QString topLink = root.filePath(QStringLiteral("toplink"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(topLink).constData()), 0);

    // The trailing slash on the tree path is accepted.
    EXPECT_TRUE(TFileUtils::RemoveFile(tree + u'/', false));
    EXPECT_FALSE(QFileInfo::exists(tree));
    // A link to a folder, given with a trailing slash, is removed as a link. The folder it points
    // to, and keep.txt in it, stay.
    EXPECT_TRUE(TFileUtils::RemoveFile(topLink + u'/', true));
    EXPECT_FALSE(QFileInfo(topLink).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    // A path that does not exist counts as removed, and so does an empty list.
    EXPECT_TRUE(TFileUtils::RemoveFile(root.filePath(QStringLiteral("never-there")), false));
    EXPECT_TRUE(TFileUtils::RemoveFile(QStringList{}, false));
}

TEST(TTempDirectory, LastReferenceRemovesTheFolderAndItsContents)
{
    QString path;
    {
        // The folder lives as long as any shared_ptr to it. GetPath ends with '/', so a file name
        // can be appended directly.
        std::shared_ptr<ITempDirectory> dir = TUtility::CreateTempDirectory(false);
        path = dir->GetPath();
        EXPECT_TRUE(path.endsWith(u'/'));
        EXPECT_TRUE(QFileInfo(path).isDir());
        ASSERT_TRUE(WriteFile(path + QStringLiteral("member.mbox"), "From x\n"));
        std::shared_ptr<ITempDirectory> second = dir;
        // Dropping one of the two references must leave the folder in place.
        dir.reset();
        EXPECT_TRUE(QFileInfo(path).isDir()) << "a reference is still held";
    }
    // Leaving the scope drops the last reference, which removes the folder together with the file
    // written into it.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(TFileUtils, ExpandEnvAndSmallFileOperations)
{
    qputenv("QV_TEST_FOLDER", "/data/x");
    // %NAME% is replaced by the variable's value, and the name is matched in any case. An unknown
    // name stays as written, and so does a lone "%".
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("%QV_TEST_FOLDER%/a")), QStringLiteral("/data/x/a"));
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("%qv_test_folder%")), QStringLiteral("/data/x"));
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("%QV_NOT_SET_ANYWHERE%/b")),
              QStringLiteral("%QV_NOT_SET_ANYWHERE%/b"));
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("50%")), QStringLiteral("50%"));
    // The closing "%" of an unknown reference opens the next one.
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("%QV_NOT_SET%QV_TEST_FOLDER%")),
              QStringLiteral("%QV_NOT_SET/data/x"));
    // "a%%QV_TEST_FOLDER%" keeps one "%" and expands the rest, giving "a%/data/x".
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("a%%QV_TEST_FOLDER%")), QStringLiteral("a%/data/x"));
    qunsetenv("QV_TEST_FOLDER");

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString file = root.filePath(QStringLiteral("f.ini"));
    // The file holds FF FE followed by '[', a 3-byte file that starts with a byte-order mark.
    ASSERT_TRUE(WriteFile(file, "\xFF\xFE["));
    EXPECT_EQ(TFileUtils::GetFileEncodingFromBom(file), 1200);
    EXPECT_EQ(TFileUtils::GetFileSize(file), 3);
    // CreateDummyFile empties the file. After that it has size 0 and no mark, so the encoding
    // reads as 0.
    TFileUtils::CreateDummyFile(file);
    EXPECT_EQ(TFileUtils::GetFileSize(file), 0);
    EXPECT_EQ(TFileUtils::GetFileEncodingFromBom(file), 0);
    // A missing file has size 0, but reading its mark raises.
    EXPECT_EQ(TFileUtils::GetFileSize(root.filePath(QStringLiteral("none"))), 0);
    EXPECT_THROW(TFileUtils::GetFileEncodingFromBom(root.filePath(QStringLiteral("none"))), Exception);

    const QString folder = root.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder's trailing slash is dropped, and the missing path is left out. Each entry ends
    // with a NUL, and one more NUL closes the list. When every path is missing, the result is
    // empty.
    const QString list = TFileUtils::GetDoubleTerminatedPath({folder + u'/', file, root.filePath(QStringLiteral("none"))});
    EXPECT_EQ(list, folder + QChar(0) + file + QChar(0) + QChar(0));
    EXPECT_EQ(TFileUtils::GetDoubleTerminatedPath({root.filePath(QStringLiteral("none"))}), QString());
}

TEST(TFileUtils, LocalApplicationDataIsTheXdgConfigFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // With XDG_CONFIG_HOME set, that folder is the answer. An id the function does not know gives
    // the empty string.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path()));
    EXPECT_EQ(TFileUtils::GetSpecialFolderLocation(0x1C), root.path());
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TFileUtils::GetSpecialFolderLocation(0x7FFF), QString());
}

// ---------------------------------------------------------------------------
// Conversions through a code page
// ---------------------------------------------------------------------------

TEST(TUtilityConversions, RawBytesAndUrlEscapesInACodePage)
{
    // Each UTF-16 unit becomes its low byte, so 0x3042 gives 0x42, and 0x0000 gives a NUL that is
    // kept in the result.
    EXPECT_EQ(TUtility::UniToRaw(QString::fromUtf16(u"\u0000\u0082\u00A0\u00FF\u3042", 5)),
              QByteArray("\x00\x82\xA0\xFF\x42", 5));
    // あ U+3042: CP932 82 A0, UTF-8 E3 81 82 (code charts).
    EXPECT_EQ(TUtility::UrlDecode(QStringLiteral("%82%A0+x"), 932), QByteArray("\x82\xA0 x"));
    EXPECT_EQ(TUtility::UrlDecode(QString(), 932), QByteArray());
    // A cut escape raises here too, as in the byte version.
    EXPECT_THROW(TUtility::UrlDecode(QStringLiteral("%8"), 65001), Exception);
    EXPECT_EQ(TUtility::UrlEncode(QStringLiteral("\u3042 b"), 65001), QStringLiteral("%E3%81%82%20b"));
    EXPECT_EQ(TUtility::UrlEncode(QStringLiteral("\u3042"), 932), QStringLiteral("%82%A0"));
    EXPECT_EQ(TUtility::UrlEncode(QString(), 932), QString());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    // The text is converted through code page 932 before it is written, and the CR LF is kept as
    // it is.
    TUtility::SaveToFile(path, QStringLiteral("\u3042\r\n"), 932);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x82\xA0\r\n"));
}

TEST(TUtilityConversions, CheckEncodingNamesTheCodePage)
{
    struct Row {
        const char* Name;
        QByteArray Bytes;
        quint16 Expected;
    };
    const Row rows[] = {
        {"ISO-2022-JP escape", QByteArray("\x1B$B$\"\x1B(B"), 50220},
        {"UTF-8 hiragana", QByteArray("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"), 65001},
        {"pure ASCII is undecided", QByteArray("abc"), 0xFFFF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The second argument limits how many leading bytes are examined. The byte array overload
        // and the QIODevice overload must agree, and 0xFFFF means no code page was decided.
        EXPECT_EQ(TUtility::CheckEncoding(row.Bytes, 1000), row.Expected);
        QBuffer stream;
        stream.setData(row.Bytes);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        EXPECT_EQ(TUtility::CheckEncoding(stream, 1000), row.Expected);
    }
    // Only the first bytes count: the escape lies beyond them.
    EXPECT_EQ(TUtility::CheckEncoding(QByteArray("abc\x1B$B$\"\x1B(B"), 3), 0xFFFF);
}

