/*
 * Changes the project's target list through the target selection dialog and the target grid:
 * adding one, replacing the current row and deleting it. Grid row r stands for element r − 1 of
 * the project's target vector. Each command is refused while a search runs, also when a search
 * starts while the dialog is open.
 */
#include "ui/UnitFormMain.h"

#include "mail/stores/ExportTarget.h"
#include "project/TProjectConf.h"
#include "ui/TTargetGrid.h"
#include "ui/UnitFormSelectTarget.h"

void TFormMain::ShowAddTargetDialog(const QString& path)
{
    if (FSearching)
        return;
    // Paths of the other targets go to the dialog; an empty path excludes none.
    TFormSelectTarget form(this, FTargetGrid->GetOtherTargetPaths(QString()));
    form.SetHistory(FAppConfig.get());
    form.SetTarget(TExportTarget());
    form.SetPath(path);
    if (form.exec() != QDialog::Accepted || FSearching)
        return;
    const TExportTarget target = form.GetTarget();
    FTargetGrid->AddTarget(target.GetType(), target.GetPath());
}

void TFormMain::ActionAddTargetExecute()
{
    RunCommand([this] { ShowAddTargetDialog(QString()); });
}

void TFormMain::ActionUpdateTargetExecute()
{
    if (FSearching)
        return;
    RunCommand([this] {
        const std::vector<TExportTarget>& targets = *FProject->GetTargets();
        // The row is taken now: the window may move the grid's current row.
        const int row = FTargetGrid->Row();
        // Rows are 1-based: row 0, or a row past the last target, selects nothing.
        if (row < 1 || row > static_cast<int>(targets.size()))
            return;
        const TExportTarget edited = targets[static_cast<size_t>(row - 1)];
        TFormSelectTarget form(this, FTargetGrid->GetOtherTargetPaths(edited.GetPath()));
        form.SetHistory(FAppConfig.get());
        form.SetTarget(edited);
        if (form.exec() != QDialog::Accepted || FSearching)
            return;
        // Only the target that was edited is replaced, never appended.
        if (row > static_cast<int>(targets.size()))
            return;
        // The target at that row must still match the edited one in type and path; otherwise the
        // edit is dropped.
        const TExportTarget& now = targets[static_cast<size_t>(row - 1)];
        if (now.GetType() != edited.GetType() || now.GetPath() != edited.GetPath())
            return;
        const TExportTarget target = form.GetTarget();
        FTargetGrid->ReplaceTarget(target.GetType(), target.GetPath(), row);
    });
}

void TFormMain::ActionDeleteTargetExecute()
{
    if (FSearching)
        return;
    FTargetGrid->DeleteTarget(FTargetGrid->Row());
}

