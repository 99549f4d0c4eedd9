/*
 * Configures the shared file-export frame for eml output and adds a check box for keeping one of
 * the mails that share a Message-Id. TFrameExportFile supplies the naming, folder and option
 * widgets from the texts of EmlTexts; this frame maps them to and from TExportEmlConf and chooses
 * which check boxes BuildFrame lays out. CheckInput runs the shared settings check on the current
 * values, then the folder checks, and fails only when a folder check is refused.
 */
#include "ui/UnitFrameExportEml.h"

#include "project/TProjectConf.h"
#include "ui/TBasicFrameExport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Captions, hints and object names the base frame gives its widgets; Prefix and Extension set the
// eml-specific file naming.
TFileFrameTexts EmlTexts()
{
    TFileFrameTexts texts;
    texts.Prefix = QStringLiteral("Eml");
    texts.Extension = QStringLiteral(".eml");
    texts.GroupCaption = QStringLiteral("eml形式(1メール1ファイル)");
    texts.NameTypeHint = QStringLiteral(
        "連番…ファイル名を連番に設定。件名…ファイル名をメールの件名に設定|"
        "連番…ファイル名を連番に設定。件名…ファイル名をメールの件名に設定");
    texts.NameTypeLabelName = QStringLiteral("Label2");
    texts.DigitRangeLabelName = QStringLiteral("Label3");
    texts.SelectDirButtonName = QStringLiteral("BtnEmlSelectDir");
    texts.SelectDirTitle = QStringLiteral("emlファイルの保存先フォルダーを選択してください。");
    return texts;
}

} // namespace

TFrameExportEml::TFrameExportEml(QWidget* parent)
    : TFrameExportFile(EmlTexts(), parent)
{
    setObjectName(QStringLiteral("FrameExportEml"));
    // Placed in the base frame's group box so BuildFrame can lay it out with the shared options.
    CheckBoxEmlSkipSameMail = new QCheckBox(QStringLiteral("同じメールがあるときは一方のメールだけ保存する(&Y)"), FGroupBox);
    CheckBoxEmlSkipSameMail->setObjectName(QStringLiteral("CheckBoxEmlSkipSameMail"));
    SetExportHint(CheckBoxEmlSkipSameMail,
                  QStringLiteral("チェックを入れると、同じMessage-Idのメールがあるときは一方のメールだけ保存します。"));
    // Lays out these check boxes in list order with the base frame's widgets; both other arguments
    // are null.
    BuildFrame(nullptr, {FMakeDir, FTimeStamp, FUseParamRegexp, CheckBoxEmlSkipSameMail}, nullptr);
}

void TFrameExportEml::LoadFromConf(const TExportEmlConf& conf)
{
    LoadNaming(conf.GetEmlNameType(), conf.GetEmlFormat(), conf.GetEmlDigit(), conf.GetEmlSaveDir());
    FTimeStamp->setChecked(conf.GetEmlTimeStamp());
    FMakeDir->setChecked(conf.GetEmlMakeDir());
    FUseParamRegexp->setChecked(conf.GetEmlUseParamRegexp());
    CheckBoxEmlSkipSameMail->setChecked(conf.GetEmlSkipSameMail());
    LoadAttachedFileDir(conf.GetEmlAttachedFileDir());
    // Requested after every field is loaded, so the samples reflect the loaded naming settings.
    RefreshSamplesOnIdle();
}

void TFrameExportEml::SaveToConf(TExportEmlConf& conf) const
{
    conf.SetEmlNameType(NameType());
    conf.SetEmlFormat(FFormat->text());
    conf.SetEmlDigit(SavedDigit());
    conf.SetEmlSaveDir(FDir->text());
    conf.SetEmlMakeDir(FMakeDir->isChecked());
    conf.SetEmlTimeStamp(FTimeStamp->isChecked());
    conf.SetEmlUseParamRegexp(FUseParamRegexp->isChecked());
    conf.SetEmlSkipSameMail(CheckBoxEmlSkipSameMail->isChecked());
    conf.SetEmlAttachedFileDir(SavedAttachedFileDir());
}

bool TFrameExportEml::CheckInput()
{
    // The lambda passes a TProjectConf to the SaveToConf that takes a TExportEmlConf, so the check
    // sees the frame's unsaved values in a full project.
    if (!CheckSettings(TProjectConf::FileTypeEml, [this](TProjectConf& project) { SaveToConf(project); }))
        return false;
    // The attachment folder is made by the attachment writers when needed.
    return CheckFolders() != TFolderCheck::Refused;
}

void TFrameExportEml::HideFrame()
{
    // Hiding and showing are handled by the shared export-frame helpers.
    HideExportFrame(this);
}

void TFrameExportEml::ShowFrame(QWidget* parent)
{
    ShowExportFrame(this, parent);
}
