/*
 * The main window's export commands. Export of the current results asks for checked hits, edits
 * the settings in TFormExport bound to the project, then runs TFormExportStatus over the checked
 * hits. Search-and-export edits the settings first, then searches, then exports. FExportStatus
 * points to the running status window only while its exec() is on the stack.
 */
#include "ui/UnitFormMain.h"

#include "project/TProjectConf.h"
#include "project/TSearchResult.h"
#include "ui/TDialogs.h"
#include "ui/UnitFormExport.h"
#include "ui/UnitFormExportStatus.h"

#include <QScopeGuard>

namespace {

const QString NoMailsToExport = QStringLiteral("エクスポートするメールがありません。");
const QString SelectMailsToExport = QStringLiteral("エクスポートするメールを選択してください。");

} // namespace

bool TFormMain::HasCheckedMails() const
{
    // Before any search there is no result, so there are no checked mails.
    if (!FSearchResult)
        return false;
    for (const TSearchResultData& hit : *FSearchResult->GetResults())
        if (hit.Checked)
            return true;
    return false;
}

bool TFormMain::EditExportSettings()
{
    TFormExport form(this);
    form.SetProjectConf(FProject.get());
    // Accepted only when OK passed the visible frame's check and wrote its settings to the
    // project.
    return form.exec() == QDialog::Accepted;
}

TExportRunResult TFormMain::RunExport(bool autoClose)
{
    TExportRunResult notRun;
    // Returning without a window is reported as Cancelled.
    notRun.End = TExportEnd::Cancelled;
    if (!FSearchResult)
        return notRun;
    TFormExportStatus form(this);
    // Only the checked hits are exported; the window keeps a copy of the list.
    form.SetMails(FSearchResult->GetCheckedResults());
    form.SetProjectConf(FProject.get());
    form.SetAutoClose(autoClose);
    form.SetUnattended(FUnattended);
    FExportStatus = &form;
    // The guard clears the pointer on every exit, exceptions included, so it never outlives the
    // form on the stack.
    const auto forget = qScopeGuard([this] { FExportStatus = nullptr; });
    form.exec();
    // A window that ended before its run began exported nothing.
    return form.IsFinished() ? form.GetResult() : notRun;
}

bool TFormMain::SearchForExport(TNothingFound nothingFound)
{
    if (!SearchMails()) {
        // When FClosed was set during the search, no error log is shown.
        if (!FClosed)
            ShowErrorLogIfAny();
        return false;
    }
    if (FClosed)
        return false;
    if (!HasCheckedMails()) {
        // With TellSearchErrors, the search errors are reported instead of the "no mails" box when
        // TellSearchErrors() reports something; otherwise the box is shown.
        if (!(nothingFound == TNothingFound::TellSearchErrors && TellSearchErrors()))
            Dialogs().Information(this, NoMailsToExport);
        return false;
    }
    return true;
}

void TFormMain::ActionResultExportExecute()
{
    // Ignored while a search is running.
    if (FSearching)
        return;
    RunCommand([this] {
        if (!HasCheckedMails()) {
            Dialogs().Information(this, SelectMailsToExport);
            return;
        }
        if (EditExportSettings())
            RunExport(false);
    });
}

void TFormMain::ActionStartSearchAndExportExecute()
{
    if (FSearching)
        return;
    RunCommand([this] {
        // The short-circuit order means the settings are edited before the search, so cancelling
        // them costs no search.
        if (WarnIfNoTargets() || !EditExportSettings() || !SearchForExport())
            return;
        RunExport(false);
        // The error log is offered after the export as well, since the search may have logged
        // errors.
        ShowErrorLogIfAny();
    });
}

