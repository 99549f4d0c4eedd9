// Where a window goes on the screens present: the screen it belongs to, and
// its bounds kept on it with its frame. Every row holds for the screens
// listed in every order: the order a system lists its screens in says
// nothing about where a window is.
#include "ui/WindowPlacement.h"

#include "QtPrinters.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// Every order of screens, each once.
std::vector<QList<QRect>> EveryOrder(const QList<QRect>& screens)
{
    std::vector<int> order(size_t(screens.size()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<QList<QRect>> orders;
    do {
        QList<QRect> listed;
        for (int i : order)
            listed.append(screens[i]);
        orders.push_back(listed);
    } while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

QString Listed(const QList<QRect>& screens)
{
    QString text;
    for (const QRect& s : screens)
        text += QStringLiteral("(%1,%2 %3x%4) ").arg(s.x()).arg(s.y()).arg(s.width()).arg(s.height());
    return text;
}

// The primary screen, a shorter one to its right, a taller one standing on
// its left and reaching above it, and one below the primary.
const QRect Primary(0, 0, 1920, 1040);
const QRect ShorterRight(1920, 0, 1280, 1024);
const QRect TallerLeft(-1200, -300, 1200, 1920);
const QRect Below(0, 1040, 1920, 1080);

// The timers the watch over shown windows holds now.
qsizetype WatchTimers()
{
    const QObject* keeper = qApp->findChild<QObject*>(QStringLiteral("TScreenKeeper"), Qt::FindDirectChildrenOnly);
    return keeper == nullptr ? -1 : QAbstractEventDispatcher::instance()->registeredTimers(const_cast<QObject*>(keeper)).size();
}

// Runs the event loop until condition holds or deadlineMs has passed; true
// when it held.
bool RunUntil(const std::function<bool()>& condition, int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// A dialog that tells how many receivers its destroyed signal has.
class TCountedDialog : public QDialog {
public:
    int DestroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject*))); }
};

} // namespace

TEST(ScreenOfWindow, TheTitleBarThenTheWindowThenTheNearestDecideInAnyOrder)
{
    constexpr int TitleBar = 20;
    const QRect leftHalf(0, 0, 1000, 800);
    const QRect rightHalf(1000, 0, 1000, 800);
    const struct {
        const char* name;
        QRect frame;
        QList<QRect> screens;
        QRect expected;
    } rows[] = {
        {"reaching below the primary, its title bar mostly on it, partly on the taller left one",
         QRect(-100, 500, 800, 700), {Primary, TallerLeft, ShorterRight}, Primary},
        {"the same title bar mostly on the taller left one", QRect(-700, 500, 800, 700),
         {Primary, TallerLeft, ShorterRight}, TallerLeft},
        {"title bar on the primary, most of the window on the screen below it", QRect(100, 1000, 800, 900),
         {Primary, Below}, Primary},
        {"title bar above every screen: the screen holding most of the window", QRect(2500, -30, 600, 400),
         {Primary, TallerLeft, ShorterRight}, ShorterRight},
        {"just below the shorter right screen, on none: the nearest, the one it was under",
         QRect(2000, 1030, 800, 600), {Primary, TallerLeft, ShorterRight}, ShorterRight},
        {"far left of every screen: the nearest", QRect(-2000, 0, 500, 400), {Primary, TallerLeft, ShorterRight},
         TallerLeft},
        {"title bar and window halved between two equal screens: the one further left", QRect(500, 100, 1000, 300),
         {leftHalf, rightHalf}, leftHalf},
        {"wholly on one screen", QRect(2000, 100, 800, 600), {Primary, TallerLeft, ShorterRight}, ShorterRight},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QList<QRect>& listed : EveryOrder(row.screens)) {
            const int at = ScreenOfWindow(row.frame, TitleBar, listed);
            ASSERT_GE(at, 0) << Listed(listed).toStdString();
            EXPECT_EQ(listed[at], row.expected) << Listed(listed).toStdString();
        }
    }
    EXPECT_EQ(ScreenOfWindow(QRect(0, 0, 100, 100), TitleBar, {}), -1);
}

