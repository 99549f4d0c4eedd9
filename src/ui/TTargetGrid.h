#pragma once

#include "mail/stores/ExportTarget.h"
#include "ui/TGridView.h"

#include <QAbstractTableModel>
#include <QSet>

#include <vector>

using TTargetList = std::vector<TExportTarget>;

// The rows of the target grid, read in place from the bound target list.
class TTargetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTargetGridModel(QObject* parent = nullptr);

    void SetTargets(TTargetList* targets);
    TTargetList* GetTargets() const { return FTargets; }
    // Re-reads the list: one row per target, at least one (empty) row.
    void Refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TTargetList* FTargets = nullptr;
    int FRows = 1;
};

// The grid of conversion targets (type name and path). It holds no targets
// of its own: it shows and edits the project's list in place.
class TTargetGrid : public TGridView {
    Q_OBJECT
public:
    static constexpr int TypeColumnWidth = 58;

    explicit TTargetGrid(QWidget* parent = nullptr);

    // Binds the list shown and edited; not owned, must outlive the binding.
    void SetTargets(TTargetList* targets);
    TTargetList* GetTargets() const;

    // Appends a target.
    void AddTarget(int type, const QString& path);
    // Replaces the target of grid row `row` (1 = first target) in place; any
    // other row appends.
    void ReplaceTarget(int type, const QString& path, int row);
    // Removes the target of grid row `row`; other rows change nothing.
    void DeleteTarget(int row);
    // Empties the list.
    void ClearTargets();
    // Rows = targets + 1 (header), at least 2.
    void UpdateRowCount();
    // The paths of every target except one equal (exactly) to `path` when
    // `path` is not empty.
    QSet<QString> GetOtherTargetPaths(const QString& path) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitPathColumn();

    TTargetGridModel* FModel;
};
