#include "text/StringUtility.Lines.h"

#include "TestSupport.h"
#include "platform/CpuFeatures.h"
#include "text/StringUtility.h"

#include <QRandomGenerator>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

// CTest runs this program once per processor path (QUORVANE_CPU), so every
// test here holds the splitter on that path against a plain loop over bytes.

namespace {

using TextLines::TBreaks;

QList<QByteArray> SplitLines(QByteArrayView text, TBreaks breaks)
{
    QList<QByteArray> lines;
    TextLines::ForEach(text, breaks, [&](qsizetype start, qsizetype length) {
        lines.append(text.sliced(start, length).toByteArray());
    });
    return lines;
}

QByteArray JoinedByLoop(const QList<QByteArray>& lines)
{
    QByteArray joined;
    for (qsizetype i = 0; i < lines.size(); ++i)
        joined += (i > 0 ? QByteArray("\r\n") : QByteArray()) + lines[i];
    return joined;
}

std::string Shown(QByteArrayView text)
{
    return text.toByteArray().toPercentEncoding().toStdString();
}

// Where the first empty line starts, by a loop over the bytes: with loneCr
// a CR LF, a lone CR or a lone LF ends a line, else an LF (with a CR just
// before it).
qsizetype HeaderSizeByByteLoop(QByteArrayView text, bool loneCr)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool lf = text[i] == '\n';
        const bool cr = text[i] == '\r';
        if (loneCr && (lf || cr)) {
            if (i == lineStart)
                return i;
            if (cr && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lineStart = i + 1;
        } else if (!loneCr && lf) {
            if (i == lineStart || (i == lineStart + 1 && text[lineStart] == '\r'))
                return lineStart;
            lineStart = i + 1;
        }
    }
    return text.size();
}

// Every check of one text: ForEach for both kinds of break (the lines every
// reader views in place) and where a header in it would end, at every
// alignment of the text in memory, SplitLine of the bytes and of the text
// widened to UTF-16, and the join in place.
void ExpectSplitAsTheLoop(const QByteArray& text)
{
    const QList<QByteArray> anyBreak = LinesByByteLoop(text, true);
    const QList<QByteArray> lfBreak = LinesByByteLoop(text, false);
    for (int offset = 0; offset < 3; ++offset) {
        QByteArray room = QByteArray(offset, 'x') + text;
        const QByteArrayView at = QByteArrayView(room).sliced(offset);
        ASSERT_EQ(SplitLines(at, TBreaks::CrOrLf), anyBreak) << Shown(text) << " at " << offset;
        ASSERT_EQ(SplitLines(at, TBreaks::Lf), lfBreak) << Shown(text) << " at " << offset;
        ASSERT_EQ(TextLines::HeaderSize(at, TBreaks::CrOrLf), HeaderSizeByByteLoop(text, true))
            << Shown(text) << " at " << offset;
        ASSERT_EQ(TextLines::HeaderSize(at, TBreaks::Lf), HeaderSizeByByteLoop(text, false))
            << Shown(text) << " at " << offset;
    }
    ASSERT_EQ(TUtility::SplitLine(text), anyBreak) << Shown(text);
    // Decoded text splits by the same rule, eight units at a time.
    QStringList wideLines;
    for (const QByteArray& line : anyBreak)
        wideLines.append(QString::fromLatin1(line));
    const QString wide = QString::fromLatin1(text);
    ASSERT_EQ(TUtility::SplitLine(wide), wideLines) << Shown(text);
    ASSERT_EQ(TextLines::CountBreakUnits(wide), text.count('\r') + text.count('\n')) << Shown(text);
    QByteArray joined = text;
    TUtility::JoinLinesInPlace(joined);
    ASSERT_EQ(joined, JoinedByLoop(anyBreak)) << Shown(text);
    joined = text;
    TUtility::JoinLinesInPlace(joined, TBreaks::Lf);
    ASSERT_EQ(joined, JoinedByLoop(lfBreak)) << Shown(text);
}

} // namespace

TEST(CpuPath, FollowsQuorvaneCpu)
{
    const char* asked = std::getenv("QUORVANE_CPU");
    if (asked == nullptr)
        GTEST_SKIP() << "QUORVANE_CPU is not set: the processor's own path runs";
    if (std::strcmp(asked, "baseline") == 0) {
        EXPECT_EQ(CpuPath(), TCpuPath::Baseline);
    } else if (std::strcmp(asked, "sse2") == 0) {
#if defined(__SSE2__)
        EXPECT_EQ(CpuPath(), TCpuPath::Sse2);
#else
        EXPECT_EQ(CpuPath(), TCpuPath::Baseline);
#endif
    } else if (std::strcmp(asked, "avx2") == 0) {
#if QV_HAS_AVX2_TARGET
        if (!__builtin_cpu_supports("avx2"))
            GTEST_SKIP() << "this processor has no AVX2";
        EXPECT_EQ(CpuPath(), TCpuPath::Avx2);
#else
        GTEST_SKIP() << "no AVX2 build on this architecture";
#endif
    }
}

