#pragma once

// Shared by the files of the main window's unit.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

const QString ProjectExtension = QStringLiteral(".QVN");
const QString AutoRunProjectExtension = QStringLiteral(".QVNX");

// The window's own area (bounds, without the frame the window manager draws
// around it, which takes margins) as it is kept on the screens present:
// unchanged when its frame lies wholly on them, its title bar and every edge
// within reach, also across several screens side by side or stacked;
// otherwise made to fit the one screen its title bar lies on (else the one
// that holds most of it) and moved the least onto it, frame and all. So a
// window stored on a screen that is gone, half beyond an edge, or larger
// than the screens are now, comes back where it can be seen, taken and
// resized. screens are the screens' usable areas; margins are null while the
// frame is not known.
QRect KeptOnScreens(const QRect& bounds, const QList<QRect>& screens, const QMargins& margins = QMargins());
