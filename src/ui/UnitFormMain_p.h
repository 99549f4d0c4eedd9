#pragma once

// Shared by the files of the main window's unit.

#include <QList>
#include <QRect>
#include <QString>

const QString ProjectExtension = QStringLiteral(".QVN");
const QString AutoRunProjectExtension = QStringLiteral(".QVNX");

// bounds, or bounds made to fit the screen it lands on (the one its title
// bar lies on, else the one that holds most of it) and moved the least
// onto it: a window stored on a screen that is gone, half beyond an edge,
// or larger than the screen is now, comes back where it can be seen, taken
// and resized. A window whose title bar lies on a screen that it fits
// stays as it was. screens are the screens' usable areas.
QRect KeptOnScreens(const QRect& bounds, const QList<QRect>& screens);
