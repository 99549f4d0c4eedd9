#include "mail/MailLines.h"

#include "EmlMailSupport.h"
#include "TestSupport.h"
#include "text/StringUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QList<QByteArray> Copied(const TMailLines& lines)
{
    QList<QByteArray> copies;
    for (qsizetype i = 0; i < lines.size(); ++i)
        copies.append(lines[i].toByteArray());
    return copies;
}

QByteArray Joined(const QList<QByteArray>& lines, qsizetype first, qsizetype last,
                  const QByteArray& separator)
{
    QByteArray joined;
    for (qsizetype i = first; i < last; ++i)
        joined += (i > first ? separator : QByteArray()) + lines[i];
    return joined;
}

// Messages whose breaks fall on both sides of the blocks the split reads: a lone CR, CR LF cut by a block edge, empty lines, no final
// break, nothing but breaks.
const char* const kMessages[] = {
    "",
    "one line",
    "a\nb\n",
    "a\r\nb\r\n\r\n",
    "a\rb\r\r\nc",
    "\n\n\r\r\n\r",
    "fifteen bytes..\r\nsixteen bytes...\r\nx\n",
    "fourteen bytes\r\n0123456789abcde\r\r\n\n0123456789abcdef0123456789abcdef\n\r\nend",
    "Subject: s\n\n--b\nContent-Type: text/plain\n\nbody line that is longer than a block\n--b--\n",
    "sixty-three bytes of a line that ends on the edge of a 64-byte b\r\nsixty-four bytes of a "
    "line that ends right on the edge of a block.\r\n\rend",
};

} // namespace

// The lines are those a plain loop over the bytes finds, however the breaks
// fall, and a run of them joined with LF is the same whether it was viewed
// where it stood (a message of lone LF breaks) or joined into the scratch.
// CTest runs this program once per processor path (QUORVANE_CPU).
TEST(TMailLines, SplitsAndJoinsAsTheLinesOfAList)
{
    for (const char* text : kMessages) {
        for (const QByteArray& message : {QByteArray(text), QByteArray(text).replace('\r', "")}) {
            const QList<QByteArray> expected = LinesByByteLoop(message, true);
            TMailLines split;
            split.Split(message);
            ASSERT_EQ(Copied(split), expected) << message.toStdString();
            TMailLines eml;
            eml.Split(message, TextLines::TBreaks::Lf);
            ASSERT_EQ(Copied(eml), LinesByByteLoop(message, false)) << message.toStdString();
            // The lines written out as an .eml file and read back.
            const TEmlLines listed(expected);
            ASSERT_EQ(Copied(listed), expected) << message.toStdString();
            const TMailLines* const both[] = {&split, &listed.Lines()};
            for (qsizetype first = 0; first <= expected.size(); ++first) {
                for (qsizetype last = first; last <= expected.size(); ++last) {
                    for (const TMailLines* lines : both) {
                        QByteArray scratch;
                        EXPECT_EQ(lines->JoinedWithLf(first, last, scratch).toByteArray(),
                                  Joined(expected, first, last, "\n"))
                            << message.toStdString() << " " << first << ".." << last;
                        // A base64 decoder skips what stands between the lines.
                        QByteArray skipped =
                            lines->Run(first, last).toByteArray();
                        skipped.replace('\r', "").replace('\n', "");
                        EXPECT_EQ(skipped, Joined(expected, first, last, ""))
                            << message.toStdString() << " " << first << ".." << last;
                    }
                }
            }
        }
    }
}

// The split is kept from message to message: each replaces the last.
TEST(TMailLines, ASplitReplacesTheLinesBefore)
{
    TMailLines lines;
    lines.Split("a\nb\nc\nd");
    const QByteArray second = "x\r\ny";
    lines.Split(second);
    EXPECT_EQ(Copied(lines), (QList<QByteArray>{"x", "y"}));
    lines.Clear();
    EXPECT_TRUE(lines.isEmpty());
}

