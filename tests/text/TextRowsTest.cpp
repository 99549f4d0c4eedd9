// The rows a large text is shown in, held against a plain loop over its
// units, and the text a copied selection gives.
#include "text/TextRows.h"

#include "TestSupport.h"

#include <QChar>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace std::string_view_literals;

namespace {

constexpr qsizetype kMax = TTextRows::MaxRowUnits;

// The rows as a plain loop finds them when no line is longer than kMax:
// each CR LF, CR or LF ends one, and what follows the last break is the
// last row (empty after a final break).
std::vector<TTextRow> RowsByLoop(const QString& text)
{
    std::vector<TTextRow> rows;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        const qsizetype next = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1;
        rows.push_back({start, i, next});
        start = next;
        i = next - 1;
    }
    rows.push_back({start, text.size(), -1});
    return rows;
}

void ExpectRows(const TTextRows& rows, const std::vector<TTextRow>& expected)
{
    ASSERT_EQ(rows.Count(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TTextRow row = rows.Row(qsizetype(i));
        EXPECT_EQ(row.Start, expected[i].Start);
        EXPECT_EQ(row.End, expected[i].End);
        EXPECT_EQ(row.Next, expected[i].Next);
        // Every position of the row, its break too, shows in it; where the
        // next row starts shows there.
        const qsizetype last = row.IsLast() ? row.End : row.Next - 1;
        for (qsizetype p = row.Start; p <= last; ++p)
            ASSERT_EQ(rows.RowOf(p), qsizetype(i)) << "position " << p;
        // Unfolded, each row is its line, for every place of a caret in it.
        for (qsizetype p = row.Start; p <= row.End; ++p) {
            const TTextRow line = rows.LineOf(p);
            ASSERT_EQ(line.Start, row.Start) << "position " << p;
            ASSERT_EQ(line.End, row.End) << "position " << p;
            ASSERT_EQ(line.Next, row.Next) << "position " << p;
        }
    }
}

struct BreakRow {
    const char* Name;
    QString Text;
    QStringList Rows;  // each row's units
};

const BreakRow kBreakRows[] = {
    {"empty text: one empty row", QString(), {QString()}},
    {"no break", Text(u"abc"), {Text(u"abc")}},
    {"CR LF, lone CR and lone LF", Text(u"a\r\nb\rc\nd"), {Text(u"a"), Text(u"b"), Text(u"c"), Text(u"d")}},
    {"a final break gives an empty last row", Text(u"a\r\n"), {Text(u"a"), QString()}},
    {"CR CR LF LF", Text(u"\r\r\n\n"), {QString(), QString(), QString(), QString()}},
    {"LF CR is two breaks", Text(u"a\n\rb"), {Text(u"a"), QString(), Text(u"b")}},
    {"line and paragraph separators are units of their row", Text(u"a\u2028b\u2029c"), {Text(u"a\u2028b\u2029c")}},
    {"U+0000 and tabs are units of their row", Text(u"a\u0000\tb"sv), {Text(u"a\u0000\tb"sv)}},
};

TEST(TTextRows, BreaksEndRowsAsAPlainLoopFindsThem)
{
    for (const BreakRow& row : kBreakRows) {
        SCOPED_TRACE(row.Name);
        TTextRows rows;
        rows.SetText(row.Text);
        const std::vector<TTextRow> expected = RowsByLoop(row.Text);
        ExpectRows(rows, expected);
        QStringList shown;
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            const TTextRow r = rows.Row(i);
            shown << row.Text.mid(r.Start, r.End - r.Start);
        }
        EXPECT_EQ(shown, row.Rows);
    }
}

