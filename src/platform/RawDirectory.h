#pragma once

#include <QByteArray>
#include <QString>

#include <dirent.h>

#include <memory>

class QFile;

// A folder listed and read through one handle of its own, with entry names as
// the file system keeps them: bytes in no fixed encoding. Qt's listing decodes
// names as UTF-8 and drops or garbles the rest, but a Zip or LZH archive made
// on Japanese Windows unpacks to Shift_JIS names; here every entry is seen and
// can be opened by its bytes. Opens are relative to the handle taken by the
// constructor, so they reach the folder that was listed even when its path is
// renamed meanwhile. Not shared between threads.
class TRawDirectory {
public:
    struct TEntry {
        QByteArray Name;     // the name's bytes; never "." or ".."
        bool IsFile = false; // a regular file or a link to one, as QFileInfo::isFile
    };

    // Opens the folder (a link to a folder is followed). Valid() tells whether
    // that worked, Error() the system's reason when not. Never raises.
    explicit TRawDirectory(const QString& path);
    ~TRawDirectory();
    TRawDirectory(const TRawDirectory&) = delete;
    TRawDirectory& operator=(const TRawDirectory&) = delete;

    bool Valid() const { return FDir != nullptr; }
    const QString& Error() const { return FError; }

    // The next entry in the order the system gives: true; false at the end,
    // when not Valid(), or when reading the folder fails (Error() then tells
    // why). Resolves the kind of a link or of an entry the file system does
    // not type with one stat; never opens the entry.
    bool Next(TEntry& entry);
    // Starts the listing again from the first entry.
    void Rewind();

    // Opens the entry `name` (one name as Next gives it) for reading: a QFile,
    // open ReadOnly and Unbuffered (callers bring their own buffer), that owns
    // the descriptor, owned by the caller. nullptr when it cannot be opened or
    // is no regular file, with the system's reason in `reason`. A FIFO or a
    // device is refused without blocking. Never raises.
    std::unique_ptr<QFile> OpenForReading(const QByteArray& name, QString& reason) const;
    // Whether the folder still has an entry `name` that leads somewhere (a
    // link to nothing has none); true when that cannot be told (no
    // permission), false when not Valid() or the folder itself was removed.
    bool Has(const QByteArray& name) const;

private:
    DIR* FDir = nullptr;
    QString FError;
};
