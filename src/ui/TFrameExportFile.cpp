/*
 * Builds and drives the naming, output-folder and attachment controls that the EML and text export
 * frames share. The constructor creates each control, names it after the texts' prefix and
 * connects the user-only signals; a subclass then calls BuildFrame to lay the controls out and set
 * the defaults through the same handlers a user triggers. Any change to the naming type, pattern
 * or digit field starts a zero-interval single-shot timer, so RefreshSamplesOnIdle rebuilds the
 * three sample rows once the event loop gets to it. LoadNaming and LoadAttachedFileDir fill the
 * fields from settings and the Saved* methods read them back. Before an export, CheckSettings runs
 * first and CheckFolders second.
 */
#include "ui/TFrameExportFile.h"

#include "project/Tsequencenumber.h"
#include "text/StringUtility.h"
#include "ui/TBasicFrameExport.h"
#include "ui/TDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QValidator>

namespace {

// Caption of the pattern field's label for the sequence and subject types; ComboBoxNameTypeChange
// swaps it with ParameterCaption when the naming type changes.
const QString FormatCaption = QStringLiteral("フォーマット(&F)");
const QString ParameterCaption = QStringLiteral("パラメータ文字(&F)");
// What the samples show in place of a subject and of a matched text.
const QString SampleSubject = QStringLiteral("メールの件名");
const QString SampleParameter = QStringLiteral("パラメータにマッチした文字");
// Title of the folder picker that BtnAttachedFileDirClick opens for the attachment folder.
const QString AttachedFileDirTitle = QStringLiteral("添付ファイルの保存先フォルダーを選択してください。");

// How each naming type presents the pattern field.
struct TNamePresentation {
    // ComboBoxNameTypeChange appends FTexts.Extension, so with ".eml" the first entry fills the
    // field with "<n>.eml".
    const char16_t* Pattern;  // followed by the extension; null: empty field
    // Refers to one of the two captions above; they are defined earlier in this file, so they are
    // constructed before this table.
    const QString& Caption;
    const char16_t* Hint;
    const char16_t* Legend;   // null: legend hidden, regular-expression box shown
};

// Indexed by naming type (0 sequence, 1 subject, 2 parameter). ComboBoxNameTypeChange reads an
// entry only after checking the index is in range.
const TNamePresentation NamePresentations[] = {
    {u"<n>", FormatCaption, u"ファイル名の命名規則を指定します。|ファイル名の命名規則を指定します。",
     u"番号 = <n>"},
    {u"<s>(<n>)", FormatCaption,
     u"同名のファイルがあるときのファイル名の命名規則を指定します。|同名のファイルがあるときのファイル名の命名規則を指定します。",
     u"番号 = <n> 件名 = <s>"},
    {nullptr, ParameterCaption, u"パラメータ文字を指定します。|パラメータ文字を指定します。", nullptr},
};

// The digit field takes one character from the user. A longer number that
// a project file holds is shown and kept as it is: a field's length limit
// would cut it, and saving would then rewrite the project.
class TOneCharacterValidator : public QValidator {
public:
    using QValidator::QValidator;
    // An empty field is accepted so the user can clear it and type again; LabeledEditDigitExit
    // later turns an empty field into "1". QLineEdit::setText does not validate, which is how a
    // longer loaded number stays in the field.
    State validate(QString& input, int&) const override
    {
        return input.size() <= 1 ? Acceptable : Invalid;
    }
};

QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The legend reads "<n>" and "<s>", which rich text would take for tags.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Returns the same pointer, so a control can be created, named and stored in its member in one
// expression.
template <typename T>
T* Named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// The controls are parented to the group box but go into no layout here; BuildFrame places them
// and sets their first values.
TFrameExportFile::TFrameExportFile(const TFileFrameTexts& texts, QWidget* parent)
    : QFrame(parent)
    , FTexts(texts)
{
    const QString& p = texts.Prefix;
    // With prefix "Eml" the group box is named "GroupBoxEml".
    FGroupBox = Named(new QGroupBox(texts.GroupCaption, this), QStringLiteral("GroupBox") + p);

    // This label, the digit range label and the folder button take their names from texts instead
    // of the prefix.
    FNameTypeLabel = Named(PlainLabel(QStringLiteral("ファイル名の付け方(&N)"), FGroupBox), texts.NameTypeLabelName);
    FNameType = Named(new QComboBox(FGroupBox), QStringLiteral("ComboBox%1NameType").arg(p));
    FNameType->addItems({QStringLiteral("連番"), QStringLiteral("件名"), QStringLiteral("パラメータ")});
    SetExportHint(FNameType, texts.NameTypeHint);
    FNameTypeLabel->setBuddy(FNameType);

    FFormatLabel = PlainLabel(FormatCaption, FGroupBox);
    FFormat = Named(new QLineEdit(FGroupBox), QStringLiteral("LabeledEdit%1Format").arg(p));
    FFormatLabel->setBuddy(FFormat);
    FFormatHint = Named(PlainLabel(QString(), FGroupBox), QStringLiteral("Label%1FormatHint").arg(p));

    FDigitLabel = PlainLabel(QStringLiteral("桁数(&D)"), FGroupBox);
    FDigit = Named(new QLineEdit(FGroupBox), QStringLiteral("LabeledEdit%1Digit").arg(p));
    // The validator's parent is FDigit, so it is deleted together with the field.
    FDigit->setValidator(new TOneCharacterValidator(FDigit));
    // Room for about six digits, far more than one accepted character needs.
    FDigit->setMaximumWidth(FDigit->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    SetExportHint(FDigit, QStringLiteral(
        "連番の桁数を指定します。1～9が指定できます。|連番の桁数を指定します。1～9が指定できます。"));
    FDigitLabel->setBuddy(FDigit);
    FDigitRange = Named(PlainLabel(QStringLiteral("1～9"), FGroupBox), texts.DigitRangeLabelName);

    FSamples = Named(new QTreeWidget(FGroupBox), QStringLiteral("ListView") + p);
    FSamples->setColumnCount(1);
    FSamples->setHeaderLabels({QStringLiteral("サンプル")});
    FSamples->setRootIsDecorated(false);
    FSamples->setSelectionBehavior(QAbstractItemView::SelectRows);
    FSamples->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FSamples->setFocusPolicy(Qt::NoFocus);
    FSamples->header()->setSectionsMovable(false);
    // The header and the three sample rows, whatever the font.
    FSamples->setMinimumHeight(FSamples->fontMetrics().height() * 6);
    SetExportHint(FSamples, QStringLiteral(
        "指定したフォーマットと桁数で設定されるファイル名のサンプルを表示します。|"
        "指定したフォーマットと桁数で設定されるファイル名のサンプルを表示します。"));

    // The output folder field and its browse button get the same hint.
    const QString dirHint = QStringLiteral(
        "エクスポートしたメールを保存するフォルダを指定します。|エクスポートしたメールを保存するフォルダを指定します。");
    FDirLabel = PlainLabel(QStringLiteral("保存先フォルダ(&S)"), FGroupBox);
    FDir = Named(new QLineEdit(FGroupBox), QStringLiteral("LabeledEdit%1Dir").arg(p));
    FDirLabel->setBuddy(FDir);
    FSelectDir = Named(new QPushButton(QStringLiteral("参照(&R)"), FGroupBox), texts.SelectDirButtonName);
    SetExportHint(FDir, dirHint);
    SetExportHint(FSelectDir, dirHint);

    FMakeDir = Named(new QCheckBox(QStringLiteral("変換対象ごとにフォルダを作成する(&F)"), FGroupBox),
                     QStringLiteral("CheckBox%1MakeDir").arg(p));
    SetExportHint(FMakeDir, QStringLiteral("チェックを入れると、変換対象ごとにフォルダを作成し、エクスポートします。"));
    FTimeStamp = Named(new QCheckBox(QStringLiteral("送信日時をタイムスタンプにする(&G)"), FGroupBox),
                       QStringLiteral("CheckBox%1TimeStamp").arg(p));
    SetExportHint(FTimeStamp, QStringLiteral(
        "チェックを入れると、エクスポートしたファイルのタイムスタンプはメールの送信日時と同じになります。|"
        "チェックを入れると、エクスポートしたファイルのタイムスタンプはメールの送信日時と同じになります。"));
    // Its name is fixed and has no prefix. It is shown only for the parameter type, the one entry
    // whose Legend is null.
    FUseParamRegexp = Named(new QCheckBox(QStringLiteral("正規表現を使用する(&G)"), FGroupBox),
                            QStringLiteral("CheckBoxUseParamRegexp"));
    SetExportHint(FUseParamRegexp, QStringLiteral(
        "パラメータ文字に正規表現を使用するときはチェックします。|パラメータ文字に正規表現を使用するときはチェックします。"));

    // The label, field and button below it are shown only while this box is checked; see
    // CheckBoxAttachedFileDirClick.
    FAttachedFileDirBox = Named(new QCheckBox(QStringLiteral("添付ファイルを保存する"), FGroupBox),
                                QStringLiteral("CheckBox%1AttachedFileDir").arg(p));
    FAttachedFileDirLabel = PlainLabel(QStringLiteral("添付ファイルの保存先"), FGroupBox);
    FAttachedFileDir = Named(new QLineEdit(FGroupBox), QStringLiteral("Edit%1AttachedFileDir").arg(p));
    FAttachedFileDir->setPlaceholderText(QStringLiteral("添付ファイルを保存するフォルダー"));
    SetExportHint(FAttachedFileDir, QStringLiteral("添付ファイルを保存するフォルダー"));
    FAttachedFileDirLabel->setBuddy(FAttachedFileDir);
    FAttachedFileDirButton = Named(new QPushButton(QStringLiteral("参照"), FGroupBox),
                                   QStringLiteral("Btn%1AttachedFileDir").arg(p));
    SetExportHint(FAttachedFileDirButton, QStringLiteral("添付ファイルを保存するフォルダーを指定します。"));

    // With interval 0 the timeout runs on a later pass of the event loop. Calling start again
    // before then restarts the one timer, so a burst of keystrokes gives a single refresh.
    FSampleTimer.setSingleShot(true);
    FSampleTimer.setInterval(0);
    connect(&FSampleTimer, &QTimer::timeout, this, &TFrameExportFile::RefreshSamplesOnIdle);

    // A list also reports a pick of the item already shown; that changes no
    // naming type and must not discard the typed pattern.
    connect(FNameType, &QComboBox::activated, this, [this](int position) {
        if (position != FShownNameType)
            ComboBoxNameTypeChange();
    });
    connect(FFormat, &QLineEdit::textEdited, this, &TFrameExportFile::LabeledEditFormatChange);
    connect(FDigit, &QLineEdit::textEdited, this, &TFrameExportFile::LabeledEditDigitChange);
    // The event filter catches the digit field losing focus and calls LabeledEditDigitExit, which
    // rewrites an empty or non-numeric digit field.
    FDigit->installEventFilter(this);
    connect(FSelectDir, &QPushButton::clicked, this, &TFrameExportFile::BtnSelectDirClick);
    connect(FAttachedFileDirBox, &QCheckBox::clicked, this, &TFrameExportFile::CheckBoxAttachedFileDirClick);
    connect(FAttachedFileDirButton, &QPushButton::clicked, this, &TFrameExportFile::BtnAttachedFileDirClick);
}

// row counts grid rows as controls are placed. Example with afterDir null, two checks and no
// beforeAttachments: rows 0 to 4 hold the type, pattern, digits, samples and folder, rows 5 and 6
// the checks, 7 the attachment box, 8 the attachment folder, and row 9 takes the stretch.
void TFrameExportFile::BuildFrame(QWidget* afterDir, const QList<QCheckBox*>& checks, QLayout* beforeAttachments)
{
    // The grid returned here is filled row by row below.
    auto* grid = FillFrameWithGroup(this, FGroupBox);
    int row = 0;
    grid->addWidget(FNameTypeLabel, row, 0);
    grid->addWidget(FNameType, row++, 1, Qt::AlignLeft);
    grid->addWidget(FFormatLabel, row, 0);
    grid->addWidget(FFormat, row, 1);
    grid->addWidget(FFormatHint, row++, 2);
    auto* digitRow = new QHBoxLayout;
    digitRow->addWidget(FDigit);
    digitRow->addWidget(FDigitRange);
    digitRow->addStretch(1);
    grid->addWidget(FDigitLabel, row, 0);
    grid->addLayout(digitRow, row++, 1);
    grid->addWidget(FSamples, row++, 0, 1, 3);
    grid->addWidget(FDirLabel, row, 0);
    grid->addWidget(FDir, row, 1);
    grid->addWidget(FSelectDir, row++, 2);
    if (afterDir != nullptr)
        grid->addWidget(afterDir, row++, 0, 1, 3);
    for (QCheckBox* check : checks)
        grid->addWidget(check, row++, 0, 1, 3);
    if (beforeAttachments != nullptr)
        grid->addLayout(beforeAttachments, row++, 0, 1, 3);
    grid->addWidget(FAttachedFileDirBox, row++, 0, 1, 3);
    grid->addWidget(FAttachedFileDirLabel, row, 0);
    grid->addWidget(FAttachedFileDir, row, 1);
    grid->addWidget(FAttachedFileDirButton, row++, 2);
    // The stretch goes to the empty row after the last control, which keeps the controls at the
    // top. Column 1 takes the spare width, so the fields widen while labels and buttons do not.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // Defaults set after the layout. setCurrentIndex does not emit activated, and it may leave
    // index 0 unchanged, so the type handler is called directly.
    FDigit->setText(QStringLiteral("1"));
    FNameType->setCurrentIndex(0);
    ComboBoxNameTypeChange();
    // The attachment box starts unchecked, so this call hides the attachment folder row.
    CheckBoxAttachedFileDirClick();
}

int TFrameExportFile::NameType() const
{
    return FNameType->currentIndex();
}

// Records the shown type first, so the activated handler in the constructor can ignore a re-pick
// of the same entry. The handler overwrites the pattern field with the type's default. With type
// -1 the fields keep their contents, but a sample refresh is still queued.
void TFrameExportFile::ComboBoxNameTypeChange()
{
    const int type = NameType();
    FShownNameType = type;
    if (type >= 0 && type < int(std::size(NamePresentations))) {
        const TNamePresentation& look = NamePresentations[type];
        // With extension ".eml", type 1 gives "<s>(<n>).eml" and type 2 empties the field.
        FFormat->setText(look.Pattern == nullptr ? QString() : QString::fromUtf16(look.Pattern) + FTexts.Extension);
        FFormatLabel->setText(look.Caption);
        SetExportHint(FFormat, QString::fromUtf16(look.Hint));
        FFormatHint->setText(look.Legend == nullptr ? QString() : QString::fromUtf16(look.Legend));
        // The legend and the regular-expression box never show together: one is visible exactly
        // when the other is hidden.
        FFormatHint->setVisible(look.Legend != nullptr);
        FUseParamRegexp->setVisible(look.Legend == nullptr);
    }
    HookSampleRefresh();
}

void TFrameExportFile::LabeledEditFormatChange()
{
    HookSampleRefresh();
}

void TFrameExportFile::LabeledEditDigitChange()
{
    HookSampleRefresh();
    // After each edit the field's one character is selected, so the next key replaces it and the
    // one-character validator does not reject it.
    FDigit->selectAll();
}

// Normalises the field when it loses focus. Example: "" or "x" gives SavedDigit 1, so the field
// becomes "1" and a refresh is queued. When the text already equals the number, nothing is queued.
void TFrameExportFile::LabeledEditDigitExit()
{
    const QString value = QString::number(SavedDigit());
    if (FDigit->text() == value)
        return;
    FDigit->setText(value);
    HookSampleRefresh();
}

void TFrameExportFile::HookSampleRefresh()
{
    // QTimer::start restarts a timer that is already running, so requests that come before the
    // timeout collapse into one.
    FSampleTimer.start();
}

void TFrameExportFile::RefreshSamplesOnIdle()
{
    // Stopping first means a direct call also cancels a pending timed refresh, and
    // SampleRefreshPending becomes false.
    FSampleTimer.stop();
    FSamples->clear();
    const QString pattern = FFormat->text();
    const int digits = DigitFieldValue(FDigit->text(), 0);
    // The first name a subject or a matched text gets, before any collision.
    const QString basePattern = TextToken + FTexts.Extension;
    QStringList rows;
    // Three rows for each type. Type 0 expands the pattern with i = 0, 1, 2. Type 1 shows the
    // plain subject name first, then the collision pattern with 1 and 2. Type 2 shows the same
    // parameter name three times. Type -1 gives three empty rows.
    for (int i = 0; i < 3; ++i) {
        switch (NameType()) {
        case 0:
            rows.append(ExpandNamePattern(pattern, i, digits, QString()));
            break;
        case 1:
            rows.append(i == 0 ? ExpandNamePattern(basePattern, 0, 1, SampleSubject)
                               : ExpandNamePattern(pattern, i, digits, SampleSubject));
            break;
        case 2:
            rows.append(ExpandNamePattern(basePattern, 0, 1, SampleParameter));
            break;
        default:
            rows.append(QString());
            break;
        }
    }
    for (const QString& row : rows)
        FSamples->addTopLevelItem(new QTreeWidgetItem(QStringList{row}));
}

void TFrameExportFile::FrameResize()
{
    // Gives the list's only column the viewport's width, so it spans the visible area.
    FSamples->setColumnWidth(0, FSamples->viewport()->width());
}

void TFrameExportFile::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Called on every resize of the frame, after the base handling.
    FrameResize();
}

bool TFrameExportFile::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on unchanged, so the field still receives its focus-out.
    if (watched == FDigit && event->type() == QEvent::FocusOut)
        LabeledEditDigitExit();
    return QFrame::eventFilter(watched, event);
}

