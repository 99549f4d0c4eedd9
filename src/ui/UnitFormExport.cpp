/*
 * A dialog where a format is picked from a list and its options are edited in one frame per
 * format. The position of each frame in FFrames equals its position in the combo box.
 * SetProjectConf loads every frame from the bound project. ComboBoxFileTypeChange shows only the
 * selected frame, and BtnOkClick checks that frame and saves only it together with the file type.
 * CheckExportSettingsWithoutQuestions builds the same form, never shown, on a copy of the project
 * and runs the selected frame's check with a dialogs object that answers every question itself.
 */
#include "ui/UnitFormExport.h"

#include "project/TProjectConf.h"
#include "ui/HelpFile.h"
#include "ui/TDialogs.h"
#include "ui/UnitFrameExportAttachedFile.h"
#include "ui/UnitFrameExportCsv.h"
#include "ui/UnitFrameExportHtml.h"
#include "ui/UnitFrameExportText.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QUrl>
#include <QVBoxLayout>

TFrameExportEmlEx::TFrameExportEmlEx(QWidget* parent)
    : TFrameExportEml(parent)
{
}

void TFrameExportEmlEx::LoadFromConf(const TProjectConf& project)
{
    TFrameExportEml::LoadFromConf(project);
}

bool TFrameExportEmlEx::CheckInput()
{
    return TFrameExportEml::CheckInput();
}

void TFrameExportEmlEx::SaveToConf(TProjectConf& project)
{
    TFrameExportEml::SaveToConf(project);
}

void TFrameExportEmlEx::HideFrame()
{
    TFrameExportEml::HideFrame();
}

void TFrameExportEmlEx::ShowFrame(QWidget* parent)
{
    TFrameExportEml::ShowFrame(parent);
}

void TFrameExportEmlEx::ResizeFrame()
{
    FrameResize();
}

TFormExport::TFormExport(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormExport"));
    setWindowTitle(QStringLiteral("エクスポート条件"));
    setSizeGripEnabled(true);
    resize(557, 524);

    PanelTop = new QWidget(this);
    Label1 = new QLabel(QStringLiteral("出力形式(&T)"), PanelTop);
    Label1->setTextFormat(Qt::PlainText);
    ComboBoxFileType = new QComboBox(PanelTop);
    ComboBoxFileType->setObjectName(QStringLiteral("ComboBoxFileType"));
    ComboBoxFileType->addItems({QStringLiteral("eml形式(1メール1ファイル)"), QStringLiteral("テキスト形式(1メール1ファイル)"),
                                QStringLiteral("CSV形式"), QStringLiteral("HTML形式"), QStringLiteral("添付ファイルのみ")});
    SetExportHint(ComboBoxFileType, QStringLiteral(
        "エクスポートするファイルの形式を選択します。|エクスポートするファイルの形式を選択します。"));
    Label1->setBuddy(ComboBoxFileType);
    auto* top = new QHBoxLayout(PanelTop);
    top->addWidget(Label1);
    top->addWidget(ComboBoxFileType);
    top->addStretch(1);

    PanelFrame = new QFrame(this);
    PanelFrame->setObjectName(QStringLiteral("PanelFrame"));
    PanelFrame->setFrameShape(QFrame::NoFrame);
    auto* frames = new QVBoxLayout(PanelFrame);
    frames->setContentsMargins(8, 0, 8, 0);

    PanelButtom = new QWidget(this);
    BtnOk = new QPushButton(QStringLiteral("OK"), PanelButtom);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    SetExportHint(BtnOk, QStringLiteral("指定された設定でエクスポートします。|指定された設定でエクスポートします。"));
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), PanelButtom);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    SetExportHint(BtnCancel, QStringLiteral("エクスポート処理を中止します。|エクスポート処理を中止します。"));
    BtnHelp = new QPushButton(QStringLiteral("ヘルプ(&H)"), PanelButtom);
    BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
    SetExportHint(BtnHelp, QStringLiteral("ヘルプを表示します。|ヘルプを表示します。"));
    auto* buttons = new QHBoxLayout(PanelButtom);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnHelp);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelTop);
    // The stretch factor 1 gives the frame panel all extra height when the window grows; the top
    // row, buttons and status bar keep their size.
    layout->addWidget(PanelFrame, 1);
    layout->addWidget(PanelButtom);
    layout->addWidget(StatusBar1);

    // List order is file-type order; the panel owns the frames.
    const auto add = [this](auto* frame) {
        // Every frame starts hidden, so none shows until ComboBoxFileTypeChange picks one.
        frame->hide();
        FFrames.push_back(frame);
    };
    add(new TFrameExportEmlEx(PanelFrame));
    add(new TFrameExportText(PanelFrame));
    add(new TFrameExportCsv(PanelFrame));
    add(new TFrameExportHtml(PanelFrame));
    add(new TFrameExportAttachedFile(PanelFrame));

    // activated is emitted only when the user picks an item, not on setCurrentIndex, so code that
    // sets the index itself calls ComboBoxFileTypeChange afterwards.
    connect(ComboBoxFileType, &QComboBox::activated, this, &TFormExport::ComboBoxFileTypeChange);
    connect(BtnOk, &QPushButton::clicked, this, &TFormExport::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnHelp, &QPushButton::clicked, this, &TFormExport::BtnHelpClick);

    ComboBoxFileType->setCurrentIndex(0);
    // The explicit call shows the EML frame at once, because the setCurrentIndex above emits no
    // activated.
    ComboBoxFileTypeChange();
}

