#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Makes folders and files strictly below one root folder, for names that come
// from untrusted data (archive members). Every step goes through the handle
// of the parent folder and never follows a symbolic link, so no name, and no
// link placed in the folder by someone else, leads outside. Files and folders
// get private modes (0600 / 0700); owners and stored modes are never applied.
// Remembers what it made so that a failed run can take it all away again.
class TConfinedFolder {
public:
    // Path components below the root: plain names, never "", "." or "..",
    // never holding '/' or NUL (callers split and check first).
    using TPath = QStringList;
    // Fills the buffer with the next bytes: their count, 0 at the end, -1 on failure.
    using TSource = std::function<qint64(char* buffer, qint64 size)>;
    enum class TCopyResult { Done, SourceFailed, WriteFailed };

    // Opens the root, making it (with missing parents) when it does not
    // exist; Valid() tells whether that worked, Error() why not.
    explicit TConfinedFolder(const QString& root);
    // Closes the root; removes nothing.
    ~TConfinedFolder();
    TConfinedFolder(const TConfinedFolder&) = delete;
    TConfinedFolder& operator=(const TConfinedFolder&) = delete;

    bool Valid() const { return FRoot >= 0; }
    const QString& Error() const { return FError; }

    // Makes the folder and any missing folders above it; an existing folder
    // is fine, an existing file or link in the way is a failure.
    bool MakeFolder(const TPath& path);
    // Creates a new file (and missing folders above it) and fills it from
    // `source` block by block. A name already taken is never overwritten:
    // the file gets the first free name "name(2).ext", "name(3).ext", ...
    TCopyResult CopyIntoNewFile(const TPath& path, const TSource& source);
    // Removes everything made so far, newest first, and the root itself
    // when this object made it.
    void RemoveCreated();

private:
    // Opens the folder `count` components deep, making missing ones when
    // `create` is set; -1 on failure.
    int OpenFolder(const TPath& path, int count, bool create);
    QString Describe(const TPath& path) const;

    struct TCreated {
        TPath Path;
        bool Folder;
    };
    QString FRootPath;
    int FRoot = -1;
    bool FRootCreated = false;
    QString FError;
    std::vector<TCreated> FCreated;
};
