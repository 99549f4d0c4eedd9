/*
 * Tests the CSV reader and the layers built on it, column naming, sorting and the writer.
 * TCsv::ReadData turns text into rows padded to the widest row, after dropping lines before a
 * header row; TCsv adds loading, cell access and error messages; TCSVParser builds header-keyed
 * data with an enumerator. TCsvUtility maps column indexes to spreadsheet letters both ways, and
 * TSorter compares and sorts rows by key lists and saves keys as text. The last tests write
 * hostile cells through TCsvSaveFile under several settings and read them back, checking what
 * survives.
 */
#include "text/CSV.Reader.h"

#include "text/CSV.h"

#include "TestSupport.h"
#include "platform/Exception.h"
#include "text/Utility.Common.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

using Table = TStringDynArrayArray;

// --- the reading state machine -------------------------------------------------

struct ParseCase {
    const char* name;
    std::u16string_view text;
    // Number of leading lines dropped before rows are kept; 0 keeps all.
    int headerRow;
    Table expected;
};

// Lets gtest print a case by its name instead of as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Rows show the reader's rules: text after a closing quote joins the cell and a quote there is
// dropped; a quote inside an unquoted cell stays; CR, 0x01, 0x08, 0x0C, 0x1F, 0x7F and 0x80 are
// dropped while tab and 0x81 stay; vertical tab breaks a line, or becomes LF inside quotes; a
// dropped CR between two quotes still leaves a doubled quote; rows are padded to the widest;
// trailing line breaks and a final comma add nothing.
const ParseCase ParseCases[] = {
    {"TwoLinesWithCrLf", u"a,b\r\n1,\"x,y\"\r\n", 0, {{"a", "b"}, {"1", "x,y"}}},
    {"DoubledQuoteInsideQuotes", u"\"a\"\"b\"", 0, {{"a\"b"}}},
    {"TextAfterClosingQuoteJoins", u"\"ab\"c", 0, {{"abc"}}},
    {"QuoteInMiddleOfPlainCellKept", u"a\"b,c", 0, {{"a\"b", "c"}}},
    {"QuoteAfterTextAfterClosingQuoteNotStored", u"\"ab\"c\"d\"", 0, {{"abcd"}}},
    {"LineBreakAndCommaInsideQuotes", u"\"a\nb,c\",d", 0, {{"a\nb,c", "d"}}},
    {"ShortRowsPadded", u"a,b,c\nd\n", 0, {{"a", "b", "c"}, {"d", "", ""}}},
    {"HeaderRowDropsLines", u"h\n1\n2\n", 1, {{"1"}, {"2"}}},
    {"HeaderRowBeyondTextDropsAll", u"h\n1\n", 5, {}},
    {"LastLineWithoutBreak", u"a\nb", 0, {{"a"}, {"b"}}},
    {"TrailingBreaksAddNoRow", u"a\n\n\n", 0, {{"a"}}},
    {"EmptyLineBetweenPadded", u"a,b\n\nc", 0, {{"a", "b"}, {"", ""}, {"c", ""}}},
    {"TrailingCommaAddsNoCell", u"a,\nb,c", 0, {{"a", ""}, {"b", "c"}}},
    {"EmptyCellsInMiddle", u",,x", 0, {{"", "", "x"}}},
    {"EmptyQuotedCellStoresNothing", u"\"\",\"\"\na", 0, {{""}, {"a"}}},
    {"CrIgnoredEverywhere", u"a\rb\r\n\"c\rd\"\r", 0, {{"ab"}, {"cd"}}},
    {"VerticalTabBreaksLine", u"a\vb", 0, {{"a"}, {"b"}}},
    {"VerticalTabInsideQuotesKept", u"\"a\vb\"", 0, {{"a\nb"}}},
    {"ControlsDropped", u"a\u0001\u0008\u000C\u001F\u007F\u0080b\u0081", 0, {{Text(u"ab\u0081")}}},
    {"TabIsData", u"\ta\t,b", 0, {{"\ta\t", "b"}}},
    {"DroppedCharDoesNotSplitDoubledQuote", u"\"a\"\r\"b\"", 0, {{"a\"b"}}},
    {"BlanksKept", u" a , b ", 0, {{" a ", " b "}}},
    {"JapaneseAndSurrogates", u"日本語,\U0001F600", 0, {{Text(u"日本語"), Text(u"\U0001F600")}}},
    {"OnlyQuotes", u"\"", 0, {}},
    {"EmptyText", u"", 0, {}},
};

class ReadDataTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ReadDataTest, GivesTable)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(TCsv::ReadData(Text(c.text), c.headerRow), c.expected);
}

// The lambda names each instance after its case, so a failure shows as e.g.
// StateMachine/ReadDataTest.GivesTable/OnlyQuotes.
INSTANTIATE_TEST_SUITE_P(StateMachine, ReadDataTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvReadData, NegativeHeaderRowRaises)
{
    // A negative header row is refused at each entry point. TCSVParser throws although the path is
    // missing; a missing file alone gives not-ok data instead, so the -1 causes the throw.
    try {
        TCsv::ReadData(QStringLiteral("a"), -1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("見出し行の行番号が不正です。"));
    }
    TCsv csv;
    EXPECT_THROW(csv.LoadFromString(QStringLiteral("a"), -1), Exception);
    EXPECT_THROW(TCSVParser::LoadFromFile(QStringLiteral("/nonexistent"), -1), Exception);
}

TEST(CsvReadData, SizesAndCellAccess)
{
    TCsv csv;
    ASSERT_TRUE(csv.LoadFromString(QStringLiteral("a,b,c\nd\n")));
    // Row "d" is padded to the first row's width 3, so (1, 2) reads as an empty string; GetCell
    // also gives an empty string for any index outside the table instead of throwing.
    EXPECT_EQ(csv.GetRowSize(), 2);
    EXPECT_EQ(csv.GetColSize(), 3);
    EXPECT_EQ(csv.GetCell(1, 0), QStringLiteral("d"));
    EXPECT_EQ(csv.GetCell(1, 2), QString());
    for (auto [row, col] : std::initializer_list<std::pair<int, int>>{{-1, 0}, {2, 0}, {0, -1}, {0, 3}})
        EXPECT_EQ(csv.GetCell(row, col), QString()) << row << "," << col;
    EXPECT_EQ(csv.GetRow(0), (QStringList{"a", "b", "c"}));
    // GetRows returns rows in the order asked for; GetRowsWithRow pairs each row with its index.
    EXPECT_EQ(csv.GetRows({1, 0}), (Table{{"d", "", ""}, {"a", "b", "c"}}));
    const TCsv::TRowMapDynArray picked = csv.GetRowsWithRow({1});
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].first, 1);
    EXPECT_EQ(picked[0].second, (QStringList{"d", "", ""}));
    EXPECT_EQ(csv.GetCellWithRow().size(), 2);
    EXPECT_EQ(csv.GetColsWithRow()[1].first, 1);
}

// Accessors that the callers feed with indexes raise instead of reading past
// the table.
TEST(CsvReadData, AccessorsRaiseOutsideTable)
{
    TCsv csv;
    ASSERT_TRUE(csv.LoadFromString(QStringLiteral("a\nb")));
    // Unlike GetCell, these throw for any index outside the two rows, and CreateRowMapDynArray
    // throws when asked for index 1 of a one-row table.
    EXPECT_THROW(csv.GetRow(2), Exception);
    EXPECT_THROW(csv.GetRow(-1), Exception);
    EXPECT_THROW(csv.GetRows({0, 5}), Exception);
    EXPECT_THROW(csv.GetRowsWithRow({-3}), Exception);
    EXPECT_THROW(TCsv::CreateRowMapDynArray({0, 1}, {{"x"}}), Exception);
}