void TFormExport::SetProjectConf(TProjectConf* project)
{
    FProjectConf = project;
    ComboBoxFileType->setCurrentIndex(project->GetFileType());
    // All frames load, not only the selected one, so switching format in the list shows the
    // project's values for that format too.
    for (TBasicFrameExport* frame : FFrames)
        frame->LoadFromConf(*project);
    ComboBoxFileTypeChange();
}

void TFormExport::ComboBoxFileTypeChange()
{
    // Hiding all frames first means at most one frame is visible, whatever was shown before.
    for (TBasicFrameExport* frame : FFrames)
        frame->HideFrame();
    const int position = ComboBoxFileType->currentIndex();
    // With no selection (index -1) or an index past the five frames, every frame stays hidden.
    if (position < 0 || position >= int(FFrames.size()))
        return;
    FFrames[std::size_t(position)]->ShowFrame(PanelFrame);
    FFrames[std::size_t(position)]->ResizeFrame();
}

void TFormExport::BtnOkClick()
{
    const int position = ComboBoxFileType->currentIndex();
    // Without a bound project, or with an out-of-range selection, OK does nothing and the dialog
    // stays open.
    if (FProjectConf == nullptr || position < 0 || position >= int(FFrames.size()))
        return;
    TBasicFrameExport* frame = FFrames[std::size_t(position)];
    // A refused check leaves the dialog open and writes nothing to the project.
    if (!frame->CheckInput())
        return;
    // The file type is written only after the check passes. Edits made in the frames that are not
    // visible are not saved.
    FProjectConf->SetFileType(position);
    frame->SaveToConf(*FProjectConf);
    accept();
}

void TFormExport::BtnHelpClick()
{
    const QString help = ApplicationHelpFile();
    // The help opens only when the path names an existing file; otherwise the click does nothing.
    if (QFileInfo(help).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

bool TFormExport::event(QEvent* event)
{
    // Status tips from the child widgets reach the dialog as StatusTip events; they are shown in
    // StatusBar1 and consumed here.
    if (event->type() == QEvent::StatusTip) {
        StatusBar1->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

namespace {

// Consents to every question and keeps every other box's text.
class TConsentingDialogs : public TDialogs {
public:
    // The texts of warning and error boxes, in the order they were raised; these are what made the
    // check refuse.
    QStringList Refusals;

    TMessageAnswer ShowMessage(QWidget*, TMessageKind kind, const QString& text, TMessageButtons buttons) override
    {
        // Any Yes/No/Cancel question is taken as consent and answered Yes, without being recorded.
        if (buttons == TMessageButtons::YesNoCancel)
            return TMessageAnswer::Yes;
        // Information and confirmation texts are dropped; every other kind counts as a refusal.
        if (kind != TMessageKind::Information && kind != TMessageKind::Confirmation)
            Refusals << text;
        return TMessageAnswer::Ok;
    }
    // The file and folder pickers return an empty name without showing anything.
    QString GetOpenFileName(QWidget*, const TFileDialogRequest&) override { return QString(); }
    QString GetSaveFileName(QWidget*, const TFileDialogRequest&) override { return QString(); }
    QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return QString(); }
};

} // namespace

QString CheckExportSettingsWithoutQuestions(const TProjectConf& project, QWidget* owner)
{
    const int fileType = project.GetFileType();
    // A file type outside 0 to FileTypeAttachedFile returns a fixed message without building the
    // form.
    if (fileType < 0 || fileType > TProjectConf::FileTypeAttachedFile)
        return QStringLiteral("実装されていません。");
    // Each frame's check runs the export settings check (ExportSettingsProblem)
    // over what it loaded, then asks its questions. The frames write back only on OK, which never comes: a copy keeps even
    // a frame's loading from touching the project.
    TProjectConf copy(project);
    // The form is never shown; it only serves to run the frames' own loading and checks.
    TFormExport form(owner);
    form.SetProjectConf(&copy);
    auto dialogs = std::make_unique<TConsentingDialogs>();
    // The reference is taken before the unique_ptr is moved into scope, so Refusals can still be
    // read while the check runs and after it.
    TConsentingDialogs& seen = *dialogs;
    const TDialogsScope scope(std::move(dialogs));
    if (form.Frame(fileType)->CheckInput())
        return QString();
    // For example, two refusals "A" and "B" give "A\nB". A check that failed without raising any
    // warning or error gets the fixed message instead.
    return seen.Refusals.isEmpty() ? QStringLiteral("エクスポートの設定を使えません。")
                                   : seen.Refusals.join(QLatin1Char('\n'));
}
