#pragma once

#include "ui/TGridView.h"

#include <QAbstractTableModel>
#include <QIcon>

class TSearchResult;

// The rows of the result grid, read in place from the bound search run's
// hits: nothing is copied, a cell is computed when it is painted. The row
// count is set by the grid (it grows in blocks during a search), so rows
// beyond the hits are empty.
class TFindResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CheckColumn = 0, PathColumn, SenderColumn, SubjectColumn, DateColumn, ClipColumn, ColumnCount };

    TFindResultModel(QIcon clipIcon, QObject* parent = nullptr);

    // Binds the run shown (not owned; null unbinds).
    void SetSearchResult(TSearchResult* run);
    TSearchResult* GetSearchResult() const { return FRun; }
    // Number of hits of the bound run (0 without one).
    int HitCount() const;
    // Sets the number of model rows (the grid's rows less its header row).
    void SetRows(int rows);
    // Repaints the cells of one model row.
    void RowChanged(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TSearchResult* FRun = nullptr;
    int FRows = 1;
    QIcon FClipIcon;
};

// The grid of search hits: a check box per row (what the export takes),
// the source path, sender, subject, date, and a clip for hits with
// attachments. Row r (r >= 1) shows hit r - 1 of the bound run.
class TFindResultGrid : public TGridView {
    Q_OBJECT
public:
    // Rows added at a time while a search is finding hits.
    static constexpr int GrowBlock = 1000;

    // Takes the clip icon painted in the last column.
    TFindResultGrid(QIcon clipIcon, QWidget* parent = nullptr);

    // Binds the run whose hits are shown; not owned, null unbinds. Unbind
    // before deleting a run.
    void SetSearchResult(TSearchResult* run);
    TSearchResult* GetSearchResult() const;

    // After each hit of a search (and once when it starts): grows the rows
    // in blocks and repaints only when the newest hit is in view.
    void UpdateRowsWhileSearching();
    // Rows = hits + 1, or 2 with no hit or no run.
    void UpdateRowCount();
    // Flips the check of hit row - 1 for 1 <= row <= hits; others do nothing.
    void ToggleCheck(int row);
    // Shares the width left by the check, date and clip columns among the
    // path, sender and subject columns when at least 300 pixels are left
    // beside the date column's design width (a client at least 461 wide).
    void FitColumnWidths();

    TFindResultModel* ResultModel() const { return FModel; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFindResultModel* FModel;
};
