#include "ui/UnitFormExportStatus.h"

#include "platform/Exception.h"
#include "project/TBasicExpoter.h"
#include "project/TProjectConf.h"
#include "ui/TDialogs.h"
#include "ui/TMessagePump.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int DesignClientWidth = 369;
constexpr int DesignClientHeight = 98;

const QString CompleteText = QStringLiteral("エクスポート処理は完了しました。");
const QString FailedMailsNotice = QStringLiteral(
    "エクスポートに失敗したメールがあります。\nソフトウェアの不具合の可能性があります。\n"
    "エラーが発生したメールを送っていただけますと嬉しく思います。");

} // namespace

TFormExportStatus::TFormExportStatus(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("エクスポート"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 0);
    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    BtnErrorMail = new QPushButton(QStringLiteral("変換エラーメールを表示する"), this);
    BtnErrorMail->setObjectName(QStringLiteral("BtnErrorMail"));
    BtnErrorMail->setAutoDefault(false);
    BtnErrorMail->hide();
    BitBtn1 = new QPushButton(QStringLiteral("キャンセル"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnErrorMail);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    resize(DesignClientWidth, DesignClientHeight);
    setFixedHeight(sizeHint().height());

    connect(BitBtn1, &QPushButton::clicked, this, &TFormExportStatus::BitBtn1Click);
    connect(BtnErrorMail, &QPushButton::clicked, this, [this] {
        try {
            BtnErrorMailClick();
        } catch (const Exception& e) {
            Dialogs().Error(this, e.Message());
        }
    });
    FFolderOpener = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

TFormExportStatus::~TFormExportStatus() = default;

void TFormExportStatus::SetMails(const std::vector<TSearchResultData>& hits)
{
    FMails = hits;
    const int count = int(FMails.size());
    ProgressBar1->setRange(0, count);
    ShowProgress(count, 0);
}

void TFormExportStatus::ShowProgress(int max, int position)
{
    ProgressBar1->setValue(position);
    Label1->setText(QString::asprintf("%d / %d", position, max));
}

void TFormExportStatus::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    // Started from the queue once the window is on screen, so that the
    // progress is seen from the first mail on.
    QTimer::singleShot(0, this, &TFormExportStatus::ExportOnIdle);
}

void TFormExportStatus::ExportOnIdle()
{
    if (FRunning || FFinished)
        return;
    FRunning = true;
    MessagePump().ProcessMessagesNow();
    if (FExporterMaker)
        FResult = RunExport(FExporterMaker, FMails, *this, FCancel);
    else if (FProjectConf != nullptr)
        FResult = RunExport(*FProjectConf, FMails, *this, FCancel);
    else
        FResult = RunExport([] { return std::unique_ptr<TBasicExpoter>(); }, FMails, *this, FCancel);
    FRunning = false;
    EndRun();
}

void TFormExportStatus::EndRun()
{
    FFinished = true;
    BitBtn1->setText(QStringLiteral("閉じる(&C)"));
    switch (FResult.End) {
    case TExportEnd::Complete:
        Label1->setText(CompleteText);
        if (!FResult.LostCharacterPositions.empty()) {
            const QString notice = LostCharactersNotice(int(FResult.LostCharacterPositions.size()));
            Label1->setText(CompleteText + u'\n' + notice);
            setFixedHeight(sizeHint().height());
            Dialogs().Notice(this, notice);
        }
        if (!FResult.FailedPositions.empty()) {
            BtnErrorMail->show();
            Dialogs().Information(this, FailedMailsNotice);
        }
        if (FAutoClose || FUnattended || FCancel)
            done(QDialog::Accepted);
        return;
    case TExportEnd::Cancelled:
        done(QDialog::Rejected);
        return;
    case TExportEnd::Stopped:
        break;
    case TExportEnd::Failed:
        // Shown once the loop is out of the way; the window stays, so the
        // failure is seen where the export was watched.
        Dialogs().Error(this, FResult.Error);
        break;
    }
    if (FUnattended || FCancel)
        done(QDialog::Rejected);
}

void TFormExportStatus::MailStarting(int position, int count)
{
    ShowProgress(count, position + 1);
    MessagePump().ProcessMessages();
}

bool TFormExportStatus::MailFailed(int, const TSearchResultData&, const QString& message)
{
    const QString question =
        QStringLiteral("ファイルの作成に失敗しました。\n") + message + QStringLiteral("\n\n処理を続行しますか?");
    return Dialogs().ShowMessage(this, TMessageKind::Warning, question, TMessageButtons::YesNoCancel)
        == TMessageAnswer::Yes;
}

void TFormExportStatus::BitBtn1Click()
{
    if (FFinished) {
        done(QDialog::Rejected);
        return;
    }
    FCancel = true;
}

void TFormExportStatus::reject()
{
    BitBtn1Click();
}

void TFormExportStatus::closeEvent(QCloseEvent* event)
{
    if (FFinished || !FRunning) {
        QDialog::closeEvent(event);
        return;
    }
    FCancel = true;
    event->ignore();
}

void TFormExportStatus::BtnErrorMailClick()
{
    FDumpFolder = DumpFailedMails(FMails, FResult.FailedPositions);
    if (FFolderOpener)
        FFolderOpener(FDumpFolder);
}
