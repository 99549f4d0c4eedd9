#include "ui/UnitFormMain.h"
#include "ui/UnitFormMain_p.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "project/TProjectConf.h"
#include "project/TSearchResult.h"
#include "ui/TAppConfig.h"
#include "ui/TDialogs.h"
#include "ui/TFindResultGrid.h"
#include "ui/TTargetGrid.h"
#include "ui/TTaskTray.h"
#include "ui/UnitFormExport.h"

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>

namespace {

const QString SavedMessage = QStringLiteral("保存しました。");
const QString NotFoundSuffix = QStringLiteral("が見つかりませんでした。");
const QString NotAutoRunWithoutDisplay =
    QStringLiteral("\n自動実行ファイルではないため、画面のない環境では開けません。");

// A path holding a line break cannot be written as one value of the settings
// file: it stays out of the recent lists.
bool IsOneLine(const QString& path)
{
    return !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n'));
}

// A name typed without an extension gets the default one (".qvn" unless
// told); any other name is used as typed.
QString WithProjectExtension(const QString& path, const QString& extension = ProjectExtension)
{
    const QFileInfo info(path);
    if (!info.fileName().isEmpty() && info.suffix().isEmpty() && !path.endsWith(QLatin1Char('.')))
        return path + extension.toLower();
    return path;
}

// A menu caption shows a path as written, "&" included.
QString MenuCaption(QString path)
{
    return path.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void TFormMain::ResetProject()
{
    FFindResultGrid->SetSearchResult(nullptr);
    FSearchResult.reset();
    FTargetGrid->ClearTargets();
    ActionClearConditionExecute();
    FMovingResultRow = true;
    FFindResultGrid->UpdateRowCount();
    FFindResultGrid->SetCurrentCell(1, 1);
    FMovingResultRow = false;
    PanelFindStatus->hide();
    PanelResultButton->hide();
    ActionResultMailPreviewExecute();
    FProject->ClearProject();
}

void TFormMain::SetProjectFileName(const QString& path, bool addHistory)
{
    FProject->SetProjectFileName(path);
    const QString title = QCoreApplication::applicationName();
    setWindowTitle(path.isEmpty() ? title : title + QStringLiteral(" - ") + QFileInfo(path).fileName());
    FTaskTray->SetToolTip(windowTitle());
    if (path.isEmpty())
        return;
    // Another window may have written the file since it was read.
    FAppConfig->LoadSettings();
    if (addHistory && IsOneLine(path))
        FAppConfig->AddHistory(path);
    FAppConfig->SaveSettings();
}

void TFormMain::WriteProjectFile(const QString& path, TProjectConf& project)
{
    const std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
    ini->Clear();
    project.SetKeyword(EditKeyword->text());
    project.SetAnyWord(EditAnyWord->text());
    project.SetNoWord(EditNoWord->text());
    project.SetPlace(ComboBoxPlace->currentIndex());
    project.SetStartDateEnabled(CheckBoxStartDate->isChecked());
    project.SetStartDate(TDateTime::FromQDateTime(QDateTime(DateTimePickerStart->date(), QTime(0, 0))));
    project.SetEndDateEnabled(CheckBoxEndDate->isChecked());
    project.SetEndDate(TDateTime::FromQDateTime(QDateTime(DateTimePickerEnd->date(), QTime(0, 0))));
    project.SaveProject(*ini);
    ini->UpdateFile();
}

void TFormMain::SaveProjectFile(const QString& path, TProjectConf& project, bool updateCaption)
{
    WriteProjectFile(path, project);
    statusBar()->showMessage(SavedMessage);
    if (updateCaption)
        SetProjectFileName(path, true);
}

void TFormMain::ShowProjectConditions()
{
    EditKeyword->setText(FProject->GetKeyword());
    EditAnyWord->setText(FProject->GetAnyWord());
    EditNoWord->setText(FProject->GetNoWord());
    ComboBoxPlace->setCurrentIndex(FProject->GetPlace());
    DateTimePickerStart->setDate(FProject->GetStartDate().ToQDateTime().date());
    CheckBoxStartDate->setChecked(FProject->GetStartDateEnabled());
    DateTimePickerEnd->setDate(FProject->GetEndDate().ToQDateTime().date());
    CheckBoxEndDate->setChecked(FProject->GetEndDateEnabled());
}

void TFormMain::OpenProjectFile(const QString& path, bool fromCommandLine)
{
    if (FSearching)
        return;
    if (!QFileInfo(path).isFile()) {
        Dialogs().Warning(this, path + NotFoundSuffix);
        return;
    }
    try {
        const std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
        ResetProject();
        FProject->LoadProject(*ini);
    } catch (...) {
        // Nothing of a damaged file stays, not even the previous project's name.
        ResetProject();
        SetProjectFileName(QString(), false);
        try {
            throw;
        } catch (const Exception& e) {
            Dialogs().Warning(this, e.Message());
            return;
        }
    }
    const bool addHistory = !(fromCommandLine && FProject->GetAutoExec());
    // Shown before the project is named: should recording the name fail,
    // the next save must not write empty conditions over the file.
    FTargetGrid->UpdateRowCount();
    ShowProjectConditions();
    SetProjectFileName(path, addHistory);
}

void TFormMain::ActionFileNewExecute()
{
    if (FSearching)
        return;
    RunCommand([this] {
        SetProjectFileName(QString(), true);
        ResetProject();
    });
}

namespace {

TFileDialogRequest ProjectDialogRequest(bool save)
{
    TFileDialogRequest request;
    request.Filter = QStringLiteral("設定ファイル(*.qvn);;すべてのファイル (*)");
    request.DefaultSuffix = QStringLiteral("qvn");
    request.ConfirmOverwrite = save;
    return request;
}

} // namespace

void TFormMain::ActionFileOpenExecute()
{
    if (FSearching)
        return;
    const QString path = Dialogs().GetOpenFileName(this, ProjectDialogRequest(false));
    if (path.isEmpty())
        return;
    RunCommand([this, path] { OpenProjectFile(path, false); });
}

void TFormMain::ActionFileSaveAsExecute()
{
    QString path = Dialogs().GetSaveFileName(this, ProjectDialogRequest(true));
    if (path.isEmpty())
        return;
    path = WithProjectExtension(path);
    RunCommand([this, path] {
        // Cleared in the file written; in the open project only once it is written.
        const bool autoExec = FProject->GetAutoExec();
        FProject->SetAutoExec(false);
        try {
            WriteProjectFile(path, *FProject);
        } catch (...) {
            FProject->SetAutoExec(autoExec);
            throw;
        }
        statusBar()->showMessage(SavedMessage);
        SetProjectFileName(path, true);
    });
}

void TFormMain::ActionFileSaveExecute()
{
    const QString path = FProject->GetProjectFileName();
    if (path.isEmpty()) {
        ActionFileSaveAsExecute();
        return;
    }
    RunCommand([this, path] { SaveProjectFile(path, *FProject, true); });
}

void TFormMain::MenuFileClick()
{
    MenuFileReOpen->clear();
    const QStringList& history = FAppConfig->GetHistory();
    for (qsizetype i = 0; i < history.size(); ++i) {
        QAction* item = MenuFileReOpen->addAction(MenuCaption(history.at(i)));
        const int index = static_cast<int>(i);
        item->setData(index);
        connect(item, &QAction::triggered, this, [this, index] { MenuFileReOpenClick(index); });
    }
    MenuFileReOpen->menuAction()->setEnabled(!FSearching && !history.isEmpty());
}

void TFormMain::MenuFileReOpenClick(int index)
{
    if (FSearching)
        return;
    const QStringList& history = FAppConfig->GetHistory();
    if (index < 0 || index >= history.size())
        return;
    // A copy: opening reorders the list.
    const QString path = history.at(index);
    RunCommand([this, path] { OpenProjectFile(path, false); });
}

void TFormMain::ActionFileCreateExecFileExecute()
{
    if (FSearching)
        return;
    RunCommand([this] {
        if (WarnIfNoTargets() || !EditExportSettings())
            return;
        TProjectConf autoRun(*FProject);
        autoRun.SetAutoExec(true);
        TFileDialogRequest request;
        request.Filter = QStringLiteral("自動実行ファイル(*.qvnx);;すべてのファイル (*)");
        request.DefaultSuffix = QStringLiteral("qvnx");
        QString path = Dialogs().GetSaveFileName(this, request);
        if (path.isEmpty())
            return;
        path = WithProjectExtension(path, AutoRunProjectExtension);
        // A read-only file is refused rather than replaced.
        const QFileInfo existing(path);
        if (existing.exists() && !existing.isWritable())
            throw Exception(path + QStringLiteral("\nファイルは読み取り専用です。"));
        SaveProjectFile(path, autoRun, false);
        Dialogs().ShowMessage(this, TMessageKind::Confirmation, QStringLiteral("自動実行ファイルを作成しました。"),
                              TMessageButtons::Ok);
    });
}

bool TFormMain::AutoRun()
{
    if (FSearching)
        return false;
    bool succeeded = false;
    RunCommand([this, &succeeded] {
        if (WarnIfNoTargets())
            return;
        // Checked before anything is read: an unusable setting (no folder,
        // a folder that cannot be made, a broken pattern) must neither export
        // into some other place nor end in an empty run that looks complete.
        const QString refusal = CheckExportSettingsWithoutQuestions(*FProject, this);
        if (!refusal.isEmpty()) {
            Dialogs().Warning(this, refusal);
            return;
        }
        // A moved store must not pass for a day without mail.
        if (!SearchForExport(TNothingFound::TellSearchErrors))
            return;
        const TExportRunResult result = RunExport(true);
        if (TellSearchErrors())
            return;
        succeeded = result.Succeeded();
    });
    return succeeded && !FClosed;
}

void TFormMain::StartCommandLineProject(const QString& path)
{
    RunCommand([this, path] { OpenProjectFile(path, true); });
    if (FProject->GetProjectFileName() != path || !FProject->GetAutoExec())
        return;
    if (AutoRun())
        close();
}

void TFormMain::StartCommandLineProjectUnattended(const QString& path)
{
    auto dialogs = std::make_unique<TUnattendedDialogs>();
    const TUnattendedDialogs& shown = *dialogs;
    bool succeeded = false;
    {
        const TDialogsScope scope(std::move(dialogs));
        if (!QFileInfo(path).isFile()) {
            Dialogs().Warning(this, path + NotFoundSuffix);
        } else {
            RunCommand([this, path] { OpenProjectFile(path, true); });
            const bool opened = shown.Shown() == 0 && FProject->GetProjectFileName() == path;
            // A project without the flag (an empty or damaged file among
            // them) is for a person to work on, and nobody is there: a window
            // left waiting would never end.
            if (opened && !FProject->GetAutoExec())
                Dialogs().Warning(this, path + NotAutoRunWithoutDisplay);
            // Any box a person would have had to read or answer fails the run.
            succeeded = opened && FProject->GetAutoExec() && AutoRun() && shown.Shown() == 0;
        }
    }
    FExitStatus = succeeded ? 0 : 1;
    if (!FClosed)
        close();
}