// The lines of a large message of short lines are found a group of lines
// at a time from marks, two groups at hand: asked in any order (on, back, far jumps
// both ways, the same one twice) each is the line a plain scan of the
// message finds. The message (over 1 MiB, lines of 7 bytes on average) has
// every kind of break and empty lines.
TEST(TMailLines, AnyLineOfALargeMessageAskedInAnyOrderIsTheLineThere)
{
    const char* const breaks[] = {"\n", "\r\n", "\r", "\r\n", "\n"};
    QByteArray message;
    for (int i = 0; i < 200000; ++i)
        message += QByteArray(i % 7 == 3 ? 0 : i % 13 + 1, char('a' + i % 26)) + breaks[i % 5];
    message += "last";
    for (const TextLines::TBreaks kind : {TextLines::TBreaks::CrOrLf, TextLines::TBreaks::Lf}) {
    SCOPED_TRACE(kind == TextLines::TBreaks::Lf ? "LF, a CR before it its own" : "CR LF, CR or LF");
    QList<QByteArray> expected;
    QByteArray line;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char c = message[i];
        const bool lf = kind == TextLines::TBreaks::Lf;
        if (c != '\n' && (lf || c != '\r')) {
            line += c;
            continue;
        }
        if (lf && line.endsWith('\r'))
            line.chop(1);
        expected.append(line);
        line.clear();
        if (!lf && c == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
            ++i;
    }
    expected.append(line);

    TMailLines lines;
    lines.Split(message, kind);
    ASSERT_EQ(lines.size(), expected.size());
    ASSERT_GT(message.size(), 1024 * 1024);
    std::vector<qsizetype> order;
    for (qsizetype i = expected.size() - 1; i >= expected.size() - 600; --i)
        order.push_back(i);
    for (qsizetype i = 0, step = 1; i < expected.size(); i += step, step = step % 700 + 31)
        order.insert(order.end(), {i, i, i / 2, expected.size() - 1 - i, i + 1 < expected.size() ? i + 1 : i});
    for (const qsizetype i : order) {
        EXPECT_EQ(lines[i].toByteArray(), expected[i]) << "line " << i;
        // The run from any line to the next few is the bytes it stood in.
        const qsizetype last = std::min(expected.size(), i + 5);
        QByteArray scratch;
        QByteArray run = lines.Run(i, last).toByteArray();
        run.replace('\r', "").replace('\n', "");
        EXPECT_EQ(run, Joined(expected, i, last, "").replace('\r', "")) << "lines " << i << ".." << last;
        EXPECT_EQ(lines.JoinedWithLf(i, last, scratch).toByteArray(), Joined(expected, i, last, "\n"))
            << "lines " << i << ".." << last;
    }
    }
}

// Text whose characters hold CR and LF bytes (UTF-16, UTF-32) is read from
// the bytes its lines stood in, breaks and all; a CR LF that took the text's
// last byte (a CR) gives it back when the run is no whole number of units.
TEST(TMailLines, ARunIsTheBytesTheLinesStoodIn)
{
    const QByteArray message = "ab\r\ncd\ref\n\ngh\r\n--b";
    TMailLines split;
    split.Split(message);
    EXPECT_EQ(split.Run(0, 5).toByteArray(), "ab\r\ncd\ref\n\ngh");
    EXPECT_EQ(split.Stored(1, 2, 2).toByteArray(), "cd");
    EXPECT_EQ(split.Stored(4, 5, 2).toByteArray(), "gh");
    EXPECT_EQ(split.Stored(3, 5, 2).toByteArray(), "\ngh\r");
    const QByteArray odd = "xyz\r\n--b";
    split.Split(odd);
    EXPECT_EQ(split.Run(0, 1).toByteArray(), "xyz");
    EXPECT_EQ(split.Stored(0, 1, 2).toByteArray(), "xyz\r");
    // Lines of an .eml file: CR LF between them, as written.
    const TEmlLines listed(QList<QByteArray>{"ab", "cd"});
    EXPECT_EQ(listed.Lines().Run(0, 2).toByteArray(), "ab\r\ncd");
}