TEST(TTextRows, ManyRowsOfEveryBreakAcrossTheKeptStarts)
{
    // Thousands of rows of 0 to 200 units with breaks (and separators that
    // are none) drawn at random, so that rows are asked for on both sides of
    // every 64th row and breaks stand at every place of an 8-unit block.
    std::mt19937 random(45);
    const char16_t breaks[][3] = {u"\r\n", u"\r", u"\n", u"\u2028", u"\u2029"};
    QString text;
    for (int i = 0; i < 5000; ++i) {
        text += QString(qsizetype(random() % 200), QChar(u'a' + char16_t(i % 26)));
        text += QString::fromUtf16(breaks[random() % 5]);
    }
    text += QStringLiteral("tail");
    TTextRows rows;
    rows.SetText(text);
    ExpectRows(rows, RowsByLoop(text));
}

TEST(TTextRows, LongLinesAreFoldedNeverInsideACharacter)
{
    struct Fold {
        const char* Name;
        QString Text;
        std::vector<qsizetype> Lengths;  // of the rows, in units
    } const folds[] = {
        {"twice the limit and a little", QString(2 * kMax + 5, u'x'), {kMax, kMax, 5}},
        {"exactly the limit: one row", QString(kMax, u'x'), {kMax}},
        {"a break right after the limit ends the row, no empty row",
         QString(kMax, u'x') + QStringLiteral("\r\ny"), {kMax, 1}},
        {"a lone CR right after the limit", QString(kMax, u'x') + QStringLiteral("\ry"), {kMax, 1}},
        {"a surrogate pair across the limit stays whole",
         QString(kMax - 1, u'x') + Text(u"\U0001F600") + QStringLiteral("yz"), {kMax + 1, 2}},
        {"a combining mark after the limit stays with its letter",
         QString(kMax, u'e') + Text(u"\u0301\u0301z"), {kMax + 2, 1}},
        {"a hostile run of marks is folded anyway", Text(u"e") + QString(5 * kMax, QChar(0x0301)),
         {kMax, kMax, kMax, kMax, kMax + 1}},
        {"a hostile run of marks after a pair at the limit is folded after the pair",
         QString(kMax - 1, u'x') + Text(u"\U0001F600") + QString(2 * kMax, QChar(0x0301)), {kMax + 1, 2 * kMax}},
    };
    for (const Fold& fold : folds) {
        SCOPED_TRACE(fold.Name);
        TTextRows rows;
        rows.SetText(fold.Text);
        std::vector<qsizetype> lengths;
        QString joined;
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            const TTextRow row = rows.Row(i);
            lengths.push_back(row.End - row.Start);
            EXPECT_LE(row.End - row.Start, 2 * kMax);
            EXPECT_EQ(rows.RowOf(row.Start), i);
        }
        EXPECT_EQ(lengths, fold.Lengths);
        // Every row of a folded line is of that one line.
        const std::vector<TTextRow> lines = RowsByLoop(fold.Text);
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            const TTextRow row = rows.Row(i);
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const TTextRow& l) { return l.Start <= row.Start && row.Start <= l.End; });
            ASSERT_NE(line, lines.end());
            for (const qsizetype p : {row.Start, row.End}) {
                EXPECT_EQ(rows.LineOf(p).Start, line->Start) << "row " << i;
                EXPECT_EQ(rows.LineOf(p).End, line->End) << "row " << i;
                EXPECT_EQ(rows.LineOf(p).Next, line->Next) << "row " << i;
            }
        }
        // Folding adds nothing to a copy.
        EXPECT_EQ(rows.PlainText(0, fold.Text.size()), QString(fold.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'));
    }
}

