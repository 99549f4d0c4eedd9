#pragma once

#include <QByteArray>
#include <QString>

// How TFileExporter writes one file; private to it and its tests.
namespace ExportFile {

// Whether path names something strictly below folder once "." and ".." are
// resolved as text (links are the user's own and are not resolved).
bool LiesInside(const QString& path, const QString& folder);

// Creates a new file at path, exclusively (O_EXCL: an existing file, folder
// or link, dangling or not, is never opened), writes content and closes it.
// False when the name is taken. Raises Exception
// "ファイルの作成に失敗しました。\n" + path + reason when it cannot be made,
// and the file write error (naming the file and reason) when writing or
// closing fails; the half-written file is removed then.
bool CreateNewFile(const QString& path, const QByteArray& content);

// Replaces whatever entry is at path (a file, a link, nothing) by a new file
// holding content, through a temporary file renamed over it. Raises as
// CreateNewFile does; the old entry then stays as it was.
void ReplaceFile(const QString& path, const QByteArray& content);

} // namespace ExportFile
