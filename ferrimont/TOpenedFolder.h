#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A folder reached from a base folder through a handle per step: each folder
// below the base is opened relative to the one above it without following a
// link, and files are read, replaced and removed relative to the last one.
// Whoever swaps a name for a link, before or while ferrimont runs, is
// refused, never followed: running as root, a link would otherwise lead the
// write into any file of the system. The base itself is taken as given (the
// XDG folder the user configured, or the fixed system folder).
class TOpenedFolder {
public:
    // What a name in the folder is.
    enum class TEntry { Missing, File };

    // Opens base/folders[0]/folders[1]/... With `create`, missing folders
    // (the base too) are made, readable by everyone (0755 whatever the
    // umask: other users' desktops read them). Without it, a missing folder
    // leaves the object without a folder (Exists() false). Raises Exception
    // naming the path when a step is a link or no folder, or cannot be
    // opened or made.
    TOpenedFolder(const QString& base, const QStringList& folders, bool create);
    ~TOpenedFolder();
    TOpenedFolder(const TOpenedFolder&) = delete;
    TOpenedFolder& operator=(const TOpenedFolder&) = delete;

    bool Exists() const { return FFolder >= 0; }
    const QString& Path() const { return FPath; }

    // Missing or a regular file; raises Exception for a link (even one to a
    // regular file) and for anything else (a folder, a FIFO, a device).
    TEntry Check(const QString& name) const;
    // The regular file's bytes, "" when it is missing; raises as Check does,
    // and when it is larger than maxSize or cannot be read.
    QByteArray Read(const QString& name, qint64 maxSize) const;
    // Writes the bytes into a new file under a temporary name in this folder
    // (mode 0644; TConfinedFile, locked while written), syncs it and renames
    // it over `name`, which must be missing or a regular file, then syncs the
    // folder. The old file stays whole when anything fails. Temporary files
    // that a killed ferrimont left in the folder are removed on the way.
    // Raises Exception.
    void Replace(const QString& name, const QByteArray& bytes) const;
    // Removes the regular file `name`; nothing when it is missing. Raises as
    // Check does, and when it cannot be removed.
    void Remove(const QString& name) const;

private:
    void OpenBase(const QString& base, bool create);
    void Step(const QString& name, bool create);
    QString PathOf(const QString& name) const;

    QString FPath;
    int FFolder = -1;
};

// Reads fd to its end into bytes, retrying after signals: 0, the errno of a
// failed read, or EFBIG as soon as more than maxSize bytes came.
int ReadAllBytes(int fd, qint64 maxSize, QByteArray& bytes);
