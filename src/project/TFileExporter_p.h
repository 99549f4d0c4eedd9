#pragma once

#include <QString>

// How TFileExporter names and writes one file; private to it, the writer of
// confined files and their tests.
namespace ExportFile {

// Names tried before giving up when every one of them is taken between the
// choice and the creation (another program writing into the same folder).
inline constexpr int MaxCreateAttempts = 100;

// Whether path names something strictly below folder once "." and ".." are
// resolved as text (links are the user's own and are not resolved).
bool LiesInside(const QString& path, const QString& folder);

} // namespace ExportFile
