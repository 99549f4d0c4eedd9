#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include <set>

// The common look of the program's two grids: one header row, no row
// header, 18-pixel rows the view never measures, grid lines, columns the
// user may widen, whole-row selection of one row. Rows are counted as the
// grids count them: row 0 is the header, row r >= 1 is model row r - 1.
class TGridView : public QTableView {
    Q_OBJECT
public:
    static constexpr int DefaultRowHeight = 18;

    explicit TGridView(QWidget* parent = nullptr);

    // The current row (header = 0); 1 when no cell is current, as a grid's
    // current row never lies in its header.
    int Row() const;
    // The current column; 0 when no cell is current.
    int Col() const;
    // Makes a cell current; a cell outside the grid is ignored.
    void SetCurrentCell(int col, int row);
    // Rows including the header row.
    int RowCount() const;

protected:
    // A current row that was in view stays in view when the grid gets
    // shorter (the preview below it showing an attachment list).
    void resizeEvent(QResizeEvent* event) override;
};

// Paints grid cells as text from the top left on one line, never as rich
// text and without mnemonic processing, emoji in colour (EmojiFont); the
// columns named are shortened in the middle with an ellipsis, the others
// are clipped.
class TGridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGridCellDelegate(std::set<int> middleElidedColumns, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::set<int> FMiddleElided;
};
