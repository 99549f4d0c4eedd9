#pragma once

#include "project/ExportRun.h"
#include "project/TSearchResult.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class TProjectConf;

// The modal window that runs one export: "%d / %d" progress, a cancel
// button that becomes the close button once the run has ended, the question
// after a failed mail, the notice after a complete run with failed mails and
// the button that copies those mails raw into a new temporary folder. The
// loop itself is RunExport; this window only shows it.
class TFormExportStatus : public QDialog, private TExportProgress {
    Q_OBJECT
public:
    explicit TFormExportStatus(QWidget* owner = nullptr);
    ~TFormExportStatus() override;

    // Copies hits (their sources stay the caller's and must outlive the
    // window) and shows "0 / n".
    void SetMails(const std::vector<TSearchResultData>& hits);
    // The project whose exporter runs; borrowed.
    void SetProjectConf(TProjectConf* project) { FProjectConf = project; }
    // Closes the window by itself after a complete run.
    void SetAutoClose(bool autoClose) { FAutoClose = autoClose; }
    // Closes the window by itself however the run ends: nobody is there to
    // press the close button.
    void SetUnattended(bool unattended) { FUnattended = unattended; }
    // Tests make the exporter themselves; the project's CreateExporter otherwise.
    void SetExporterMaker(TExporterMaker maker) { FExporterMaker = std::move(maker); }
    // Opens the folder of raw copies (the desktop's file manager by default).
    void SetFolderOpener(std::function<void(const QString&)> opener) { FFolderOpener = std::move(opener); }

    // Bar at position of max, text "position / max".
    void ShowProgress(int max, int position);
    // Cancel while the run goes; close once it has ended.
    void BitBtn1Click();
    // Copies the failed mails raw into a new temporary folder and opens it;
    // says which mails could not be copied because their stores changed,
    // and opens no folder when none was copied.
    void BtnErrorMailClick();

    bool IsFinished() const { return FFinished; }
    bool IsCancelRequested() const { return FCancel; }
    // How the run ended; valid once finished.
    const TExportRunResult& GetResult() const { return FResult; }
    // The folder of the last raw copies ("" before the first, and when
    // nothing could be copied).
    const QString& GetDumpFolder() const { return FDumpFolder; }

    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QPushButton* BitBtn1;
    QPushButton* BtnErrorMail;

public slots:
    // Escape, the close box and hiding the program in the task tray while the
    // run goes only ask it to stop; the window closes once the loop returned.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // As high as the text needs at the window's width, so that no line of
    // it is cut off; the width stays the user's.
    void FitHeightToText();
    void ExportOnIdle();
    void EndRun();
    void MailStarting(int position, int count) override;
    bool MailFailed(int position, const TSearchResultData& hit, const QString& message) override;
    // Asked once for each store: a Yes goes on past that store's other
    // mails that fail because it changed.
    bool MailStoreChanged(int position, const TSearchResultData& hit, const QString& store,
                          const QString& message) override;
    // The closing box after a complete run with failed mails: the stores
    // that changed and that searching again helps, and for other failures
    // that they may be a fault of this program.
    QString FailureNotice() const;

    std::vector<TSearchResultData> FMails;
    TProjectConf* FProjectConf = nullptr;
    bool FStarted = false;
    bool FRunning = false;
    bool FFinished = false;
    bool FCancel = false;
    bool FAutoClose = false;
    bool FUnattended = false;
    TExportRunResult FResult;
    TExporterMaker FExporterMaker;
    std::function<void(const QString&)> FFolderOpener;
    QString FDumpFolder;
    QSet<QString> FGoOnPastStores;
};
