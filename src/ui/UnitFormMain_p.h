#pragma once

// Shared by the files of the main window's unit.

#include <QString>

const QString ProjectExtension = QStringLiteral(".QVN");
const QString AutoRunProjectExtension = QStringLiteral(".QVNX");
