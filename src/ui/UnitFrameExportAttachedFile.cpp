/*
 * Builds the attachments-only export frame, a folder line edit with a browse button in one group
 * box, and maps the edit to and from TProjectConf::ExportAttachedFileOnly. CheckInput first has
 * the shared settings check judge the project as SaveToConf would fill it, then offers to create a
 * missing folder. The browse button fills the edit through PickFolderInto.
 */
#include "ui/UnitFrameExportAttachedFile.h"

#include "project/TProjectConf.h"
#include "ui/TDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrameExportAttachedFile::TFrameExportAttachedFile(QWidget* parent)
    : TExportFrame(parent)
{
    setObjectName(QStringLiteral("FrameExportAttachedFile"));
    GroupBox1 = new QGroupBox(QStringLiteral("添付ファイルのみ"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    LabelTextAttachedFileDir = new QLabel(QStringLiteral("添付ファイルの保存先"), GroupBox1);
    // Plain text, so the caption is never read as rich text.
    LabelTextAttachedFileDir->setTextFormat(Qt::PlainText);
    EditTextAttachedFileDir = new QLineEdit(GroupBox1);
    EditTextAttachedFileDir->setObjectName(QStringLiteral("EditTextAttachedFileDir"));
    EditTextAttachedFileDir->setPlaceholderText(QStringLiteral("添付ファイルを保存するフォルダー"));
    SetExportHint(EditTextAttachedFileDir, QStringLiteral("添付ファイルを保存するフォルダー"));
    LabelTextAttachedFileDir->setBuddy(EditTextAttachedFileDir);
    BtnTextAttachedFileDir = new QPushButton(QStringLiteral("参照"), GroupBox1);
    BtnTextAttachedFileDir->setObjectName(QStringLiteral("BtnTextAttachedFileDir"));
    SetExportHint(BtnTextAttachedFileDir, QStringLiteral("添付ファイルを保存するフォルダーを指定します。"));

    // The label spans both columns; the edit takes the stretching column and row 2 soaks up spare
    // height, keeping the controls at the top.
    auto* grid = FillFrameWithGroup(this, GroupBox1);
    grid->addWidget(LabelTextAttachedFileDir, 0, 0, 1, 2);
    grid->addWidget(EditTextAttachedFileDir, 1, 0);
    grid->addWidget(BtnTextAttachedFileDir, 1, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);

    connect(BtnTextAttachedFileDir, &QPushButton::clicked, this,
            &TFrameExportAttachedFile::BtnTextAttachedFileDirClick);
}

void TFrameExportAttachedFile::LoadFromConf(const TProjectConf& project)
{
    EditTextAttachedFileDir->setText(project.ExportAttachedFileOnly);
}

void TFrameExportAttachedFile::SaveToConf(TProjectConf& project)
{
    project.ExportAttachedFileOnly = EditTextAttachedFileDir->text();
}

bool TFrameExportAttachedFile::CheckInput()
{
    // True means a problem was found and already shown; the lambda lets the check see the frame's
    // unsaved values by filling a project with them.
    if (WarnExportSettingsProblem(this, TProjectConf::FileTypeAttachedFile,
                                  [this](TProjectConf& project) { SaveToConf(project); }))
        return false;
    const QString folder = EditTextAttachedFileDir->text();
    // The frame passes only when MakeMissingFolder reports success; it asks with the first message
    // before creating an absent folder and reports a failed creation with the second.
    return MakeMissingFolder(this, folder, QStringLiteral("添付ファイルの保存先フォルダが見つかりません。\n作成しますか？"),
                             QStringLiteral("添付ファイルの保存先フォルダの作成に失敗しました。"));
}

void TFrameExportAttachedFile::BtnTextAttachedFileDirClick()
{
    PickFolderInto(EditTextAttachedFileDir, QStringLiteral("添付ファイルの保存先フォルダーを選択してください。"));
}
