/*
 * Builds the main window and handles everything that is not a project, target or search command.
 * The constructor creates the actions, then menus, toolbar and panels that use them, then the
 * project, settings, tray icon and result grid, resets the project and queues FormStartup, which
 * opens a project from the command line or the last one used. Commands run through RunCommand,
 * which turns exceptions into messages. FSearching gates commands and drops, FClosed stops work
 * after the window closed, and FMovingResultRow keeps moves made by code from starting a preview.
 */
#include "ui/UnitFormMain.h"
#include "ui/UnitFormMain_p.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"
#include "project/TParsedMail.h"
#include "project/TProjectConf.h"
#include "project/TSearchMail.h"
#include "project/TSearchResult.h"
#include "text/StringUtility.h"
#include "text/Utility.VclUtils.h"
#include "ui/EmojiFont.h"
#include "ui/ProgramEntry.h"
#include "ui/TAppConfig.h"
#include "ui/TDialogs.h"
#include "ui/TFileIconList.h"
#include "ui/TFindResultGrid.h"
#include "ui/TLinkLabel.h"
#include "ui/TTargetGrid.h"
#include "ui/TTaskTray.h"
#include "ui/TTextView.h"
#include "ui/UiActions.h"
#include "ui/UiImages.h"
#include "ui/UnitFormAboutBox.h"
#include "ui/UnitFormConfigGeneral.h"
#include "ui/UnitFormErrorLog.h"
#include "ui/UnitFormExportStatus.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QtMath>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Starting client size and left panel width in pixels; the right side gets the rest, 764 − 273 =
// 491.
constexpr int DesignClientWidth = 764;
constexpr int DesignClientHeight = 508;
constexpr int LeftPanelWidth = 273;

// Caption and hint pairs of the link that shows or hides the condition panel, picked by
// StaticTextConditionDetailClick.
const QString DetailShownCaption = QStringLiteral("<< 絞り込み条件");
const QString DetailShownHint = QStringLiteral("絞り込み条件の詳細を非表示");
const QString DetailHiddenCaption = QStringLiteral("絞り込み条件 >>");
const QString DetailHiddenHint = QStringLiteral("絞り込み条件の詳細を表示");


// Image 8 of the action images is the clip shown for hits with attachments.
constexpr TActionImage ClipImage = TActionImage::Clip;

