#pragma once

// Where the program's windows go on the screens present: which screen a
// window belongs to, how it is kept on it with its frame, and the watch that
// keeps every window and dialog there while the window manager places what
// the program asked for.

#include <QList>
#include <QMargins>
#include <QRect>

class QApplication;
class QWidget;

// The position in screens (usable areas) of the screen a window belongs to,
// by where its frame is and never by the order the screens are listed in:
// the one holding most of its title bar (the frame's top titleBarHeight
// rows; its top row while the frame is not known); else the one holding most
// of the frame; else the nearest. Between screens equal in all three, the
// one higher up, then further left. -1 when there is no screen.
int ScreenOfWindow(const QRect& frame, int titleBarHeight, const QList<QRect>& screens);

// The window's own area (bounds, without the frame the window manager draws
// around it, which takes margins) as it is kept on the screens present:
// unchanged when its frame lies wholly on them, its title bar and every edge
// within reach, also across several screens side by side or stacked;
// otherwise made to fit the screen ScreenOfWindow names and moved the least
// onto it, frame and all. So a window stored on a screen that is gone, half
// beyond an edge, or larger than the screens are now, comes back where it
// can be seen, taken and resized. margins are null while the frame is not
// known.
QRect KeptOnScreens(const QRect& bounds, const QList<QRect>& screens, const QMargins& margins = QMargins());

// The usable areas of the screens present (without panels and docks).
QList<QRect> AvailableScreenAreas();

// Whether some screen is present: platforms with none show a stand-in
// screen, which has no area.
bool HasScreen();

// The frame the window manager draws around a top-level window, by side;
// null while it is not known, and where none is drawn (a frame without a
// title bar counts as none).
QMargins FrameMargins(const QWidget* window);

// From now on every window and dialog of the application is kept on the
// screens (KeptOnScreens) where the program places it itself: at its first
// showing (and at a later one when the program placed it while it was
// hidden), and at each change of its bounds the program makes. The frame is
// known only once the window manager has put it around the window, and its
// answers to earlier requests may still be on their way then, so the window
// is watched until the window manager has been quiet for a while. A move or
// resize the program did not ask for (the user dragging the title bar or an
// edge, which reaches the window manager only) ends the watch at once: the
// window stays where the user put it, partly off the screens included.
// Idempotent.
void KeepWindowsOnScreens(QApplication& application);
