/*
 * Reads CSV text into rows of string cells and serves them in three ways. TCsv parses text or a
 * file, drops the leading header rows and pads every row to the widest, keeping the sizes and any
 * error message. TCSVParser wraps rows read by TCsv in shared read-only data, where the first
 * remaining row is a header mapping names to column indexes and the other rows are enumerated as
 * data. TSorter orders rows by a list of column and direction pairs and saves or loads that list
 * as comma text. TCsvUtility maps column indexes to letter names ("A", "Z", "AA"), built once and
 * cached.
 */
#include "text/CSV.Reader.h"

#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "platform/IntegerText.h"
#include "text/Utility.Common.h"

#include <QFile>

#include <algorithm>

namespace {

const QString HeaderRowError = QStringLiteral("見出し行の行番号が不正です。");

// A negative headerRow raises Exception: TCsv::LoadFromFile turns it into false, while
// TCsv::LoadFromString and TCSVParser::LoadFromFile let it escape.
void CheckHeaderRow(int headerRow)
{
    if (headerRow < 0)
        throw Exception(HeaderRowError);
}

[[noreturn]] void RaiseIndexError(int index)
{
    throw Exception(QStringLiteral("CSVの行または列の番号 %1 が範囲外です。").arg(index));
}

[[noreturn]] void RaiseTooWide()
{
    throw Exception(QStringLiteral("CSVの列数が多すぎます。読み込めるのは %1 列までです。").arg(CsvMaxColumnCount));
}

enum class TCharClass { Ignored, LineBreak, Comma, Quote, Data };

// Characters as the table reader sees them: CR never counts, VT breaks a line
// like LF, other control characters and U+0080 are dropped.
TCharClass Classify(char16_t c)
{
    switch (c) {
    case u'\n':
    case u'\v':
        return TCharClass::LineBreak;
    case u',':
        return TCharClass::Comma;
    case u'"':
        return TCharClass::Quote;
    case u'\t':
        return TCharClass::Data;
    default:
        // Tab is caught above as data, so only the other C0 controls (CR among them), DEL and
        // U+0080 are dropped here.
        if (c < 0x20 || c == 0x7F || c == 0x80)
            return TCharClass::Ignored;
        return TCharClass::Data;
    }
}

// Builds the table while the text is read: lines and cells come into being
// only when a character is stored into them, filling the gap before them
// with empty lines or cells.
class TTableBuilder {
public:
    // Only the position moves; the cell comes into being at its first Store, so "a,b," with
    // nothing after the last comma yields two cells, and padding adds the rest.
    void NextCell()
    {
        ++FCell;
        FTarget = nullptr;
    }
    // A blank line between filled lines becomes an empty row once a later line stores a character;
    // blank lines at the end add no row.
    void NextLine()
    {
        ++FLine;
        FCell = 0;
        FTarget = nullptr;
    }
    // FTarget is looked up once per cell and cleared on every move, so the appends in Materialise,
    // which may move rows, never leave it pointing at a stale cell.
    void Store(QChar c)
    {
        if (!FTarget)
            FTarget = &Materialise();
        FTarget->append(c);
    }
    // Moves the rows out and leaves the builder empty.
    TStringDynArrayArray Take() { return std::move(FRows); }

private:
    QString& Materialise()
    {
        if (FCell >= CsvMaxColumnCount)
            RaiseTooWide();
        while (FRows.size() <= FLine)
            FRows.append(TStringDynArray());
        TStringDynArray& row = FRows[FLine];
        while (row.size() <= FCell)
            row.append(QString());
        return row[FCell];
    }

