#pragma once

// The reading half of the CSV unit: comma-separated text parsed into a
// rectangular table of texts, the same table addressed by column names from
// its first row, rows sorted by several columns, and spreadsheet column names
// (A to XFD). Errors are the platform's Exception where a function raises;
// user-interface thread only (the name caches are process-wide).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

// A row is a list of cells, a table a list of rows (as the writer declares them).
using TStringDynArray = QList<QString>;
using TStringDynArrayArray = QList<TStringDynArray>;

// Spreadsheets stop at column XFD; a wider file is refused, not padded.
inline constexpr int CsvMaxColumnCount = 16384;
// Every short row is padded to the longest one, so a few long lines among
// many short ones would multiply into billions of cells: a table larger than
// this after padding (about 400 MB of empty cells) is refused. A mail export
// of 9 columns stays below it up to 1.8 million mails.
inline constexpr qsizetype CsvMaxPaddedCells = qsizetype(1) << 24;

// The parsed table and the message of the last failed load.
struct TCsv {
    using TRowMap = std::pair<int, TStringDynArray>;  // row index, row
    using TRowMapDynArray = QList<TRowMap>;

    int FRowSize = 0;
    int FColSize = 0;  // cells of the first row, 0 without rows
    TStringDynArrayArray FData;
    QString FErrorMessage;  // empty after success

    // Reads the file (others may read it meanwhile), decodes it by its
    // byte-order mark or by detection, then LoadFromString. False with the
    // reason in FErrorMessage when anything failed, headerRow below 0 included.
    bool LoadFromFile(const QString& fileName, int headerRow = 0);
    // False with the reason in FErrorMessage (and an empty table) when the
    // text is wider than CsvMaxColumnCount or larger than CsvMaxPaddedCells;
    // headerRow below 0 raises.
    bool LoadFromString(const QString& text, int headerRow = 0);

    // The table of text with its first headerRow lines dropped. CR and most
    // control characters are dropped, VT ends a line; a cell and its line
    // exist only once a character is stored into them or after them, so a
    // trailing line break or a trailing "," adds nothing. Raises Exception
    // for headerRow below 0 and for the limits above.
    static TStringDynArrayArray ReadData(const QString& text, int headerRow);
    // LoadFromFile or Exception "ファイルの読み込みに失敗しました。<file>".
    static TStringDynArrayArray ReadFile(const QString& fileName);

    void Init();

    // "" for any index outside the table.
    QString GetCell(int row, int col) const;
    const TStringDynArrayArray& GetCells() const { return FData; }
    // These raise Exception for an index outside the table.
    const TStringDynArray& GetRow(int row) const;
    TStringDynArrayArray GetRows(const QList<int>& rowIndex) const;
    int GetRowSize() const { return FRowSize; }
    int GetColSize() const { return FColSize; }

    // Every row paired with its index (three names for one answer).
    TRowMapDynArray GetCellWithRow() const;
    TRowMapDynArray GetRowsWithRow() const;
    TRowMapDynArray GetColsWithRow() const;
    // The given rows paired with their indexes; raises for a bad index.
    TRowMapDynArray GetRowsWithRow(const QList<int>& rowIndex) const;
    // The i-th index paired with the i-th row; raises when the counts differ.
    static TRowMapDynArray CreateRowMapDynArray(const QList<int>& rows, const TStringDynArrayArray& data);
};

// The table seen through its first row: cells addressed by column name.
class TCSVParser {
public:
    // Column name -> index, names compared exactly.
    class THeader {
    public:
        // From a row: a name that occurs again keeps its first index.
        explicit THeader(const TStringDynArray& row);
        // Every name with its position; a repeated name raises Exception.
        THeader(std::initializer_list<QString> names);

        bool Contains(const QStringList& columnNames) const;
        // Raises Exception for a name that is no column.
        int GetCol(const QString& columnName) const;
        int Count() const { return int(FCols.size()); }

    private:
        QHash<QString, int> FCols;
    };
    using IHeader = std::shared_ptr<const THeader>;

    // One data row with the header it is read through.
    struct TRow {
        IHeader FHeader;
        TStringDynArray FCells;

        static TRow New(IHeader header, TStringDynArray cells);
        // Both raise Exception for a column outside the row or the header.
        const QString& GetCell(int col) const;
        const QString& GetCell(const QString& colName) const;
    };

    class TCSVData;
    using ICSVData = std::shared_ptr<const TCSVData>;

