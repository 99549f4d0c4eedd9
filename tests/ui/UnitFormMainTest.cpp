/*
 * Tests the main window by driving a real TFormMain inside a TUiTestScope that each test opens
 * first. One group checks what construction and the first pass of the event loop leave behind:
 * action texts, hidden panels, an empty unnamed project and the grids. Another covers user
 * commands: the condition-detail link, clearing the conditions, the error-log window, the four
 * ways of closing, and the tray on minimise and restore. The bounds tests write a TAppConfig to
 * the settings file before building the form, because the form reads it at construction. Later
 * tests reload the file after close() to see what the form saved over it.
 */
#include "ui/UnitFormMain.h"

#include "ui/TAppConfig.h"
#include "ui/TErrorLog.h"
#include "ui/TFindResultGrid.h"
#include "ui/TTargetGrid.h"
#include "project/TProjectConf.h"
#include "ui/TLinkLabel.h"
#include "ui/UnitFormErrorLog.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// One expected action: which QAction* member of TFormMain to look at, and the caption, shortcut,
// tooltip and status tip it must carry. An empty QKeySequence means the action has no shortcut.
struct ActionRow {
    // Pointer to a data member, so the table can be built before any form exists and is applied to
    // each live form with .*.
    QAction* TFormMain::*Action;
    const char* Caption;
    QKeySequence Shortcut;
    const char* ToolTip;
    const char* StatusTip;
};

// The rows are checked independently, so their order carries no meaning. The char literals are
// UTF-8 and are compared after QString::fromUtf8.
const ActionRow Actions[] = {
    {&TFormMain::ActionExportCancel, "キャンセル", {}, "キャンセル", "メールの読み込みを中止します。"},
    {&TFormMain::ActionTaskTrayWindowShow, "元のサイズに戻す(&R)", {}, "元のサイズに戻す",
     "ウィンドウを元のサイズに戻します。"},
    {&TFormMain::ActionFileNew, "新規作成(&N)", QKeySequence(Qt::CTRL | Qt::Key_N), "新規作成",
     "新しい設定を作成します。"},
    {&TFormMain::ActionFileOpen, "開く(&O)", QKeySequence(Qt::CTRL | Qt::Key_O), "開く", "設定ファイルを開きます。"},
    {&TFormMain::ActionFileSave, "上書き保存(&S)", QKeySequence(Qt::CTRL | Qt::Key_S), "上書き保存",
     "設定を上書き保存します。"},
    {&TFormMain::ActionFileSaveAs, "名前を付けて保存(&A)", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
     "名前を付けて保存", "設定を名前を付けて保存します。"},
    {&TFormMain::ActionFileClose, "閉じる(&X)", {}, "閉じる", "ソフトウェアを終了します。"},
    {&TFormMain::ActionFileCreateExecFile, "自動実行ファイルの作成(&Y)",
     QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J), "自動実行ファイルの作成", "自動実行ファイルを作成します。"},
    {&TFormMain::ActionHelpVersion, "バージョン情報(&A)", {}, "バージョン情報", "バージョン情報画面を表示します。"},
    {&TFormMain::ActionStartSearch, "読み込み(&B)", QKeySequence(Qt::Key_F5), "メールの読み込み",
     "読み込み条件に該当するメールを読み込みます。"},
    {&TFormMain::ActionClearCondition, "クリア(&C)", {}, "絞り込み条件のクリア",
     "入力された絞り込み条件をクリアします。"},
    {&TFormMain::ActionStartSearchAndExport, "読込みエクスポート(&D)", QKeySequence(Qt::Key_F6),
     "読み込みエクスポート", "絞り込み条件に該当するメールを読み込み、エクスポートします。"},
    {&TFormMain::ActionResultSelectAll, "すべて選択(&A)", QKeySequence(Qt::CTRL | Qt::Key_A), "すべて選択",
     "すべてのメールにチェックが入ります。"},
    {&TFormMain::ActionResultSelectNo, "選択解除(&X)", {}, "選択解除", "すべてのメールのチェックがはずれます。"},
    {&TFormMain::ActionResultExport, "エクスポート(&P)", QKeySequence(Qt::Key_F7), "エクスポート",
     "チェックされているメールをエクスポートします。"},
    {&TFormMain::ActionConfigGeneral, "全般設定(&P)", {}, "全般設定", "全般設定画面を表示します。"},
    {&TFormMain::ActionAddTarget, "変換対象の追加(&I)", {}, "変換対象の追加",
     "エクスポートするメールのファイル・フォルダを追加します。"},
    {&TFormMain::ActionUpdateTarget, "修正(&U)", {}, "修正", "選択されているファイル・フォルダを修正します。"},
    {&TFormMain::ActionDeleteTarget, "削除(&R)", {}, "削除",
     "選択されているファイル・フォルダを変換対象から削除します。"},
};

} // namespace