// A file wider than a spreadsheet is refused with a message instead of being
// padded row by row; the largest allowed width still reads.
TEST(CsvReadData, ColumnLimit)
{
    // The repeated "x," gives CsvMaxColumnCount - 1 cells and the final "x" the last; the second
    // line "y" is padded to that full width.
    const QString widest = QStringLiteral("x,").repeated(CsvMaxColumnCount - 1) + QStringLiteral("x");
    TCsv csv;
    ASSERT_TRUE(csv.LoadFromString(widest + QStringLiteral("\ny")));
    EXPECT_EQ(csv.GetColSize(), CsvMaxColumnCount);
    EXPECT_EQ(csv.GetCell(1, CsvMaxColumnCount - 1), QString());

    const QString tooWide = widest + QStringLiteral(",x");
    // One cell more fails: LoadFromString returns false, sets a message and leaves no rows or
    // cells at all.
    EXPECT_FALSE(csv.LoadFromString(tooWide));
    EXPECT_TRUE(csv.FErrorMessage.contains(QStringLiteral("列数が多すぎます")))
        << csv.FErrorMessage.toStdString();
    EXPECT_EQ(csv.GetRowSize(), 0);
    EXPECT_TRUE(csv.GetCells().isEmpty());
    // Empty cells past the limit with nothing stored after them create no column.
    EXPECT_TRUE(csv.LoadFromString(widest + QStringLiteral(",,,,")));
}

// Padding a wide header over many short lines would multiply into billions
// of cells: refused once the padded table passes its limit, before padding.
TEST(CsvReadData, PaddedCellLimit)
{
    const int width = CsvMaxColumnCount;
    // One row more than the limit allows at this width, so rows times width exceeds
    // CsvMaxPaddedCells: the header line plus rows - 1 lines of "y".
    const qsizetype rows = CsvMaxPaddedCells / width + 1;
    const QString header = QStringLiteral("x,").repeated(width - 1) + QStringLiteral("x\n");
    TCsv csv;
    EXPECT_FALSE(csv.LoadFromString(header + QStringLiteral("y\n").repeated(rows - 1)));
    EXPECT_TRUE(csv.FErrorMessage.contains(QStringLiteral("大きすぎます"))) << csv.FErrorMessage.toStdString();
    EXPECT_EQ(csv.GetRowSize(), 0);
}

// --- files and the header view -----------------------------------------------------