TEST(KeptOnScreens, AWindowWhollyOnTheScreensStaysAndAnyOtherIsFitted)
{
    const QList<QRect> one{QRect(0, 0, 1920, 1040)};
    const QList<QRect> two{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    const QList<QRect> sideBySide{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1920, 1040)};
    // The lower screen has the panel: nothing unusable between the two.
    const QList<QRect> stacked{QRect(0, 0, 1920, 1080), QRect(0, 1080, 1920, 1040)};
    // A title bar 30 pixels high and a border of 1 pixel on the other sides.
    const QMargins frame(1, 30, 1, 1);
    const struct {
        const char* name;
        QRect bounds;
        QList<QRect> screens;
        QMargins margins;
        QRect expected;
    } rows[] = {
        // One screen.
        {"on the screen: unchanged", QRect(100, 80, 800, 600), one, {}, QRect(100, 80, 800, 600)},
        {"filling the screen exactly: unchanged", QRect(0, 0, 1920, 1040), one, {}, QRect(0, 0, 1920, 1040)},
        {"half beyond the right edge: moved in", QRect(1500, 80, 800, 600), one, {}, QRect(1120, 80, 800, 600)},
        {"on a second screen that is gone: moved onto the first", QRect(2000, 100, 800, 600), one, {},
         QRect(1120, 100, 800, 600)},
        {"title bar above the top edge: moved down", QRect(100, -300, 800, 600), one, {}, QRect(100, 0, 800, 600)},
        {"only the left 10 pixels on the screen: moved in", QRect(1910, 80, 800, 600), one, {},
         QRect(1120, 80, 800, 600)},
        {"below the bottom: moved up", QRect(100, 1100, 800, 600), one, {}, QRect(100, 440, 800, 600)},
        {"larger than the screen, title bar above it: fitted onto it", QRect(-50, -50, 2500, 1500), one, {},
         QRect(0, 0, 1920, 1040)},
        {"saved at 2500x1400 on a 1600x1000 screen: fitted", QRect(0, 0, 2500, 1400), {QRect(0, 0, 1600, 1000)},
         {}, QRect(0, 0, 1600, 1000)},
        {"taller than the screen only: fitted in height, kept across", QRect(200, 30, 800, 1200), one, {},
         QRect(200, 0, 800, 1040)},
        {"wider than the screen, its right edge out: fitted and moved in", QRect(300, 100, 2000, 600), one, {},
         QRect(0, 100, 1920, 600)},
        {"on a second screen that is gone, larger than the first: fitted onto it", QRect(2000, 0, 2500, 1400),
         one, {}, QRect(0, 0, 1920, 1040)},
        // Two side by side.
        {"side by side: on the second screen, unchanged", QRect(2000, 100, 800, 600), two, {},
         QRect(2000, 100, 800, 600)},
        {"side by side: 2400x800 across both, unchanged", QRect(0, 100, 2400, 800), sideBySide, {},
         QRect(0, 100, 2400, 800)},
        {"side by side: across screens of two sizes, on both: unchanged", QRect(1000, 10, 2000, 700), two, {},
         QRect(1000, 10, 2000, 700)},
        // Most of its title bar (1080 of 2000 pixels) is on the shorter screen.
        {"side by side: a corner below the shorter screen: fitted to the one with most of the title bar",
         QRect(1000, 300, 2000, 730), two, {}, QRect(1920, 294, 1280, 730)},
        // 1920 pixels of its title bar are on the second screen, 1820 on the first.
        {"side by side: wider than both: fitted to the one with most of the title bar", QRect(100, 100, 4000, 800),
         sideBySide, {}, QRect(1920, 100, 1920, 800)},
        {"side by side: beyond the second's right edge: moved in on it", QRect(3000, 100, 1000, 600), sideBySide,
         {}, QRect(2840, 100, 1000, 600)},
        {"side by side: larger than the second screen it lands on: fitted to it", QRect(2000, 50, 1800, 1100), two,
         {}, QRect(1920, 0, 1280, 1024)},
        {"side by side: just below the shorter right screen: moved up onto it", QRect(2000, 1030, 800, 600), two,
         {}, QRect(2000, 424, 800, 600)},
        {"beside a taller screen: reaching below the primary, title bar mostly on it: moved up on it",
         QRect(-100, 500, 800, 700), {Primary, TallerLeft}, {}, QRect(0, 340, 800, 700)},
        // Two stacked.
        {"stacked: 1600 high across both, unchanged", QRect(100, 100, 1200, 1600), stacked, {},
         QRect(100, 100, 1200, 1600)},
        {"stacked: on a smaller screen above the first and reaching onto it, unchanged", QRect(0, -700, 1000, 900),
         {QRect(0, 0, 1920, 1040), QRect(0, -768, 1024, 768)}, {}, QRect(0, -700, 1000, 900)},
        {"stacked: taller than both: fitted to the title bar's screen", QRect(100, 100, 1200, 2200), stacked, {},
         QRect(100, 0, 1200, 1080)},
        {"stacked: off the smaller screen's right edge: fitted", QRect(500, -700, 1000, 900),
         {QRect(0, 0, 1920, 1040), QRect(0, -768, 1024, 768)}, {}, QRect(24, -768, 1000, 768)},
        // The frame known: it is what has to fit.
        {"frame: own area and frame on the screen: unchanged", QRect(100, 100, 800, 600), one, frame,
         QRect(100, 100, 800, 600)},
        {"frame: own area as large as the screen: shrunk and moved so the frame fits",
         QRect(0, 0, 1600, 1000), {QRect(0, 0, 1600, 1000)}, frame, QRect(1, 30, 1598, 969)},
        {"frame: own area larger than the screen: the frame fills the screen", QRect(0, 0, 2500, 1400),
         {QRect(0, 0, 1600, 1000)}, frame, QRect(1, 30, 1598, 969)},
        {"frame: own area at the top edge, title bar above it: moved down by the title bar",
         QRect(200, 10, 800, 600), one, frame, QRect(200, 30, 800, 600)},
        {"frame: own area at the bottom edge, border below it: moved up by the border", QRect(200, 440, 800, 600),
         one, frame, QRect(200, 439, 800, 600)},
        {"frame: across two screens side by side, frame on both: unchanged", QRect(10, 40, 3000, 700), sideBySide,
         frame, QRect(10, 40, 3000, 700)},
        {"frame: across two stacked screens, reaching below the lower: fitted to the upper",
         QRect(100, 100, 800, 2100), stacked, frame, QRect(100, 30, 800, 1049)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QList<QRect>& listed : EveryOrder(row.screens))
            EXPECT_EQ(KeptOnScreens(row.bounds, listed, row.margins), row.expected) << Listed(listed).toStdString();
    }
    EXPECT_EQ(KeptOnScreens(QRect(-5000, 0, 10, 10), {}), QRect(-5000, 0, 10, 10));
}

