#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

class TConfinedFile;

struct stat;

// Which entry a name in a folder stands for (its device and inode, a link
// itself and not what it names), or that no entry has the name.
struct TEntryIdentity {
    bool Present = false;
    dev_t Device = 0;
    ino_t Inode = 0;

    static TEntryIdentity Of(const struct stat& info);
    bool operator==(const TEntryIdentity&) const = default;
};

// Makes folders and files strictly below one root folder, for names that come
// from untrusted data (archive members) and for the outputs of an export.
// The root is opened once; every later step goes through the handle of the
// parent folder and never follows a symbolic link, so no name, and no link
// placed in the folder by someone else (the root itself renamed and a link
// put in its place), leads outside. Unpacked files and folders get private
// modes (0600 / 0700); owners and stored modes are never applied. Remembers
// what it unpacked so that a failed run can take it all away again.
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
    // Opens the root; with TRoot::MustExist a missing root is a failure.
    // TRoot::Output, for an export run, makes a missing root only when the
    // first folder or file below it is made (a run that fails before leaves
    // no empty folder), takes a lock asked for then, and never takes back
    // what it made.
    enum class TRoot { CreateMissing, MustExist, Output };
    TConfinedFolder(const QString& root, TRoot mode);
    // Closes the root (which releases its lock); removes nothing.
    ~TConfinedFolder();
    TConfinedFolder(const TConfinedFolder&) = delete;
    TConfinedFolder& operator=(const TConfinedFolder&) = delete;

    bool Valid() const { return FRoot >= 0 || FDeferred; }
    const QString& Error() const { return FError; }
    // The errno of the last failure behind Error().
    int ErrorCode() const { return FErrorCode; }
    // The root as given.
    const QString& RootPath() const { return FRootPath; }

    // Takes the exclusive lock of the root folder (flock, released when the
    // folder is closed) without waiting: 0, or the errno (EWOULDBLOCK when
    // another open of it holds the lock) with Error() naming the folder. A
    // locked folder is ours for the run: temporary files of our pattern in it
    // were left by a run that was killed, and each folder a file is created in
    // is swept of them once. Folders made in a locked root are not taken back
    // by RemoveCreated.
    // A root not made yet is locked when it is made; a run holding it then
    // makes that step fail with EWOULDBLOCK.
    int Lock();
    // Whether other's root is the same folder as ours (device and inode).
    bool SameFolder(const TConfinedFolder& other) const;
    // The components of path below the root, compared as cleaned absolute
    // text (links are not resolved): false when path is not the root or
    // below it. The root itself gives no components.
    bool RelativePath(const QString& path, TPath& relative) const;
    // Whether an entry (a file, folder, link, anything) has the name.
    bool EntryExists(const TPath& path);
    // Opens the file `name` in the root for reading and appending (O_APPEND),
    // never through a link, and takes its exclusive lock without waiting:
    // the descriptor (the caller closes it, which releases the lock), or -1
    // with errno: ENOENT when missing, EWOULDBLOCK when another holds the
    // lock, ELOOP for a link, EISDIR or EINVAL for anything but a file.
    int OpenLockedFile(const QString& name);
    // Which entry `name` in the root stands for now: 0 (identity not
    // Present when nothing has the name), or the errno.
    int EntryIdentity(const QString& name, TEntryIdentity& identity);
    // For a file whose writers lock their temporary files of tag (a new file
    // has no name to lock yet): removes those in the root that nobody holds
    // (left by a killed writer) and gives EWOULDBLOCK when another writer
    // holds one, else 0. own is the caller's temporary file, left alone.
    int ClaimTemporaries(const QByteArray& tag, const TConfinedFile* own);
    // Writes everything the file system holds to disk (syncfs): 0 or the errno.
    int Sync();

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

    // The locked folder of this thread that holds path (the deepest root
    // when several do), with path's components below it; nullptr when none.
    static TConfinedFolder* Covering(const QString& path, TPath& relative);
    // Makes the folder, while it lives, one that Covering finds.
    class TActive {
    public:
        explicit TActive(TConfinedFolder& folder);
        ~TActive();
        TActive(const TActive&) = delete;
        TActive& operator=(const TActive&) = delete;

    private:
        TConfinedFolder& FFolder;
    };

private:
    friend class TConfinedFile;
    void OpenRoot();
    // Opens the root when it was left to be made; false (Error set) when it
    // cannot be made, opened or locked.
    bool Ready();
    int TakeLock();
    // Opens the folder `count` components deep, making missing ones when
    // `create` is set; -1 on failure. `madeLast` tells whether the last
    // component was made here.
    int OpenFolder(const TPath& path, int count, bool create, bool* madeLast = nullptr);
    QString Describe(const TPath& path) const;
    // Removes the temporary files of tag's pattern from the open folder fd,
    // once per folder and run, when the root is locked.
    void Sweep(int fd, const TPath& path, bool made, const QByteArray& tag);

    struct TCreated {
        TPath Path;
        bool Folder;
    };
    QString FRootPath;
    // FRootPath cleaned and absolute, for RelativePath.
    QString FRootText;
    int FRoot = -1;
    bool FRootCreated = false;
    bool FLocked = false;
    bool FDeferred = false;
    bool FWantsLock = false;
    // Folders made here are private (0700) and remembered, so that
    // RemoveCreated takes them back: unpacked archives. An export's outputs
    // are the user's (0777, umask applied) and stay.
    bool FPrivateAndRemovable = true;
    QString FError;
    int FErrorCode = 0;
    std::vector<TCreated> FCreated;
    std::unordered_set<QString> FSwept;
    // The last folder OpenFolder opened below the root, kept open.
    TPath FCachedPath;
    int FCachedFolder = -1;
};