    TStringDynArrayArray FRows;
    qsizetype FLine = 0;
    qsizetype FCell = 0;
    QString* FTarget = nullptr;  // the current cell once it exists
};

// TStrings' comma text: items separated by "," or blanks (characters up to
// U+0020), a double-quoted item may hold both, "" inside it is one quote, and
// a "," at the very end adds an empty item.
QStringList SplitCommaText(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    // Units 1 to 0x20 count as blanks, but NUL does not, because NUL ends the scan below.
    auto isBlank = [&](qsizetype i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= 0x20; };
    qsizetype i = 0;
    while (isBlank(i))
        ++i;
    // Input stops at the text's end or at a NUL.
    while (i < n && text[i].unicode() != 0) {
        QString item;
        // An unclosed quote takes the rest of the text. Characters right after a closing quote
        // start a new item, so "\"a\"b" gives "a" and "b".
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item.append(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.append(text[i++]);
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > 0x20 && text[i] != u',')
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        while (isBlank(i))
            ++i;
        // Only a comma that is the very last character adds an empty item: "a," gives "a" and "",
        // "a, " gives "a" alone, and "a,,b" gives "a", "" and "b" through the unquoted branch.
        if (i < n && text[i] == u',') {
            if (i + 1 == n)
                items.append(QString());
            do
                ++i;
            while (isBlank(i));
        }
    }
    return items;
}

// Letters in bijective base 26: index 0 gives "A", 25 gives "Z", 26 gives "AA" (v = 27, then 1),
// and 701 gives "ZZ".
QString BuildColName(int index)
{
    QString name;
    for (int v = index + 1; v > 0; v = (v - 1) / 26)
        name.prepend(QChar(u'A' + (v - 1) % 26));
    return name;
}

// One list shared by GetAllColNames, which fills it, and ClearAllColNames, which empties it.
QStringList& AllColNamesCache()
{
    static QStringList names;
    return names;
}

} // namespace

// --- TCsv ----------------------------------------------------------------------

bool TCsv::LoadFromFile(const QString& fileName, int headerRow)
{
    // Whatever the try throws as a std::exception ends as false, an emptied table and
    // FErrorMessage. Parse errors do not arrive here, because LoadFromString returns false for
    // them itself.
    try {
        CheckHeaderRow(headerRow);
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            RaiseFileOpenError(fileName, file.errorString());
        const QString text = Utility::Common::TStringUtils::ToUnicode(file);
        if (file.error() != QFileDevice::NoError)
            RaiseFileReadError(fileName, file.errorString());
        return LoadFromString(text, headerRow);
    } catch (const std::exception& e) {
        Init();
        FErrorMessage = FailureText(e);
        return false;
    }
}

bool TCsv::LoadFromString(const QString& text, int headerRow)
{
    CheckHeaderRow(headerRow);
    // The message is cleared and the table emptied before parsing, so a failed parse leaves no
    // rows and zero sizes.
    FErrorMessage.clear();
    Init();
    try {
        FData = ReadData(text, headerRow);
    } catch (const Exception& e) {
        FErrorMessage = e.Message();
        return false;
    }
    // ReadData pads every row to the widest, so the first row's size is the width of them all.
    FRowSize = int(FData.size());
    FColSize = FData.isEmpty() ? 0 : int(FData.first().size());
    return true;
}

TStringDynArrayArray TCsv::ReadData(const QString& text, int headerRow)
{
    CheckHeaderRow(headerRow);
    TTableBuilder table;
    // cellStart: the next kept character opens a cell. quoted: that cell opened with a quote.
    // insideQuotes: between its quotes. afterClosingQuote: the previous character closed them.
    bool cellStart = true;
    bool quoted = false;
    bool insideQuotes = false;
    bool afterClosingQuote = false;
    for (const QChar c : text) {
        const TCharClass kind = Classify(c.unicode());
        if (kind == TCharClass::Ignored)
            continue;
        // VT is stored as LF, so a line break kept inside quotes always reads as "\n".
        const QChar ch = kind == TCharClass::LineBreak ? QChar(u'\n') : c;
        if (cellStart) {
            cellStart = false;
            quoted = kind == TCharClass::Quote;
            insideQuotes = quoted;
            afterClosingQuote = false;
            if (quoted)
                continue;
        }
        // Only in a quoted cell is a quote markup. Trace "\"a\"\"b\"": the opening quote is
        // skipped, "a" is stored, the next quote closes, the one after it is stored and reopens,
        // and then "b" is stored, giving a"b. In an unquoted cell a quote falls to the switch and
        // is stored as data.
        if (quoted && kind == TCharClass::Quote) {
            // A quote right after the closing one is a doubled quote: stored once.
            if (!insideQuotes && afterClosingQuote)
                table.Store(ch);
            afterClosingQuote = insideQuotes;
            insideQuotes = !insideQuotes;
            continue;
        }
        // Text after a closing quote, up to a comma or a line break, is added to the same cell:
        // "\"a\"b" gives "ab".
        afterClosingQuote = false;
        if (quoted && insideQuotes) {
            table.Store(ch);
            continue;
        }
        switch (kind) {
        case TCharClass::LineBreak:
            table.NextLine();
            cellStart = true;
            break;
        case TCharClass::Comma:
            table.NextCell();
            cellStart = true;
            break;
        default:
            table.Store(ch);
            break;
        }
    }

    TStringDynArrayArray rows = table.Take();
    // headerRow counts built rows, blank ones included, and is capped at the row count.
    rows.remove(0, std::min<qsizetype>(headerRow, rows.size()));
    qsizetype width = 0;
    for (const TStringDynArray& row : rows)
        width = std::max(width, row.size());
    // Dividing, rather than multiplying rows by width, keeps the size test from overflowing.
    if (width > 0 && rows.size() > CsvMaxPaddedCells / width)
        throw Exception(QStringLiteral("CSVが大きすぎます。%1 行 %2 列は読み込めません。").arg(rows.size()).arg(width));
    for (TStringDynArray& row : rows)
        if (row.size() < width)
            row.resize(width);
    return rows;
}

