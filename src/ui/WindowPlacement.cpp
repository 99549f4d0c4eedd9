#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QEvent>
#include <QHash>
#include <QMoveEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <tuple>

namespace {

qint64 Area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// The square of the shortest distance between two rectangles, 0 when they
// touch or overlap.
qint64 GapSquared(const QRect& a, const QRect& b)
{
    const qint64 dx = std::max({qint64(0), qint64(b.left()) - (qint64(a.left()) + a.width()),
                                qint64(a.left()) - (qint64(b.left()) + b.width())});
    const qint64 dy = std::max({qint64(0), qint64(b.top()) - (qint64(a.top()) + a.height()),
                                qint64(a.top()) - (qint64(b.top()) + b.height())});
    return dx * dx + dy * dy;
}

} // namespace

int ScreenOfWindow(const QRect& frame, int titleBarHeight, const QList<QRect>& screens)
{
    const QRect titleBar(frame.left(), frame.top(), frame.width(),
                         std::clamp(titleBarHeight, 1, std::max(1, frame.height())));
    // Larger is better in every place of the key but the gap and the
    // screen's own place, which the order of the list never decides.
    const auto key = [&](const QRect& screen) {
        return std::make_tuple(-Area(screen.intersected(titleBar)), -Area(screen.intersected(frame)),
                               GapSquared(screen, frame), screen.top(), screen.left(), -screen.height(),
                               -screen.width());
    };
    int best = -1;
    for (int i = 0; i < screens.size(); ++i)
        if (best < 0 || key(screens[i]) < key(screens[best]))
            best = i;
    return best;
}

QRect KeptOnScreens(const QRect& bounds, const QList<QRect>& screens, const QMargins& margins)
{
    if (screens.isEmpty())
        return bounds;
    const QRect frame = bounds.marginsAdded(margins);
    QRegion uncovered(frame);
    for (const QRect& screen : screens)
        uncovered -= screen;
    if (uncovered.isEmpty())
        return bounds;
    const QRect& on = screens[ScreenOfWindow(frame, margins.top(), screens)];
    // Larger than that screen, its far edges could never be reached to make
    // it smaller: it is made to fit, and moved no further than needed.
    QRect kept(frame.topLeft(), frame.size().boundedTo(on.size()));
    kept.moveLeft(std::clamp(kept.left(), on.left(), on.right() + 1 - kept.width()));
    kept.moveTop(std::clamp(kept.top(), on.top(), on.bottom() + 1 - kept.height()));
    return kept.marginsRemoved(margins);
}

QList<QRect> AvailableScreenAreas()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return screens;
}

bool HasScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(),
                       [](const QScreen* screen) { return !screen->geometry().isEmpty(); });
}

QMargins FrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (handle == nullptr)
        return QMargins();
    // Until the window manager has framed the window, what the platform
    // measures is the window against itself: no top, and a size it has
    // only asked for on the other sides.
    const QMargins margins = handle->frameMargins();
    if (margins.top() <= 0 || margins.left() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return QMargins();
    return margins;
}

namespace {

// Watches the application's windows (see KeepWindowsOnScreens). The window
// manager reports where a window is (QWindow's spontaneous move and resize
// events, also when it only confirms a request); the program's own requests
// are the widget's other moves and resizes. A report that answers none of
// the requests still open is the user's hand: the watch ends there, and the
// window is left where it was put.
class TScreenKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A window manager that keeps putting a window elsewhere than asked is
    // asked again this often, not for ever.
    static constexpr int MaxRequestsAgain = 3;
    // The window manager answers requests in order; its reports of older
    // requests than these are not waited for.
    static constexpr qsizetype RequestsRemembered = 8;
    // A window nothing has been asked or reported of for this long (a
    // window manager that never frames it, or one done with it) is no
    // longer watched.
    static constexpr int QuietMs = 5000;
    // The frame comes without an event of its own: a watched window is
    // looked at this often for it.
    static constexpr int LookAgainMs = 100;

    struct TWindow {
        // Fitted when it is next shown: never shown yet, or placed by the
        // program while hidden. A window shown again that the user has
        // placed stays where it was.
        bool FitAtShow = true;
        bool Watched = false;
        // What the program asked for, the latest last.
        QList<QRect> Requests;
        // Where the window manager last said the window is.
        QRect Reported;
        // The frame as the last check saw it.
        QMargins Margins;
        QDeadlineTimer Quiet;
        int RequestsAgain = 0;
        bool CheckQueued = false;
    };

    static bool IsKept(const QWidget* widget);
    TWindow& Entry(QWidget* window);
    void Shown(QWidget* window);
    void Asked(QWidget* window);
    static void Remember(TWindow& entry, const QRect& request);
    void Reported(QWindow* handle, const QEvent* event);
    void StartWatch(QWidget* window);
    void EndWatch(QWidget* window);
    void QueueCheck(QWidget* window);
    void Check(QWidget* window);

    QHash<QWidget*, TWindow> FWindows;
    QBasicTimer FLook;
};

