/*
 * Runs a mail search from the main window and reports its progress. SearchMails reads the
 * condition controls into a search object, drops any earlier result, resets the counters and
 * progress bars, then passes the project's targets to RunSearch with the form itself as the
 * receiver of progress calls. TargetStarted, MailCountKnown, MailStarted and MailSearched update
 * the shared counters FTargetPos, FTargetMax, FMailPos, FMailMax and FHitCount, which ShowStatus
 * prints. A scope guard runs EndSearch to make the window idle again. Errors gathered in the
 * shared error log during a run are shown afterwards by ShowErrorLogIfAny or TellSearchErrors.
 */
#include "ui/UnitFormMain.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/TrimControl.h"
#include "mail/stores/ExportTarget.h"
#include "project/TProjectConf.h"
#include "project/TSearchMail.h"
#include "project/TSearchResult.h"
#include "mail/stores/BasicMailParser.h"
#include "text/StringUtility.h"
#include "text/Utility.VclUtils.h"
#include "ui/ProgramEntry.h"
#include "ui/TDialogs.h"
#include "ui/TErrorLog.h"
#include "ui/TFindResultGrid.h"
#include "ui/TMessagePump.h"
#include "ui/UiHooks.h"
#include "ui/UnitFormErrorLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

// Returns true only when the log held errors and its window was brought up, so a caller can stop
// there; an empty log shows nothing.
bool TFormMain::ShowErrorLogIfAny()
{
    if (TErrorLog::GetInstance().GetList().isEmpty())
        return false;
    FFormErrorLog->ShowLog();
    FFormErrorLog->show();
    FFormErrorLog->raise();
    return true;
}

QString TFormMain::GetNoTargetMessage() const
{
    // An empty string means there are targets; callers test emptiness, not the wording.
    return FProject->GetTargets()->empty() ? QStringLiteral("変換対象がありません。") : QString();
}

bool TFormMain::WarnIfNoTargets()
{
    // True means the user has been told and the command must stop.
    const QString message = GetNoTargetMessage();
    if (message.isEmpty())
        return false;
    Dialogs().Information(this, message);
    return true;
}

bool TFormMain::TellSearchErrors()
{
    const QStringList& log = TErrorLog::GetInstance().GetList();
    // When unattended, the whole log also goes into one warning, one error per line; the return
    // value still tells only whether any error was logged.
    if (FUnattended && !log.isEmpty())
        Dialogs().Warning(this, log.join(QLatin1Char('\n')));
    return ShowErrorLogIfAny();
}

void TFormMain::ActionStartSearchExecute()
{
    if (FSearching)
        return;
    // Errors of the program's own Exception type are shown as information; any other exception
    // goes to ShowException.
    try {
        if (WarnIfNoTargets())
            return;
        SearchMails();
    } catch (const Exception& e) {
        Dialogs().Information(this, e.Message());
    } catch (...) {
        ShowException(std::current_exception());
    }
    // A window closed during the search shows nothing more.
    if (!FClosed)
        ShowErrorLogIfAny();
}

void TFormMain::ActionExportCancelExecute()
{
    // Only raises the flag; the search stops wherever the flag is next read.
    FCancel = true;
}

TSearchMail TFormMain::ReadConditions() const
{
    TSearchMail conditions;
    // Each text condition passes through TrimControl first; the start date is taken at midnight.
    conditions.SetKeyword(TrimControl(EditKeyword->text()));
    conditions.SetAnyWord(TrimControl(EditAnyWord->text()));
    conditions.SetNoWord(TrimControl(EditNoWord->text()));
    conditions.SetPlace(ComboBoxPlace->currentIndex());
    conditions.SetStartDate(CheckBoxStartDate->isChecked(),
                            TDateTime::FromQDateTime(
                                QDateTime(DateTimePickerStart->date(), QTime(0, 0))));
    // The whole end day counts, whatever time the picker held.
    conditions.SetEndDate(CheckBoxEndDate->isChecked(),
                          TDateTime::FromQDateTime(
                              QDateTime(DateTimePickerEnd->date(), QTime(23, 59, 59, 999))));
    return conditions;
}