TEST(TTextRows, AFoldNextToASurrogatePairNeverEndsBetweenItsHalves)
{
    // Runs of marks longer than a row keeps whole are folded wherever they
    // reach, so a pair at the limit is where a careless fold would split.
    const QString emoji = Text(u"\U0001F600");
    const QString stem = Text(u"\U0001D165");  // a mark beyond the BMP: a pair of two units
    struct Fold {
        const char* Name;
        QString Text;
    } const folds[] = {
        {"a pair across the limit, then a run of marks", QString(kMax - 1, u'x') + emoji + QString(2 * kMax, QChar(0x0301))},
        {"a pair ending at the limit, then a run of marks", QString(kMax - 2, u'x') + emoji + QString(2 * kMax, QChar(0x0301))},
        {"a run of marks beyond the BMP across the limit", QString(kMax - 1, u'x') + stem.repeated(3 * kMax)},
        {"a run of marks beyond the BMP ending at the limit", QString(kMax - 2, u'x') + stem.repeated(3 * kMax)},
        {"pairs of emoji across every limit", Text(u"x") + emoji.repeated(3 * kMax)},
    };
    for (const Fold& fold : folds) {
        SCOPED_TRACE(fold.Name);
        TTextRows rows;
        rows.SetText(fold.Text);
        ASSERT_GT(rows.Count(), 1);
        qsizetype expectedStart = 0;
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            SCOPED_TRACE(i);
            const TTextRow row = rows.Row(i);
            EXPECT_EQ(row.Start, expectedStart);
            EXPECT_LE(row.End - row.Start, 2 * kMax);
            if (row.IsLast()) {
                EXPECT_EQ(row.End, fold.Text.size());
                break;
            }
            // A plain look at the two units either side of the fold.
            EXPECT_FALSE(fold.Text[row.End - 1].isHighSurrogate() && fold.Text[row.End].isLowSurrogate())
                << "folded at " << row.End;
            expectedStart = row.Next;
        }
    }
}

TEST(TTextRows, ALineOfMillionsOfUnitsIsFoldedInOnePass)
{
    // Each row looks for its break no further than it reaches.
    const QString line(16 * 1024 * 1024, u'x');
    TTextRows rows;
    rows.SetText(line);
    EXPECT_EQ(rows.Count(), 4096);
    EXPECT_EQ(rows.Row(4095).Start, 4095 * kMax);
}

TEST(TTextRows, AMillionsLongRunOfMarksIsFoldedInOnePass)
{
    // Each row looks past its fold no further than a row's length: a scan
    // to the end of the run for every row would take hours here.
    const QString text = Text(u"e") + QString(16 * 1024 * 1024, QChar(0x0301)) + QStringLiteral("\nend");
    TTextRows rows;
    rows.SetText(text);
    // 4,096 rows for the letter and its marks (the last one takes the unit
    // left over), then "end".
    EXPECT_EQ(rows.Count(), 4097);
    const TTextRow last = rows.Row(rows.Count() - 1);
    EXPECT_EQ(text.mid(last.Start), QStringLiteral("end"));
}

struct PlainRow {
    const char* Name;
    QString Text;
    qsizetype From;
    qsizetype To;
    QString Plain;
};

const PlainRow kPlainRows[] = {
    {"every break one LF", Text(u"a\r\nb\rc\nd\u2028e\u2029f"), 0, 12, Text(u"a\nb\nc\nd\u2028e\u2029f")},
    {"CR CR LF", Text(u"a\r\r\nb"), 0, 5, Text(u"a\n\nb")},
    {"a part of the text", Text(u"one\r\ntwo\r\nthree"), 2, 7, Text(u"e\ntw")},
    {"a final CR LF", Text(u"one\r\n"), 0, 5, Text(u"one\n")},
    {"nothing", Text(u"abc"), 1, 1, QString()},
    {"beyond the text: clamped", Text(u"abc"), 1, 99, Text(u"bc")},
};

TEST(TTextRows, PlainTextGivesEachBreakAsOneLf)
{
    for (const PlainRow& row : kPlainRows) {
        SCOPED_TRACE(row.Name);
        TTextRows rows;
        rows.SetText(row.Text);
        EXPECT_EQ(rows.PlainText(row.From, row.To), row.Plain);
    }
}

TEST(TTextRows, TheWholeTextWithoutCrIsSharedNotCopied)
{
    const QString text = QString(100000, u'x') + QStringLiteral("\nend");
    TTextRows rows;
    rows.SetText(text);
    EXPECT_EQ(rows.Text().constData(), text.constData());
    EXPECT_EQ(rows.PlainText(0, text.size()).constData(), text.constData());
}

} // namespace
