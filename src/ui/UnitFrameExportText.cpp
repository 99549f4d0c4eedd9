/*
 * Builds and runs the text export frame. The constructor hands TFrameExportFile the captions,
 * names and ".txt" extension from TextTexts. It then adds a group of header check boxes and a code
 * page row, and BuildFrame places both. The five header boxes and "all" are kept in step by two
 * click handlers. Only the five boxes are stored in the settings, and "all" is worked out from
 * them on load. CheckInput runs the shared settings and folder checks before it checks the code
 * page.
 */
#include "ui/UnitFrameExportText.h"

#include "project/TProjectConf.h"
#include "ui/TDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

TFileFrameTexts TextTexts()
{
    TFileFrameTexts texts;
    texts.Prefix = QStringLiteral("Text");
    texts.Extension = QStringLiteral(".txt");
    texts.GroupCaption = QStringLiteral("テキスト形式(1メール1ファイル)");
    texts.NameTypeHint = QStringLiteral(
        "連番…ファイル名を連番に設定。件名…ファイル名をメールの件名に設定。パラメータ…ファイル名をパラメータにマッチした文字に設定。|"
        "連番…ファイル名を連番に設定。件名…ファイル名をメールの件名に設定。パラメータ…ファイル名をパラメータにマッチした文字に設定。");
    texts.NameTypeLabelName = QStringLiteral("Label4");
    texts.DigitRangeLabelName = QStringLiteral("Label6");
    texts.SelectDirButtonName = QStringLiteral("SpeedButton1");
    texts.SelectDirTitle = QStringLiteral("テキストファイルの保存先フォルダーを選択してください。");
    return texts;
}

// The caption comes in as UTF-16 so the Japanese literals below pass unchanged. The object name
// comes as Latin-1.
QCheckBox* HeaderBox(const char16_t* caption, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromUtf16(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TFrameExportText::TFrameExportText(QWidget* parent)
    : TFrameExportFile(TextTexts(), parent)
{
    setObjectName(QStringLiteral("FrameExportText"));
    GroupBoxHeader = new QGroupBox(QStringLiteral("出力するヘッダの項目(&H)"), FGroupBox);
    GroupBoxHeader->setObjectName(QStringLiteral("GroupBoxHeader"));
    SetExportHint(GroupBoxHeader, QStringLiteral("チェックを入れた項目のみ出力します。|チェックを入れた項目のみ出力します。"));
    CheckBoxHeaderFrom = HeaderBox(u"送信者(From)", "CheckBoxHeaderFrom", GroupBoxHeader);
    CheckBoxHeaderTo = HeaderBox(u"宛先(To)", "CheckBoxHeaderTo", GroupBoxHeader);
    CheckBoxHeaderDate = HeaderBox(u"送信日時(Date)", "CheckBoxHeaderDate", GroupBoxHeader);
    CheckBoxHeaderSubject = HeaderBox(u"件名(Subject)", "CheckBoxHeaderSubject", GroupBoxHeader);
    CheckBoxHeaderOther = HeaderBox(u"その他のヘッダ", "CheckBoxHeaderOther", GroupBoxHeader);
    CheckBoxHeaderAll = HeaderBox(u"すべてのヘッダ", "CheckBoxHeaderAll", GroupBoxHeader);
    auto* headerGrid = new QGridLayout(GroupBoxHeader);
    QCheckBox* const order[] = {CheckBoxHeaderFrom, CheckBoxHeaderTo, CheckBoxHeaderDate,
                                CheckBoxHeaderSubject, CheckBoxHeaderOther, CheckBoxHeaderAll};
    // The boxes fill two rows of three, taking row i/3 and column i%3: From, To and Date on row 0,
    // then Subject, Other and All on row 1.
    for (int i = 0; i < 6; ++i)
        headerGrid->addWidget(order[i], i / 3, i % 3);
    // Each of the five boxes passes itself to the shared handler. These handlers use clicked,
    // which fires on the user's clicks but not on setChecked. So the setChecked calls in
    // LoadFromConf and in both handlers do not set off further handlers.
    for (QCheckBox* box : HeaderBoxes())
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxHeaderFromClick(box); });
    connect(CheckBoxHeaderAll, &QCheckBox::clicked, this, &TFrameExportText::CheckBoxHeaderAllClick);

    ComboBoxCodePage = MakeCodePageList(FGroupBox, &Label1);
    auto* codePageRow = new QHBoxLayout;
    codePageRow->addWidget(Label1);
    codePageRow->addWidget(ComboBoxCodePage);
    codePageRow->addStretch(1);

    BuildFrame(GroupBoxHeader, {FMakeDir, FTimeStamp, FUseParamRegexp}, codePageRow);
}

