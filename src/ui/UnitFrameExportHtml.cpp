/*
 * Builds and runs the HTML export frame. The constructor lays out a folder field with a browse
 * button, a per-source folder box and a code page list. LoadFromConf and SaveToConf move the three
 * HTML settings between those controls and a TProjectConf. CheckInput checks the folder before the
 * code page.
 */
#include "ui/UnitFrameExportHtml.h"

#include "project/TProjectConf.h"
#include "ui/TDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrameExportHtml::TFrameExportHtml(QWidget* parent)
    : TExportFrame(parent)
{
    setObjectName(QStringLiteral("FrameExportHtml"));
    GroupBoxHtml = new QGroupBox(QStringLiteral("HTML形式"), this);
    GroupBoxHtml->setObjectName(QStringLiteral("GroupBoxHtml"));

    const QString dirHint = QStringLiteral(
        "エクスポートしたメールを保存するフォルダを指定します。|エクスポートしたメールを保存するフォルダを指定します。");
    LabelHtmlDir = new QLabel(QStringLiteral("保存先フォルダ(&D)"), GroupBoxHtml);
    LabelHtmlDir->setTextFormat(Qt::PlainText);
    LabeledEditHtmlDir = new QLineEdit(GroupBoxHtml);
    LabeledEditHtmlDir->setObjectName(QStringLiteral("LabeledEditHtmlDir"));
    LabelHtmlDir->setBuddy(LabeledEditHtmlDir);
    BtnHtmlDir = new QPushButton(QStringLiteral("参照(&R)"), GroupBoxHtml);
    BtnHtmlDir->setObjectName(QStringLiteral("BtnHtmlDir"));
    SetExportHint(LabeledEditHtmlDir, dirHint);
    SetExportHint(BtnHtmlDir, dirHint);

    CheckBoxHtmlMakeDir = new QCheckBox(QStringLiteral("変換対象ごとにフォルダを作成する(&F)"), GroupBoxHtml);
    CheckBoxHtmlMakeDir->setObjectName(QStringLiteral("CheckBoxHtmlMakeDir"));
    SetExportHint(CheckBoxHtmlMakeDir, QStringLiteral(
        "チェックを入れると、変換対象ごとにフォルダを作成し、エクスポートします。|"
        "チェックを入れると、変換対象ごとにフォルダを作成し、エクスポートします。"));

    // MakeCodePageList also sets Label1, which the grid below places above the list.
    ComboBoxCodePage = MakeCodePageList(GroupBoxHtml, &Label1);

    // The grid has two columns: the field, box and list sit in column 0, and the browse button
    // sits beside the field in column 1.
    auto* grid = FillFrameWithGroup(this, GroupBoxHtml);
    grid->addWidget(LabelHtmlDir, 0, 0, 1, 2);
    grid->addWidget(LabeledEditHtmlDir, 1, 0);
    grid->addWidget(BtnHtmlDir, 1, 1);
    grid->addWidget(CheckBoxHtmlMakeDir, 2, 0, 1, 2);
    grid->addWidget(Label1, 3, 0, 1, 2);
    grid->addWidget(ComboBoxCodePage, 4, 0, Qt::AlignLeft);
    // Row 5 is left empty and takes all spare height, so the controls stay packed at the top.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);

    connect(BtnHtmlDir, &QPushButton::clicked, this, &TFrameExportHtml::BtnHtmlDirClick);
}

void TFrameExportHtml::LoadFromConf(const TProjectConf& project)
{
    LabeledEditHtmlDir->setText(project.GetHtmlSaveDir());
    CheckBoxHtmlMakeDir->setChecked(project.GetHtmlMakeDir());
    // The code page is stored as a position in the list, so the setting keeps its meaning only
    // while the list order stays the same.
    ComboBoxCodePage->setCurrentIndex(project.GetHtmlCodePage());
}

void TFrameExportHtml::SaveToConf(TProjectConf& project)
{
    project.SetHtmlSaveDir(LabeledEditHtmlDir->text());
    project.SetHtmlMakeDir(CheckBoxHtmlMakeDir->isChecked());
    project.SetHtmlCodePage(ComboBoxCodePage->currentIndex());
}

bool TFrameExportHtml::CheckInput()
{
    // Focus goes back to the folder field only when the folder is missing and cannot be made or
    // was refused; a code page problem is left to CheckCodePageSelected.
    if (!MakeMissingFolder(this, LabeledEditHtmlDir->text(),
                           QStringLiteral("保存先フォルダが見つかりません。\n作成しますか？"),
                           QStringLiteral("保存先フォルダの作成に失敗しました。"))) {
        LabeledEditHtmlDir->setFocus();
        return false;
    }
    return CheckCodePageSelected(this, ComboBoxCodePage);
}

void TFrameExportHtml::BtnHtmlDirClick()
{
    // The dialog is opened over the top-level window and is given no starting folder. An empty
    // result means it was cancelled, and the field keeps its text.
    const QString chosen = Dialogs().GetExistingDirectory(window(), QStringLiteral("保存先フォルダの選択"), QString());
    if (!chosen.isEmpty())
        LabeledEditHtmlDir->setText(chosen);
}