// Only the file name is reported when loading fails; the detail in FErrorMessage is not passed on.
TStringDynArrayArray TCsv::ReadFile(const QString& fileName)
{
    TCsv csv;
    if (!csv.LoadFromFile(fileName))
        throw Exception(QStringLiteral("ファイルの読み込みに失敗しました。") + fileName);
    return csv.FData;
}

void TCsv::Init()
{
    FRowSize = 0;
    FColSize = 0;
    FData.clear();
}

// Out-of-range indexes give an empty string here, while GetRow raises.
QString TCsv::GetCell(int row, int col) const
{
    if (row < 0 || row >= FData.size())
        return QString();
    const TStringDynArray& cells = FData[row];
    return col >= 0 && col < cells.size() ? cells[col] : QString();
}

const TStringDynArray& TCsv::GetRow(int row) const
{
    if (row < 0 || row >= FData.size())
        RaiseIndexError(row);
    return FData[row];
}

TStringDynArrayArray TCsv::GetRows(const QList<int>& rowIndex) const
{
    TStringDynArrayArray rows;
    rows.reserve(rowIndex.size());
    for (int row : rowIndex)
        rows.append(GetRow(row));
    return rows;
}

TCsv::TRowMapDynArray TCsv::GetCellWithRow() const
{
    TRowMapDynArray rows;
    rows.reserve(FData.size());
    for (int i = 0; i < FData.size(); ++i)
        rows.append({i, FData[i]});
    return rows;
}

TCsv::TRowMapDynArray TCsv::GetRowsWithRow() const
{
    return GetCellWithRow();
}

TCsv::TRowMapDynArray TCsv::GetColsWithRow() const
{
    return GetCellWithRow();
}

TCsv::TRowMapDynArray TCsv::GetRowsWithRow(const QList<int>& rowIndex) const
{
    return CreateRowMapDynArray(rowIndex, GetRows(rowIndex));
}

TCsv::TRowMapDynArray TCsv::CreateRowMapDynArray(const QList<int>& rows, const TStringDynArrayArray& data)
{
    if (rows.size() != data.size())
        RaiseIndexError(int(std::min(rows.size(), data.size())));
    TRowMapDynArray map;
    map.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        map.append({rows[i], data[i]});
    return map;
}

// --- TCSVParser ----------------------------------------------------------------

TCSVParser::THeader::THeader(const TStringDynArray& row)
{
    // With duplicate names the first column wins: {"id", "name", "id"} maps "id" to 0.
    FCols.reserve(row.size());
    for (int i = 0; i < row.size(); ++i)
        if (!FCols.contains(row[i]))
            FCols.insert(row[i], i);
}

// Unlike the row constructor, a repeated name here raises.
TCSVParser::THeader::THeader(std::initializer_list<QString> names)
{
    int i = 0;
    for (const QString& name : names) {
        if (FCols.contains(name))
            throw Exception(QStringLiteral("列名「%1」が重複しています。").arg(name));
        FCols.insert(name, i++);
    }
}