// The form is never shown: the actions must already be fully set up by the constructor.
TEST(TFormMain, ActionsCarryTheirCaptionsShortcutsAndHints)
{
    TUiTestScope scope;
    TFormMain form;
    for (const ActionRow& row : Actions) {
        // Names the failing row by its caption, since every row runs the same checks.
        SCOPED_TRACE(row.Caption);
        const QAction* action = form.*row.Action;
        // ASSERT ends the whole test at the first missing action, because the checks below would
        // dereference null.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.Caption));
        EXPECT_EQ(action->shortcut(), row.Shortcut);
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(row.ToolTip));
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(row.StatusTip));
    }
}

TEST(TFormMain, StartsWithTheConditionsCollapsedAndTheSearchPanelsHidden)
{
    TUiTestScope scope;
    TFormMain form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvane"));
    // Right after show() the form is not yet started: its start-up work runs from the event loop,
    // so it runs only after events are processed.
    EXPECT_FALSE(form.IsStarted());
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.IsStarted());
    // The detail panel starts collapsed, and the link caption shows the "expand" arrow form.
    EXPECT_FALSE(form.PanelConditionDetail->isVisible());
    EXPECT_EQ(form.StaticTextConditionDetail->text(), QStringLiteral("絞り込み条件 >>"));
    EXPECT_FALSE(form.PanelFindStatus->isVisible());
    EXPECT_FALSE(form.PanelResultButton->isVisible());
    EXPECT_FALSE(form.GetErrorLogForm()->isVisible());
    EXPECT_FALSE(form.PanelMailHeader->isVisible());
}

TEST(TFormMain, TheDetailLinkTogglesThePanelWithCaptionAndHint)
{
    TUiTestScope scope;
    TFormMain form;
    form.show();
    // Lets start-up finish first, so the clicks start from the collapsed state it sets up.
    QCoreApplication::processEvents();
    // Expected state after each click in turn: open, closed, open again. This shows that the link
    // toggles rather than only opening.
    const struct {
        bool Visible;
        const char* Caption;
        const char* Hint;
    } steps[] = {
        {true, "<< 絞り込み条件", "絞り込み条件の詳細を非表示"},
        {false, "絞り込み条件 >>", "絞り込み条件の詳細を表示"},
        {true, "<< 絞り込み条件", "絞り込み条件の詳細を非表示"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Caption);
        // Clicks two pixels in from the label's top-left corner, a point inside the label's text.
        MouseClick(form.StaticTextConditionDetail, QPoint(2, 2));
        EXPECT_EQ(form.PanelConditionDetail->isVisible(), step.Visible);
        EXPECT_EQ(form.StaticTextConditionDetail->text(), QString::fromUtf8(step.Caption));
        EXPECT_EQ(form.StaticTextConditionDetail->toolTip(), QString::fromUtf8(step.Hint));
        // The same hint serves as both tooltip and status tip, and it flips with the visibility.
        EXPECT_EQ(form.StaticTextConditionDetail->statusTip(), QString::fromUtf8(step.Hint));
    }
}