void TFrameExportFile::BtnSelectDirClick()
{
    PickFolderInto(FDir, FTexts.SelectDirTitle);
}

void TFrameExportFile::BtnAttachedFileDirClick()
{
    PickFolderInto(FAttachedFileDir, AttachedFileDirTitle);
}

void TFrameExportFile::CheckBoxAttachedFileDirClick()
{
    // The visibility of the three attachment folder controls follows the box.
    const bool on = FAttachedFileDirBox->isChecked();
    FAttachedFileDirLabel->setVisible(on);
    FAttachedFileDir->setVisible(on);
    FAttachedFileDirButton->setVisible(on);
}

void TFrameExportFile::LoadNaming(int nameType, const QString& format, int digit, const QString& saveDir)
{
    // A type outside the list's entries selects nothing (-1). Example: 5 gives -1, and the
    // presentation is left as it was.
    FNameType->setCurrentIndex(nameType >= 0 && nameType < FNameType->count() ? nameType : -1);
    // Called directly because setCurrentIndex does not emit activated. It runs before the fields
    // are filled because it writes the type's default pattern, which the saved format below then
    // replaces.
    ComboBoxNameTypeChange();
    FFormat->setText(format);
    // setText skips the validator, so a saved "12" is kept as it is.
    FDigit->setText(QString::number(digit));
    FDir->setText(saveDir);
}