// The watch over shown windows, on the offscreen platform (which draws a
// thin frame of its own): a window is put on the screen, frame and all, when
// it shows, and again when the program makes it larger than what is left
// below it. Where the frame must end up is said of the frame the window
// reports.
TEST(KeepWindowsOnScreens, AShownWindowIsPutOnTheScreenAndKeptThereWhenItGrows)
{
    KeepWindowsOnScreens(*qApp);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    enum class TEnd { Unchanged, FrameInTheBottomRightCorner, FrameInTheTopLeftCorner, FrameIsTheScreen,
                      FrameOnTheBottomEdgeSameLeft };
    const struct {
        const char* name;
        QRect shown;
        QSize grown;  // empty: not grown
        TEnd end;
    } rows[] = {
        {"wholly on the screen: left where it is", QRect(screen.left() + 10, screen.top() + 10, 300, 200), {},
         TEnd::Unchanged},
        {"beyond the right and bottom edges: moved in",
         QRect(screen.right() - 50, screen.bottom() - 50, 300, 200), {}, TEnd::FrameInTheBottomRightCorner},
        {"above and left of the screen: moved in", QRect(screen.left() - 100, screen.top() - 80, 300, 200), {},
         TEnd::FrameInTheTopLeftCorner},
        {"larger than the screen: made to fit",
         QRect(screen.left() - 40, screen.top(), screen.width() + 300, screen.height() + 200), {},
         TEnd::FrameIsTheScreen},
        {"near the bottom edge, grown by the program past it: moved up",
         QRect(screen.left() + 10, screen.bottom() - 260, 300, 200), QSize(300, 300),
         TEnd::FrameOnTheBottomEdgeSameLeft},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDialog dialog;
        dialog.setGeometry(row.shown);
        dialog.show();
        QCoreApplication::processEvents();
        const QSize size = row.grown.isEmpty() ? row.shown.size() : row.grown;
        if (!row.grown.isEmpty()) {
            dialog.resize(row.grown);
            QCoreApplication::processEvents();
        }
        const QRect frame = dialog.frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << "frame " << testing::PrintToString(frame);
        switch (row.end) {
        case TEnd::Unchanged: EXPECT_EQ(dialog.geometry(), row.shown); break;
        case TEnd::FrameInTheBottomRightCorner:
            EXPECT_EQ(dialog.size(), size);
            EXPECT_EQ(frame.bottomRight(), screen.bottomRight());
            break;
        case TEnd::FrameInTheTopLeftCorner:
            EXPECT_EQ(dialog.size(), size);
            EXPECT_EQ(frame.topLeft(), screen.topLeft());
            break;
        case TEnd::FrameIsTheScreen: EXPECT_EQ(frame, screen); break;
        case TEnd::FrameOnTheBottomEdgeSameLeft:
            EXPECT_EQ(dialog.size(), size);
            EXPECT_EQ(frame.bottom(), screen.bottom());
            EXPECT_EQ(dialog.geometry().left(), row.shown.left());
            break;
        }
    }
}