TEST(TFormMain, ClearConditionEmptiesTheControls)
{
    TUiTestScope scope;
    // Not shown: clearing works on a form that has never started.
    TFormMain form;
    form.EditKeyword->setText(QStringLiteral("a"));
    form.EditAnyWord->setText(QStringLiteral("b"));
    form.EditNoWord->setText(QStringLiteral("c"));
    form.CheckBoxStartDate->setChecked(true);
    form.DateTimePickerStart->setDate(QDate(2014, 1, 1));
    form.CheckBoxEndDate->setChecked(true);
    form.DateTimePickerEnd->setDate(QDate(2014, 2, 1));
    form.ActionClearCondition->trigger();
    EXPECT_TRUE(form.EditKeyword->text().isEmpty());
    EXPECT_TRUE(form.EditAnyWord->text().isEmpty());
    EXPECT_TRUE(form.EditNoWord->text().isEmpty());
    EXPECT_FALSE(form.CheckBoxStartDate->isChecked());
    // The start date is reset to this fixed date, not to today. The end date is reset to the
    // current date.
    EXPECT_EQ(form.DateTimePickerStart->date(), QDate(1899, 12, 30));
    EXPECT_FALSE(form.CheckBoxEndDate->isChecked());
    EXPECT_EQ(form.DateTimePickerEnd->date(), QDate::currentDate());
}

TEST(TFormMain, ErrorLogWindowOpensOnlyWhenTheLogHoldsMessages)
{
    TUiTestScope scope;
    TFormMain form;
    form.show();
    // The log is a process-wide instance, so messages left by earlier tests are cleared before
    // counting on an empty log.
    TErrorLog::GetInstance().GetList().clear();
    // An empty log returns false and leaves the window closed.
    EXPECT_FALSE(form.ShowErrorLogIfAny());
    EXPECT_FALSE(form.GetErrorLogForm()->isVisible());

    TErrorLog::GetInstance().GetList() = {QStringLiteral("one"), QStringLiteral("two")};
    EXPECT_TRUE(form.ShowErrorLogIfAny());
    EXPECT_TRUE(form.GetErrorLogForm()->isVisible());
    // Each message is written on its own line, including a newline after the last one.
    EXPECT_EQ(form.GetErrorLogForm()->Memo()->toPlainText(), QStringLiteral("one\ntwo\n"));

    // An empty log later leaves the open window with its old text.
    TErrorLog::GetInstance().GetList().clear();
    // Returns false again but does not hide a window that is already open, so the old text stays
    // visible.
    EXPECT_FALSE(form.ShowErrorLogIfAny());
    EXPECT_TRUE(form.GetErrorLogForm()->isVisible());
    EXPECT_EQ(form.GetErrorLogForm()->Memo()->toPlainText(), QStringLiteral("one\ntwo\n"));
}

TEST(TFormMain, ClosingSetsTheCancelFlagAndEndsTheProgram)
{
    // Each closer is one way a person ends the program. The last one starts from a window already
    // hidden in the tray.
    const std::pair<const char*, std::function<void(TFormMain&)>> closers[] = {
        {"close box", [](TFormMain& f) { f.close(); }},
        {"File > Close", [](TFormMain& f) { f.ActionFileClose->trigger(); }},
        {"tray menu Close", [](TFormMain& f) { f.MenuTaskTrayClose->trigger(); }},
        {"tray menu Close while hidden in the tray", [](TFormMain& f) {
             f.hide();
             f.MenuTaskTrayClose->trigger();
         }},
    };
    for (const auto& [name, closeIt] : closers) {
        SCOPED_TRACE(name);
        // A fresh scope and form per closer, so one close cannot affect the next.
        TUiTestScope scope;
        TFormMain form;
        form.show();
        int closed = 0;
        // Counts emissions: every path must emit ClosedForGood exactly once.
        QObject::connect(&form, &TFormMain::ClosedForGood, [&closed] { ++closed; });
        // The cancel flag starts clear and is raised by every way of closing.
        EXPECT_FALSE(form.IsCancelRequested());
        closeIt(form);
        EXPECT_TRUE(form.IsCancelRequested());
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(closed, 1);
    }
}

namespace {

// Writes the settings file the window reads at construction.
void WriteSettings(const TAppConfig& config)
{
    // Saves the whole config, replacing whatever the settings file held.
    config.SaveSettings();
}

} // namespace