class CsvFileTest : public ::testing::Test {
protected:
    // Each call writes a fresh numbered file, t1.csv, t2.csv and so on, in the temporary
    // directory, which is removed with the fixture.
    QString Write(const QByteArray& bytes)
    {
        const QString path = FDir.filePath(QStringLiteral("t%1.csv").arg(++FCount));
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    QTemporaryDir FDir;
    int FCount = 0;
};

TEST_F(CsvFileTest, LoadsByMarkOrDetection)
{
    const QString expected = QStringLiteral("名前,件名\r\n山田,こんにちは、世界\r\n");
    const Table table{{QStringLiteral("名前"), QStringLiteral("件名")},
                      {QStringLiteral("山田"), QStringLiteral("こんにちは、世界")}};
    const QByteArray utf8 = expected.toUtf8();
    const QByteArray sjis = Utility::Common::TStringUtils::UnicodeToAnsi(expected, 932);
    // The same text as UTF-8 with a byte order mark, as UTF-8 without it, and as CP932 must give
    // one table. The hex of the first eight bytes shows which of the three failed.
    for (const QByteArray& bytes : {Bytes("\xEF\xBB\xBF"sv) + utf8, utf8, sjis}) {
        TCsv csv;
        ASSERT_TRUE(csv.LoadFromFile(Write(bytes))) << csv.FErrorMessage.toStdString();
        EXPECT_EQ(csv.GetCells(), table) << Hex(bytes.left(8));
        EXPECT_TRUE(csv.FErrorMessage.isEmpty());
    }
}

TEST_F(CsvFileTest, MissingFileReportsThroughEveryDoor)
{
    const QString missing = FDir.filePath(QStringLiteral("missing.csv"));
    TCsv csv;
    // LoadFromFile reports by returning false with a message naming the path; the header-row check
    // gives its fixed message without throwing.
    EXPECT_FALSE(csv.LoadFromFile(missing));
    EXPECT_TRUE(csv.FErrorMessage.contains(missing)) << csv.FErrorMessage.toStdString();
    EXPECT_FALSE(csv.LoadFromFile(Write("a"), -1));
    EXPECT_EQ(csv.FErrorMessage, QStringLiteral("見出し行の行番号が不正です。"));

    try {
        // ReadFile throws with the path appended to its message, TCsvUtility::LoadFromFile throws
        // a message without the path, and TCSVParser returns data marked not ok.
        TCsv::ReadFile(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ファイルの読み込みに失敗しました。") + missing);
    }
    try {
        TCsvUtility::LoadFromFile(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("CSVファイルの読み込みに失敗しました。"));
    }
    const TCSVParser::ICSVData data = TCSVParser::LoadFromFile(missing);
    EXPECT_FALSE(data->GetIsOk());
    EXPECT_FALSE(data->GetErrorMessage().isEmpty());
    EXPECT_EQ(data->GetRowCount(), 0);
}

TEST_F(CsvFileTest, TooWideFileIsNotOk)
{
    // CsvMaxColumnCount + 1 cells on the first line; the parser marks the data not ok and keeps no
    // rows.
    const QByteArray line = QByteArray("x,").repeated(CsvMaxColumnCount) + "x\r\n";
    const TCSVParser::ICSVData data = TCSVParser::LoadFromFile(Write(line + "a\r\n"));
    EXPECT_FALSE(data->GetIsOk());
    EXPECT_EQ(data->GetRowCount(), 0);
}

TEST_F(CsvFileTest, RowsByColumnName)
{
    const TCSVParser::ICSVData data =
        TCSVParser::LoadFromFile(Write("skip\r\nid,name,id\r\n1,a\r\n2,b,x\r\n"), 1);
    ASSERT_TRUE(data->GetIsOk());
    EXPECT_EQ(data->GetRowCount(), 2);
    EXPECT_TRUE(data->IsHeaderContains({"id", "name"}));
    EXPECT_FALSE(data->IsHeaderContains({"id", "Name"}));
    EXPECT_EQ(data->Header()->GetCol(QStringLiteral("id")), 0) << "a repeated name keeps its first index";

    QStringList seen;
    TCSVParser::TRowEnumerator rows = data->GetEnumerator();
    while (rows.MoveNext()) {
        const TCSVParser::TRow row = rows.GetCurrent();
        // Names and positions reach the same cells; position 2 of the padded row "1,a" reads empty
        // instead of throwing.
        seen.append(row.GetCell(QStringLiteral("id")) + u':' + row.GetCell(QStringLiteral("name")) + u':' +
                    row.GetCell(2));
    }
    EXPECT_EQ(seen, (QStringList{"1:a:", "2:b:x"}));
    // Once MoveNext has returned false it stays false, and GetCurrent throws below.
    EXPECT_FALSE(rows.MoveNext());

    EXPECT_THROW(data->GetRow(2), Exception);
    EXPECT_THROW(data->GetRow(-1), Exception);
    // Index 3 and an unknown name lie outside the three-column header, so both throw.
    EXPECT_THROW(data->GetRow(0).GetCell(3), Exception);
    EXPECT_THROW(data->GetRow(0).GetCell(QStringLiteral("missing")), Exception);
    EXPECT_THROW(rows.GetCurrent(), Exception);
}

TEST(CsvHeader, FromNamesRefusesRepeats)
{
    const TCSVParser::THeader header{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(header.GetCol(QStringLiteral("b")), 1);
    EXPECT_TRUE(header.Contains({}));
    // Names given directly must be unique, whereas a header read from a file keeps the first index
    // of a repeated name.
    EXPECT_THROW((TCSVParser::THeader{QStringLiteral("a"), QStringLiteral("a")}), Exception);
    // A row shorter than its header raises instead of reading past the cells.
    const TCSVParser::TRow row = TCSVParser::TRow::New(std::make_shared<const TCSVParser::THeader>(header), {"1"});
    EXPECT_EQ(row.GetCell(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_THROW(row.GetCell(QStringLiteral("b")), Exception);
}

TEST(CsvHeader, EmptyTableHasNoRows)
{
    // The first row is the header, so a one-row table has no data rows, and an empty table has no
    // header to match names against.
    const auto none = std::make_shared<const TCSVParser::TCSVData>(Table{}, QString());
    EXPECT_EQ(none->GetRowCount(), 0);
    EXPECT_TRUE(none->GetIsOk());
    EXPECT_FALSE(none->IsHeaderContains({"a"}));
    const auto headerOnly = std::make_shared<const TCSVParser::TCSVData>(Table{{"a"}}, QString());
    EXPECT_EQ(headerOnly->GetRowCount(), 0);
    EXPECT_FALSE(headerOnly->GetEnumerator().MoveNext());
}

// --- column names --------------------------------------------------------------------

struct ColumnCase {
    int index;
    const char* name;
};

// Letters count in bijective base 26: XFD is 24*676 + 6*26 + 4 = 16384, minus one for the 0-based
// index, giving 16383, the last column; 701 is ZZ because 26 + 676 names have at most two letters.
const ColumnCase ColumnCases[] = {
    {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"},
};

TEST(CsvColumnNames, BothWays)
{
    for (const ColumnCase& c : ColumnCases) {
        EXPECT_EQ(TCsvUtility::GetColName(c.index), QLatin1String(c.name)) << c.index;
        EXPECT_EQ(TCsvUtility::TColumnName::Get(c.index), QLatin1String(c.name)) << c.index;
        EXPECT_EQ(TCsvUtility::GetColIndex(QLatin1String(c.name)), c.index) << c.name;
        EXPECT_EQ(TCsvUtility::GetColIndex(QString::fromLatin1(c.name).toLower()), c.index) << c.name;
    }
    const QStringList& all = TCsvUtility::GetAllColNames();
    ASSERT_EQ(all.size(), CsvMaxColumnCount);
    for (int i = 0; i < all.size(); ++i)
        ASSERT_EQ(TCsvUtility::GetColIndex(all[i]), i) << all[i].toStdString();
    // Clearing the full name list must not break single lookups that follow.
    TCsvUtility::ClearAllColNames();
    EXPECT_EQ(TCsvUtility::GetColName(16383), QStringLiteral("XFD"));
}

TEST(CsvColumnNames, OutsideTheRange)
{
    for (int index : {-1, 16384, 1 << 30})
        EXPECT_EQ(TCsvUtility::GetColName(index), QString()) << index;
    EXPECT_EQ(TCsvUtility::TColumnName::Get(-5), QString());
    // "XFE" is one past the last column; long names must not overflow into a
    // valid index.
    for (const QString& name : {QStringLiteral("XFE"), QStringLiteral("AAAA"), QString(), QStringLiteral("A1"),
                                QStringLiteral("Ａ"), QStringLiteral(" A"), QStringLiteral("Z").repeated(7),
                                QStringLiteral("Z").repeated(100), QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBB")})
        EXPECT_EQ(TCsvUtility::GetColIndex(name), -1) << name.toStdString();
}

TEST(CsvColumnNames, Lists)
{
    // Prefix and suffix wrap each letter name; a negative count gives none, and a count beyond the
    // limit stops at CsvMaxColumnCount. The list overload appends to what the list already holds.
    EXPECT_EQ(TCsvUtility::GetColNames(3), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(TCsvUtility::GetColNames(2, QStringLiteral("["), QStringLiteral("]")),
              (QStringList{"[A]", "[B]"}));
    EXPECT_TRUE(TCsvUtility::GetColNames(-4).isEmpty());
    EXPECT_EQ(TCsvUtility::GetColNames(1 << 20).size(), CsvMaxColumnCount);
    QStringList list{"x"};
    TCsvUtility::GetColNames(list, 2, QStringLiteral("c"));
    EXPECT_EQ(list, (QStringList{"x", "cA", "cB"}));
}

// --- the sort ------------------------------------------------------------------------

TEST(CsvSorter, CompareKeyByKey)
{
    // Create takes column then order: 0 ascending, 1 descending; any other order, or a column
    // outside both rows, compares equal.
    const TSorter descending({TSortInfo::Create(0, 1)});
    EXPECT_LT(descending.Compare({"b"}, {"a"}), 0);
    EXPECT_GT(descending.Compare({"a"}, {"b"}), 0);
    EXPECT_EQ(descending.Compare({"a"}, {"a"}), 0);

    const TSorter twoKeys({TSortInfo::Create(1, 0), TSortInfo::Create(0, 1)});
    EXPECT_LT(twoKeys.Compare({"a", "x"}, {"b", "y"}), 0) << "first key decides";
    EXPECT_LT(twoKeys.Compare({"b", "x"}, {"a", "x"}), 0) << "second key on a tie";
    // A row with the cell comes first, in either order.
    EXPECT_LT(twoKeys.Compare({"a", "x"}, {"a"}), 0);
    // Key 1 ties since both rows lack it, then key 0 puts the row without the cell last, even
    // though that key is descending.
    EXPECT_GT(twoKeys.Compare({}, {"a"}), 0);
    EXPECT_EQ(TSorter({TSortInfo::Create(5, 0)}).Compare({"a"}, {"b"}), 0);
    EXPECT_EQ(TSorter({TSortInfo::Create(0, 2)}).Compare({"a"}, {"b"}), 0) << "other orders are ignored";
    EXPECT_EQ(TSorter({TSortInfo::Create(-1, 0)}).Compare({"a"}, {"b"}), 0);
}

struct SortCase {
    const char* name;
    TSortInfoDynArray keys;
    bool firstLineIsTitle;
    Table data;
    Table expected;
};

// Cells compare by UTF-16 code unit, not by locale: B 0x0042, b 0x0062, あ 0x3042, the emoji's lead
// surrogate 0xD83D, ｱ 0xFF71. With firstLineIsTitle the first row stays in place, and rows lacking
// the key cell go last.
const SortCase SortCases[] = {
    // Numbers sort as text, by code unit: "10" before "9".
    {"NumbersAsText", {{0, 0}}, false, {{"9"}, {"10"}, {"2"}}, {{"10"}, {"2"}, {"9"}}},
    {"TitleStaysFirst", {{0, 0}}, true, {{"z"}, {"b"}, {"a"}}, {{"z"}, {"a"}, {"b"}}},
    {"Descending", {{0, 1}}, false, {{"a"}, {"c"}, {"b"}}, {{"c"}, {"b"}, {"a"}}},
    {"CodeUnitsNotLocale",
     {{0, 0}},
     false,
     {{Text(u"あ")}, {"b"}, {"B"}, {Text(u"\U0001F600")}, {Text(u"ｱ")}},
     {{"B"}, {"b"}, {Text(u"あ")}, {Text(u"\U0001F600")}, {Text(u"ｱ")}}},
    {"SecondKeyBreaksTies",
     {{0, 0}, {1, 1}},
     false,
     {{"a", "1"}, {"b", "0"}, {"a", "2"}},
     {{"a", "2"}, {"a", "1"}, {"b", "0"}}},
    {"ShortRowsLast", {{1, 0}}, false, {{"x"}, {"y", "b"}, {"z", "a"}}, {{"z", "a"}, {"y", "b"}, {"x"}}},
    {"NoKeysNothingHappens", {}, false, {{"b"}, {"a"}}, {{"b"}, {"a"}}},
    {"EmptyTable", {{0, 0}}, true, {}, {}},
    {"TitleOnly", {{0, 0}}, true, {{"t"}}, {{"t"}}},
};

void PrintTo(const SortCase& c, std::ostream* os)
{
    *os << c.name;
}

class SortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortTest, SortsInPlace)
{
    const SortCase& c = GetParam();
    Table data = c.data;
    TSorter::Sort(c.keys, data, c.firstLineIsTitle);
    EXPECT_EQ(data, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SortTest, ::testing::ValuesIn(SortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvSorter, LargeTableSortedConsistently)
{
    Table data;
    unsigned state = 7;
    // 5000 rows from a fixed linear congruential sequence, about one in eleven without its second
    // cell and with many repeated keys; each adjacent pair must then compare in order under the
    // same keys.
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        QStringList row{QString::number(state % 97), QString::number((state >> 8) % 13)};
        if (state % 11 == 0)
            row.removeLast();
        data.append(row);
    }
    const TSortInfoDynArray keys{{1, 1}, {0, 0}};
    TSorter::Sort(keys, data, false);
    const TSorter sorter(keys);
    for (qsizetype i = 1; i < data.size(); ++i)
        ASSERT_LE(sorter.Compare(data[i - 1], data[i]), 0) << i;
}

struct KeyTextCase {
    const char* name;
    const char16_t* text;
    TSortInfoDynArray keys;
};

// Items split at commas or blanks, lose their quotes and pair up as column and order; an item that
// is empty or not a number reads as 0, an odd last item is dropped, and $ or 0x marks hex.
const KeyTextCase KeyTextCases[] = {
    {"TwoKeys", u"3,1,0,0", {{3, 1}, {0, 0}}},
    {"OddLastItemIgnored", u"3,1,7", {{3, 1}}},
    {"NoNumberIsZero", u"x,1,2,y", {{0, 1}, {2, 0}}},
    {"BlanksSeparateToo", u" 4 1,2  0 ", {{4, 1}, {2, 0}}},
    {"QuotedItems", u"\"5\",\"1\"", {{5, 1}}},
    {"HexAsTheRunTimeLibraryReadsIt", u"$A,0x1", {{10, 1}}},
    {"EmptyItemsBetweenCommas", u"1,,2,", {{1, 0}, {2, 0}}},
    {"Empty", u"", {}},
};

TEST(CsvSorter, KeysSavedAndLoaded)
{
    const TSortInfoDynArray keys{{3, 1}, {0, 0}, {16383, 2}};
    const QString saved = TSorter::SaveToString(keys);
    // Keys are saved as column,order pairs joined by commas with no spaces; no keys give an empty
    // string.
    EXPECT_EQ(saved, QStringLiteral("3,1,0,0,16383,2"));
    EXPECT_TRUE(TSortInfoDynArrayUtility::Equals(TSorter::LoadFromString(saved), keys));
    EXPECT_EQ(TSorter::SaveToString({}), QString());

    for (const KeyTextCase& c : KeyTextCases)
        EXPECT_EQ(TSorter::LoadFromString(QString::fromUtf16(c.text)), c.keys) << c.name;
}

TEST(CsvSorter, EqualityHelpers)
{
    // Equality needs the same length and exact content, so one more empty item or empty row makes
    // arrays differ.
    EXPECT_TRUE(TStringDynArrayUtility::Equals({"a", "b"}, {"a", "b"}));
    EXPECT_FALSE(TStringDynArrayUtility::Equals({"a", "b"}, {"a", "B"}));
    EXPECT_FALSE(TStringDynArrayUtility::Equals({"a"}, {"a", ""}));
    EXPECT_TRUE(TStringDynArrayArrayUtility::Equals({{"a"}, {}}, {{"a"}, {}}));
    EXPECT_FALSE(TStringDynArrayArrayUtility::Equals({{"a"}}, {{"a"}, {}}));
    EXPECT_FALSE(TSortInfoDynArrayUtility::Equals({{1, 0}}, {{1, 1}}));
    EXPECT_TRUE(TSortInfo::Create(1, 0) != TSortInfo::Create(0, 0));
}

} // namespace

// --- what the writer writes, the reader reads ----------------------------------------

struct HostileCell {
    std::u16string_view written;
    std::u16string_view read;
};

// Cells as mails fill them. The writer turns every line break into the
// chosen one and drops NUL; the reader drops CR and the other control
// characters, so a line break always reads back as LF.
const HostileCell HostileCells[] = {
    {u"a,b", u"a,b"},
    {u"say \"hi\"", u"say \"hi\""},
    {u"\"", u"\""},
    {u"\"\"", u"\"\""},
    {u"\"quoted\" tail", u"\"quoted\" tail"},
    {u"a\"b", u"a\"b"},
    {u"line1\r\nline2", u"line1\nline2"},
    {u"cr\ronly", u"cr\nonly"},
    {u"lf\nonly\n", u"lf\nonly\n"},
    {u"nul\0x"sv, u"nulx"},
    {u" leading blank", u" leading blank"},
    {u"trailing blank ", u"trailing blank "},
    {u"\ttab", u"\ttab"},
    {u"ctl\u0001\u007F", u"ctl"},
    {u"日本語、ｶﾀｶﾅ，～", u"日本語、ｶﾀｶﾅ，～"},
    {u"=SUM(A1)", u"=SUM(A1)"},
    {u"", u""},
};

struct WriterSetting {
    const char* name;
    quint16 codePage;
    TCsvUtility::TCellQuotation quotation;
    const char16_t* linefeed;
};

// Code page 0 and 65001 (UTF-8), three quoting modes and both line breaks; under each the writer
// must quote so that the reader gets the same cells back.
const WriterSetting WriterSettings[] = {
    {"Cp932DefaultCrLf", 0, TCsvUtility::TCellQuotation::cqDefault, u"\r\n"},
    {"Cp932AllLf", 0, TCsvUtility::TCellQuotation::cqAll, u"\n"},
    {"Utf8BlankCrLf", 65001, TCsvUtility::TCellQuotation::cqBlank, u"\r\n"},
    {"Utf8DefaultLf", 65001, TCsvUtility::TCellQuotation::cqDefault, u"\n"},
};

TEST_F(CsvFileTest, WriterThenReaderOverHostileCells)
{
    // One row per hostile cell, between two plain cells; a row of one empty
    // cell in the middle; the header once, although two runs write the file.
    Table firstRun{{"before", "cell", "after"}};
    Table expected = firstRun;
    for (const HostileCell& cell : HostileCells) {
        firstRun.append({"x", Text(cell.written), "y"});
        expected.append({"x", Text(cell.read), "y"});
    }
    // A row of one empty cell is written; the reader pads it to the header's three columns.
    firstRun.append({""});
    expected.append({"", "", ""});
    const Table secondRun{{"before", "cell", "after"}, {"z", Text(u"最後,\r\n"), "\""}};
    // In the second run a CR LF inside a cell reads back as LF, and a lone quote survives as its
    // own cell.
    expected.append({"z", Text(u"最後,\n"), "\""});

    for (const WriterSetting& setting : WriterSettings) {
        SCOPED_TRACE(setting.name);
        const QString path = FDir.filePath(QString::fromLatin1(setting.name) + QStringLiteral(".csv"));
        for (const Table* rows : std::initializer_list<const Table*>{&firstRun, &secondRun}) {
            TCsvSaveFile writer(path, QString::fromUtf16(setting.linefeed), setting.codePage, setting.quotation);
            // Open(true) only on the first run; expected holds the header once, so the second run
            // must append its rows without repeating the header line.
            ASSERT_TRUE(writer.Open(rows == &firstRun)) << writer.ErrorText().toStdString();
            ASSERT_TRUE(writer.Write(*rows, true, true)) << writer.ErrorText().toStdString();
            ASSERT_TRUE(writer.Close()) << writer.ErrorText().toStdString();
        }
        TCsv csv;
        ASSERT_TRUE(csv.LoadFromFile(path)) << csv.FErrorMessage.toStdString();
        ASSERT_EQ(csv.GetRowSize(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            EXPECT_EQ(csv.GetRow(r), expected[r]) << "row " << r << ": " << Units(csv.GetRow(r).join(u'|'));

        const TCSVParser::ICSVData data = TCSVParser::LoadFromFile(path);
        ASSERT_TRUE(data->GetIsOk());
        // Data row 6 under the "cell" column is HostileCells[6], whose CR LF reads back as LF.
        EXPECT_EQ(data->GetRow(6).GetCell(QStringLiteral("cell")), QStringLiteral("line1\nline2"));
    }
}

// Characters outside CP932 survive in UTF-8.
TEST_F(CsvFileTest, WriterThenReaderOutsideCp932)
{
    const QString path = FDir.filePath(QStringLiteral("utf8.csv"));
    const Table rows{{"a"}, {Text(u"\U0001F600 \u00E9 \u20AC \uFFFD")}};
    TCsvSaveFile writer(path, QStringLiteral("\r\n"), 65001, TCsvUtility::TCellQuotation::cqDefault);
    ASSERT_TRUE(writer.Open(true));
    ASSERT_TRUE(writer.Write(rows, false, false));
    ASSERT_TRUE(writer.Close());
    // Written without the two flags, the rows come back unchanged through ReadFile, including a
    // surrogate pair, é, € and U+FFFD.
    EXPECT_EQ(TCsv::ReadFile(path), rows);
}
