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

// A part kept as stored ends where its line break starts, by one model of
// the mail's own line break K (the break of its first header line) and the
// break F its store adds after a mail without one: before a delimiter K
// where the bytes end in K, else the break the lines were split at; at the
// mail's end the widest of K and F the bytes end in, else none; text in
// units takes a break only while whole units are left. Where the break
// ends, and whether a written mail (CR LF lines, no store around it) needs
// a CR LF after the part to read it back, go with the range. Every row's
// numbers are worked out by hand from those rules.
TEST(TMailLines, AStoredPartEndsWhereItsLineBreakStarts)
{
    using B = TLineBreak;
    const struct {
        const char* Row;
        QByteArray Bytes;
        TLineBreak Added;
        qsizetype First, Last, Unit;
        QByteArray Stored;
        qsizetype Next;
        TLineBreak Written;
    } rows[] = {
        {"CR LF mail, binary before a delimiter after CR LF", "h\r\n\r\n\xFF\r\n--b", B::None, 2, 3, 1, "\xFF", 8,
         B::CrLf},
        {"LF mail, binary before a delimiter after CR LF: the CR is content", "h\n\n\xFF\r\n--b", B::None, 2, 3, 1,
         "\xFF\r", 6, B::CrLf},
        {"CR LF mail, binary before a delimiter after a lone LF", "h\r\n\r\n\xFF\n--b", B::None, 2, 3, 1, "\xFF",
         7, B::CrLf},
        {"LF mail, binary before a delimiter after a lone CR", "h\n\n\xFF\r--b", B::None, 2, 3, 1, "\xFF", 5, B::CrLf},
        {"CR LF mail, binary ending the file in a lone CR: no break", "h\r\n\r\n\xFF\r", B::None, 2, 3, 1,
         "\xFF\r", 7, B::None},
        {"LF mail, binary ending in CR LF at the file's end: the CR is content", "h\n\n\xFF\r\n", B::None, 2, 3, 1,
         "\xFF\r", 6, B::CrLf},
        {"CR LF mail between LF \"From \" lines, the LF an mbox writer added", "h\r\n\r\n\xFF\n", B::Lf, 2, 3, 1,
         "\xFF", 7, B::CrLf},
        {"LF mail between CR LF \"From \" lines, ending in LF LF", "h\n\n\xFF\n\n", B::CrLf, 2, 4, 1, "\xFF\n", 6,
         B::CrLf},
        {"LF mail between CR LF \"From \" lines, ending in CR LF: the wider break", "h\n\n\xFF\r\n", B::CrLf, 2, 3,
         1, "\xFF", 6, B::CrLf},
        {"UTF-16 three bytes and the LF an mbox writer added: all the text's", "h\r\n\r\n\x30\x42\x41\n", B::Lf, 2,
         3, 2, "\x30\x42\x41\n", 9, B::None},
        {"UTF-16 three bytes ending a CR LF .eml bare", "h\r\n\r\n\x30\x42\x41", B::None, 2, 3, 2, "\x30\x42\x41",
         8, B::None},
        {"UTF-16 whose last unit the CR of a CR LF completes", QByteArray("h\r\n\r\n\x00\x41\x00\r\n--b", 13),
         B::None, 2, 3, 2, QByteArray("\x00\x41\x00\r", 4), 10, B::Lf},
        {"UTF-32 one byte over before a delimiter: no break", QByteArray("h\r\n\r\n\x00\x00\x00\x41\x41\r\n--b", 15),
         B::None, 2, 3, 4, QByteArray("\x00\x00\x00\x41\x41\r\n", 7), 12, B::None},
        {"UTF-32 one byte over ending a CR LF .eml in CR LF: no break", QByteArray("h\r\n\r\n\x00\x00\x00\x41\x42\r\n", 12),
         B::None, 2, 3, 4, QByteArray("\x00\x00\x00\x41\x42\r\n", 7), 12, B::None},
        {"UTF-32 two bytes over ending an LF .eml: no break, and none reads back", QByteArray("h\n\n\x00\x00\x00\x41\r\n", 9),
         B::None, 2, 3, 4, QByteArray("\x00\x00\x00\x41\r\n", 6), 9, B::CrLf},
        {"an Outlook Express header of CR LF lines ended by a lone LF", "h\r\n\n\x01\x02XA\r\n", B::None, 2, 3, 1,
         "\x01\x02XA", 10, B::CrLf},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        TMailLines lines;
        lines.Split(row.Bytes, TextLines::TBreaks::CrOrLf, row.Added);
        TStoredRange range;
        EXPECT_EQ(lines.Stored(row.First, row.Last, row.Unit, &range).toByteArray().toHex(' '),
                  row.Stored.toHex(' '));
        EXPECT_EQ(range.End - range.Begin, row.Stored.size());
        EXPECT_EQ(range.Next, row.Next);
        EXPECT_EQ(int(range.Written), int(row.Written));
    }
}

// The blank line before an mbox's next "From " line is the store's: a final
// break of the kind its "From " lines end with after a line ended by
// either kind, else one of the mail's own kind after another; nothing else
// is taken off.
TEST(TMailLines, TheBlankLineBeforeTheNextFromLineIsTheStores)
{
    using B = TLineBreak;
    const struct {
        const char* Row;
        QByteArray Message;
        TLineBreak Added;
        qsizetype Held;
    } rows[] = {
        {"LF mail, LF blank line", "h\n\nX\n\n", B::Lf, 5},
        {"CR LF mail, LF blank line", "h\r\n\r\nX\r\n\n", B::Lf, 8},
        {"CR LF mail with no blank line before an LF \"From \" line", "h\r\n\r\nX\r\n", B::Lf, 8},
        {"LF mail with no blank line", "h\n\nX\n", B::Lf, 5},
        {"bare CR LF mail, the LF a writer added, the blank line", "h\r\n\r\nX\n\n", B::Lf, 7},
        {"LF mail, CR LF blank line", "h\n\nX\n\r\n", B::CrLf, 5},
        {"LF mail ending in LF, no blank line before a CR LF \"From \" line", "h\n\nX\n", B::CrLf, 5},
        {"CR LF mail, CR LF blank line", "h\r\n\r\nX\r\n\r\n", B::CrLf, 8},
        {"the last mail, bare", "h\r\n\r\nX", B::Lf, 6},
        {"CR LF mail, a CR LF blank line before an LF \"From \" line", "h\r\n\r\nX\r\n\r\n", B::Lf, 8},
        {"LF mail, an LF blank line before a CR LF \"From \" line", "h\n\nX\n\n", B::CrLf, 5},
        {"CR LF mail ending bare in LF CR, the LF blank line", "h\r\n\r\nX\n\r\n", B::Lf, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        EXPECT_EQ(StoredPart::HeldSize(row.Message, row.Added), row.Held);
    }
}