TEST(TFormMain, StartUpRestoresOnlyTheStoredBoundsThatFitTheScreen)
{
    // Screen size drives the rows that sit just outside the screen. For example, left equal to the
    // width is one pixel past the last column.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    struct Row {
        const char* Name;
        bool Resize;
        int Top, Left, Width, Height;
        // -1: the layout's value stays; -2 (top and left): the frame in the
        // screen's top-left corner.
        int ExpectedTop, ExpectedLeft, ExpectedWidth, ExpectedHeight;
    } const rows[] = {
        {"all four apply", true, 20, 30, 500, 400, 20, 30, 500, 400},
        {"top -5 keeps the layout's top", true, -5, 30, 500, 400, -1, 30, 500, 400},
        {"left beyond the screen keeps the layout's left", true, 20, screen.width(), 500, 400, 20, -1, 500, 400},
        {"top at the screen height keeps the layout's top", true, screen.height(), 30, 500, 400, -1, 30, 500, 400},
        {"height 0 keeps the layout's height", true, 20, 30, 500, 0, 20, 30, 500, -1},
        // The window's own area asked at 0, 0: its frame goes to the corner.
        {"never stored: top-left corner, layout's size", true, 0, 0, 0, 0, -2, -2, -1, -1},
        {"switched off: nothing applies", false, 20, 30, 500, 400, -1, -1, -1, -1},
    };
    // Where the window shows itself when nothing is restored.
    QPoint layoutPos;
    {
        // A first form under default settings records where the window lands when nothing is
        // restored. Rows with -1 compare against this position.
        TUiTestScope scope;
        TFormMain form;
        form.show();
        QCoreApplication::processEvents();
        layoutPos = form.geometry().topLeft();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TUiTestScope scope;
        // Each row writes its own bounds and the resize switch to the file before the form that
        // reads them is constructed.
        TAppConfig stored;
        stored.SetStartupResizeWindow(row.Resize);
        stored.SetStartupWindowTop(row.Top);
        stored.SetStartupWindowLeft(row.Left);
        stored.SetStartupWindowWidth(row.Width);
        stored.SetStartupWindowHeight(row.Height);
        WriteSettings(stored);

        // The stored bounds are the window's own area, without its frame.
        TFormMain form;
        // Read before the event loop runs, so it is the layout's size before any stored bounds are
        // applied.
        const QSize layoutSize = form.size();
        form.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.IsStarted());
        // For the corner case the frame, not the own area, is compared, since the frame lies
        // outside geometry().
        if (row.ExpectedTop == -2) {
            EXPECT_EQ(form.frameGeometry().topLeft(), QGuiApplication::primaryScreen()->geometry().topLeft());
        } else {
            // Negative expectations fall back to the layout position measured above.
            EXPECT_EQ(form.geometry().top(), row.ExpectedTop < 0 ? layoutPos.y() : row.ExpectedTop);
            EXPECT_EQ(form.geometry().left(), row.ExpectedLeft < 0 ? layoutPos.x() : row.ExpectedLeft);
        }
        EXPECT_EQ(form.width(), row.ExpectedWidth < 0 ? layoutSize.width() : row.ExpectedWidth);
        EXPECT_EQ(form.height(), row.ExpectedHeight < 0 ? layoutSize.height() : row.ExpectedHeight);
    }
}

TEST(TFormMain, ClosingStoresTheBoundsOverWhatTheFileHoldsNow)
{
    TUiTestScope scope;
    TFormMain form;
    form.show();
    QCoreApplication::processEvents();
    form.setGeometry(40, 50, 640, 480);
    // Reads the position back after setGeometry rather than assuming 40,50, since the platform may
    // place the window differently.
    const QPoint pos = form.geometry().topLeft();

    // Written by someone else (the settings window) after the form read the file.
    TAppConfig other;
    other.SetInTasktray(true);
    other.AddHistory(QStringLiteral("/p.qvn"));
    other.SaveSettings();

    form.close();
    TAppConfig saved;
    saved.LoadSettings();
    EXPECT_EQ(saved.GetStartupWindowTop(), pos.y());
    EXPECT_EQ(saved.GetStartupWindowLeft(), pos.x());
    EXPECT_EQ(saved.GetStartupWindowWidth(), 640);
    EXPECT_EQ(saved.GetStartupWindowHeight(), 480);
    // The tray option and the history written by the other config survive the close: only the
    // bounds are replaced.
    EXPECT_TRUE(saved.GetInTasktray());
    EXPECT_EQ(saved.GetHistory(), QStringList{QStringLiteral("/p.qvn")});
    // A successful save raises no message box.
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(TFormMain, TheWindowComesBackWhereItWasClosedAcrossStarts)
{
    // Three starts in a row: the bounds closed at are the bounds the next
    // start shows, without moving by a frame at each start.
    TUiTestScope scope;
    // Only the resize switch is set. The bounds come from the first close.
    TAppConfig stored;
    stored.SetStartupResizeWindow(true);
    WriteSettings(stored);
    const QRect closedAt(120, 140, 640, 480);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        TFormMain form;
        form.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.IsStarted());
        // The first start sets the bounds. Starts two and three check that restoring gives exactly
        // the same rectangle, so a shift by the frame would show up.
        if (start == 1)
            form.setGeometry(closedAt);
        else
            EXPECT_EQ(form.geometry(), closedAt);
        form.close();
        TAppConfig saved;
        saved.LoadSettings();
        // Each close stores the own area, left and top first, matching what the next start reads.
        EXPECT_EQ(QRect(saved.GetStartupWindowLeft(), saved.GetStartupWindowTop(), saved.GetStartupWindowWidth(),
                        saved.GetStartupWindowHeight()),
                  closedAt);
    }
}

