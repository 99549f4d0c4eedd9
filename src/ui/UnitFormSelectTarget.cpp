/*
 * Builds and runs the dialog that picks one conversion target: a store kind from four radio
 * buttons and a path typed or browsed into an editable combo box. The buttons sit in FTypeButtons
 * with ids 0..3, so the checked id is the type that GetTarget pairs with the raw path text. Path
 * changes made in code go through SetPath, which re-runs EditDirectoryChange so OK stays enabled
 * only for a non-blank path. OK checks storability, existence and duplication in that order, and
 * only then writes the path to the history through FSettings, which SetHistory sets beforehand.
 */
#include "ui/UnitFormSelectTarget.h"

#include "platform/TrimControl.h"
#include "mail/stores/DBXParser.h"
#include "mail/stores/ThunderbirdParser.h"
#include "platform/Exception.h"
#include "ui/HelpFile.h"
#include "ui/TAppConfig.h"
#include "ui/TDialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The dialog's starting size, applied by resize at the end of the constructor; the layouts can
// still make it larger to fit their contents.
constexpr int DesignClientWidth = 498;
constexpr int DesignClientHeight = 248;

// Entry i captions the radio button added with id i, and BtnSelectFileClick compares that id with
// TargetType values, so this order must follow those values.
const char* const TypeCaptions[] = {
    "(&1) EMLファイル",
    "(&2) Outlook Express 5/6のDBXファイル",
    "(&3) Unix mbox形式のファイル",
    "(&4)Thunderbirdのメール",
};

// The screen tip of the kinds: which mail programs leave each kind of store.
const char* const TypeScreenTip =
    "ファイルの場所\n\n"
    "EMLファイル\nEML形式のファイルを読み込みます。\n* Becky! ver.2\n* OutlookExpress5/6\n"
    "* Shuriken\n* Windows メール\n\n"
    "Outlook Express 5/6のDBXファイル\nOutlook Express5/6のDBXファイルを読み込みます。\n"
    "* OutlookExpress5/6\n\n"
    "Unix mbox形式のファイル\nUnix mbox形式のファイルを読み込みます。\n* AL-Mail\n* Datula\n"
    "* EdMax\n* Netscape Messenger 4\n* Shuriken\n* Sylpheed\n\n"
    "Thunderbirdのメール\nThunderbirdのメールを読み込みます。\n* Thunderbird";

const QString MissingPathMessage = QStringLiteral("選択されたファイルの場所は存在しません。");
const QString DuplicatePathMessage = QStringLiteral("選択されたファイルは既に登録されています。");
// A path with a line break cannot be stored in the project or settings
// file, and one with blanks at an end would be read back trimmed as another path.
const QString UnstorablePathMessage =
    QStringLiteral("ファイルの場所に改行を含めたり、前後に空白を置いたりすることはできません。");
const QString FolderPickerCaption = QStringLiteral("メールをコピーしたフォルダを指定してください。");
const QString DbxFilter = QStringLiteral("DBXファイル(*.dbx)");
// "*" rather than "*.*": mbox and Thunderbird folder files usually have no extension.
const QString AllFilesFilter = QStringLiteral("すべてのファイル (*)");

// A hint: the tool tip before the bar, the status-bar text after it.
void SetHint(QWidget* widget, const QString& toolTip, const QString& statusTip)
{
    widget->setToolTip(toolTip);
    widget->setStatusTip(statusTip);
}

// True only when the path has no CR or LF and TrimControl leaves it unchanged, so any character
// TrimControl would strip from either end makes the path unstorable.
bool IsStorablePath(const QString& path)
{
    return !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n'))
        && TrimControl(path) == path;
}

} // namespace

