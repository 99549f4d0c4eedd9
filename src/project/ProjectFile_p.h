#pragma once

// Names and checks shared by the two units that write the project file.

#include <QString>

namespace ProjectFile {

inline const QString SectionTarget = QStringLiteral("TARGET");
inline const QString SectionKeyword = QStringLiteral("KEYWORD");
inline const QString SectionExport = QStringLiteral("EXPORT");
inline const QString SectionAutoExec = QStringLiteral("AUTOEXEC");

// Raises Exception naming the key when value holds CR or LF: the ini writer
// would start a new line there, and a crafted value could add sections such
// as [AUTOEXEC] of its own.
void CheckSingleLine(const QString& key, const QString& value);

} // namespace ProjectFile
