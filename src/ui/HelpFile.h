#pragma once

#include <QString>

// The help file the Help buttons open: the executable's path with its
// extension replaced by ".CHM" (appended when it has none). None ships; the
// buttons open it only when one has been put there.
QString ApplicationHelpFile();
// The same rule for any path.
QString HelpFileFor(const QString& executablePath);