TEST(TFormMain, AWindowStoredAsLargeAsTheScreenComesBackWithItsFrameOnTheScreenAndIsSavedSo)
{
    // The frame the platform draws is known once the window is shown; the
    // stored own area of the whole screen would put it beyond every edge.
    TUiTestScope scope;
    // availableGeometry excludes areas such as panels that windows may not cover.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    TAppConfig stored;
    stored.SetStartupResizeWindow(true);
    stored.SetStartupWindowTop(available.top());
    stored.SetStartupWindowLeft(available.left());
    stored.SetStartupWindowWidth(available.width());
    stored.SetStartupWindowHeight(available.height());
    WriteSettings(stored);
    TFormMain form;
    form.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.IsStarted());
    const QRect frame = form.frameGeometry();
    // On a platform without a frame, frame and own area coincide and there is nothing to fit.
    if (frame == form.geometry())
        GTEST_SKIP() << "this platform draws no frame";
    // Restoring pulls the window in so its whole frame lies on the available area.
    EXPECT_TRUE(available.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                           << "x" << frame.height();
    const QRect fitted = form.geometry();
    form.close();
    TAppConfig saved;
    saved.LoadSettings();
    // Close saves the fitted own area, not the screen-sized bounds that were stored.
    EXPECT_EQ(QRect(saved.GetStartupWindowLeft(), saved.GetStartupWindowTop(), saved.GetStartupWindowWidth(),
                    saved.GetStartupWindowHeight()),
              fitted);
}

TEST(TFormMain, AFailingSettingsWriteIsReportedAndTheWindowStillCloses)
{
    TUiTestScope scope;
    TFormMain form;
    form.show();
    // A folder where the settings file should be: it can be neither read nor replaced.
    QDir().mkpath(TAppConfig::GetSettingsFileName());
    int closed = 0;
    QObject::connect(&form, &TFormMain::ClosedForGood, [&closed] { ++closed; });
    form.close();
    // The failure does not stop the close: the signal still fires once and the window hides.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    // The failure is reported once, as an information message with some text.
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Information);
    EXPECT_FALSE(scope.DialogsSeen().Messages[0].Text.isEmpty());
}

