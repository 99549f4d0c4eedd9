#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QRegion>
#include <QScreen>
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

// Watches the application's windows (see KeepWindowsOnScreens). A window is
// watched from its showing, and from each change of its bounds the program
// makes, until the window manager reports the window, framed, where the
// program last asked it to be and on the screens; then it is the user's.
class TScreenKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // A window manager that keeps putting a window elsewhere than asked is
    // asked again this often, not for ever.
    static constexpr int MaxRequestsAgain = 3;

    struct TWatch {
        // The bounds the program asked for last; the window manager's
        // reports of earlier requests may still arrive after it.
        QRect Requested;
        bool HasRequest = false;
        // The bounds the window has are the window manager's report, not
        // only the program's request.
        bool Reported = false;
        int RequestsAgain = 0;
        bool CheckQueued = false;
    };

    static bool IsKept(const QWidget* widget);
    void Watch(QWidget* window);
    void QueueCheck(QWidget* window);
    void Check(QWidget* window);

    QHash<QWidget*, TWatch> FWatched;
};

bool TScreenKeeper::IsKept(const QWidget* widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

void TScreenKeeper::Watch(QWidget* window)
{
    if (FWatched.contains(window))
        return;
    FWatched.insert(window, TWatch());
    connect(window, &QObject::destroyed, this, [this, window] { FWatched.remove(window); });
}

void TScreenKeeper::QueueCheck(QWidget* window)
{
    TWatch& watch = FWatched[window];
    if (watch.CheckQueued)
        return;
    watch.CheckQueued = true;
    // After the event, when both halves of a move-and-resize have arrived.
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            if (FWatched.contains(window))
                Check(window);
        },
        Qt::QueuedConnection);
}

void TScreenKeeper::Check(QWidget* window)
{
    TWatch& watch = FWatched[window];
    watch.CheckQueued = false;
    const bool reported = watch.Reported;
    watch.Reported = false;
    if (!window->isVisible() || window->isMinimized() || window->isMaximized() || window->isFullScreen())
        return;
    const QMargins margins = FrameMargins(window);
    const QList<QRect> screens = AvailableScreenAreas();
    const QRect current = window->geometry();
    // While the program's last request is on its way, the window manager's
    // reports show what it asked for before: that request is what must fit.
    const QRect target = watch.HasRequest ? watch.Requested : current;
    const QRect kept = KeptOnScreens(target, screens, margins);
    if (kept != target) {
        window->setGeometry(kept);
        return;
    }
    if (!reported || margins.isNull())
        return;
    if (current == target) {
        // Framed where it was asked to be, and on the screens: the user's now.
        FWatched.remove(window);
        return;
    }
    // Put elsewhere than asked, with its frame off the screens (a request
    // made before the window manager had taken the window can end so):
    // asked again, now that the frame is known.
    if (KeptOnScreens(current, screens, margins) != current && watch.RequestsAgain < MaxRequestsAgain) {
        ++watch.RequestsAgain;
        window->setGeometry(target);
    }
}

bool TScreenKeeper::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize
        && type != QEvent::WindowActivate && type != QEvent::WindowStateChange
        && type != QEvent::MouseButtonPress)
        return false;
    if (!object->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(object);
    if (type == QEvent::MouseButtonPress) {
        // The user has taken the window: where it goes now is theirs.
        FWatched.remove(widget->window());
        return false;
    }
    if (!IsKept(widget))
        return false;
    switch (type) {
    case QEvent::Show:
        Watch(widget);
        FWatched[widget].HasRequest = false;
        QueueCheck(widget);
        break;
    case QEvent::Hide:
        FWatched.remove(widget);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (!widget->isVisible())
            break;
        if (event->spontaneous()) {
            if (!FWatched.contains(widget))
                break;
            FWatched[widget].Reported = true;
        } else {
            // The program moved or resized the window itself: what the
            // window manager reported before is out of date.
            Watch(widget);
            TWatch& watch = FWatched[widget];
            watch.Requested = widget->geometry();
            watch.HasRequest = true;
            watch.Reported = false;
        }
        QueueCheck(widget);
        break;
    default:
        if (FWatched.contains(widget))
            QueueCheck(widget);
        break;
    }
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