TFormSelectTarget::TFormSelectTarget(QWidget* owner, const QSet<QString>& otherPaths)
    : QDialog(owner), FOtherPaths(otherPaths)
{
    setWindowTitle(QStringLiteral("変換対象選択"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    RadioGroupType = new QGroupBox(QStringLiteral("ファイルの形式(&T)"), this);
    auto* typeLayout = new QGridLayout(RadioGroupType);
    FTypeButtons = new QButtonGroup(this);
    for (int type = 0; type < 4; ++type) {
        auto* button = new QRadioButton(QString::fromUtf8(TypeCaptions[type]), RadioGroupType);
        // Two columns, filled down each column as the design's radio group does.
        typeLayout->addWidget(button, type % 2, type / 2);
        // The button's id is its type, which SelectedType reads back through checkedId.
        FTypeButtons->addButton(button, type);
        button->setStatusTip(QStringLiteral("読み込むファイルの形式を選択します。"));
    }
    // With one button checked from the start, the exclusive group always has a checked button, so
    // SelectedType yields a valid id even if no target is ever set.
    FTypeButtons->button(0)->setChecked(true);
    RadioGroupType->setToolTip(QString::fromUtf8(TypeScreenTip));
    RadioGroupType->setStatusTip(QStringLiteral("読み込むファイルの形式を選択します。"));

    ComboBoxDirectory = new QComboBox(this);
    // Editable so any path can be typed; NoInsert keeps Enter from adding the typed text to the
    // list, which holds only the settings history.
    ComboBoxDirectory->setEditable(true);
    ComboBoxDirectory->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxDirectory->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxDirectory->setMinimumContentsLength(30);
    SetHint(ComboBoxDirectory,
            QStringLiteral("ファイルの場所\n読み込むメールのファイルまたはフォルダの場所を指定します。"),
            QStringLiteral("読み込むメールのファイルまたはフォルダの場所を指定します。"));
    auto* label1 = new QLabel(QStringLiteral("ファイルの場所(&D)"), this);
    label1->setBuddy(ComboBoxDirectory);
    // Fires both on typing and on picking a history entry, so OK's enabled state follows the text
    // either way.
    connect(ComboBoxDirectory, &QComboBox::editTextChanged, this,
            &TFormSelectTarget::EditDirectoryChange);

    BtnSelectFile = new QPushButton(QStringLiteral("参照(&R)"), this);
    // Only OK is the default button, so Enter in the path box presses OK rather than whichever
    // button last had focus.
    BtnSelectFile->setAutoDefault(false);
    SetHint(BtnSelectFile, QStringLiteral("参照\nメールのあるファイルまたはフォルダの場所を参照します。"),
            QStringLiteral("ファイルの場所を参照します。"));
    connect(BtnSelectFile, &QPushButton::clicked, this, &TFormSelectTarget::BtnSelectFileClick);

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    // Stays disabled until EditDirectoryChange sees a non-blank path.
    BtnOk->setEnabled(false);
    BtnOk->setDefault(true);
    SetHint(BtnOk, QStringLiteral("OK\n設定を登録します。"), QStringLiteral("設定を登録します。"));
    connect(BtnOk, &QPushButton::clicked, this, &TFormSelectTarget::BtnOkClick);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setAutoDefault(false);
    SetHint(BtnCancel, QStringLiteral("キャンセル\n変更を破棄し、前の画面に戻ります。"),
            QStringLiteral("変更を破棄し、元の画面に戻ります。"));
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    BtnHelp = new QPushButton(QStringLiteral("ヘルプ(&H)"), this);
    BtnHelp->setAutoDefault(false);
    SetHint(BtnHelp, QStringLiteral("ヘルプ\nヘルプを表示します。"), QStringLiteral("ヘルプを表示します。"));
    connect(BtnHelp, &QPushButton::clicked, this, [] {
        // No help file ships; one put beside the program is opened.
        const QString help = ApplicationHelpFile();
        // A missing help file is silently ignored; no message is shown.
        if (QFileInfo(help).isFile())
            QDesktopServices::openUrl(QUrl::fromLocalFile(help));
    });

    // Receives the status tips that event() catches.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(ComboBoxDirectory, 1);
    pathRow->addWidget(BtnSelectFile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnHelp);
    auto* layout = new QVBoxLayout(this);
    // No bottom margin, so the status bar sits on the dialog's lower edge.
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(RadioGroupType);
    layout->addWidget(label1);
    layout->addLayout(pathRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(DesignClientWidth, DesignClientHeight);
}

bool TFormSelectTarget::event(QEvent* event)
{
    // A status tip travels from the widget under the mouse up through its parents; handling it
    // here shows the text in StatusBar1 and stops it going further.
    if (event->type() == QEvent::StatusTip) {
        StatusBar1->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TFormSelectTarget::SetHistory(TAppConfig* settings)
{
    FSettings = settings;
    // Filling the list must not replace what the path box holds.
    const QString text = ComboBoxDirectory->currentText();
    // clear() also empties the edit text of an editable combo box, which is why the text was saved
    // first.
    ComboBoxDirectory->clear();
    if (settings != nullptr)
        ComboBoxDirectory->addItems(settings->GetTargetHistory());
    // Restoring the text emits editTextChanged, so OK's state is recomputed.
    ComboBoxDirectory->setEditText(text);
}

void TFormSelectTarget::SetTargetType(int type)
{
    // button() returns null for an id not in the group, which is how an unknown type is ignored.
    if (QAbstractButton* button = FTypeButtons->button(type))
        button->setChecked(true);
}

void TFormSelectTarget::SetTarget(const TExportTarget& target)
{
    SetTargetType(target.GetType());
    SetPath(target.GetPath());
}

void TFormSelectTarget::SetPath(const QString& path)
{
    ComboBoxDirectory->setEditText(path);
    // Called directly as well as through the signal, so OK's state is refreshed after every
    // programmatic set.
    EditDirectoryChange();
}

int TFormSelectTarget::SelectedType() const
{
    return FTypeButtons->checkedId();
}

TExportTarget TFormSelectTarget::GetTarget() const
{
    // The path is not trimmed; BtnOkClick has already refused paths with line breaks or edge
    // characters before the dialog can be accepted.
    return TExportTarget(SelectedType(), ComboBoxDirectory->currentText());
}

void TFormSelectTarget::EditDirectoryChange()
{
    // Text made only of what TrimControl strips leaves OK disabled; text with such characters only
    // at its ends enables OK, but IsStorablePath then refuses it on click.
    BtnOk->setEnabled(!TrimControl(ComboBoxDirectory->currentText()).isEmpty());
}

void TFormSelectTarget::BtnSelectFileClick()
{
    // The current text seeds a picker only when it names an entry of the kind that picker opens;
    // otherwise a default location or none is used.
    const QString path = ComboBoxDirectory->currentText();
    const QFileInfo info(path);
    switch (SelectedType()) {
    case TargetType::EML: {
        const QString folder = Dialogs().GetExistingDirectory(
            this, FolderPickerCaption, info.isDir() ? path : QString());
        // An empty result means the picker was cancelled, and the path box is left as it was.
        if (folder.isEmpty())
            return;
        SetPath(folder);
        return;
    }
    case TargetType::DBX: {
        // The extension test ignores case, so "Inbox.Dbx" counts; a DBX file reopens at itself,
        // and any other text starts the picker at GetStoreRoot().
        const bool dbxFile = info.isFile() && info.suffix().toUpper() == QLatin1String("DBX");
        BrowseFile(dbxFile ? path : QString(), dbxFile ? QString() : GetStoreRoot(), DbxFilter);
        return;
    }
    case TargetType::MBOX:
        // An mbox file reopens at itself; otherwise no start folder is given.
        BrowseFile(info.isFile() ? path : QString(), QString(), AllFilesFilter);
        return;
    case TargetType::THUNDERBIRD:
        // Thunderbird folder files are chosen as files; with no current file the picker starts in
        // GetThunderbirdMailFolder().
        BrowseFile(info.isFile() ? path : QString(),
                   info.isFile() ? QString() : GetThunderbirdMailFolder(), AllFilesFilter);
        return;
    // Any id without a case does nothing.
    default:
        return;
    }
}

void TFormSelectTarget::BrowseFile(const QString& startFile, const QString& startFolder,
                                   const QString& filter)
{
    TFileDialogRequest request;
    request.FileName = startFile;
    // With a start file the dialog opens in that file's absolute folder, e.g. "C:/m/Inbox" gives
    // Directory "C:/m"; otherwise startFolder is used as given.
    request.Directory = startFile.isEmpty() ? startFolder : QFileInfo(startFile).absolutePath();
    request.Filter = filter;
    // An open-file dialog writes nothing, so overwrite confirmation is off.
    request.ConfirmOverwrite = false;
    const QString chosen = Dialogs().GetOpenFileName(this, request);
    if (chosen.isEmpty())
        return;
    SetPath(chosen);
}

void TFormSelectTarget::BtnOkClick()
{
    const QString path = ComboBoxDirectory->currentText();
    // The first failing check warns and keeps the dialog open; later checks are not run.
    if (!IsStorablePath(path)) {
        Dialogs().Warning(this, UnstorablePathMessage);
        ComboBoxDirectory->setFocus();
        return;
    }
    const QFileInfo info(path);
    // A file or a folder is accepted whatever the selected type; the kind of entry is not matched
    // to the type.
    if (!info.isFile() && !info.isDir()) {
        Dialogs().Warning(this, MissingPathMessage);
        ComboBoxDirectory->setFocus();
        return;
    }
    // Exact string match: "C:/Mail" and "c:/mail" count as different, and this warning moves no
    // focus.
    if (FOtherPaths.contains(path)) {
        Dialogs().Warning(this, DuplicatePathMessage);
        return;
    }
    // A failed settings write keeps the dialog open; with no settings attached the path is
    // accepted with no history entry.
    if (!RecordHistory(path))
        return;
    accept();
}

bool TFormSelectTarget::RecordHistory(const QString& path)
{
    // Without SetHistory there is nothing to record, which counts as success.
    if (FSettings == nullptr)
        return true;
    try {
        // Another window may have written the file since it was read: add to
        // what is there now, as every other writer of the file does.
        FSettings->LoadSettings();
        FSettings->AddTargetHistory(path);
        FSettings->SaveSettings();
    } catch (const Exception& e) {
        Dialogs().Information(this, e.Message());
        return false;
    }
    return true;
}