// A move that the program did not ask for (here a move of the platform
// window past the widget, as a window manager moves a window the user
// drags) ends the watch at once: the window stays partly off the screen,
// and only the program's own next change is fitted again.
TEST(KeepWindowsOnScreens, AMoveTheProgramDidNotAskForIsLeftWhereItPutTheWindow)
{
    KeepWindowsOnScreens(*qApp);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog dialog;
    dialog.setGeometry(screen.right() - 50, screen.bottom() - 50, 300, 200);
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen.contains(dialog.frameGeometry())) << testing::PrintToString(dialog.frameGeometry());
    ASSERT_GT(WatchTimers(), 0) << "the window manager's answers are not waited for";

    const QPoint dragged = screen.bottomRight() - QPoint(100, 80);
    dialog.windowHandle()->setPosition(dragged);
    EXPECT_TRUE(RunUntil([] { return WatchTimers() == 0; }, 1000)) << "still watched";
    EXPECT_TRUE(RunUntil([&] { return dialog.geometry().topLeft() == dragged; }, 1000)) << testing::PrintToString(dialog.geometry()) << testing::PrintToString(screen);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(dialog.geometry().topLeft(), dragged);

    dialog.resize(320, 220);
    EXPECT_TRUE(RunUntil([&] { return screen.contains(dialog.frameGeometry()); }, 1000))
        << testing::PrintToString(dialog.frameGeometry());
}

// A window shown and hidden again and again holds one connection to the
// watch, and a hidden one no timer.
TEST(KeepWindowsOnScreens, AWindowShownAgainAndAgainHoldsOneConnection)
{
    KeepWindowsOnScreens(*qApp);
    TCountedDialog dialog;
    int afterFirst = 0;
    for (int i = 0; i < 20; ++i) {
        dialog.show();
        QCoreApplication::processEvents();
        dialog.hide();
        QCoreApplication::processEvents();
        if (i == 0)
            afterFirst = dialog.DestroyedReceivers();
    }
    EXPECT_EQ(dialog.DestroyedReceivers(), afterFirst);
    EXPECT_EQ(WatchTimers(), 0);
}

// A window manager that never frames a window is not waited for for ever:
// the watch ends, and leaves no timer behind.
TEST(KeepWindowsOnScreens, TheWatchOfAWindowNeverFramedEnds)
{
    KeepWindowsOnScreens(*qApp);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog dialog(nullptr, Qt::FramelessWindowHint);
    dialog.setGeometry(screen.left() + 10, screen.top() + 10, 300, 200);
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_GT(WatchTimers(), 0) << "the frame is not waited for";
    // Far above the watch's bound.
    EXPECT_TRUE(RunUntil([] { return WatchTimers() == 0; }, 30000));
    EXPECT_TRUE(dialog.isVisible());
}