bool TCSVParser::THeader::Contains(const QStringList& columnNames) const
{
    return std::all_of(columnNames.begin(), columnNames.end(),
                       [this](const QString& name) { return FCols.contains(name); });
}

int TCSVParser::THeader::GetCol(const QString& columnName) const
{
    const auto it = FCols.constFind(columnName);
    if (it == FCols.cend())
        throw Exception(QStringLiteral("列名「%1」がありません。").arg(columnName));
    return *it;
}

TCSVParser::TRow TCSVParser::TRow::New(IHeader header, TStringDynArray cells)
{
    return TRow{std::move(header), std::move(cells)};
}

const QString& TCSVParser::TRow::GetCell(int col) const
{
    if (col < 0 || col >= FCells.size())
        RaiseIndexError(col);
    return FCells[col];
}

const QString& TCSVParser::TRow::GetCell(const QString& colName) const
{
    if (!FHeader)
        throw Exception(QStringLiteral("列名「%1」がありません。").arg(colName));
    return GetCell(FHeader->GetCol(colName));
}

TCSVParser::TRowEnumerator::TRowEnumerator(ICSVData csvData) : FCSVData(std::move(csvData)) {}

// FIndex stops at the row count, so calls after the end keep returning false.
bool TCSVParser::TRowEnumerator::MoveNext()
{
    if (FIndex < FCSVData->GetRowCount())
        ++FIndex;
    return FIndex < FCSVData->GetRowCount();
}

TCSVParser::TRow TCSVParser::TRowEnumerator::GetCurrent() const
{
    return FCSVData->GetRow(FIndex);
}

TCSVParser::TCSVData::TCSVData(TStringDynArrayArray rows, QString errorMessage)
    : FHeader(std::make_shared<const THeader>(rows.isEmpty() ? TStringDynArray() : rows.first())),
      FRows(std::move(rows)), FErrorMessage(std::move(errorMessage))
{
}

int TCSVParser::TCSVData::GetRowCount() const
{
    // Row 0 is the header, so a table with one row has no data rows, and GetRow(r) reads FRows[r +
    // 1].
    return FRows.size() < 2 ? 0 : int(FRows.size() - 1);
}

TCSVParser::TRow TCSVParser::TCSVData::GetRow(int row) const
{
    if (row < 0 || row >= GetRowCount())
        RaiseIndexError(row);
    return TRow::New(FHeader, FRows[row + 1]);
}

TCSVParser::TRowEnumerator TCSVParser::TCSVData::GetEnumerator() const
{
    // shared_from_this requires the data to be owned by a shared_ptr, as in
    // TCSVParser::LoadFromFile.
    return TRowEnumerator(shared_from_this());
}

bool TCSVParser::TCSVData::IsHeaderContains(const QStringList& columnNames) const
{
    return FHeader->Contains(columnNames);
}

TCSVParser::ICSVData TCSVParser::LoadFromFile(const QString& fileName, int headerRow)
{
    CheckHeaderRow(headerRow);
    TCsv csv;
    // The result is not checked: a failure shows up as empty rows together with the error message
    // carried in the data.
    csv.LoadFromFile(fileName, headerRow);
    return std::make_shared<const TCSVData>(std::move(csv.FData), csv.FErrorMessage);
}

// --- TSorter -------------------------------------------------------------------

int TSorter::Compare(const TStringDynArray& left, const TStringDynArray& right) const
{
    for (const TSortInfo& info : FInfos) {
        // info.Row is used as the column index of each row.
        const int c = info.Row;
        const bool leftHas = c >= 0 && c < left.size();
        const bool rightHas = c >= 0 && c < right.size();
        if (!leftHas && !rightHas)
            continue;
        // A row that has the column comes before one that lacks it; rows lacking it on both sides
        // go to the next key.
        if (!rightHas)
            return -1;
        if (!leftHas)
            return 1;
        const QString& l = left[c];
        const QString& r = right[c];
        if (l == r)
            continue;
        // Order 0 sorts ascending and 1 descending, both by UTF-16 units; any other value ignores
        // this key.
        if (info.Order == 0)
            return QString::compare(l, r, Qt::CaseSensitive) < 0 ? -1 : 1;
        if (info.Order == 1)
            return QString::compare(r, l, Qt::CaseSensitive) < 0 ? -1 : 1;
    }
    return 0;
}

