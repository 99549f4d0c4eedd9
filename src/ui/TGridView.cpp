/*
 * Sets up a QTableView as a read-only grid with single whole-row selection, a hidden row header
 * and a fixed default row height. Row, RowCount and SetCurrentCell convert between the grids' row
 * numbers (header = 0) and model rows. TGridCellDelegate paints each cell left-aligned on one line
 * and middle-elides only the chosen columns. When EmojiFont::Formats finds formats in a cell's
 * text, the delegate draws that text itself and leaves the background, selection and focus to the
 * style.
 */
#include "ui/TGridView.h"

#include "ui/EmojiFont.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>

TGridView::TGridView(QWidget* parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // Vertical scrolling moves whole rows; horizontal scrolling moves by pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Rows keep one uniform default height: the view never asks the model
    // for a size hint, which keeps a grid of 100,000 hits as fast as one of 10.
    QHeaderView* rows = verticalHeader();
    // Interactive, not ResizeToContents, so no row is sized from the model's contents.
    rows->setSectionResizeMode(QHeaderView::Interactive);
    // A minimum of 1 lets the default and user-set row heights go below the header's usual
    // minimum.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(DefaultRowHeight);
    rows->hide();

    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignCenter);
    // Clicking a column header neither selects the column nor does anything else.
    columns->setSectionsClickable(false);
    columns->setMinimumSectionSize(1);
}

int TGridView::Row() const
{
    const QModelIndex current = currentIndex();
    // Example: model row 4 is grid row 5; with no current cell the result is 1.
    return current.isValid() ? current.row() + 1 : 1;
}

int TGridView::Col() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : 0;
}

void TGridView::SetCurrentCell(int col, int row)
{
    if (model() == nullptr)
        return;
    // Grid row 1 is model row 0. Row 0, the header, gives row -1 and an invalid index, which is
    // ignored.
    const QModelIndex index = model()->index(row - 1, col);
    if (index.isValid())
        setCurrentIndex(index);
}

void TGridView::resizeEvent(QResizeEvent* event)
{
    const QModelIndex current = currentIndex();
    const QRect before = current.isValid() ? visualRect(current) : QRect();
    // The current cell counts as in view only if it lay wholly inside the old viewport height; the
    // rectangle is taken before the base class resizes.
    const bool wasInView = before.isValid() && before.top() >= 0 && before.bottom() < event->oldSize().height();
    QTableView::resizeEvent(event);
    // Scrolls only for a row that was in view and now ends below the viewport. A row that was
    // already out of view is not brought back.
    if (wasInView && visualRect(current).bottom() >= viewport()->height())
        scrollTo(current, QAbstractItemView::EnsureVisible);
}

int TGridView::RowCount() const
{
    // The +1 counts the header row, so a view with no model reports 1.
    return (model() != nullptr ? model()->rowCount() : 0) + 1;
}

TGridCellDelegate::TGridCellDelegate(std::set<int> middleElidedColumns, QObject* parent)
    : QStyledItemDelegate(parent), FMiddleElided(std::move(middleElidedColumns))
{
}

void TGridCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The alignment and no-wrap setting override whatever the model supplies.
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option->features &= ~QStyleOptionViewItem::WrapText;
    option->textElideMode =
        FMiddleElided.count(index.column()) != 0 ? Qt::ElideMiddle : Qt::ElideNone;
}

void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // A copy, because option is const and its text is cleared below.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // A style draws a cell's text in one font: a text with emoji is drawn
    // here, in the place and colour the style would give it, and the style
    // draws the rest of the cell.
    if (cell.text.isEmpty() || EmojiFont::Formats(cell.text).isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = cell.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The text area is inset on both sides by the style's focus-frame horizontal margin plus one
    // pixel.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);
    const QString text = cell.text;
    // With the text cleared, the style draws the background, selection, focus and icon, but not
    // the text.
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    // A disabled cell uses the Disabled group; an enabled cell in an inactive window uses
    // Inactive; any other cell uses Normal.
    QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setFont(cell.font);
    // A selected cell uses HighlightedText, so the text stays readable on the selection colour.
    painter->setPen(cell.palette.color(
        group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setLayoutDirection(cell.direction);
    EmojiFont::DrawLine(painter, textRect, cell.rect, cell.displayAlignment, text, cell.textElideMode);
    painter->restore();
}
