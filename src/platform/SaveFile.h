#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

// Replaces a file whole: the bytes go to a new file beside it, and only when
// every write, the flush and the sync to disk worked is that file renamed
// over the old one. A full disk therefore raises and keeps the old file,
// never leaving a short or empty file reported as saved. (QSaveFile alone
// holds small writes in its buffer and, when they fail inside its commit,
// renames the short file over the good one all the same.)
class TSaveFile {
public:
    // Raises Exception when something other than a regular file has the
    // name (a FIFO, a device, a folder), or (the file-create error) when the
    // new file cannot be made.
    explicit TSaveFile(const QString& fileName);
    // Dropping an uncommitted save removes the new file; the old one stays.
    ~TSaveFile();
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;

    // Raises Exception (the file-write error, with the system's reason).
    void Write(QByteArrayView bytes);
    // Flushes, syncs and renames over the old file; raises as Write does.
    void Commit();

private:
    [[noreturn]] void Fail(int error);

    QString FFileName;
    QSaveFile FFile;
};

// Writes every byte to fd, retrying after signals: 0, or the errno of the
// failure (a short write on a full disk).
int WriteAllBytes(int fd, QByteArrayView bytes);

// Writes every byte to fd (retrying after signals), syncs it to disk when
// `sync` is set, and closes it in any case. Returns 0, or the errno of the
// first step that failed (a short write on a full disk, a deferred error
// reported by fsync or close).
int WriteSyncAndClose(int fd, QByteArrayView bytes, bool sync);

// The folder and the name that a path the user typed stands for, every link
// on the way followed as opening the path would follow it (a link named last
// included, also one to a file not made yet): folder is free of links, name
// is what the final link names in it. The folder must exist; the file need
// not. 0, ELOOP when links lead round in a circle (or too far), EISDIR when
// the path ends in a folder's name ("", ".", "..", a trailing "/"), or the
// errno of the folder that cannot be found.
int ResolveTypedPath(const QString& path, QString& folder, QString& name);