TEST(TFormMain, MinimisingHidesInTheTrayOnlyWhenAskedAndATrayExists)
{
    struct Row {
        const char* Name;
        bool InTasktray;
        bool TrayAvailable;
        bool ExpectHidden;
    } const rows[] = {
        {"tray option off", false, true, false},
        {"tray option on and a tray", true, true, true},
        {"tray option on but no tray: the window must stay reachable", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TUiTestScope scope;
        TAppConfig stored;
        stored.SetInTasktray(row.InTasktray);
        stored.SaveSettings();
        TFormMain form;
        auto tray = std::make_unique<TFakeTaskTray>(row.TrayAvailable);
        // Keeps a raw pointer before ownership moves into the form, so the fake can be inspected
        // afterwards.
        TFakeTaskTray* fake = tray.get();
        form.SetTaskTray(std::move(tray));
        form.show();
        QCoreApplication::processEvents();
        // Shows the error log so the test can see whether it is hidden along with the main window.
        form.GetErrorLogForm()->show();
        form.showMinimized();
        QCoreApplication::processEvents();
        // Pumped twice, and the checks run only after both passes, so work posted while the
        // minimise is handled has also run.
        QCoreApplication::processEvents();
        EXPECT_EQ(form.isHidden(), row.ExpectHidden);
        EXPECT_EQ(fake->IsVisible(), row.ExpectHidden);
        // The error log is hidden only when the main window goes to the tray.
        EXPECT_EQ(form.GetErrorLogForm()->isHidden(), row.ExpectHidden);
        if (row.ExpectHidden) {
            // While in the tray, the icon's tooltip is the window title.
            EXPECT_EQ(fake->GetToolTip(), form.windowTitle());
        }
    }
}

TEST(TFormMain, RestoringFromTheTrayShowsOnlyTheWindowsThatWereVisible)
{
    TUiTestScope scope;
    TAppConfig stored;
    stored.SetInTasktray(true);
    stored.SaveSettings();
    TFormMain form;
    auto tray = std::make_unique<TFakeTaskTray>(true);
    TFakeTaskTray* fake = tray.get();
    form.SetTaskTray(std::move(tray));
    form.show();
    QCoreApplication::processEvents();
    // The error log is closed before minimising, so restoring must not open it.
    ASSERT_FALSE(form.GetErrorLogForm()->isVisible());
    form.showMinimized();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.isHidden());

    // The tray's restore command brings the window back un-minimised and hides the tray icon.
    form.ActionTaskTrayWindowShow->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(fake->IsVisible());
    // The error log was hidden before: it stays hidden.
    EXPECT_FALSE(form.GetErrorLogForm()->isVisible());
}

TEST(TFormMain, StartsWithoutArgumentOnAnEmptyUnnamedProject)
{
    TUiTestScope scope;
    TFormMain form;
    form.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.GetProject()->GetTargets()->empty());
    EXPECT_TRUE(form.GetProject()->GetProjectFileName().isEmpty());
    // The target grid shows the project's own target list: the pointers are equal, not just the
    // contents.
    EXPECT_EQ(form.GetTargetGrid()->GetTargets(), form.GetProject()->GetTargets());
    // Both grids report two rows even with no targets and no search result.
    EXPECT_EQ(form.GetTargetGrid()->RowCount(), 2);
    EXPECT_EQ(form.GetResultGrid()->RowCount(), 2);
    EXPECT_EQ(form.GetSearchResult(), nullptr);
    // The search-place choices, in this order, with the first one selected.
    const QStringList places = {QStringLiteral("本文＋ヘッダ"), QStringLiteral("本文のみ"), QStringLiteral("件名のみ"),
                                QStringLiteral("送信者のみ"), QStringLiteral("宛先のみ"), QStringLiteral("ヘッダのみ")};
    ASSERT_EQ(form.ComboBoxPlace->count(), places.size());
    for (int i = 0; i < places.size(); ++i)
        EXPECT_EQ(form.ComboBoxPlace->itemText(i), places.at(i));
    EXPECT_EQ(form.ComboBoxPlace->currentIndex(), 0);
    EXPECT_EQ(form.GetResultGrid()->statusTip(), QStringLiteral("ダブルクリックかスペースキーでメールを選択・解除"));
    EXPECT_TRUE(form.GetResultGrid()->toolTip().isEmpty());
    // Starting with no argument raises no message box.
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(TFormMain, DoubleClickingATargetRunsTheEditCommand)
{
    TUiTestScope scope;
    TFormMain form;
    form.show();
    QCoreApplication::processEvents();
    // Adds one target at row 0 so there is a row to double-click.
    form.GetTargetGrid()->AddTarget(0, QStringLiteral("/mail"));
    int edits = 0;
    QObject::connect(form.ActionUpdateTarget, &QAction::triggered, [&edits] { ++edits; });
    // The edit command opens the target window on the target; leave it unchanged.
    QString shown;
    // Handles the modal target window by recording its title and closing it, so the target is left
    // unchanged.
    scope.OnModal([&shown](QWidget* modal) {
        shown = modal->windowTitle();
        modal->close();
    });
    TTargetGrid* grid = form.GetTargetGrid();
    // Double-clicks the centre of row 0, column 1, in viewport coordinates as the grid lays them
    // out.
    MouseDoubleClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(shown, QStringLiteral("変換対象選択"));
    // Closing the edit window leaves exactly the one target.
    EXPECT_EQ(form.GetProject()->GetTargets()->size(), 1u);
}