void TSorter::Sort(const TSortInfoDynArray& sortInfos, TStringDynArrayArray& data, bool firstLineIsTitle)
{
    if (data.isEmpty() || sortInfos.isEmpty())
        return;
    const TSorter sorter(sortInfos);
    // The title row keeps its place. std::sort is not stable, so rows that compare equal may
    // change order.
    const auto first = data.begin() + (firstLineIsTitle ? 1 : 0);
    std::sort(first, data.end(), [&sorter](const TStringDynArray& a, const TStringDynArray& b) {
        return sorter.Compare(a, b) < 0;
    });
}

// Pairs are written flat: {2, 1} then {0, 0} gives "2,1,0,0".
QString TSorter::SaveToString(const TSortInfoDynArray& sortInfos)
{
    QStringList items;
    items.reserve(sortInfos.size() * 2);
    for (const TSortInfo& info : sortInfos) {
        items.append(QString::number(info.Row));
        items.append(QString::number(info.Order));
    }
    return items.join(u',');
}

TSortInfoDynArray TSorter::LoadFromString(const QString& s)
{
    // A trailing odd item is dropped and a non-number reads as 0: "2,1,0" gives the single pair
    // {2, 1}.
    const QStringList items = SplitCommaText(s);
    TSortInfoDynArray infos;
    infos.reserve(items.size() / 2);
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        infos.append(TSortInfo::Create(StrToIntDef(items[i], 0), StrToIntDef(items[i + 1], 0)));
    return infos;
}

// --- column names ------------------------------------------------------------------

QString TCsvUtility::TColumnName::Get(int index)
{
    // Names are cached per index; an out-of-range index gives "", which is not cached.
    static QHash<int, QString> names;
    const auto it = names.constFind(index);
    if (it != names.cend())
        return *it;
    const QString name = GetColName(index);
    if (!name.isEmpty())
        names.insert(index, name);
    return name;
}

QString TCsvUtility::GetColName(int index)
{
    if (index < 0 || index >= CsvMaxColumnCount)
        return QString();
    return GetAllColNames()[index];
}

int TCsvUtility::GetColIndex(const QString& colName)
{
    if (colName.isEmpty())
        return -1;
    // Letters are read case-insensitively: "ab" gives 1 * 26 + 2 = 28, which is index 27.
    int value = 0;
    for (const QChar ch : colName) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return -1;
        value = value * 26 + (c - u'A' + 1);
        // Stopping here keeps a long name from overflowing.
        if (value > CsvMaxColumnCount)
            return -1;
    }
    return value - 1;
}

QStringList TCsvUtility::GetColNames(int count, const QString& prefix, const QString& suffix)
{
    QStringList names;
    GetColNames(names, count, prefix, suffix);
    return names;
}

void TCsvUtility::GetColNames(QStringList& list, int count, const QString& prefix, const QString& suffix)
{
    // count is clamped, so a negative count adds nothing and a large one adds every name.
    count = std::clamp(count, 0, CsvMaxColumnCount);
    const QStringList& all = GetAllColNames();
    list.reserve(list.size() + count);
    for (int i = 0; i < count; ++i)
        list.append(prefix + all[i] + suffix);
}

const QStringList& TCsvUtility::GetAllColNames()
{
    QStringList& names = AllColNamesCache();
    // Built once for all CsvMaxColumnCount indexes and kept until ClearAllColNames; the next call
    // after that builds the list again.
    if (names.isEmpty()) {
        names.reserve(CsvMaxColumnCount);
        for (int i = 0; i < CsvMaxColumnCount; ++i)
            names.append(BuildColName(i));
    }
    return names;
}

void TCsvUtility::ClearAllColNames()
{
    AllColNamesCache().clear();
}

// The same load as TCsv::LoadFromFile, but failure raises Exception with a fixed message instead
// of returning false.
TCsv TCsvUtility::LoadFromFile(const QString& fileName)
{
    TCsv csv;
    if (!csv.LoadFromFile(fileName))
        throw Exception(QStringLiteral("CSVファイルの読み込みに失敗しました。"));
    return csv;
}
