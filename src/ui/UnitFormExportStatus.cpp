#include "ui/UnitFormExportStatus.h"

#include "mail/stores/BasicMailParser.h"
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
#include <QResizeEvent>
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

// The closing box for mails whose stores changed since the search: the
// cause is known, so it says so and what to do instead of asking for the
// mails.
QString StoreChangedNotice(int mails, const QStringList& stores)
{
    QString text = QStringLiteral("%1 通のメールは、検索で読んだ後に変換対象が変更されたため、"
                                  "エクスポートできませんでした。\n")
                       .arg(mails);
    for (const QString& store : stores)
        text += QStringLiteral("「") + store + QStringLiteral("」\n");
    return text + TStoreChangedError::SearchAgain;
}

// The failed-mail copies that could not be made because the stores changed:
// the first few reasons, and how many more.
QString NotCopiedNotice(const QStringList& reasons)
{
    constexpr qsizetype kShown = 10;
    QString text = QStringLiteral("次のメールは、検索で読んだ後に変換対象が変更されたため、コピーできませんでした。");
    for (qsizetype i = 0; i < reasons.size() && i < kShown; ++i)
        text += u'\n' + reasons[i];
    if (reasons.size() > kShown)
        text += QStringLiteral("\nほか %1 通").arg(reasons.size() - kShown);
    return text;
}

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
    FitHeightToText();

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

void TFormExportStatus::FitHeightToText()
{
    // The progress text wraps: the narrower the window, the more lines it
    // takes, which the size the layout proposes does not know. The window
    // takes the height its layout needs at the width it has.
    QLayout* box = layout();
    box->activate();
    setFixedHeight(box->hasHeightForWidth() ? box->totalHeightForWidth(width()) : box->totalSizeHint().height());
}

void TFormExportStatus::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        FitHeightToText();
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
    // The last line: how many mails went out, and how many did not.
    const QString counts = QStringLiteral("%1 通をエクスポートしました（失敗 %2 通）。")
                               .arg(FResult.Exported)
                               .arg(FResult.FailedPositions.size());
    switch (FResult.End) {
    case TExportEnd::Complete: {
        QString text = CompleteText;
        QString lost;
        if (!FResult.LostCharacterPositions.empty()) {
            lost = LostCharactersNotice(int(FResult.LostCharacterPositions.size()));
            text += u'\n' + lost;
        }
        Label1->setText(text + u'\n' + counts);
        FitHeightToText();
        if (!lost.isEmpty())
            Dialogs().Notice(this, lost);
        if (!FResult.FailedPositions.empty()) {
            BtnErrorMail->show();
            Dialogs().Information(this, FailureNotice());
        }
        if (FAutoClose || FUnattended || FCancel)
            done(QDialog::Accepted);
        return;
    }
    case TExportEnd::Cancelled:
        done(QDialog::Rejected);
        return;
    case TExportEnd::Stopped:
        Label1->setText(counts);
        FitHeightToText();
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

bool TFormExportStatus::MailStoreChanged(int, const TSearchResultData&, const QString& store,
                                         const QString& message)
{
    // Once a store is known to have changed, its other moved mails fail for
    // the same reason: the answer given for the first covers them.
    if (FGoOnPastStores.contains(store))
        return true;
    const QString question = QStringLiteral("メールをエクスポートできませんでした。\n") + message
        + QStringLiteral("\n\n続行すると、この変換対象のほかのメールが同じ理由で失敗しても、もう尋ねません。"
                         "\n処理を続行しますか?");
    if (Dialogs().ShowMessage(this, TMessageKind::Warning, question, TMessageButtons::YesNoCancel)
        != TMessageAnswer::Yes)
        return false;
    FGoOnPastStores.insert(store);
    return true;
}

QString TFormExportStatus::FailureNotice() const
{
    const int changed = int(FResult.StoreChangedPositions.size());
    QStringList parts;
    if (changed > 0)
        parts << StoreChangedNotice(changed, FResult.ChangedStores);
    if (int(FResult.FailedPositions.size()) > changed)
        parts << FailedMailsNotice;
    return parts.join(QStringLiteral("\n\n"));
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
    const TFailedMailDump dump = DumpFailedMails(FMails, FResult.FailedPositions);
    FDumpFolder = dump.Folder;
    // Mails whose stores changed cannot be copied as they were searched:
    // said, rather than leaving the user before a folder without them.
    if (!dump.StoreChanged.isEmpty())
        Dialogs().Information(this, NotCopiedNotice(dump.StoreChanged));
    if (!FDumpFolder.isEmpty() && FFolderOpener)
        FFolderOpener(FDumpFolder);
}