bool TScreenKeeper::IsKept(const QWidget* widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

TScreenKeeper::TWindow& TScreenKeeper::Entry(QWidget* window)
{
    auto it = FWindows.find(window);
    if (it == FWindows.end()) {
        it = FWindows.insert(window, TWindow());
        // The window's one connection to the keeper, for as long as it lives.
        connect(window, &QObject::destroyed, this, [this, window] { EndWatch(window); FWindows.remove(window); });
    }
    return *it;
}

void TScreenKeeper::StartWatch(QWidget* window)
{
    TWindow& entry = Entry(window);
    entry.Watched = true;
    entry.Requests = {window->geometry()};
    entry.Reported = window->geometry();
    entry.Margins = FrameMargins(window);
    entry.Quiet.setRemainingTime(QuietMs);
    entry.RequestsAgain = 0;
    if (!FLook.isActive())
        FLook.start(LookAgainMs, this);
}

void TScreenKeeper::EndWatch(QWidget* window)
{
    const auto it = FWindows.find(window);
    if (it == FWindows.end() || !it->Watched)
        return;
    it->Watched = false;
    it->Requests.clear();
    if (std::none_of(FWindows.cbegin(), FWindows.cend(), [](const TWindow& entry) { return entry.Watched; }))
        FLook.stop();
}

void TScreenKeeper::Remember(TWindow& entry, const QRect& request)
{
    if (!entry.Requests.isEmpty() && entry.Requests.constLast() == request)
        return;
    entry.Requests.append(request);
    if (entry.Requests.size() > RequestsRemembered)
        entry.Requests.removeFirst();
}

void TScreenKeeper::Shown(QWidget* window)
{
    TWindow& entry = Entry(window);
    if (!entry.FitAtShow)
        return;
    entry.FitAtShow = false;
    StartWatch(window);
    QueueCheck(window);
}

void TScreenKeeper::Asked(QWidget* window)
{
    if (!window->isVisible()) {
        Entry(window).FitAtShow = true;
        return;
    }
    if (!Entry(window).Watched)
        StartWatch(window);
    TWindow& entry = FWindows[window];
    Remember(entry, window->geometry());
    entry.Quiet.setRemainingTime(QuietMs);
    QueueCheck(window);
}

void TScreenKeeper::Reported(QWindow* handle, const QEvent* event)
{
    auto it = FWindows.begin();
    while (it != FWindows.end() && !(it->Watched && it.key()->windowHandle() == handle))
        ++it;
    if (it == FWindows.end())
        return;
    QWidget* window = it.key();
    TWindow& entry = *it;
    // Framing a window, a window manager may move it by its frame, as if
    // the place asked for were the frame's.
    const QMargins margins = FrameMargins(window);
    const QPoint framing(margins.left(), margins.top());
    bool asked = false;
    if (event->type() == QEvent::Move) {
        const QPoint at = static_cast<const QMoveEvent*>(event)->pos();
        entry.Reported.moveTopLeft(at);
        asked = std::any_of(entry.Requests.cbegin(), entry.Requests.cend(), [&](const QRect& request) {
            return request.topLeft() == at || request.topLeft() + framing == at;
        });
    } else {
        const QSize size = static_cast<const QResizeEvent*>(event)->size();
        entry.Reported.setSize(size);
        asked = std::any_of(entry.Requests.cbegin(), entry.Requests.cend(),
                            [&](const QRect& request) { return request.size() == size; });
    }
    if (!asked) {
        // Moved or resized by the user (a drag of the title bar or of an
        // edge, done by the window manager): where it goes is theirs.
        EndWatch(window);
        return;
    }
    entry.Quiet.setRemainingTime(QuietMs);
    QueueCheck(window);
}

void TScreenKeeper::QueueCheck(QWidget* window)
{
    TWindow& entry = Entry(window);
    if (entry.CheckQueued)
        return;
    entry.CheckQueued = true;
    // After the event, when both halves of a move-and-resize have arrived.
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            if (FWindows.contains(window))
                Check(window);
        },
        Qt::QueuedConnection);
}

void TScreenKeeper::Check(QWidget* window)
{
    TWindow& entry = FWindows[window];
    entry.CheckQueued = false;
    if (!entry.Watched || !window->isVisible() || window->isMinimized() || window->isMaximized()
        || window->isFullScreen())
        return;
    const QMargins margins = FrameMargins(window);
    entry.Margins = margins;
    const QList<QRect> screens = AvailableScreenAreas();
    // While the program's last request is on its way, the window manager's
    // reports show what it asked for before: that request is what must fit.
    const QRect asked = entry.Requests.constLast();
    const QRect kept = KeptOnScreens(asked, screens, margins);
    if (kept != asked) {
        // Asked for here too, should the widget be there already.
        Remember(entry, kept);
        window->setGeometry(kept);
        return;
    }
    if (margins.isNull() || entry.Reported == asked)
        return;
    // Put elsewhere than asked, with its frame off the screens (a request
    // made before the window manager had framed the window can end so):
    // asked again, now that the frame is known.
    if (KeptOnScreens(entry.Reported, screens, margins) != entry.Reported
        && entry.RequestsAgain < MaxRequestsAgain) {
        ++entry.RequestsAgain;
        window->setGeometry(asked);
    }
}

void TScreenKeeper::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FLook.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    QList<QWidget*> watched;
    for (auto it = FWindows.cbegin(); it != FWindows.cend(); ++it)
        if (it->Watched)
            watched.append(it.key());
    for (QWidget* window : watched) {
        const auto it = FWindows.constFind(window);
        if (it->Quiet.hasExpired())
            EndWatch(window);
        else if (FrameMargins(window) != it->Margins)
            QueueCheck(window);
    }
}

bool TScreenKeeper::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize)
        return false;
    if (object->isWindowType()) {
        if (type != QEvent::Show && type != QEvent::Hide && event->spontaneous())
            Reported(static_cast<QWindow*>(object), event);
        return false;
    }
    if (!object->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(object);
    if (!IsKept(widget))
        return false;
    if (type == QEvent::Show)
        Shown(widget);
    else if (type == QEvent::Hide)
        EndWatch(widget);
    else if (!event->spontaneous())
        Asked(widget);
    return false;
}

} // namespace

void KeepWindowsOnScreens(QApplication& application)
{
    const QString name = QStringLiteral("TScreenKeeper");
    if (application.findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* keeper = new TScreenKeeper(&application);
    keeper->setObjectName(name);
    application.installEventFilter(keeper);
}