struct EdgeRow {
    const char* Name;
    qsizetype LineBytes;
    const char* Break;
};

// A line of 15/16/17, 31/32/33, 63/64/65 or 127/128/129 bytes puts its break
// just before, on and just after the edge of a 16-, 32- or 64-byte block.
const EdgeRow kEdgeRows[] = {
    {"LF after 15 bytes", 15, "\n"},        {"LF after 16 bytes", 16, "\n"},
    {"LF after 17 bytes", 17, "\n"},        {"CR LF after 31 bytes", 31, "\r\n"},
    {"CR LF after 32 bytes", 32, "\r\n"},   {"CR LF after 33 bytes", 33, "\r\n"},
    {"lone CR after 63 bytes", 63, "\r"},   {"lone CR after 64 bytes", 64, "\r"},
    {"lone CR after 65 bytes", 65, "\r"},   {"CR LF after 63 bytes: cut by the edge", 63, "\r\n"},
    {"CR LF after 127 bytes: cut by the edge", 127, "\r\n"},
    {"CR CR LF after 62 bytes", 62, "\r\r\n"}, {"LF CR after 64 bytes", 64, "\n\r"},
    {"CR LF after 128 bytes", 128, "\r\n"},  {"LF after 129 bytes", 129, "\n"},
};

TEST(TextLines, BreaksOnEveryBlockEdgeSplitAsTheByteLoop)
{
    for (const EdgeRow& row : kEdgeRows) {
        SCOPED_TRACE(row.Name);
        const QByteArray line(row.LineBytes, 'a');
        // The break in the middle, at the end of the buffer, and twice.
        ExpectSplitAsTheLoop(line + row.Break + "tail");
        ExpectSplitAsTheLoop(line + row.Break);
        ExpectSplitAsTheLoop(line + row.Break + line + row.Break + "z");
        // Lines of every length around the edge, one after the other.
        QByteArray run;
        for (qsizetype n = row.LineBytes - 2; n <= row.LineBytes + 2; ++n)
            run += QByteArray(n, 'b') + row.Break;
        ExpectSplitAsTheLoop(run);
    }
}

TEST(TextLines, AHeaderEndingAroundAScanEdgeEndsWhereTheByteLoopSays)
{
    // The splitter scans 16 blocks at a go: the empty line that ends a
    // header before, on and after the edge of a scan, for each way a header
    // can end, with more breaks and an empty line after it.
    for (const char* end : {"\n\n", "\r\n\r\n", "\r\r\n", "\n\r", "\r\r", "\n\r\n"}) {
        for (const qsizetype edge : {1024, 2048}) {
            for (qsizetype n = edge - 4; n <= edge + 2; ++n) {
                SCOPED_TRACE(n);
                ExpectSplitAsTheLoop("Subject: a\n" + QByteArray(n - 11, 'a') + end + "Status: RO\r\n\r\nBody\n");
            }
        }
    }
}

TEST(TextLines, RandomTextsSplitAsTheByteLoop)
{
    // Few bytes of a small alphabet make CR LF pairs, lone CRs, runs of
    // breaks and empty lines fall everywhere; every byte value appears too.
    QRandomGenerator random(20260213);
    for (int round = 0; round < 3000; ++round) {
        const qsizetype size = random.bounded(0, 300);
        const int breakOdds = random.bounded(2, 40);
        QByteArray text(size, '\0');
        for (qsizetype i = 0; i < size; ++i) {
            const int pick = random.bounded(breakOdds);
            text[i] = pick == 0 ? '\r' : pick == 1 ? '\n' : char(random.bounded(256));
        }
        ExpectSplitAsTheLoop(text);
    }
}

TEST(TextLines, NoByteButABreakIsDropped)
{
    // Every byte value, CR and LF among them, in a text of some blocks: the
    // lines and their breaks together are the text again.
    QByteArray text;
    for (int i = 0; i < 4 * 256; ++i)
        text += char(i % 256);
    for (const TBreaks breaks : {TBreaks::CrOrLf, TBreaks::Lf}) {
        qsizetype kept = 0;
        qsizetype end = 0;
        TextLines::ForEach(text, breaks, [&](qsizetype start, qsizetype length) {
            for (qsizetype i = end; i < start; ++i)
                EXPECT_TRUE(text[i] == '\r' || text[i] == '\n') << i;
            kept += length;
            end = start + length;
        });
        const qsizetype breakBytes = breaks == TBreaks::CrOrLf ? 8 : 4;
        EXPECT_EQ(kept, text.size() - breakBytes);
    }
}
