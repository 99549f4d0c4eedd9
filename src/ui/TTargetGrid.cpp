/*
 * Shows a list of export targets (type name and path) in a two-column Qt table and edits that same
 * vector in place. TTargetGridModel reads each cell straight from the bound vector and keeps only
 * a row count. Because nothing tells the model that the vector changed, every editing method of
 * TTargetGrid changes it and then calls UpdateRowCount or Refresh, which resets the model. The row
 * argument of ReplaceTarget and DeleteTarget maps to vector index row - 1. The path column is
 * stretched to fill the viewport whenever the grid is resized.
 */
#include "ui/TTargetGrid.h"

#include "platform/Exception.h"
#include "ui/UiText.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

// These indices are shared by the model, the delegate and the column widths set below.
enum { TypeColumn = 0, PathColumn = 1, ColumnCount = 2 };

} // namespace

TTargetGridModel::TTargetGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TTargetGridModel::SetTargets(TTargetList* targets)
{
    FTargets = targets;
    Refresh();
}

void TTargetGridModel::Refresh()
{
    beginResetModel();
    // An unbound or empty list still gives one row, so the grid always has a cell to stand on;
    // data() returns nothing for it. For example, 0 targets give 1 row and 3 targets give 3 rows.
    FRows = FTargets != nullptr && !FTargets->empty() ? static_cast<int>(FTargets->size()) : 1;
    endResetModel();
}

int TTargetGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TTargetGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TTargetGridModel::data(const QModelIndex& index, int role) const
{
    // This guard also covers the blank placeholder row of an empty list, whose row 0 is not below
    // size() 0.
    if (role != Qt::DisplayRole || FTargets == nullptr || index.row() < 0
        || index.row() >= static_cast<int>(FTargets->size()))
        return QVariant();
    const TExportTarget& target = (*FTargets)[static_cast<size_t>(index.row())];
    if (index.column() == PathColumn)
        return SingleLine(target.GetPath());
    try {
        return target.GetTypeName();
    } catch (const Exception&) {
        // A type code no reader knows (an edited project file) has no name.
        return QString();
    }
}

QVariant TTargetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // Any section other than TypeColumn gets the path caption.
    return section == TypeColumn ? QStringLiteral("形式") : QStringLiteral("パス");
}

TTargetGrid::TTargetGrid(QWidget* parent)
    : TGridView(parent), FModel(new TTargetGridModel(this))
{
    setModel(FModel);
    setItemDelegate(new TGridCellDelegate({TypeColumn, PathColumn}, this));
    setColumnWidth(TypeColumn, TypeColumnWidth);
    FitPathColumn();
}

void TTargetGrid::SetTargets(TTargetList* targets)
{
    FModel->SetTargets(targets);
}

TTargetList* TTargetGrid::GetTargets() const
{
    return FModel->GetTargets();
}

void TTargetGrid::AddTarget(int type, const QString& path)
{
    // With no bound list there is nothing to append to and no reset is needed.
    if (GetTargets() == nullptr)
        return;
    GetTargets()->emplace_back(type, path);
    UpdateRowCount();
}

void TTargetGrid::ReplaceTarget(int type, const QString& path, int row)
{
    TTargetList* targets = GetTargets();
    if (targets == nullptr)
        return;
    // Only rows 1 to size() replace an entry: with 3 targets, row 2 overwrites index 1, while row
    // 0 or row 4 appends.
    if (row >= 1 && row <= static_cast<int>(targets->size()))
        (*targets)[static_cast<size_t>(row - 1)] = TExportTarget(type, path);
    else
        targets->emplace_back(type, path);
    UpdateRowCount();
}

void TTargetGrid::DeleteTarget(int row)
{
    TTargetList* targets = GetTargets();
    // An out-of-range row removes nothing, but the grid is still refreshed below.
    if (targets != nullptr && row >= 1 && row <= static_cast<int>(targets->size()))
        targets->erase(targets->begin() + (row - 1));
    UpdateRowCount();
}

void TTargetGrid::ClearTargets()
{
    if (GetTargets() != nullptr)
        GetTargets()->clear();
    // Refresh alone, unlike UpdateRowCount, restores no current cell.
    FModel->Refresh();
}

void TTargetGrid::UpdateRowCount()
{
    // The current cell is saved before the reset; the row is then clamped to the new last row, so
    // deleting the last target leaves the cursor on the row that now ends the grid.
    const int row = Row();
    const int col = Col();
    FModel->Refresh();
    SetCurrentCell(col, std::min(row, RowCount() - 1));
    viewport()->update();
}

QSet<QString> TTargetGrid::GetOtherTargetPaths(const QString& path) const
{
    QSet<QString> paths;
    if (GetTargets() == nullptr)
        return paths;
    for (const TExportTarget& target : *GetTargets()) {
        // An empty path excludes nothing; otherwise every target whose path equals it is skipped,
        // and equal paths collapse in the set.
        if (!path.isEmpty() && target.GetPath() == path)
            continue;
        paths.insert(target.GetPath());
    }
    return paths;
}

void TTargetGrid::resizeEvent(QResizeEvent* event)
{
    TGridView::resizeEvent(event);
    // This runs after the base handler, so the viewport already has its new width.
    FitPathColumn();
}

void TTargetGrid::FitPathColumn()
{
    // For example, a viewport 400 wide gives 400 - 58 - 4 = 338; a very narrow one still gets
    // width 1.
    setColumnWidth(PathColumn, std::max(1, viewport()->width() - columnWidth(TypeColumn) - 4));
}