bool TFormMain::SearchMails()
{
    // The hourglass stays for the whole call, through RunSearch.
    const auto hourglass = TUtility::CreateCursorHourGlass(crHourGlass);
    FCancel = false;
    PanelResultButton->hide();
    // FSearching is set before UpdateCommandStates so the search commands are disabled for the
    // run.
    FSearching = true;
    UpdateCommandStates();
    // Every way out, an escaping exception included, leaves the window idle
    // again: no progress panel left up, no search command disabled for good.
    auto idleAgain = qScopeGuard([this] { EndSearch(); });
    // Emptied for each search, so only this run's errors are shown afterwards.
    TErrorLog::GetInstance().GetList().clear();

    const TSearchMail conditions = ReadConditions();

    // The grid lets go of the old result before it is freed; the row moves with FMovingResultRow
    // set so ResultRowChanged does not preview, and the preview call then finds no result and
    // clears.
    if (FSearchResult) {
        FFindResultGrid->SetSearchResult(nullptr);
        FSearchResult.reset();
        FMovingResultRow = true;
        FFindResultGrid->SetCurrentCell(1, 1);
        FMovingResultRow = false;
        ActionResultMailPreviewExecute();
    }
    FSearchResult = std::make_unique<TSearchResult>();
    FSearchResult->SetSearchMail(conditions);
    // The grid gets the new, still empty result before messages are processed, so it draws empty
    // rows.
    FFindResultGrid->SetSearchResult(FSearchResult.get());
    FFindResultGrid->UpdateRowsWhileSearching();
    MessagePump().ProcessMessagesNow();

    FTargetMax = static_cast<int>(FProject->GetTargets()->size());
    FTargetPos = 0;
    FMailPos = 0;
    FMailMax = 0;
    FHitCount = 0;
    // max(...,1) keeps the range non-empty: with no targets the bar reads 0 of 1.
    ProgressBarTarget->setRange(0, std::max(FTargetMax, 1));
    ProgressBarTarget->setValue(0);
    ProgressBarMail->setRange(0, 1);
    ProgressBarMail->setValue(0);
    PanelFindStatus->show();

    // Each target builds its own parser, with the window's parse options.
    const TMailSourceFactory createSource = [](const TExportTarget& target) {
        return target.CreateParser(UiMailParseOptions());
    };
    return RunSearch(*FSearchResult, *FProject->GetTargets(), *this, createSource,
                     FSearchThreads);
}

void TFormMain::TargetStarted(int targetPos)
{
    // A new target starts with its mail count unknown (0 of 0) until MailCountKnown.
    FTargetPos = targetPos;
    ProgressBarTarget->setValue(targetPos);
    FMailPos = 0;
    FMailMax = 0;
}

void TFormMain::MailCountKnown(int mailCount)
{
    FMailMax = mailCount;
    // With 0 mails the range is 0 to 1, so the bar shows empty rather than busy.
    ProgressBarMail->setRange(0, std::max(FMailMax, 1));
    ProgressBarMail->setValue(0);
    ShowStatus();
}

void TFormMain::MailStarted(int mailPos)
{
    FMailPos = mailPos;
    ProgressBarMail->setValue(mailPos);
}

void TFormMain::MailSearched(bool hit)
{
    // The grid is refreshed only on a hit; every mail refreshes the status text.
    if (hit) {
        ++FHitCount;
        FFindResultGrid->UpdateRowsWhileSearching();
    }
    ShowStatus();
}

void TFormMain::ProcessMessages()
{
    MessagePump().ProcessMessages();
}

void TFormMain::EndSearch()
{
    // Preview errors are swallowed so the rest of the restore always runs.
    try {
        FFindResultGrid->UpdateRowCount();
        FMovingResultRow = true;
        FFindResultGrid->SetCurrentCell(1, 1);
        FMovingResultRow = false;
        ActionResultMailPreviewExecute();
    } catch (...) {
        // Restoring the window must go on; the preview reports its own failures.
    }
    // Cleared again in case an exception left it set.
    FMovingResultRow = false;
    PanelFindStatus->hide();
    // The result buttons show only when the search found something.
    PanelResultButton->setVisible(FSearchResult && !FSearchResult->GetResults()->empty());
    FSearching = false;
    UpdateCommandStates();
    MessagePump().ProcessMessagesNow();
}

void TFormMain::ShowStatus()
{
    // All five counters are int, matching the %d fields.
    StaticTextStatus->setText(QString::asprintf(
        "変換対象( %d / %d ) メール数( %d / %d ) ヒット数 ( %d )", FTargetPos, FTargetMax, FMailPos,
        FMailMax, FHitCount));
}

void TFormMain::LogError(const QString& message)
{
    // Appends to the list that SearchMails empties at the start of each run.
    TErrorLog::GetInstance().GetList().append(message);
}