std::array<QCheckBox*, 5> TFrameExportText::HeaderBoxes() const
{
    return {CheckBoxHeaderFrom, CheckBoxHeaderTo, CheckBoxHeaderDate, CheckBoxHeaderSubject, CheckBoxHeaderOther};
}

bool TFrameExportText::AllHeadersChecked() const
{
    const auto boxes = HeaderBoxes();
    return std::all_of(boxes.begin(), boxes.end(), [](const QCheckBox* box) { return box->isChecked(); });
}

void TFrameExportText::LoadFromConf(const TProjectConf& project)
{
    LoadNaming(project.GetTextNameType(), project.GetTextFormat(), project.GetTextDigit(), project.GetTextSaveDir());
    FTimeStamp->setChecked(project.GetTextTimeStamp());
    FMakeDir->setChecked(project.GetTextMakeDir());
    CheckBoxHeaderFrom->setChecked(project.GetTextHeaderFrom());
    CheckBoxHeaderTo->setChecked(project.GetTextHeaderTo());
    CheckBoxHeaderDate->setChecked(project.GetTextHeaderDate());
    CheckBoxHeaderSubject->setChecked(project.GetTextHeaderSubject());
    CheckBoxHeaderOther->setChecked(project.GetTextHeaderOther());
    // "All" has no stored setting. It is checked exactly when all five loaded headers are on.
    CheckBoxHeaderAll->setChecked(AllHeadersChecked());
    // The stored code page is a position in the list made by MakeCodePageList.
    ComboBoxCodePage->setCurrentIndex(project.GetTextCodePage());
    FUseParamRegexp->setChecked(project.GetTextParamRegex());
    HookSampleRefresh();
    LoadAttachedFileDir(project.GetTextAttachedFileDir());
}

void TFrameExportText::SaveToConf(TProjectConf& project)
{
    project.SetTextNameType(NameType());
    project.SetTextFormat(FFormat->text());
    project.SetTextDigit(SavedDigit());
    project.SetTextSaveDir(FDir->text());
    project.SetTextMakeDir(FMakeDir->isChecked());
    project.SetTextTimeStamp(FTimeStamp->isChecked());
    project.SetTextHeaderFrom(CheckBoxHeaderFrom->isChecked());
    project.SetTextHeaderTo(CheckBoxHeaderTo->isChecked());
    project.SetTextHeaderDate(CheckBoxHeaderDate->isChecked());
    project.SetTextHeaderSubject(CheckBoxHeaderSubject->isChecked());
    project.SetTextHeaderOther(CheckBoxHeaderOther->isChecked());
    project.SetTextCodePage(ComboBoxCodePage->currentIndex());
    project.SetTextParamRegex(FUseParamRegexp->isChecked());
    project.SetTextAttachedFileDir(SavedAttachedFileDir());
}

bool TFrameExportText::CheckInput()
{
    // Before any folder check, the settings pass through CheckSettings together with a way to
    // write this frame's controls into a TProjectConf. If that check fails, the folders are not
    // looked at.
    if (!CheckSettings(TProjectConf::FileTypeText, [this](TProjectConf& project) { SaveToConf(project); }))
        return false;
    switch (CheckFolders()) {
    case TFolderCheck::Refused: return false;
    // With only an attachment folder accepted, no text files are written, so no code page is
    // needed.
    case TFolderCheck::AttachmentsOnly: return true;
    case TFolderCheck::Ready: break;
    }
    return CheckCodePageSelected(this, ComboBoxCodePage);
}

void TFrameExportText::HideFrame()
{
    HideExportFrame(this);
}

void TFrameExportText::ShowFrame(QWidget* parent)
{
    ShowExportFrame(this, parent);
}

void TFrameExportText::ResizeFrame()
{
    FrameResize();
}

void TFrameExportText::CheckBoxHeaderAllClick()
{
    const bool all = CheckBoxHeaderAll->isChecked();
    for (QCheckBox* box : HeaderBoxes()) {
        // Only boxes whose state differs are changed. Because setChecked does not emit clicked,
        // CheckBoxHeaderFromClick does not run for them.
        if (box->isChecked() != all)
            box->setChecked(all);
    }
}

void TFrameExportText::CheckBoxHeaderFromClick(QCheckBox* clicked)
{
    // Clearing any one header while "all" is on clears "all" and stops there, because the other
    // headers cannot all be on now.
    if (!clicked->isChecked() && CheckBoxHeaderAll->isChecked()) {
        CheckBoxHeaderAll->setChecked(false);
        return;
    }
    // For example, with From, To, Date and Subject on, checking Other makes all five on, and "all"
    // is checked to match.
    if (AllHeadersChecked())
        CheckBoxHeaderAll->setChecked(true);
}
