#pragma once

// Shared by the files of the main window's unit.

#include <QList>
#include <QRect>
#include <QString>

const QString ProjectExtension = QStringLiteral(".QVN");
const QString AutoRunProjectExtension = QStringLiteral(".QVNX");

// bounds, or bounds moved (the least, onto the screen that holds most of it)
// so that a strip of its top edge lies on one of the screens: a window
// stored on a screen that is gone, or half beyond an edge, comes back where
// it can be seen and taken. screens are the screens' usable areas.
QRect KeptOnScreens(const QRect& bounds, const QList<QRect>& screens);