void TFrameExportFile::LoadAttachedFileDir(const QString& folder)
{
    // An empty folder unchecks the box, empties the field and hides the row.
    FAttachedFileDirBox->setChecked(!folder.isEmpty());
    FAttachedFileDir->setText(folder);
    CheckBoxAttachedFileDirClick();
}

int TFrameExportFile::SavedDigit() const
{
    return DigitFieldValue(FDigit->text(), 1);
}

QString TFrameExportFile::SavedAttachedFileDir() const
{
    // An unchecked box yields "" even when the field still holds a folder, and LoadAttachedFileDir
    // reads "" as no attachment folder.
    return FAttachedFileDirBox->isChecked() ? FAttachedFileDir->text() : QString();
}

bool TFrameExportFile::CheckSettings(int fileType, const std::function<void(TProjectConf&)>& save)
{
    const std::optional<TExportSetting> fault = WarnExportSettingsProblem(this, fileType, save);
    // True only when the optional holds NamePattern; an empty optional means no problem was found.
    if (fault == TExportSetting::NamePattern)
        FFormat->setFocus();
    return !fault;
}

TFrameExportFile::TFolderCheck TFrameExportFile::CheckFolders()
{
    const QString saveDir = FDir->text();
    // No output folder: the user confirms an attachments-only export (AttachmentsOnly) or declines
    // it (Refused).
    if (saveDir.isEmpty()) {
        if (!Dialogs().Confirm(this, QStringLiteral("添付ファイルだけをエクスポートします。\nよろしいですか？")))
            return TFolderCheck::Refused;
        return TFolderCheck::AttachmentsOnly;
    }
    // When MakeMissingFolder returns false, the result is Refused and the focus goes to the folder
    // field.
    if (!MakeMissingFolder(this, saveDir, QStringLiteral("保存先フォルダが見つかりません。\n作成しますか？"),
                           QStringLiteral("保存先フォルダの作成に失敗しました。"))) {
        FDir->setFocus();
        return TFolderCheck::Refused;
    }
    return TFolderCheck::Ready;
}