// One new file written through an open folder, under a temporary name of our
// own (".qv-" + 16 hex digits + ".tmp", with a tag ".qv-TAG-...") in the
// folder it is meant for and given its real name only when whole, so a kill
// at any moment leaves either the whole file or a temporary one, which the
// next writer removes (the next run that locks the folder, or
// SweepTemporaries for writers that lock their temporary files). The one way
// both the program (inside a TConfinedFolder) and ferrimont (in a folder it
// walked to itself, OpenIn) write a file. Nothing is synced unless asked
// (Sync): an export syncs its output once, at its end (TConfinedFolder::Sync).
// Dropped without Commit, the temporary file is removed.
class TConfinedFile {
public:
    TConfinedFile() = default;
    ~TConfinedFile();
    TConfinedFile(const TConfinedFile&) = delete;
    TConfinedFile& operator=(const TConfinedFile&) = delete;

    // Creates the temporary file in the folder at `folderPath` below the root
    // (made with missing parents when `create` is set) with `mode` (umask
    // applied). 0, or the errno of the failure (Error() of the folder then
    // says which step and why). A file still open here is dropped first.
    int Open(TConfinedFolder& folder, const TConfinedFolder::TPath& folderPath, bool create, int mode = 0666,
             const QByteArray& tag = QByteArray());
    // Creates the temporary file in the folder open at the descriptor
    // `folder` (kept by the caller; this file holds a copy of it), for a
    // writer that walks to its folders itself. 0 or the errno.
    int OpenIn(int folder, int mode, const QByteArray& tag);
    bool IsOpen() const { return FFile >= 0; }
    // Whether a temporary file is waiting for its Commit.
    bool IsPending() const { return !FTempName.isEmpty(); }
    TConfinedFolder* Folder() const { return FOwner; }
    int Handle() const { return FFile; }
    const TConfinedFolder::TPath& FolderPath() const { return FFolderPath; }
    // Every byte, retrying after signals: 0 or the errno (ENOSPC for a write
    // that takes nothing).
    int Write(QByteArrayView bytes);
    // Takes the file's exclusive lock (flock) without waiting: 0 or the errno.
    int Lock();
    // Writes the open file's bytes to disk (fsync): 0 or the errno.
    int Sync();
    // Closes the file: 0 or the errno of a deferred write error.
    int Close();
    // Sets the access and modification times of the closed file.
    int SetTimes(qint64 msecsSinceEpoch);
    // Gives the closed file its name in its folder: Replace takes the place of
    // whatever entry has it (a folder excepted), KeepFree never replaces
    // anything and gives EEXIST when the name is taken (the file then stays
    // temporary, for another name). 0 or the errno.
    enum class TPlace { Replace, KeepFree };
    int Commit(const QString& name, TPlace place);
    // Commit for a file still open (and synced by the caller), renamed before
    // it is closed, so its lock holds until it has its name.
    int CommitOpen(const QString& name, TPlace place);
    // CommitOpen that takes the name only from the entry `replaced`, which
    // it then removes (from nothing, when replaced is not Present: a free
    // name only). 0; EEXIST when another entry has the name, ENOENT when
    // replaced is gone and nothing has it (the name is then left as it is,
    // and this file stays pending); or the errno. Where the file system can
    // exchange two names (renameat2 RENAME_EXCHANGE), what had the name is
    // checked after the exchange and put back at once when it was not
    // replaced, so no entry another program puts there at any moment is
    // lost; elsewhere the name is checked right before the rename.
    int CommitOpenOver(const QString& name, const TEntryIdentity& replaced);
    // Closes and removes the temporary file.
    void Discard();

private:
    friend class TConfinedFolder;
    friend int SweepTemporaries(int folder, const QByteArray& tag, const TConfinedFile* own);
    // The temporary file in FFolder: 0 or the errno.
    int CreateTemporary(int mode, const QByteArray& tag);
    int Rename(const QString& name, TPlace place);
    // Forgets the temporary name and the folder once the file has its name.
    void Named();
    // The exchange of CommitOpenOver: 0 when the file has the name now.
    int ExchangeOver(const QByteArray& target, const TEntryIdentity& replaced);

    TConfinedFolder* FOwner = nullptr;
    int FFolder = -1;
    int FFile = -1;
    TConfinedFolder::TPath FFolderPath;
    QByteArray FTempName;
};

// Whether name has the shape of TConfinedFile's temporary names for tag.
bool IsConfinedTempName(QByteArrayView name, const QByteArray& tag);

// For writers that lock their temporary files of tag while they write them:
// removes those in the open folder that nobody holds (left by a writer that
// was killed) and gives EWOULDBLOCK when another writer holds one, else 0
// (or the errno of a folder that cannot be listed). own is the caller's
// temporary file, left alone.
int SweepTemporaries(int folder, const QByteArray& tag, const TConfinedFile* own);