    // Walks the data rows: MoveNext first, then GetCurrent.
    class TRowEnumerator {
    public:
        explicit TRowEnumerator(ICSVData csvData);
        bool MoveNext();
        TRow GetCurrent() const;

    private:
        ICSVData FCSVData;
        int FIndex = -1;
    };

    // The table with its header row first.
    class TCSVData : public std::enable_shared_from_this<TCSVData> {
    public:
        TCSVData(TStringDynArrayArray rows, QString errorMessage);

        // Rows below the header (0 with fewer than two rows).
        int GetRowCount() const;
        // Data row `row` (table row row + 1); raises Exception outside 0 .. RowCount - 1.
        TRow GetRow(int row) const;
        bool GetIsOk() const { return FErrorMessage.isEmpty(); }
        const QString& GetErrorMessage() const { return FErrorMessage; }
        TRowEnumerator GetEnumerator() const;
        bool IsHeaderContains(const QStringList& columnNames) const;
        const IHeader& Header() const { return FHeader; }

    private:
        IHeader FHeader;
        TStringDynArrayArray FRows;
        QString FErrorMessage;
    };

    // headerRow below 0 raises Exception; a file that cannot be loaded gives
    // data without rows whose IsOk is false and whose message says why.
    static ICSVData LoadFromFile(const QString& fileName, int headerRow = 0);
};

// One sort key: the column looked at and the order (0 ascending,
// 1 descending, anything else ignored).
struct TSortInfo {
    int Row = 0;
    int Order = 0;

    static TSortInfo Create(int row, int order) { return TSortInfo{row, order}; }
    friend bool operator==(const TSortInfo&, const TSortInfo&) = default;
};
using TSortInfoDynArray = QList<TSortInfo>;

// Compares table rows key by key: a row that has the key's cell comes before
// one that has not; cells are compared by UTF-16 code unit.
class TSorter {
public:
    explicit TSorter(TSortInfoDynArray infos) : FInfos(std::move(infos)) {}

    // Negative, 0 or positive as left sorts before, with or after right.
    int Compare(const TStringDynArray& left, const TStringDynArray& right) const;

    // Sorts the rows in place (not stably); with firstLineIsTitle the first
    // row stays first. Nothing happens without rows or keys.
    static void Sort(const TSortInfoDynArray& sortInfos, TStringDynArrayArray& data, bool firstLineIsTitle);
    // "row,order,row,order..." in decimal.
    static QString SaveToString(const TSortInfoDynArray& sortInfos);
    // The reverse: comma text split as the run-time library splits it (blanks
    // separate too, quotes group), text that is no number read as 0, an odd
    // last item ignored.
    static TSortInfoDynArray LoadFromString(const QString& s);

    const TSortInfoDynArray& Infos() const { return FInfos; }

private:
    TSortInfoDynArray FInfos;
};

// Same length and the same elements in the same places, texts compared exactly.
struct TStringDynArrayUtility {
    static bool Equals(const TStringDynArray& a, const TStringDynArray& b) { return a == b; }
};
struct TStringDynArrayArrayUtility {
    static bool Equals(const TStringDynArrayArray& a, const TStringDynArrayArray& b) { return a == b; }
};
struct TSortInfoDynArrayUtility {
    static bool Equals(const TSortInfoDynArray& a, const TSortInfoDynArray& b) { return a == b; }
};

// The reading half of the unit's utility functions (the writing half is in
// CSV.h): spreadsheet column names and loading a file into a TCsv.
namespace TCsvUtility {

// Column names served from a cache of their own.
class TColumnName {
public:
    TColumnName() = delete;
    static QString Get(int index);
};

// 0 -> "A", 25 -> "Z", 26 -> "AA", 16383 -> "XFD"; "" below 0 or from 16384 on.
QString GetColName(int index);
// Letters A to Z in any case as a bijective base-26 number less 1; -1 for an
// empty name, any other character, or an index from 16384 on (however long
// the name).
int GetColIndex(const QString& colName);
// The first count names (count limited to 0 .. 16384) as prefix + name + suffix.
QStringList GetColNames(int count, const QString& prefix = QString(), const QString& suffix = QString());
// The same appended to list.
void GetColNames(QStringList& list, int count, const QString& prefix = QString(), const QString& suffix = QString());
// All 16384 names, built once and kept until ClearAllColNames.
const QStringList& GetAllColNames();
void ClearAllColNames();

// TCsv::LoadFromFile, or Exception "CSVファイルの読み込みに失敗しました。".
TCsv LoadFromFile(const QString& fileName);

} // namespace TCsvUtility
