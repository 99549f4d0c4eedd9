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
// CheckSingleLine, and raises Exception naming the path when it begins or
// ends with a character up to U+0020: the ini reader trims those, so the
// path would come back as another one (another output folder, where
// sequence names overwrite files).
void CheckPath(const QString& key, const QString& path);
// Whether the text begins or ends with a character up to U+0020.
bool HasBlankEnds(const QString& s);
// Raises the Exception of a path the file cannot hold, naming it.
[[noreturn]] void RefusePath(const QString& path);

} // namespace ProjectFile
