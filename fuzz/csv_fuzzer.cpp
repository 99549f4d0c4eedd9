// The CSV reader over any text: the table must be rectangular and within its
// limits, hold none of the characters the reader drops, and read back the
// same when the writer writes it again; the header view, the
// column names and the sort must keep their promises on it.

#include "FuzzSupport.h"

#include "platform/Exception.h"
#include "text/CSV.Reader.h"
#include "text/CSV.h"
#include "text/Utility.Common.h"

#include <QFile>

#include <algorithm>
#include <vector>

using namespace Utility::Common;

namespace {

// Checks that quote and re-read every cell stay cheap: a table padded to
// millions of cells is only read.
constexpr qsizetype HeavyCheckCells = qsizetype(1) << 18;
// The header view is walked over this many rows and columns at most.
constexpr int ViewLimit = 64;

bool IsDroppedOrBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\v' || (u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7F || u == 0x80;
}

QString UpperPerUnit(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}

void CheckShape(const TCsv& csv)
{
    Fuzz::Check(csv.FRowSize == csv.FData.size(), "row size differs from the table");
    Fuzz::Check(csv.FColSize <= CsvMaxColumnCount, "more columns than allowed");
    Fuzz::Check(qsizetype(csv.FRowSize) * csv.FColSize <= CsvMaxPaddedCells, "more cells than allowed");
    for (const TStringDynArray& row : csv.FData)
        Fuzz::Check(row.size() == csv.FColSize, "table not rectangular");
}

void CheckCells(const TCsv& csv)
{
    for (const TStringDynArray& row : csv.FData)
        for (const QString& cell : row)
            Fuzz::Check(std::none_of(cell.begin(), cell.end(), IsDroppedOrBreak), "a dropped character kept",
                        cell);
    // A stored row exists only because a character was stored in it or after it.
    if (!csv.FData.isEmpty()) {
        const TStringDynArray& last = csv.FData.last();
        Fuzz::Check(std::any_of(last.begin(), last.end(), [](const QString& c) { return !c.isEmpty(); }),
                    "last row holds nothing");
    }
}

// What the writer makes of the table, every cell quoted or only those that
// need it, must read back as the same table.
void CheckRoundTrip(const TCsv& csv, bool allQuoted)
{
    QString written;
    if (allQuoted) {
        for (const TStringDynArray& row : csv.FData)
            written += TCsvUtility::RowToText(row, QStringLiteral("\n"), TCsvUtility::TCellQuotation::cqAll) +
                       QStringLiteral("\r\n");
    } else {
        written = TCsvUtility::CsvToText(csv.FData, QStringLiteral("\r\n"));
    }
    const TStringDynArrayArray again = TCsv::ReadData(written, 0);
    Fuzz::Check(again == csv.FData, "table differs when written and read again", written.left(2000));
}

void CheckHeaderView(const TCsv& csv)
{
    const auto data = std::make_shared<const TCSVParser::TCSVData>(csv.FData, QString());
    Fuzz::Check(data->GetRowCount() == std::max(0, csv.FRowSize - 1), "wrong data row count");
    if (csv.FData.isEmpty())
        return;
    const TStringDynArray header = csv.FData.first();
    const int columns = std::min<int>(int(header.size()), ViewLimit);
    Fuzz::Check(data->IsHeaderContains(header.mid(0, columns)), "header lacks its own names");
    TCSVParser::TRowEnumerator rows = data->GetEnumerator();
    for (int r = 0; r < ViewLimit && rows.MoveNext(); ++r) {
        const TCSVParser::TRow row = rows.GetCurrent();
        for (int c = 0; c < columns; ++c) {
            const int first = data->Header()->GetCol(header[c]);
            Fuzz::Check(first <= c && header[first] == header[c], "header index wrong");
            Fuzz::Check(row.GetCell(header[c]) == row.GetCell(first), "cell by name differs from cell by index");
        }
    }
    try {
        data->GetRow(data->GetRowCount());
        Fuzz::Fail("row past the end read");
    } catch (const Exception&) {
    }
}

void CheckColumnNames(const QString& name)
{
    const int index = TCsvUtility::GetColIndex(name);
    Fuzz::Check(index >= -1 && index < CsvMaxColumnCount, "column index out of range");
    if (index >= 0)
        Fuzz::Check(TCsvUtility::GetColName(index) == UpperPerUnit(name), "column name does not read back",
                    name);
}

// The rows as an unordered collection: equal for a permutation of the same rows.
std::vector<size_t> RowHashes(const TStringDynArrayArray& table)
{
    std::vector<size_t> hashes;
    hashes.reserve(size_t(table.size()));
    for (const TStringDynArray& row : table)
        hashes.push_back(qHashRange(row.begin(), row.end()));
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

void CheckSort(TStringDynArrayArray data, unsigned choice, const QByteArray& bytes)
{
    TSortInfoDynArray keys;
    for (int k = 0; k < 3 && k < bytes.size(); ++k) {
        const auto b = uint8_t(bytes[k]);
        keys.append(TSortInfo::Create(int(b % 5) - 1, int(b / 5 % 3)));
    }
    Fuzz::Check(TSorter::LoadFromString(TSorter::SaveToString(keys)) == keys, "sort keys do not read back");
    const bool title = choice & 0x20;
    TStringDynArrayArray before = data;
    TSorter::Sort(keys, data, title);
    if (title && !data.isEmpty())
        Fuzz::Check(data.first() == before.first(), "title row moved");
    const TSorter sorter(keys);
    for (qsizetype i = title ? 2 : 1; i < data.size(); ++i)
        Fuzz::Check(sorter.Compare(data[i - 1], data[i]) <= 0, "rows out of order");
    Fuzz::Check(RowHashes(before) == RowHashes(data), "sort lost or invented rows");
}

} // namespace

// Selector: bits 0-1 the header row, bit 2 the bytes as UTF-16 (any code
// unit) instead of decoded by detection, bit 3 read through a file, bit 4
// written back with every cell quoted, bit 5 the sort keeps a title row.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const unsigned choice = Fuzz::TakeByte(bytes);
    const int headerRow = int(choice & 3);
    const QString text = (choice & 4) ? QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2)
                                      : TStringUtils::ToUnicode(bytes);

    TCsv csv;
    const bool ok = csv.LoadFromString(text, headerRow);
    Fuzz::Check(ok == csv.FErrorMessage.isEmpty(), "result and message disagree");
    if (!ok) {
        Fuzz::Check(csv.FData.isEmpty() && csv.FRowSize == 0 && csv.FColSize == 0, "refused text left a table");
        return 0;
    }
    CheckShape(csv);

    if ((choice & 8) && !(choice & 4)) {
        Fuzz::TScratch scratch;
        const QString path = scratch.Box() + QStringLiteral("/table.csv");
        {
            QFile file(path);
            Fuzz::Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                        "cannot write the input file");
        }
        TCsv fromFile;
        Fuzz::Check(fromFile.LoadFromFile(path, headerRow), "file not read", fromFile.FErrorMessage);
        Fuzz::Check(fromFile.FData == csv.FData, "file and text give different tables");
    }

    CheckColumnNames(text.left(12));
    if (!csv.FData.isEmpty() && csv.FColSize > 0)
        CheckColumnNames(csv.FData.first().first());
    TSorter::LoadFromString(text.left(4096));

    if (qsizetype(csv.FRowSize) * csv.FColSize > HeavyCheckCells)
        return 0;
    CheckCells(csv);
    CheckRoundTrip(csv, choice & 0x10);
    CheckHeaderView(csv);
    CheckSort(csv.FData, choice, bytes);
    return 0;
}
