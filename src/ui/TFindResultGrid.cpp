/*
 * A table model and grid for search hits, with columns check, path, sender, subject, date and
 * clip. The model reads hits from a TSearchResult it does not own. Its row count FRows is set
 * apart from the hit count, so while a search runs, rows grow in blocks ahead of the hits, and
 * rows past the last hit show nothing. The grid calls UpdateRowsWhileSearching as hits arrive and
 * UpdateRowCount to settle the exact count. A click, double click, Enter or Space toggles a hit's
 * check mark. ToggleCheck numbers rows from 1, while the model numbers them from 0.
 */
#include "ui/TFindResultGrid.h"

#include "mail/stores/BasicMailParser.h"
#include "project/TSearchResult.h"
#include "ui/UiText.h"

#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <array>

namespace {

// One entry per column in column order; the check and clip columns have no caption.
const std::array<const char*, TFindResultModel::ColumnCount> Captions = {
    "", "パス", "送信者", "件名", "受信日", ""};
const std::array<int, TFindResultModel::ColumnCount> CreationWidths = {25, 134, 100, 100, 110, 18};

// The smallest width worth sharing among the three text columns.
constexpr int MinSharedWidth = 300;

} // namespace

TFindResultModel::TFindResultModel(QIcon clipIcon, QObject* parent)
    : QAbstractTableModel(parent), FClipIcon(std::move(clipIcon))
{
}

void TFindResultModel::SetSearchResult(TSearchResult* run)
{
    // A reset makes views drop everything tied to the previous run before the new pointer is used.
    beginResetModel();
    FRun = run;
    endResetModel();
}

int TFindResultModel::HitCount() const
{
    return FRun != nullptr ? static_cast<int>(FRun->GetResults()->size()) : 0;
}

void TFindResultModel::SetRows(int rows)
{
    // Negative counts clamp to 0. Only the span that changes is announced: going from 1 to 51
    // inserts rows 1 to 50.
    rows = std::max(rows, 0);
    if (rows > FRows) {
        beginInsertRows(QModelIndex(), FRows, rows - 1);
        FRows = rows;
        endInsertRows();
    } else if (rows < FRows) {
        beginRemoveRows(QModelIndex(), rows, FRows - 1);
        FRows = rows;
        endRemoveRows();
    }
}

void TFindResultModel::RowChanged(int row)
{
    // Rows outside the current count are ignored.
    if (row >= 0 && row < FRows)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int TFindResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TFindResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TFindResultModel::data(const QModelIndex& index, int role) const
{
    // Rows past the last hit, such as the placeholder row or block growth, are blank.
    if (FRun == nullptr || index.row() < 0 || index.row() >= HitCount())
        return QVariant();
    const TSearchResultData& hit = (*FRun->GetResults())[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case CheckColumn:
        if (role == Qt::CheckStateRole)
            return hit.Checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case ClipColumn:
        if (role == Qt::DecorationRole && hit.HasAttachments)
            return FClipIcon;
        return QVariant();
    default:
        break;
    }
    // Text columns answer only display, foreground and tooltip roles.
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole)
        return QVariant();
    // The path comes from the parser, not from GetHitTexts, so it still shows when the mail cannot
    // be read again.
    if (role == Qt::DisplayRole && index.column() == PathColumn)
        return hit.Parser != nullptr ? SingleLine(hit.Parser->GetPath()) : QString();
    const THitTexts& texts = FRun->GetHitTexts(static_cast<size_t>(index.row()));
    // A mail that cannot be read again (its store changed since the search)
    // is a failed row: the reason where the subject goes, in red, and whole
    // in the tooltip; never another mail's texts, never a blank row.
    if (!texts.Error.isEmpty()) {
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::red);
        if (role == Qt::ToolTipRole)
            return texts.Error;
        return index.column() == SubjectColumn ? QVariant(SingleLine(texts.Error)) : QVariant();
    }
    // A readable row has no colour or tooltip of its own.
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case SenderColumn: return SingleLine(texts.From);
    case SubjectColumn: return SingleLine(texts.Subject);
    case DateColumn: return texts.Date;
    default: return QVariant();
    }
}

QVariant TFindResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections have no caption.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= ColumnCount)
        return QVariant();
    return QString::fromUtf8(Captions[static_cast<size_t>(section)]);
}