// A hint holds the tool tip and, after a vertical bar, the status-bar text;
// without a bar both are the same text.
void SetHint(QWidget* widget, const QString& hint)
{
    // "A|B" gives tip "A" and status text "B"; "|B" gives an empty tip, since left(0) is empty.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// An empty short hint makes the caption the tool tip; an image of -1 leaves the action without an
// icon.
QAction* MakeAction(QObject* owner, const QString& caption, const QString& shortHint,
                    const QString& longHint, const QKeySequence& shortcut = QKeySequence(),
                    int image = -1)
{
    auto* action = new QAction(caption, owner);
    action->setToolTip(shortHint.isEmpty() ? caption : shortHint);
    action->setStatusTip(longHint);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The shortcut fires only while this window is the active one.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (image >= 0)
        action->setIcon(ActionImage(static_cast<TActionImage>(image)));
    return action;
}

// A push button that mirrors an action: caption, icon, hints and enabled
// state follow the action, a click triggers it.
QPushButton* ActionButton(QAction* action, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // Copies the action's state now and again on each changed signal, so a disabled action also
    // disables its button.
    auto sync = [button, action] {
        button->setText(action->text());
        button->setIcon(action->icon());
        button->setToolTip(action->toolTip());
        button->setStatusTip(action->statusTip());
        button->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

QLabel* BuddyLabel(const QString& caption, QWidget* buddy, QWidget* parent)
{
    // The buddy takes focus when the label's mnemonic is pressed.
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// The date value 0 of the conditions: 1899-12-30.
const QDate ZeroDate(1899, 12, 30);

QDateEdit* DatePicker(QWidget* parent)
{
    auto* picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    // The minimum lets the start picker hold date 0, which ActionClearConditionExecute puts there.
    picker->setMinimumDate(ZeroDate);
    return picker;
}

} // namespace

// Order matters: actions exist before the menus, toolbar and buttons that take them;
// CreateLeftPanel makes FTargetGrid and CreateMenus makes PopupMenuTaskTray, both used further
// down.
TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QCoreApplication::applicationName());
    CreateActions();
    CreateMenus();
    CreateToolBar();

    auto* splitter2 = new QSplitter(Qt::Horizontal, this);
    splitter2->setChildrenCollapsible(false);
    QWidget* left = CreateLeftPanel();
    splitter2->addWidget(left);
    splitter2->addWidget(CreateClientPanel());
    splitter2->setStretchFactor(0, 0);
    splitter2->setStretchFactor(1, 1);
    // The starting split: 273 px left, 491 px right; only the right side grows with the window.
    splitter2->setSizes({LeftPanelWidth, DesignClientWidth - LeftPanelWidth});
    setCentralWidget(splitter2);
    statusBar()->setSizeGripEnabled(true);
    resize(DesignClientWidth, DesignClientHeight);
    // Centred on the primary screen's free area; with no screen the window stays where it was put.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }

    FProject = std::make_unique<TProjectConf>();
    FAppConfig = std::make_unique<TAppConfig>();
    FFileIconList = std::make_unique<TFileIconList>(&FImageListFileIcon);
    try {
        FAppConfig->LoadSettings();
    } catch (const Exception& e) {
        // An unreadable settings file must not keep the program from starting:
        // say so and go on with the cleared settings.
        FAppConfig->Clear();
        Dialogs().Information(this, e.Message());
    }

    // Child of the main window, hidden until ShowErrorLogIfAny brings it up.
    FFormErrorLog = new TFormErrorLog(this);
    FFormErrorLog->hide();

    // Activating the tray icon triggers the same action as its "restore" menu item.
    FTaskTray = std::make_unique<TQtTaskTray>(
        ProgramIcon(), PopupMenuTaskTray, [this] { ActionTaskTrayWindowShow->trigger(); }, this);
    FTaskTray->SetToolTip(windowTitle());

    FFindResultGrid = new TFindResultGrid(ActionImage(ClipImage), PanelResultGrid);
    PanelResultGrid->layout()->addWidget(FFindResultGrid);
    SetHint(FFindResultGrid, QStringLiteral("|ダブルクリックかスペースキーでメールを選択・解除"));
    // Each change of current row reaches ResultRowChanged, which previews unless FMovingResultRow
    // is set.
    connect(FFindResultGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFormMain::ResultRowChanged);
    LabelResultGrid->setBuddy(FFindResultGrid);

    // The grid works on the project's own target vector, so grid rows and project targets stay one
    // list.
    FTargetGrid->SetTargets(FProject->GetTargets());
    connect(FTargetGrid, &QAbstractItemView::doubleClicked, ActionUpdateTarget, &QAction::trigger);

    // Combo index i is place name i; the index is what the conditions and the project store.
    for (const QString& place : TSearchMail::GetPlaceNames())
        ComboBoxPlace->addItem(place);

    // After the combo is filled: clearing the conditions selects index 0.
    ResetProject();
    SetProjectFileName(QString(), false);
    // The program's own name is dropped; only what follows is kept.
    SetCommandLine(QCoreApplication::arguments().mid(1));

    // Queued, so it runs once the event loop is up and the window is laid out.
    QTimer::singleShot(0, this, &TFormMain::FormStartup);
    setAcceptDrops(true);
}

TFormMain::~TFormMain() = default;

void TFormMain::CreateActions()
{
    ActionExportCancel = MakeAction(this, QStringLiteral("キャンセル"), QStringLiteral("キャンセル"),
                                    QStringLiteral("メールの読み込みを中止します。"), {}, 6);
    ActionTaskTrayWindowShow =
        MakeAction(this, QStringLiteral("元のサイズに戻す(&R)"), QStringLiteral("元のサイズに戻す"),
                   QStringLiteral("ウィンドウを元のサイズに戻します。"));
    ActionFileNew = MakeAction(this, QStringLiteral("新規作成(&N)"), QStringLiteral("新規作成"),
                               QStringLiteral("新しい設定を作成します。"),
                               QKeySequence(Qt::CTRL | Qt::Key_N), 0);
    ActionFileOpen = MakeAction(this, QStringLiteral("開く(&O)"), QStringLiteral("開く"),
                                QStringLiteral("設定ファイルを開きます。"),
                                QKeySequence(Qt::CTRL | Qt::Key_O), 1);
    ActionFileSave = MakeAction(this, QStringLiteral("上書き保存(&S)"), QStringLiteral("上書き保存"),
                                QStringLiteral("設定を上書き保存します。"),
                                QKeySequence(Qt::CTRL | Qt::Key_S), 2);
    ActionFileSaveAs =
        MakeAction(this, QStringLiteral("名前を付けて保存(&A)"), QStringLiteral("名前を付けて保存"),
                   QStringLiteral("設定を名前を付けて保存します。"),
                   QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    ActionFileClose = MakeAction(this, QStringLiteral("閉じる(&X)"), QStringLiteral("閉じる"),
                                 QStringLiteral("ソフトウェアを終了します。"));
    ActionFileCreateExecFile = MakeAction(
        this, QStringLiteral("自動実行ファイルの作成(&Y)"), QStringLiteral("自動実行ファイルの作成"),
        QStringLiteral("自動実行ファイルを作成します。"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J),
        5);
    ActionHelpVersion =
        MakeAction(this, QStringLiteral("バージョン情報(&A)"), QStringLiteral("バージョン情報"),
                   QStringLiteral("バージョン情報画面を表示します。"));
    ActionStartSearch = MakeAction(this, QStringLiteral("読み込み(&B)"), QStringLiteral("メールの読み込み"),
                                   QStringLiteral("読み込み条件に該当するメールを読み込みます。"),
                                   QKeySequence(Qt::Key_F5), 3);
    ActionClearCondition =
        MakeAction(this, QStringLiteral("クリア(&C)"), QStringLiteral("絞り込み条件のクリア"),
                   QStringLiteral("入力された絞り込み条件をクリアします。"));
    ActionStartSearchAndExport = MakeAction(
        this, QStringLiteral("読込みエクスポート(&D)"), QStringLiteral("読み込みエクスポート"),
        QStringLiteral("絞り込み条件に該当するメールを読み込み、エクスポートします。"),
        QKeySequence(Qt::Key_F6), 4);
    ActionResultSelectAll = MakeAction(this, QStringLiteral("すべて選択(&A)"), QStringLiteral("すべて選択"),
                                       QStringLiteral("すべてのメールにチェックが入ります。"),
                                       QKeySequence(Qt::CTRL | Qt::Key_A), 7);
    ActionResultSelectNo = MakeAction(this, QStringLiteral("選択解除(&X)"), QStringLiteral("選択解除"),
                                      QStringLiteral("すべてのメールのチェックがはずれます。"));
    ActionResultExport = MakeAction(this, QStringLiteral("エクスポート(&P)"), QStringLiteral("エクスポート"),
                                    QStringLiteral("チェックされているメールをエクスポートします。"),
                                    QKeySequence(Qt::Key_F7), 4);
    ActionResultMailPreview = MakeAction(this, QStringLiteral("メール内容表示"), QString(), QString());
    ActionConfigGeneral = MakeAction(this, QStringLiteral("全般設定(&P)"), QStringLiteral("全般設定"),
                                     QStringLiteral("全般設定画面を表示します。"));
    ActionAddTarget = MakeAction(this, QStringLiteral("変換対象の追加(&I)"), QStringLiteral("変換対象の追加"),
                                 QStringLiteral("エクスポートするメールのファイル・フォルダを追加します。"));
    ActionUpdateTarget = MakeAction(this, QStringLiteral("修正(&U)"), QStringLiteral("修正"),
                                    QStringLiteral("選択されているファイル・フォルダを修正します。"));
    ActionDeleteTarget =
        MakeAction(this, QStringLiteral("削除(&R)"), QStringLiteral("削除"),
                   QStringLiteral("選択されているファイル・フォルダを変換対象から削除します。"));
    MenuTaskTrayClose = MakeAction(this, QStringLiteral("閉じる(&X)"), QStringLiteral("閉じる"),
                                   QStringLiteral("閉じる"));

    // Actions with a shortcut must belong to the window for the shortcut to work.
    addActions({ActionFileNew, ActionFileOpen, ActionFileSave, ActionFileSaveAs,
                ActionFileCreateExecFile, ActionStartSearch, ActionStartSearchAndExport,
                ActionResultSelectAll, ActionResultExport});

    // Both close actions, the File menu's and the tray menu's, end in ActionFileCloseExecute.
    ConnectTriggers(this, {
        {ActionExportCancel, &TFormMain::ActionExportCancelExecute},
        {ActionTaskTrayWindowShow, &TFormMain::ActionTaskTrayWindowShowExecute},
        {ActionFileClose, &TFormMain::ActionFileCloseExecute},
        {MenuTaskTrayClose, &TFormMain::ActionFileCloseExecute},
        {ActionHelpVersion, &TFormMain::ActionHelpVersionExecute},
        {ActionClearCondition, &TFormMain::ActionClearConditionExecute},
        {ActionStartSearch, &TFormMain::ActionStartSearchExecute},
        {ActionResultSelectAll, &TFormMain::ActionResultSelectAllExecute},
        {ActionResultSelectNo, &TFormMain::ActionResultSelectNoExecute},
        {ActionResultMailPreview, &TFormMain::ActionResultMailPreviewExecute},
        {ActionConfigGeneral, &TFormMain::ActionConfigGeneralExecute},
        {ActionFileNew, &TFormMain::ActionFileNewExecute},
        {ActionFileOpen, &TFormMain::ActionFileOpenExecute},
        {ActionFileSave, &TFormMain::ActionFileSaveExecute},
        {ActionFileSaveAs, &TFormMain::ActionFileSaveAsExecute},
        {ActionAddTarget, &TFormMain::ActionAddTargetExecute},
        {ActionUpdateTarget, &TFormMain::ActionUpdateTargetExecute},
        {ActionDeleteTarget, &TFormMain::ActionDeleteTargetExecute},
        {ActionStartSearchAndExport, &TFormMain::ActionStartSearchAndExportExecute},
        {ActionResultExport, &TFormMain::ActionResultExportExecute},
        {ActionFileCreateExecFile, &TFormMain::ActionFileCreateExecFileExecute},
    });
}

void TFormMain::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    MenuFile = file;
    // The reopen list is rebuilt from the history each time the File menu is about to open.
    connect(file, &QMenu::aboutToShow, this, &TFormMain::MenuFileClick);
    file->addActions({ActionFileNew, ActionFileOpen, ActionFileSave, ActionFileSaveAs});
    file->addSeparator();
    MenuFileReOpen = file->addMenu(QStringLiteral("開き直す(&R)"));
    // Only the item in the File menu is greyed out: a disabled menu widget
    // would stay shut however often its item is enabled again.
    MenuFileReOpen->menuAction()->setEnabled(false);
    file->addSeparator();
    file->addAction(ActionFileCreateExecFile);
    file->addSeparator();
    file->addAction(ActionFileClose);

    QMenu* target = menuBar()->addMenu(QStringLiteral("変換対象"));
    target->addActions({ActionAddTarget, ActionUpdateTarget, ActionDeleteTarget});

    QMenu* condition = menuBar()->addMenu(QStringLiteral("検索条件"));
    condition->addActions({ActionStartSearch, ActionStartSearchAndExport});
    condition->addSeparator();
    condition->addAction(ActionClearCondition);

    QMenu* result = menuBar()->addMenu(QStringLiteral("検索結果"));
    result->addActions({ActionResultSelectAll, ActionResultSelectNo});
    result->addSeparator();
    result->addAction(ActionResultExport);

    QMenu* config = menuBar()->addMenu(QStringLiteral("設定"));
    config->addAction(ActionConfigGeneral);

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->addAction(ActionHelpVersion);

    // Menu items show no tool tips; the status-bar text still comes from each action.
    for (QMenu* menu : {file, target, condition, result, config, help})
        menu->setToolTipsVisible(false);

    PopupMenuTaskTray = new QMenu(this);
    PopupMenuTaskTray->addAction(ActionTaskTrayWindowShow);
    PopupMenuTaskTray->addAction(MenuTaskTrayClose);
}

void TFormMain::CreateToolBar()
{
    QToolBar* toolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    toolBar1->setObjectName(QStringLiteral("ToolBar1"));
    toolBar1->setMovable(false);
    // Icons on the toolbar are 32 × 32.
    toolBar1->setIconSize(QSize(32, 32));
    toolBar1->addActions({ActionFileNew, ActionFileOpen, ActionFileSave});
    toolBar1->addSeparator();
    toolBar1->addAction(ActionStartSearch);
    toolBar1->addSeparator();
    toolBar1->addAction(ActionResultExport);
}

QWidget* TFormMain::CreateLeftPanel()
{
    auto* panelLeft = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(panelLeft);
    leftLayout->setContentsMargins(4, 4, 4, 4);

    FTargetGrid = new TTargetGrid(panelLeft);
    leftLayout->addWidget(BuddyLabel(QStringLiteral("変換対象(&T)"), FTargetGrid, panelLeft));
    leftLayout->addWidget(FTargetGrid, 1);
    auto* panelTargetButton = new QHBoxLayout;
    panelTargetButton->addWidget(ActionButton(ActionAddTarget, panelLeft));
    panelTargetButton->addWidget(ActionButton(ActionUpdateTarget, panelLeft));
    panelTargetButton->addWidget(ActionButton(ActionDeleteTarget, panelLeft));
    leftLayout->addLayout(panelTargetButton);

    auto* panelButton = new QHBoxLayout;
    panelButton->addWidget(ActionButton(ActionStartSearchAndExport, panelLeft));
    // The search button is marked as the default button of the panel.
    BtnStartSearch = ActionButton(ActionStartSearch, panelLeft);
    BtnStartSearch->setDefault(true);
    panelButton->addWidget(BtnStartSearch);
    leftLayout->addLayout(panelButton);
    StaticTextConditionDetail = new TLinkLabel(QStringLiteral("絞り込み条件>>"), panelLeft);
    SetHint(StaticTextConditionDetail,
            QStringLiteral("絞り込み条件の詳細を表示|絞り込み条件の詳細を表示"));
    connect(StaticTextConditionDetail, &TLinkLabel::Clicked, this,
            &TFormMain::StaticTextConditionDetailClick);
    leftLayout->addWidget(StaticTextConditionDetail);

    // Three columns: check box, picker or field, and a trailing label; captions and fields span
    // all three.
    PanelConditionDetail = new QWidget(panelLeft);
    auto* detail = new QGridLayout(PanelConditionDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    EditKeyword = new QLineEdit(PanelConditionDetail);
    EditAnyWord = new QLineEdit(PanelConditionDetail);
    EditNoWord = new QLineEdit(PanelConditionDetail);
    // Files dropped anywhere on the window are the window's: an edit must not
    // take them as text.
    for (QLineEdit* edit : {EditKeyword, EditAnyWord, EditNoWord})
        edit->setAcceptDrops(false);
    ComboBoxPlace = new QComboBox(PanelConditionDetail);
    int row = 0;
    // Each caption takes one row and its field the next, so row ends past both.
    for (auto [caption, edit] : {std::pair{QStringLiteral("検索キーワード(&W)"), EditKeyword},
                                 std::pair{QStringLiteral("いずれかのキーワードを含む(&O)"), EditAnyWord},
                                 std::pair{QStringLiteral("キーワードを含まない(&Y)"), EditNoWord}}) {
        detail->addWidget(BuddyLabel(caption, edit, PanelConditionDetail), row++, 0, 1, 3);
        detail->addWidget(edit, row++, 0, 1, 3);
    }
    detail->addWidget(BuddyLabel(QStringLiteral("探す場所(&L)"), ComboBoxPlace, PanelConditionDetail),
                      row++, 0, 1, 3);
    detail->addWidget(ComboBoxPlace, row++, 0, 1, 3);

    CheckBoxStartDate = new QCheckBox(PanelConditionDetail);
    DateTimePickerStart = DatePicker(PanelConditionDetail);
    CheckBoxEndDate = new QCheckBox(PanelConditionDetail);
    DateTimePickerEnd = DatePicker(PanelConditionDetail);
    detail->addWidget(BuddyLabel(QStringLiteral("送信日(&D)"), CheckBoxStartDate, PanelConditionDetail),
                      row++, 0, 1, 3);
    detail->addWidget(CheckBoxStartDate, row, 0);
    detail->addWidget(DateTimePickerStart, row, 1);
    detail->addWidget(new QLabel(QStringLiteral("から"), PanelConditionDetail), row++, 2);
    detail->addWidget(CheckBoxEndDate, row, 0);
    detail->addWidget(DateTimePickerEnd, row, 1);
    detail->addWidget(new QLabel(QStringLiteral("まで"), PanelConditionDetail), row++, 2);
    detail->setColumnStretch(1, 1);
    // Each check box enables its picker whenever it is toggled.
    connect(CheckBoxStartDate, &QCheckBox::toggled, DateTimePickerStart, &QWidget::setEnabled);
    connect(CheckBoxEndDate, &QCheckBox::toggled, DateTimePickerEnd, &QWidget::setEnabled);

    auto* clear = new QHBoxLayout;
    clear->addStretch(1);
    clear->addWidget(ActionButton(ActionClearCondition, PanelConditionDetail));
    detail->addLayout(clear, row++, 0, 1, 3);
    leftLayout->addWidget(PanelConditionDetail);

    // The conditions take more height than a small window has: the left side
    // scrolls rather than forcing its height on the whole window.
    auto* scroller = new QScrollArea(this);
    scroller->setWidget(panelLeft);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's minimum width is kept, as no horizontal scroll bar will show what would be cut
    // off.
    scroller->setMinimumWidth(panelLeft->minimumSizeHint().width());
    return scroller;
}

QWidget* TFormMain::CreateClientPanel()
{
    // Result area above, mail header, body and attachments below; the top gets 3 parts of the
    // extra height to the bottom's 2.
    auto* splitter3 = new QSplitter(Qt::Vertical, this);
    splitter3->setChildrenCollapsible(false);

    auto* panelSearchResult = new QWidget(splitter3);
    auto* resultLayout = new QVBoxLayout(panelSearchResult);
    resultLayout->setContentsMargins(4, 4, 4, 0);
    PanelResultGrid = new QWidget(panelSearchResult);
    auto* gridLayout = new QVBoxLayout(PanelResultGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    LabelResultGrid = BuddyLabel(QStringLiteral("検索結果(&B)"), PanelResultGrid, panelSearchResult);
    resultLayout->addWidget(LabelResultGrid);
    resultLayout->addWidget(PanelResultGrid, 1);

    PanelResultButton = new QWidget(panelSearchResult);
    auto* resultButtons = new QHBoxLayout(PanelResultButton);
    resultButtons->setContentsMargins(0, 0, 0, 0);
    resultButtons->addWidget(ActionButton(ActionResultSelectAll, PanelResultButton));
    resultButtons->addWidget(ActionButton(ActionResultSelectNo, PanelResultButton));
    resultButtons->addStretch(1);
    resultButtons->addWidget(ActionButton(ActionResultExport, PanelResultButton));
    resultLayout->addWidget(PanelResultButton);

    // Shown by SearchMails for the length of a search and hidden again by EndSearch.
    PanelFindStatus = new QFrame(panelSearchResult);
    auto* status = new QGridLayout(PanelFindStatus);
    status->setContentsMargins(0, 0, 0, 0);
    ProgressBarTarget = new QProgressBar(PanelFindStatus);
    ProgressBarMail = new QProgressBar(PanelFindStatus);
    for (QProgressBar* bar : {ProgressBarTarget, ProgressBarMail}) {
        // 0 of 1 leaves each bar empty until a search sets real ranges.
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    status->addWidget(new QLabel(QStringLiteral("変換対象"), PanelFindStatus), 0, 0);
    status->addWidget(ProgressBarTarget, 0, 1);
    status->addWidget(new QLabel(QStringLiteral("メール数"), PanelFindStatus), 1, 0);
    status->addWidget(ProgressBarMail, 1, 1);
    StaticTextStatus = new QLabel(QStringLiteral("変換処理中..."), PanelFindStatus);
    // Plain text, so the status line is never read as markup.
    StaticTextStatus->setTextFormat(Qt::PlainText);
    status->addWidget(StaticTextStatus, 2, 0, 1, 2);
    // The cancel button fills column 2 over all three rows.
    status->addWidget(ActionButton(ActionExportCancel, PanelFindStatus), 0, 2, 3, 1);
    status->setColumnStretch(1, 1);
    resultLayout->addWidget(PanelFindStatus);
    splitter3->addWidget(panelSearchResult);

    auto* panelMailData = new QSplitter(Qt::Vertical, splitter3);
    panelMailData->setChildrenCollapsible(false);
    PanelMailHeader = new QWidget(panelMailData);
    auto* headerLayout = new QVBoxLayout(PanelMailHeader);
    headerLayout->setContentsMargins(4, 0, 4, 0);
    MemoHeader = new QPlainTextEdit(PanelMailHeader);
    MemoHeader->setReadOnly(true);
    MemoHeader->setLineWrapMode(QPlainTextEdit::NoWrap);
    EmojiFont::ColourEmojiIn(MemoHeader->document());
    // Two sample lines let FitMailHeaderHeight size the box before any mail is shown.
    MemoHeader->setPlainText(QStringLiteral("送信者: 宛先: \n件名: "));
    FitMailHeaderHeight();
    headerLayout->addWidget(MemoHeader);
    panelMailData->addWidget(PanelMailHeader);
    // A view of its own: a plain text editor keeps several times a large
    // mail's text in blocks and layouts.
    MemoMailBody = new TTextView(panelMailData);
    MemoMailBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMailBody->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panelMailData->addWidget(MemoMailBody);
    ListViewAttachedFile = new QListWidget(panelMailData);
    ListViewAttachedFile->setViewMode(QListView::ListMode);
    ListViewAttachedFile->setFlow(QListView::LeftToRight);
    ListViewAttachedFile->setWrapping(true);
    ListViewAttachedFile->setIconSize(QSize(16, 16));
    ListViewAttachedFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panelMailData->addWidget(ListViewAttachedFile);
    panelMailData->setStretchFactor(0, 0);
    panelMailData->setStretchFactor(1, 1);
    panelMailData->setStretchFactor(2, 0);
    // Header at its fitted height, body 200, attachment list 48; only the body grows.
    panelMailData->setSizes({MemoHeader->height(), 200, 48});
    // Header and attachment list stay hidden until a mail is previewed.
    PanelMailHeader->hide();
    ListViewAttachedFile->hide();
    splitter3->addWidget(panelMailData);
    splitter3->setStretchFactor(0, 3);
    splitter3->setStretchFactor(1, 2);
    splitter3->setSizes({300, 200});
    return splitter3;
}

void TFormMain::SetTaskTray(std::unique_ptr<TTaskTray> tray)
{
    // The tray made in the constructor is destroyed by the move; the new one gets the current
    // title.
    FTaskTray = std::move(tray);
    FTaskTray->SetToolTip(windowTitle());
}

void TFormMain::FormStartup()
{
    // FStarted makes the queued start run only once.
    if (FStarted)
        return;
    FStarted = true;
    // Once the window is laid out, so that the grid knows its width.
    FFindResultGrid->FitColumnWidths();
    // Toggles the panel once; the link's caption and hint are set to match its new state.
    StaticTextConditionDetailClick();
    if (FAppConfig->GetStartupResizeWindow())
        RestoreWindowBounds();
    if (!FCommandLine.isEmpty()) {
        const QString path = FCommandLine.constFirst();
        // Unattended, a missing file still goes on so that it is reported and the exit status set;
        // otherwise a missing file is passed over without a word.
        if (FUnattended)
            StartCommandLineProjectUnattended(path);
        else if (QFileInfo(path).isFile())
            StartCommandLineProject(path);
        // With a command line, the last used file is not opened.
        return;
    }
    const QStringList& history = FAppConfig->GetHistory();
    // The last file is opened only when the setting asks for it and it is still a file.
    if (FAppConfig->GetStartupLoadLastFile() && !history.isEmpty()
        && QFileInfo(history.constFirst()).isFile()) {
        const QString path = history.constFirst();
        RunCommand([this, path] { OpenProjectFile(path, false); });
    }
}

void TFormMain::SetCommandLine(const QStringList& arguments)
{
    FCommandLine = arguments;
    // Made absolute, so the name kept and shown does not depend on the working directory; an empty
    // first argument is left empty.
    if (!FCommandLine.isEmpty() && !FCommandLine.constFirst().isEmpty())
        FCommandLine.first() = QFileInfo(FCommandLine.constFirst()).absoluteFilePath();
}

void TFormMain::RestoreWindowBounds()
{
    // The bounds are the window's own area without the frame the window
    // manager draws around it (geometry(), never pos() or frameGeometry()),
    // saved and restored alike: the frame's size is not known at every
    // moment, and mixing the two moves the window by the frame at each start.
    QRect desktop;
    // The union of all screens' rectangles, gaps between screens included.
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    QRect bounds = geometry();
    const int top = FAppConfig->GetStartupWindowTop();
    // A saved top or left counts only inside that union: with screens spanning x 0 to 3839, a
    // saved left of 5000 keeps the current left.
    if (top >= desktop.top() && top <= desktop.bottom())
        bounds.moveTop(top);
    const int left = FAppConfig->GetStartupWindowLeft();
    if (left >= desktop.left() && left <= desktop.right())
        bounds.moveLeft(left);
    // A saved size of zero or less keeps the current one.
    if (FAppConfig->GetStartupWindowHeight() > 0)
        bounds.setHeight(FAppConfig->GetStartupWindowHeight());
    if (FAppConfig->GetStartupWindowWidth() > 0)
        bounds.setWidth(FAppConfig->GetStartupWindowWidth());
    // The frame may not be known yet: once the window manager has put it
    // around the window, the window is fitted again (KeepWindowsOnScreens).
    setGeometry(KeptOnScreens(bounds, AvailableScreenAreas(), FrameMargins(this)));
}

void TFormMain::SaveWindowBounds()
{
    // Where nobody watches (an automatic run on a server) or no screen is
    // present, the window stood where the platform put it, never where
    // anyone chose: the place the user's last real run saved stays.
    if (FUnattended || !HasScreen())
        return;
    // Another window (the settings window) may have written the file since
    // it was read: change only the bounds of what is there now.
    FAppConfig->LoadSettings();
    // A minimised, maximised or full-screen window has no normal bounds to keep: the old ones
    // stay, but the file is still written.
    if (!isMinimized() && !isMaximized() && !isFullScreen()) {
        const QRect bounds = geometry();
        FAppConfig->SetStartupWindowTop(bounds.top());
        FAppConfig->SetStartupWindowLeft(bounds.left());
        FAppConfig->SetStartupWindowHeight(bounds.height());
        FAppConfig->SetStartupWindowWidth(bounds.width());
    }
    FAppConfig->SaveSettings();
}

void TFormMain::ActionHelpVersionExecute()
{
    try {
        // Failures of the about box are shown as errors rather than escaping the action.
        TFormAboutBox about(this);
        about.exec();
    } catch (const Exception& e) {
        Dialogs().Error(this, e.Message());
    }
}

void TFormMain::ActionClearConditionExecute()
{
    EditKeyword->clear();
    EditAnyWord->clear();
    EditNoWord->clear();
    // The first place, or none when the combo is empty.
    ComboBoxPlace->setCurrentIndex(ComboBoxPlace->count() > 0 ? 0 : -1);
    // The start date goes back to date 0 and the end to today.
    DateTimePickerStart->setDate(ZeroDate);
    CheckBoxStartDate->setChecked(false);
    DateTimePickerEnd->setDate(QDate::currentDate());
    CheckBoxEndDate->setChecked(false);
    // Disabled here as well: setChecked(false) on a box already unchecked emits no toggled.
    DateTimePickerStart->setEnabled(false);
    DateTimePickerEnd->setEnabled(false);
}

void TFormMain::StaticTextConditionDetailClick()
{
    // Visibility is read from the panel itself, so each call flips it.
    const bool show = PanelConditionDetail->isHidden();
    PanelConditionDetail->setVisible(show);
    StaticTextConditionDetail->setText(show ? DetailShownCaption : DetailHiddenCaption);
    SetHint(StaticTextConditionDetail, show ? DetailShownHint : DetailHiddenHint);
}

void TFormMain::ActionFileCloseExecute()
{
    // Raised first so that a running search stops before the window closes.
    FCancel = true;
    close();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Every way of closing comes here; FClosed tells code still running in an inner loop that the
    // window is gone.
    FCancel = true;
    if (FExportStatus != nullptr)
        FExportStatus->reject();
    FClosed = true;
    FTaskTray->SetVisible(false);
    // Written here, while a failure can still be shown, and not when the
    // window is destroyed.
    try {
        SaveWindowBounds();
    } catch (const Exception& e) {
        Dialogs().Information(this, e.Message());
    }
    event->accept();
    // Sent after the event is accepted, once the bounds are saved.
    emit ClosedForGood();
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Only a change into the minimised state may hide the window.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        ApplicationMinimize();
}

void TFormMain::ApplicationMinimize()
{
    // Only hide when a notification area exists: otherwise nothing could
    // bring the window back.
    if (!FAppConfig->GetInTasktray() || !FTaskTray->IsAvailable())
        return;
    // Hidden from the queue, not inside the state change the window system
    // is still delivering.
    QTimer::singleShot(0, this, &TFormMain::HideInTaskTray);
}

void TFormMain::HideInTaskTray()
{
    // The state may change before the queued call runs: a restored window or a tray that has gone
    // away leaves everything as it is.
    if (!isMinimized() || !FTaskTray->IsAvailable())
        return;
    // Hiding the export-progress window would end its modal loop under the
    // running export: the run is asked to stop instead, and the window
    // closes once it has.
    if (FExportStatus != nullptr) {
        FExportStatus->reject();
        return;
    }
    // Only windows hidden here are kept, as QPointer, so one deleted since is skipped on restore.
    FHiddenInTray.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Not isVisible(): windows owned by a minimised window are hidden
        // along with it without being hidden themselves.
        const Qt::WindowType type = window->windowType();
        if (window != this && !window->isHidden() && type != Qt::Popup && type != Qt::ToolTip
            && type != Qt::Desktop) {
            FHiddenInTray.append(window);
            window->hide();
        }
    }
    // The tool tip gets the current title, which names the open project.
    FTaskTray->SetToolTip(windowTitle());
    FTaskTray->SetVisible(true);
    hide();
}

void TFormMain::ActionTaskTrayWindowShowExecute()
{
    show();
    // Only windows this code hid and that still exist are shown again.
    for (const QPointer<QWidget>& window : std::as_const(FHiddenInTray)) {
        if (window)
            window->show();
    }
    FHiddenInTray.clear();
    // A window still minimised is restored to its normal size.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    FTaskTray->SetVisible(false);
}

void TFormMain::UpdateCommandStates()
{
    // Every listed command is enabled only while no search runs.
    const bool idle = !FSearching;
    for (QAction* action : {ActionStartSearch, ActionStartSearchAndExport, ActionResultExport,
                            ActionFileCreateExecFile, ActionFileNew, ActionFileOpen,
                            ActionAddTarget, ActionUpdateTarget, ActionDeleteTarget})
        action->setEnabled(idle);
    // The reopen item also needs entries, as last built by MenuFileClick.
    MenuFileReOpen->menuAction()->setEnabled(idle && !MenuFileReOpen->actions().isEmpty());
}

void TFormMain::ActionResultSelectAllExecute()
{
    // Without a result nothing changes; the viewport update redraws the check marks.
    if (!FSearchResult)
        return;
    FSearchResult->CheckAll();
    FFindResultGrid->viewport()->update();
}

void TFormMain::ActionResultSelectNoExecute()
{
    if (!FSearchResult)
        return;
    FSearchResult->UncheckAll();
    FFindResultGrid->viewport()->update();
}

void TFormMain::ResultRowChanged()
{
    // Row moves made by code set FMovingResultRow, so only a user's move previews.
    if (!FMovingResultRow)
        ActionResultMailPreviewExecute();
}

void TFormMain::FitMailHeaderHeight()
{
    // Both lines as tall as the fonts that draw them (a Japanese fallback font
    // is taller than the window's own), and room for the scroll bar that a
    // long sender line brings, which would otherwise cover the subject.
    QTextDocument* document = MemoHeader->document();
    // Sums the heights of at most the first two text blocks.
    qreal lines = 0;
    // Two lines at most: hostile header text full of line breaks must not grow the box.
    int count = 0;
    for (QTextBlock block = document->begin(); block.isValid() && count < 2; block = block.next(), ++count)
        lines += document->documentLayout()->blockBoundingRect(block).height();
    // Two 16-pixel lines, margin 4, frame 1 and a 17-pixel scroll bar give ceil(32 + 8) + 2 + 17 =
    // 59.
    const int height = qCeil(lines + 2 * document->documentMargin()) + 2 * MemoHeader->frameWidth()
        + MemoHeader->horizontalScrollBar()->sizeHint().height();
    // The height is fixed only when it differs, which avoids a relayout on each preview.
    if (MemoHeader->height() != height || MemoHeader->minimumHeight() != height)
        MemoHeader->setFixedHeight(height);
}

void TFormMain::ClearMailPreview()
{
    PanelMailHeader->hide();
    MemoMailBody->Clear();
}

void TFormMain::ActionResultMailPreviewExecute()
{
    const auto hourglass = TUtility::CreateCursorHourGlass(crHourGlass);
    // Grid rows are 1-based: row r shows result r − 1.
    const int row = FFindResultGrid->Row();
    // No result, or a row outside it, clears the preview instead.
    if (!FSearchResult || row < 1 || row > static_cast<int>(FSearchResult->GetResults()->size())) {
        ClearMailPreview();
        return;
    }
    // A copy: showing a warning box below lets other commands run.
    const TSearchResultData hit = (*FSearchResult->GetResults())[static_cast<size_t>(row - 1)];
    const THitTexts texts = FSearchResult->GetHitTexts(static_cast<size_t>(row - 1));
    MemoHeader->setPlainText(QStringLiteral("送信者: ") + texts.From + QStringLiteral(" 宛先: ") + texts.To
                             + QStringLiteral("\n件名: ") + texts.Subject);

    ListViewAttachedFile->clear();
    // The attachment list shows only when the mail names attachments.
    ListViewAttachedFile->setVisible(!texts.AttachmentNames.isEmpty());
    for (const QString& name : texts.AttachmentNames) {
        // Each name gets an icon index from FFileIconList into FImageListFileIcon.
        const int image = FFileIconList->GetIconIndex(name);
        new QListWidgetItem(FImageListFileIcon.at(image), name, ListViewAttachedFile);
    }
    PanelMailHeader->show();
    FitMailHeaderHeight();
    // The last mail's text goes before the next one is read.
    MemoMailBody->Clear();

    bool failed = false;
    QString failure;
    try {
        // The body's one text, shared with the mail, which goes at once.
        MemoMailBody->SetText(TParsedMail(ReadHitMail(hit, QString())).GetBody());
    } catch (const TStoreChangedError& e) {
        failed = true;
        failure = e.Message();
        // The grid may hold the row's texts from before the store changed:
        // the row is shown failed from now on, as one read after it.
        FSearchResult->SetHitFailed(static_cast<size_t>(row - 1), failure);
        FFindResultGrid->viewport()->update();
    } catch (const std::exception& e) {
        failed = true;
        failure = FailureText(e);
    }
    // The box comes after the handlers, with the message already copied into failure.
    if (failed)
        Dialogs().Warning(this, QStringLiteral("エラーが発生しました。\n") + failure);
    // The view starts at the top, also after a failure.
    MemoMailBody->SetCaretPosition(0);
}

void TFormMain::ActionConfigGeneralExecute()
{
    try {
        TFormConfigGeneral form(this);
        // Only an accepted dialog makes the window read the settings file again.
        if (form.exec() == QDialog::Accepted)
            FAppConfig->LoadSettings();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TFormMain::RunCommand(const std::function<void()>& command)
{
    // Nothing escapes: the program's Exception becomes an information box, anything else goes to
    // ShowException.
    try {
        command();
    } catch (const Exception& e) {
        Dialogs().Information(this, e.Message());
    } catch (...) {
        ShowException(std::current_exception());
    }
}

bool TFormMain::CanTakeDrop() const
{
    // Drops are taken only while no search runs and no modal window is open.
    return !FSearching && QApplication::activeModalWidget() == nullptr;
}

namespace {

QStringList LocalFileNames(const QMimeData* data)
{
    QStringList names;
    // No data or no URLs gives an empty list, which refuses the drop.
    if (data == nullptr || !data->hasUrls())
        return names;
    // Only local files with a non-empty path count; other URLs are left out.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            names << url.toLocalFile();
    }
    return names;
}

} // namespace

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Tested on enter and on each move, so the cursor shows a refusal while a search runs.
    if (CanTakeDrop() && !LocalFileNames(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (CanTakeDrop() && !LocalFileNames(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    if (!CanTakeDrop()) {
        event->ignore();
        return;
    }
    // Copied now: the drop's data is gone once the event returns. Handled
    // from the queue, so that no window opens inside the drop.
    const QStringList names = LocalFileNames(event->mimeData());
    if (names.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QTimer::singleShot(0, this, [this, names] { HandleDroppedFiles(names); });
}

void TFormMain::HandleDroppedFiles(const QStringList& names)
{
    // Checked again: the state may change between the drop and this queued call.
    if (!CanTakeDrop())
        return;
    for (const QString& name : names) {
        // Each name is checked again, as an earlier one may have closed the window or started a
        // search.
        if (FClosed || FSearching)
            return;
        const QFileInfo info(name);
        // Suffix upper-cased with a leading dot, "a.qvn" giving ".QVN", then compared exactly with
        // the two extension constants.
        const QString extension = QLatin1Char('.') + info.suffix().toUpper();
        if (info.isFile() && (extension == ProjectExtension || extension == AutoRunProjectExtension)) {
            RunCommand([this, name] { OpenProjectFile(name, false); });
            // The program stays open whatever the run gives.
            if (!FClosed && FProject->GetProjectFileName() == name && FProject->GetAutoExec())
                AutoRun();
            continue;
        }
        // Any other file or folder that exists is offered as a new target, its path filled in.
        if (info.exists())
            RunCommand([this, name] { ShowAddTargetDialog(name); });
    }
}

