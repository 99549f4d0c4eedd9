/*
 * Builds the CSV export frame: a file-name edit with a save-picker button and three radio groups
 * for overwrite or append, code page and the line break inside cells, mapped to TProjectConf's CSV
 * fields. Each group's checked id is the position in its item list, and that position is what gets
 * stored, so list order is part of the saved settings. The code-page list is also handed to the
 * save picker, whose chosen encoding index selects the matching radio button.
 */
#include "ui/UnitFrameExportCsv.h"

#include "project/TProjectConf.h"
#include "text/StringUtility.h"
#include "ui/TDialogs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Built once; both the code-page radio ids and the picker's encoding index are positions in this
// list.
const QStringList CsvEncodings = CodePageChoices();

// A titled group of radio buttons whose checked id is the list position.
QButtonGroup* RadioGroup(const QString& caption, const QString& name, const QStringList& items, QWidget* parent,
                         QGroupBox** box)
{
    *box = new QGroupBox(caption, parent);
    (*box)->setObjectName(name);
    // Parented to the box so it is destroyed with it.
    auto* group = new QButtonGroup(*box);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(*box);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], *box);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    return group;
}

// Checks the button at position, or unchecks every button when there is none, e.g. position 2 in
// the two-button append group leaves none checked and checkedId then returns -1.
void SetPosition(QButtonGroup* group, int position)
{
    if (QAbstractButton* button = group->button(position)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group never lets go of its last checked button otherwise.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

} // namespace

TFrameExportCsv::TFrameExportCsv(QWidget* parent)
    : TExportFrame(parent)
{
    setObjectName(QStringLiteral("FrameExportCsv"));
    GroupBoxCSV = new QGroupBox(QStringLiteral("CSV形式"), this);
    GroupBoxCSV->setObjectName(QStringLiteral("GroupBoxCSV"));

    const QString fileHint = QStringLiteral("CSVファイルのファイル名を指定します。|CSVファイルのファイル名を指定します。");
    LabelCsvFileName = new QLabel(QStringLiteral("保存するCSVファイルのファイル名(&P)"), GroupBoxCSV);
    LabelCsvFileName->setTextFormat(Qt::PlainText);
    EditCsvFileName = new QLineEdit(GroupBoxCSV);
    EditCsvFileName->setObjectName(QStringLiteral("EditCsvFileName"));
    LabelCsvFileName->setBuddy(EditCsvFileName);
    BtnCsvSelectFile = new QPushButton(QStringLiteral("参照(&R)"), GroupBoxCSV);
    BtnCsvSelectFile->setObjectName(QStringLiteral("BtnCsvSelectFile"));
    SetExportHint(EditCsvFileName, fileHint);
    SetExportHint(BtnCsvSelectFile, fileHint);

    QGroupBox* appendBox = nullptr;
    QGroupBox* codePageBox = nullptr;
    QGroupBox* lineFeedBox = nullptr;
    RadioGroupCsvAppend = RadioGroup(QStringLiteral("ファイルが既に存在するとき(&A)"), QStringLiteral("RadioGroupCsvAppend"),
                                     {QStringLiteral("上書きする"), QStringLiteral("追記する")}, GroupBoxCSV, &appendBox);
    SetExportHint(appendBox, QStringLiteral(
        "上書きする…ファイルを上書きしてエクスポート。追記する…ファイルの末尾に追記してエクスポート|"
        "上書きする…ファイルを上書きしてエクスポート。追記する…ファイルの末尾に追記してエクスポート"));
    RadioGroupCsvCodePage = RadioGroup(QStringLiteral("ファイルの文字コード(&C)"), QStringLiteral("RadioGroupCsvCodePage"),
                                       CsvEncodings, GroupBoxCSV, &codePageBox);
    SetExportHint(codePageBox, QStringLiteral(
        "出力するファイルの文字コードを指定します。|出力するファイルの文字コードを指定します。"));
    RadioGroupCsvLineFeed = RadioGroup(QStringLiteral("セル内の改行コード(L)"), QStringLiteral("RadioGroupCsvLineFeed"),
                                       {QStringLiteral("Excel形式(LF)"), QStringLiteral("テキスト形式(CRLF)")},
                                       GroupBoxCSV, &lineFeedBox);

    auto* grid = FillFrameWithGroup(this, GroupBoxCSV);
    grid->addWidget(LabelCsvFileName, 0, 0, 1, 2);
    grid->addWidget(EditCsvFileName, 1, 0);
    grid->addWidget(BtnCsvSelectFile, 1, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(appendBox);
    groups->addWidget(codePageBox);
    groups->addWidget(lineFeedBox);
    groups->addStretch(1);
    grid->addLayout(groups, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);

    connect(BtnCsvSelectFile, &QPushButton::clicked, this, &TFrameExportCsv::BtnCsvSelectFileClick);
}

void TFrameExportCsv::LoadFromConf(const TProjectConf& project)
{
    EditCsvFileName->setText(project.GetExportCsvFileName());
    // Append is stored as a bool and shown as position 1 (append) or 0 (overwrite).
    SetPosition(RadioGroupCsvAppend, project.GetExportCsvAppend() ? 1 : 0);
    // Code page and line break are stored as positions; an out-of-range value clears its group
    // through SetPosition.
    SetPosition(RadioGroupCsvCodePage, project.GetExportCsvCodepage());
    SetPosition(RadioGroupCsvLineFeed, project.GetExportCsvLineFeed());
}

void TFrameExportCsv::SaveToConf(TProjectConf& project)
{
    project.SetExportCsvFileName(EditCsvFileName->text());
    // With no button checked, checkedId is -1: append saves as false, and code page and line break
    // save -1.
    project.SetExportCsvAppend(RadioGroupCsvAppend->checkedId() == 1);
    project.SetExportCsvCodepage(RadioGroupCsvCodePage->checkedId());
    project.SetExportCsvLineFeed(RadioGroupCsvLineFeed->checkedId());
}

bool TFrameExportCsv::CheckInput()
{
    // A false return means no problem, so the frame passes; otherwise the problem has been shown
    // and the focus goes to the file name.
    if (!WarnExportSettingsProblem(this, TProjectConf::FileTypeCsv, [this](TProjectConf& project) { SaveToConf(project); }))
        return true;
    EditCsvFileName->setFocus();
    return false;
}

void TFrameExportCsv::BtnCsvSelectFileClick()
{
    TFileDialogRequest request;
    request.Filter = QStringLiteral("CSVファイル(*.CSV *.csv);;すべてのファイル(*)");
    request.DefaultSuffix = QStringLiteral("CSV");
    request.ConfirmOverwrite = true;
    // The remembered name and encoding are passed by reference; a false return, such as a cancel,
    // leaves the fields as they were.
    if (!Dialogs().GetSaveTextFileName(window(), request, CsvEncodings, FDialogFileName, FDialogEncoding))
        return;
    EditCsvFileName->setText(FDialogFileName);
    // The picked encoding index selects the code-page button at the same position.
    SetPosition(RadioGroupCsvCodePage, FDialogEncoding);
}
