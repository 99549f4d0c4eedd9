#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// How TFileExporter writes one file; private to it and its tests.
namespace ExportFile {

// Names tried before giving up when every one of them is taken between the
// choice and the creation (another program writing into the same folder).
inline constexpr int MaxCreateAttempts = 100;

// Whether path names something strictly below folder once "." and ".." are
// resolved as text (links are the user's own and are not resolved).
bool LiesInside(const QString& path, const QString& folder);

// Creates a new file at path holding content: written under a temporary
// name in path's folder (opened once) and renamed to path only when whole,
// never over an existing entry (a file, folder or link, dangling or not).
// False when the name is taken. Raises Exception
// "ファイルの作成に失敗しました。\n" + path + reason when it cannot be made,
// and the file write error (naming the file and reason) when writing or
// closing fails; the temporary file is removed then.
bool CreateNewFile(const QString& path, const QByteArray& content);

// Creates a file under the first name from nextName that CreateNewFile can
// take: a name someone took since it was chosen (EEXIST) asks nextName for
// the next one. Returns the path. Raises as CreateNewFile does, and with the
// create message and the system's "file exists" when MaxCreateAttempts
// names in a row are all taken; nextName may raise as well.
QString CreateUnderFreeName(const std::function<QString()>& nextName, const QByteArray& content);

// Replaces whatever entry is at path (a file, a link, nothing; a folder
// raises) by a new file holding content, written as CreateNewFile writes and
// renamed over the entry, so a link is replaced, never followed. Nothing is
// synced here, nor anywhere for it: no export writes through this (they
// write through TExportOutput). Raises as CreateNewFile does; the old entry
// then stays as it was.
void ReplaceFile(const QString& path, const QByteArray& content);

} // namespace ExportFile