// A part kept as stored ends where its line break starts: the break before
// the next line, or the message's last one (and the one the reader took
// off), is the mail's, unless the part's bytes are no whole number of its
// units; then only the break's bytes that complete the last unit are the
// part's. Where the break ends, and whether the part took bytes of it, go
// with the range.
TEST(TMailLines, AStoredPartEndsWhereItsLineBreakStarts)
{
    const struct {
        const char* Row;
        QByteArray Bytes;
        qsizetype After;
        TextLines::TBreaks Breaks;
        qsizetype First, Last, Unit;
        QByteArray Stored;
        qsizetype Next;
        bool Taken;
    } rows[] = {
        {"whole, before a delimiter", QByteArray("\x00\x41\x00\x42\r\n--b", 9), 0, TextLines::TBreaks::CrOrLf,
         0, 1, 2, QByteArray("\x00\x41\x00\x42", 4), 6, false},
        {"odd, before a delimiter", QByteArray("\x00\x41\x00\r\n--b", 8), 0, TextLines::TBreaks::CrOrLf, 0, 1,
         2, QByteArray("\x00\x41\x00\r", 4), 5, true},
        {"whole, the file's last break", QByteArray("h\r\n\r\n\x41\x00\r\n", 9), 0, TextLines::TBreaks::Lf, 2,
         3, 2, QByteArray("\x41\x00", 2), 9, false},
        {"whole, ending in CR LF bytes, nothing after", QByteArray("\x41\x00\r\n", 4), 0,
         TextLines::TBreaks::Lf, 0, 1, 2, QByteArray("\x41\x00", 2), 4, false},
        {"odd, the break the reader took", QByteArray("\x00\x41\x00\r\n", 5), 2, TextLines::TBreaks::CrOrLf, 0,
         1, 2, QByteArray("\x00\x41\x00\r", 4), 5, true},
        {"UTF-32 two bytes short, before a delimiter", QByteArray("\x00\x00\x00\x41\x00\x00\r\n--b", 11), 0,
         TextLines::TBreaks::CrOrLf, 0, 1, 4, QByteArray("\x00\x00\x00\x41\x00\x00\r\n", 8), 8, true},
        {"binary, a CR before a delimiter ended by LF", QByteArray("\xFF\r\n--b\n", 7), 0,
         TextLines::TBreaks::CrOrLf, 0, 1, 1, QByteArray("\xFF\r", 2), 3, false},
        {"binary, the message's last break", QByteArray("\xFF\x0A\r\n", 4), 0, TextLines::TBreaks::CrOrLf, 0, 2,
         1, QByteArray("\xFF\x0A", 2), 4, false},
        {"whole, its break and the blank line the reader took off", QByteArray("\x41\x00\r\n\r\n", 6), 2,
         TextLines::TBreaks::CrOrLf, 0, 1, 2, QByteArray("\x41\x00", 2), 4, false},
        {"a CR before an LF, the blank line ended by LF: the text's as its unit needs it",
         QByteArray("\x30\x0D\n\n", 4), 1, TextLines::TBreaks::CrOrLf, 0, 1, 2, QByteArray("\x30\x0D", 2), 3,
         true},
        {"U+0D0A before the mail's CR LF, the blank line ended by LF", QByteArray("\x52\x4D\x0D\x0A\r\n\n", 7),
         1, TextLines::TBreaks::CrOrLf, 0, 2, 2, QByteArray("\x52\x4D\x0D\x0A", 4), 6, false},
        {"an LF held before a CR LF taken off is the text's", QByteArray("\x4E\x0A\r\n", 4), 2,
         TextLines::TBreaks::CrOrLf, 0, 1, 2, QByteArray("\x4E\x0A", 2), 4, false},
        {"odd, its break taken whole, the LF taken off left", QByteArray("\x00\x41\x00\x0A\n", 5), 1,
         TextLines::TBreaks::CrOrLf, 0, 1, 2, QByteArray("\x00\x41\x00\x0A", 4), 5, true},
        {"binary after a header of LF lines, a CR before the last LF", QByteArray("h\n\n\xFF\r\n", 6), 0,
         TextLines::TBreaks::Lf, 2, 3, 1, QByteArray("\xFF\r", 2), 6, false},
        {"binary after a header of LF lines, a CR LF taken off", QByteArray("h\n\n\xFF\r\n", 6), 2,
         TextLines::TBreaks::CrOrLf, 2, 3, 1, QByteArray("\xFF\r", 2), 6, false},
        {"binary after a header of CR LF lines, a lone LF last", QByteArray("h\r\n\r\n\xFF\n", 7), 0,
         TextLines::TBreaks::Lf, 2, 3, 1, QByteArray("\xFF\n", 2), 7, false},
        {"binary after a header of LF lines, a lone CR taken off last", QByteArray("h\n\n\xFF\n\r", 6), 1,
         TextLines::TBreaks::CrOrLf, 2, 3, 1, QByteArray("\xFF\n\r", 3), 6, false},
        {"binary in a mail of lone CR lines, the CR taken off its break", QByteArray("h\r\r\xFF\r\r", 6), 1,
         TextLines::TBreaks::CrOrLf, 2, 3, 1, QByteArray("\xFF\r", 2), 6, false},
        {"binary after a header of CR LF lines, the blank line ended by LF", QByteArray("h\r\n\r\n\xFF\r\n\n", 9),
         1, TextLines::TBreaks::CrOrLf, 2, 3, 1, QByteArray("\xFF", 1), 8, false},
        {"a lone CR last, a CR LF taken off", QByteArray("\x0A\x0A\x0D\x0D\x0A", 5), 2,
         TextLines::TBreaks::CrOrLf, 0, 3, 2, QByteArray("\x0A\x0A\x0D\x0D", 4), 5, true},
        {"an LF last, a CR LF taken off", QByteArray("\x41\x00\x0A\x0D\x0A", 5), 2,
         TextLines::TBreaks::CrOrLf, 0, 1, 2, QByteArray("\x41\x00\x0A\x0D", 4), 5, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        TMailLines lines;
        lines.Split(QByteArrayView(row.Bytes).chopped(row.After), row.Breaks, row.After);
        TStoredRange range;
        EXPECT_EQ(lines.Stored(row.First, row.Last, row.Unit, &range).toByteArray().toHex(' '),
                  row.Stored.toHex(' '));
        EXPECT_EQ(range.End - range.Begin, row.Stored.size());
        EXPECT_EQ(range.Next, row.Next);
        EXPECT_EQ(range.BreakTaken, row.Taken);
    }
}