TFindResultGrid::TFindResultGrid(QIcon clipIcon, QWidget* parent)
    : TGridView(parent), FModel(new TFindResultModel(std::move(clipIcon), this))
{
    setModel(FModel);
    setItemDelegate(new TGridCellDelegate({TFindResultModel::PathColumn}, this));
    // Icons are 4 pixels smaller than the default row height.
    setIconSize(QSize(DefaultRowHeight - 4, DefaultRowHeight - 4));
    for (int c = 0; c < TFindResultModel::ColumnCount; ++c)
        setColumnWidth(c, CreationWidths[static_cast<size_t>(c)]);
    // The date column was measured for a small Windows font; a wider font
    // must still show the whole "yyyy/mm/dd hh:nn:ss".
    const int dateText = fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 8;
    setColumnWidth(TFindResultModel::DateColumn,
                   std::max(columnWidth(TFindResultModel::DateColumn), dateText));
    // The model row is 0-based and ToggleCheck is 1-based, hence the +1.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == TFindResultModel::CheckColumn)
            ToggleCheck(index.row() + 1);
    });
}

void TFindResultGrid::SetSearchResult(TSearchResult* run)
{
    FModel->SetSearchResult(run);
}

TSearchResult* TFindResultGrid::GetSearchResult() const
{
    return FModel->GetSearchResult();
}

void TFindResultGrid::UpdateRowsWhileSearching()
{
    // Without a run, the grid shows no rows at all.
    if (GetSearchResult() == nullptr) {
        FModel->SetRows(0);
        viewport()->update();
        return;
    }
    const int hits = FModel->HitCount();
    // Before the first hit, one blank row stands in for the list.
    if (hits == 0)
        FModel->SetRows(1);
    else if (FModel->rowCount() < hits)
        FModel->SetRows(FModel->rowCount() + GrowBlock);
    // Hits below the visible rows cost no repaint.
    const int newest = hits - 1;
    const int top = rowAt(0);
    const int bottom = rowAt(viewport()->height() - 1);
    // rowAt gives -1 when the viewport reaches below the last row, so a newest hit at or after the
    // top row then counts as visible.
    if (hits > 0 && newest >= top && (bottom < 0 || newest <= bottom))
        FModel->RowChanged(newest);
}

void TFindResultGrid::UpdateRowCount()
{
    // Trims the block surplus to the exact hit count, keeping one blank row when there are no
    // hits.
    FModel->SetRows(std::max(FModel->HitCount(), 1));
    viewport()->update();
}

void TFindResultGrid::ToggleCheck(int row)
{
    TSearchResult* run = GetSearchResult();
    // Row 0 and rows past the last hit, including the blank placeholder, are ignored.
    if (run == nullptr || row < 1 || row > FModel->HitCount())
        return;
    TSearchResultData& hit = (*run->GetResults())[static_cast<size_t>(row - 1)];
    hit.Checked = !hit.Checked;
    FModel->RowChanged(row - 1);
}

void TFindResultGrid::FitColumnWidths()
{
    // For a 700-pixel viewport with check 25 and clip 18: fixed = 649, and 649 - 110 = 539 is at
    // least 300, so the fit goes ahead.
    const int fixed = viewport()->width() - 8 - columnWidth(TFindResultModel::CheckColumn)
        - columnWidth(TFindResultModel::ClipColumn);
    // The threshold is measured with the date column's design width: a font
    // that widens it must not keep the fit from the window's default size.
    if (fixed - CreationWidths[TFindResultModel::DateColumn] < MinSharedWidth)
        return;
    // What the widened date column leaves is shared, so that every column,
    // the clip column last, stays in view.
    const int left = fixed - columnWidth(TFindResultModel::DateColumn);
    // With the date column at 110, left is 539 and each text column gets 179; below 3, a share
    // would be 0 pixels.
    if (left < 3)
        return;
    for (int c : {TFindResultModel::PathColumn, TFindResultModel::SenderColumn,
                  TFindResultModel::SubjectColumn})
        setColumnWidth(c, left / 3);
}

void TFindResultGrid::mousePressEvent(QMouseEvent* event)
{
    TGridView::mousePressEvent(event);
    // The whole viewport is repainted after the base class has handled the press.
    viewport()->update();
}

void TFindResultGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    TGridView::mouseDoubleClickEvent(event);
    // Row() is passed to ToggleCheck as its 1-based row.
    ToggleCheck(Row());
    viewport()->update();
}

void TFindResultGrid::keyPressEvent(QKeyEvent* event)
{
    // The base class handles the key first, so the toggle applies to the row that is current after
    // its navigation.
    TGridView::keyPressEvent(event);
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        ToggleCheck(Row());
        viewport()->update();
    }
}
