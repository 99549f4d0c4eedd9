/*
 * Writes files only below one root folder, reaching each entry through descriptors opened relative
 * to the root, each name opened with O_NOFOLLOW. TConfinedFolder opens the root, or for an output
 * makes it when the first file needs it. It walks and creates the folders below, records what it
 * made so that RemoveCreated can undo it, and can lock the root; t_active lets Covering find the
 * running export that holds a path. TConfinedFile writes into a randomly named temporary and then
 * gives it its final name by rename, no-replace rename or exchange, or discards it. Temporaries
 * left behind are swept when their lock can be taken.
 */
#include "platform/ConfinedFolder.h"

#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An archive that repeats one name thousands of times must not make every
// further copy probe thousands of names: give up after this many.
constexpr int kMaxFreeNameTries = 1000;
// Size of the blocks streamed from the source into a file.
constexpr qint64 kCopyBlockSize = 256 * 1024;

// The system's message for an errno, decoded from the local 8-bit encoding; each error text below
// puts it in parentheses.
QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Every name given to a system call passes through QFile's encoding of file names, the one Qt
// itself opens files with.
QByteArray Encode(const QString& name)
{
    return QFile::encodeName(name);
}

// A relative path is resolved against the current folder before it is cleaned, so RelativePath and
// SameFolder compare one spelling: "x/./y" in "/home" becomes "/home/x/y".
QString CleanAbsolute(const QString& path)
{
    return QDir::cleanPath(path.startsWith(u'/') ? path : QDir::current().absoluteFilePath(path));
}

// Temporary names: ".qv-" [tag "-"] 16 hex digits ".tmp".
constexpr char kTempPrefix[] = ".qv-";
constexpr char kTempSuffix[] = ".tmp";
// sizeof counts the terminating zero, so the suffix takes 4 bytes of a name, not 5.
constexpr qsizetype kTempSuffixSize = sizeof kTempSuffix - 1;
constexpr qsizetype kTempDigits = 16;
// Temporary names tried when each is taken before giving up.
constexpr int kMaxTempTries = 100;
// A file replaced under our lock again and again (runs finishing one after
// another) is given up after this many attempts, as held by another.
constexpr int kMaxLockTries = 100;

// Tag "exp" gives ".qv-exp-"; an empty tag gives ".qv-" alone.
QByteArray TempPrefix(const QByteArray& tag)
{
    return tag.isEmpty() ? QByteArray(kTempPrefix) : QByteArray(kTempPrefix) + tag + '-';
}

// QByteArray::number in base 16 writes lowercase digits, which are the only digits
// IsConfinedTempName accepts.
QByteArray NewTempName(const QByteArray& tag)
{
    // The top bit set keeps every name at 16 digits, the shape swept.
    return TempPrefix(tag) + QByteArray::number(QRandomGenerator::global()->generate64() | (quint64(1) << 63), 16)
        + kTempSuffix;
}

// The folders of this thread's running exports.
thread_local std::vector<TConfinedFolder*> t_active;

// "a.mbox" -> "a(2).mbox"; a leading dot does not start an extension.
QString NumberedName(const QString& name, int number)
{
    // The last dot starts the extension, so "a.tar.gz" becomes "a.tar(2).gz". A dot at 0 or no dot
    // appends the number, so ".profile" becomes ".profile(2)".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QLatin1Char('(') + QString::number(number) + QLatin1Char(')');
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

} // namespace

// Accepts only the shape NewTempName makes for this tag: the exact length, prefix and suffix, and
// 16 lowercase hex digits between them; uppercase digits fail.
bool IsConfinedTempName(QByteArrayView name, const QByteArray& tag)
{
    const QByteArray prefix = TempPrefix(tag);
    if (name.size() != prefix.size() + kTempDigits + kTempSuffixSize || !name.startsWith(prefix)
        || !name.endsWith(kTempSuffix))
        return false;
    for (const char c : name.sliced(prefix.size(), kTempDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

TConfinedFolder::TConfinedFolder(const QString& root) : TConfinedFolder(root, TRoot::CreateMissing) {}

TConfinedFolder::TConfinedFolder(const QString& root, TRoot mode) : FRootPath(root), FRootText(CleanAbsolute(root))
{
    // Every mode but Output is private: folders are made 0700 and recorded for RemoveCreated. On
    // any failure here no root is opened, and FError and FErrorCode say why.
    FPrivateAndRemovable = mode != TRoot::Output;
    if (mode == TRoot::CreateMissing && !QFileInfo::exists(root)) {
        // errno is cleared first because mkpath reports only a bool; a failure that leaves errno
        // at 0 is still given EIO.
        errno = 0;
        if (!QDir().mkpath(root)) {
            FErrorCode = errno != 0 ? errno : EIO;
            FError = QStringLiteral("フォルダを作成できません: ") + root;
            return;
        }
        // Only a root made here is removed by RemoveCreated; one that was already there stays.
        FRootCreated = true;
    }
    // An output made only when the first file needs it: a run that fails
    // before it writes anything leaves no empty folder behind.
    if (mode == TRoot::Output && !QFileInfo::exists(root)) {
        FDeferred = true;
        return;
    }
    OpenRoot();
}

// O_DIRECTORY refuses a file in place of the root; on failure FRoot stays negative and its errno
// is kept for the error text.
void TConfinedFolder::OpenRoot()
{
    FRoot = ::open(Encode(FRootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FErrorCode = FRoot < 0 ? errno : 0;
    if (FRoot < 0)
        FError = QStringLiteral("フォルダを開けません: ") + FRootPath + QStringLiteral("（")
            + SystemReason(FErrorCode) + QStringLiteral("）");
}

// True once the root is open. A deferred output root is made and opened by the first call that
// needs it, and a lock asked for earlier is taken then.
bool TConfinedFolder::Ready()
{
    if (FRoot >= 0)
        return true;
    if (!FDeferred)
        return false;
    // Each missing folder at the end of the root's path in turn, so that the
    // reason of a failure is the system's own (a file in the way); the
    // folders that are there are left untouched, not asked to be made again.
    const QStringList names = FRootText.split(u'/', Qt::SkipEmptyParts);
    // Counts back from the full path to the deepest part that exists. For root "/home/u/out/x"
    // with "/home/u" present, present stops at 2, and then "/home/u/out" and "/home/u/out/x" are
    // made in that order.
    qsizetype present = names.size();
    struct stat info;
    while (present > 0
           && ::stat(Encode(u'/' + names.first(present).join(u'/')).constData(), &info) != 0)
        --present;
    QString path = present > 0 ? u'/' + names.first(present).join(u'/') : QString();
    for (qsizetype i = present; i < names.size(); ++i) {
        path += u'/' + names[i];
        // EEXIST is passed over, so a folder made meanwhile by someone else is simply used.
        if (::mkdir(Encode(path).constData(), 0777) != 0 && errno != EEXIST) {
            FErrorCode = errno;
            FError = QStringLiteral("フォルダを作成できません: ") + FRootPath + QStringLiteral("（")
                + SystemReason(FErrorCode) + QStringLiteral("）");
            return false;
        }
    }
    OpenRoot();
    if (FRoot < 0)
        return false;
    FDeferred = false;
    // If the lock asked for earlier fails, the root is closed again. FDeferred is already false,
    // so later calls return false without another try.
    if (FWantsLock && TakeLock() != 0) {
        ::close(FRoot);
        FRoot = -1;
        return false;
    }
    return true;
}

// Closing FRoot also drops any flock taken on it; created entries and the root itself stay.
TConfinedFolder::~TConfinedFolder()
{
    if (FCachedFolder >= 0)
        ::close(FCachedFolder);
    if (FRoot >= 0)
        ::close(FRoot);
}

// For a root not made yet the lock is only noted, and 0 is returned; Ready takes it once the root
// exists.
int TConfinedFolder::Lock()
{
    if (FDeferred) {
        FWantsLock = true;
        return 0;
    }
    return TakeLock();
}

// With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting; only EINTR
// is retried.
int TConfinedFolder::TakeLock()
{
    if (FRoot < 0)
        return EBADF;
    int result;
    do {
        result = ::flock(FRoot, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        FErrorCode = errno;
        FError = QStringLiteral("フォルダをロックできません: ") + FRootPath + QStringLiteral("（")
            + SystemReason(FErrorCode) + QStringLiteral("）");
        return FErrorCode;
    }
    FLocked = true;
    return 0;
}

// With both roots open, the device and inode decide, so two spellings of one folder through a
// symbolic link compare equal. Otherwise the cleaned path texts of two valid folders are compared.
bool TConfinedFolder::SameFolder(const TConfinedFolder& other) const
{
    if (FRoot < 0 || other.FRoot < 0)
        return Valid() && other.Valid() && FRootText == other.FRootText;
    struct stat mine;
    struct stat theirs;
    return ::fstat(FRoot, &mine) == 0 && ::fstat(other.FRoot, &theirs) == 0 && mine.st_dev == theirs.st_dev
        && mine.st_ino == theirs.st_ino;
}

// Gives the names below the root for a path inside it. With root "/x/out" and cwd "/x",
// "out2/../out/a/b" gives ["a","b"]; the root itself gives an empty list and true.
bool TConfinedFolder::RelativePath(const QString& path, TPath& relative) const
{
    relative.clear();
    const QString text = CleanAbsolute(path);
    if (text == FRootText)
        return true;
    // The prefix ends with a slash, so "/x/output" is not taken as lying inside root "/x/out"; a
    // root of "/" already ends with one.
    const QString prefix = FRootText.endsWith(u'/') ? FRootText : FRootText + u'/';
    if (!text.startsWith(prefix))
        return false;
    relative = text.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : relative) {
        if (name == QStringLiteral(".") || name == QStringLiteral(".."))
            return false;
    }
    return true;
}

// The parent is opened without creating anything, and the last name is checked without following a
// symbolic link, so a dangling link counts as present. Any failure on the way reads as absent.
bool TConfinedFolder::EntryExists(const TPath& path)
{
    if (FRoot < 0)
        return false;
    if (path.isEmpty())
        return true;
    const int folder = OpenFolder(path, int(path.size()) - 1, false);
    if (folder < 0)
        return false;
    struct stat info;
    const bool exists = ::fstatat(folder, Encode(path.last()).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(folder);
    return exists;
}

namespace {

// flock without waiting, retried after signals: 0 or the errno.
int LockNow(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

// Returns a descriptor, locked without waiting, for a regular file named directly under the root,
// or -1 with errno set; O_APPEND makes each write go to the end.
int TConfinedFolder::OpenLockedFile(const QString& name)
{
    if (FRoot < 0) {
        errno = EBADF;
        return -1;
    }
    const QByteArray encoded = Encode(name);
    // A run that finishes renames its new file over the name: the lock then
    // belongs to the file that was there before, so it is taken again on the
    // file that has the name now.
    for (int attempt = 0; attempt < kMaxLockTries; ++attempt) {
        int fd;
        do {
            fd = ::openat(FRoot, encoded.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return -1;
        struct stat opened;
        // Only a regular file is locked; anything else is closed and refused.
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            const int error = S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (const int error = LockNow(fd)) {
            ::close(fd);
            errno = error;
            return -1;
        }
        struct stat named;
        // After locking, the name must still lead to the locked inode. If a rename replaced it in
        // between, the newer file is tried, up to kMaxLockTries times, and then EWOULDBLOCK is
        // returned.
        if (::fstatat(FRoot, encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EWOULDBLOCK;
    return -1;
}

// Device and inode stay with an entry across renames, which is how ExchangeOver and CommitOpenOver
// recognise the entry they expect.
TEntryIdentity TEntryIdentity::Of(const struct stat& info)
{
    return {true, info.st_dev, info.st_ino};
}

namespace {

// What name in folder stands for: 0, or the errno of anything but a missing
// name.
int IdentityAt(int folder, const char* name, TEntryIdentity& identity)
{
    // A missing name leaves the identity empty and still returns 0, so callers tell absence from
    // failure by Present.
    identity = {};
    struct stat info;
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        identity = TEntryIdentity::Of(info);
    else if (errno != ENOENT)
        return errno;
    return 0;
}

} // namespace

int TConfinedFolder::EntryIdentity(const QString& name, TEntryIdentity& identity)
{
    if (FRoot < 0)
        return EBADF;
    return IdentityAt(FRoot, Encode(name).constData(), identity);
}

// Removes the temporaries with this tag in folder whose lock can be taken, since a running writer
// that called TConfinedFile::Lock keeps its lock. A temporary still locked makes the result
// EWOULDBLOCK. own's current temporary is never touched.
int SweepTemporaries(int folder, const QByteArray& tag, const TConfinedFile* own)
{
    // The listing works on a duplicate because closedir closes the descriptor it was given, and
    // the caller's folder must stay open.
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        const int error = errno;
        if (listing >= 0)
            ::close(listing);
        return error;
    }
    // All names are gathered before any unlink, so the folder is not changed while readdir is
    // still reading it.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsConfinedTempName(QByteArrayView(entry->d_name), tag)
            && (own == nullptr || own->FTempName != entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    int result = 0;
    for (const QByteArray& name : names) {
        const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A fresh open gets its own lock, so a temporary locked by a writer fails here even within
        // this process.
        if (LockNow(fd) == 0)
            ::unlinkat(folder, name.constData(), 0);
        else
            result = EWOULDBLOCK;
        ::close(fd);
    }
    return result;
}

int TConfinedFolder::ClaimTemporaries(const QByteArray& tag, const TConfinedFile* own)
{
    if (FRoot < 0)
        return EBADF;
    return SweepTemporaries(FRoot, tag, own);
}

// syncfs flushes the whole file system that holds the root, not only this folder; a root that is
// not open counts as nothing to flush.
int TConfinedFolder::Sync()
{
    if (FRoot < 0)
        return 0;
    return ::syncfs(FRoot) == 0 ? 0 : errno;
}

// Each folder path and tag is handled once per TConfinedFolder; the key joins them with a NUL,
// which no name holds. A folder made by this run is only recorded. Unlike SweepTemporaries,
// matching names are removed without taking their locks; Open calls this only while the root is
// locked and the tag is empty.
void TConfinedFolder::Sweep(int fd, const TPath& path, bool made, const QByteArray& tag)
{
    if (!FSwept.insert(path.join(u'/') + QChar(0) + QString::fromLatin1(tag)).second || made)
        return;
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsConfinedTempName(QByteArrayView(entry->d_name), tag))
            stale.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray& name : stale)
        ::unlinkat(fd, name.constData(), 0);
}

// Of this thread's active folders, the one with the longest root that contains path wins, so an
// export nested inside another is chosen over the outer one; relative gets that folder's names.
TConfinedFolder* TConfinedFolder::Covering(const QString& path, TPath& relative)
{
    TConfinedFolder* best = nullptr;
    TPath found;
    for (TConfinedFolder* folder : t_active) {
        if (folder->RelativePath(path, found) && (!best || folder->FRootText.size() > best->FRootText.size())) {
            best = folder;
            relative = found;
        }
    }
    return best;
}

// Registers the folder for Covering on this thread for the TActive's lifetime; the folder must
// outlive it.
TConfinedFolder::TActive::TActive(TConfinedFolder& folder) : FFolder(folder)
{
    t_active.push_back(&folder);
}

TConfinedFolder::TActive::~TActive()
{
    std::erase(t_active, &FFolder);
}

// Error texts show the path below the root, never the root itself.
QString TConfinedFolder::Describe(const TPath& path) const
{
    return path.join(QLatin1Char('/'));
}

// Returns a new descriptor, which the caller closes, for the folder reached by the first count
// names of path; count 0 gives a copy of the root. The last folder reached is cached, with its own
// descriptor, and a request for that same folder gets a copy of it without a walk. madeLast tells
// whether the last step made its folder.
int TConfinedFolder::OpenFolder(const TPath& path, int count, bool create, bool* madeLast)
{
    if (madeLast)
        *madeLast = false;
    if (!Ready()) {
        errno = FErrorCode != 0 ? FErrorCode : EBADF;
        return -1;
    }
    // The folder asked for last is asked for again and again (the mail
    // folder of an HTML export): one call instead of a walk.
    if (count > 0 && FCachedFolder >= 0 && count == FCachedPath.size()
        && std::equal(FCachedPath.begin(), FCachedPath.end(), path.begin()))
        return ::fcntl(FCachedFolder, F_DUPFD_CLOEXEC, 0);
    // Unpacked archives stay private; an export's folders are the user's.
    const mode_t folderMode = FPrivateAndRemovable ? 0700 : 0777;
    // Each step opens the next name relative to the one before, with O_NOFOLLOW, so no step passes
    // through a symbolic link.
    int current = ::fcntl(FRoot, F_DUPFD_CLOEXEC, 0);
    for (int i = 0; i < count && current >= 0; ++i) {
        const QByteArray name = Encode(path[i]);
        bool made = false;
        if (create) {
            // On EEXIST an entry already has the name; the openat below accepts it only as a real
            // folder, not a link or a file.
            if (::mkdirat(current, name.constData(), folderMode) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                const int makeError = errno;
                FError = QStringLiteral("フォルダを作成できません: ")
                    + Describe(path.mid(0, i + 1)) + QStringLiteral("（")
                    + SystemReason(makeError) + QStringLiteral("）");
                ::close(current);
                errno = makeError;
                return -1;
            }
        }
        const int next =
            ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close, which may change it.
        const int openError = errno;
        ::close(current);
        if (next < 0) {
            FError = QStringLiteral("フォルダを開けません: ") + Describe(path.mid(0, i + 1))
                + QStringLiteral("（") + SystemReason(openError) + QStringLiteral("）");
            errno = openError;
            return -1;
        }
        // Only folders made in a private tree are recorded, in the order they were made, so
        // RemoveCreated removes the deepest first; an output's new folders are never recorded.
        if (made && FPrivateAndRemovable)
            FCreated.push_back({path.mid(0, i + 1), true});
        if (madeLast)
            *madeLast = made;
        current = next;
    }
    // A walk over at least one name replaces the cache; the old cached descriptor is closed first.
    if (count > 0 && current >= 0) {
        if (FCachedFolder >= 0)
            ::close(FCachedFolder);
        FCachedFolder = ::fcntl(current, F_DUPFD_CLOEXEC, 0);
        FCachedPath = path.mid(0, count);
    }
    return current;
}

// Creates each missing folder of path in turn; those made in a private tree are recorded for
// RemoveCreated.
bool TConfinedFolder::MakeFolder(const TPath& path)
{
    if (!Valid())
        return false;
    const int fd = OpenFolder(path, int(path.size()), true);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Makes the parent folders, then creates the file under the first free name among "a.mbox",
// "a(2).mbox" and so on, up to kMaxFreeNameTries. O_EXCL means an existing file is never opened.
// The source is then streamed into it in blocks of kCopyBlockSize.
TConfinedFolder::TCopyResult TConfinedFolder::CopyIntoNewFile(const TPath& path,
                                                              const TSource& source)
{
    if (!Valid() || path.isEmpty())
        return TCopyResult::WriteFailed;
    const int folder = OpenFolder(path, int(path.size()) - 1, true);
    if (folder < 0)
        return TCopyResult::WriteFailed;

    TPath target = path;
    int fd = -1;
    for (int attempt = 1; attempt <= kMaxFreeNameTries; ++attempt) {
        target.last() = attempt == 1 ? path.last() : NumberedName(path.last(), attempt);
        fd = ::openat(folder, Encode(target.last()).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name that is already taken moves on to the next number; any other error stops the
        // search at once.
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        FError = QStringLiteral("ファイルを作成できません: ") + Describe(path)
            + QStringLiteral("（") + SystemReason(openError) + QStringLiteral("）");
        return TCopyResult::WriteFailed;
    }
    // Files are recorded in every mode, even if the copy then fails, so RemoveCreated can delete a
    // partial file; a failed copy alone leaves it in place.
    FCreated.push_back({target, false});

    QByteArray buffer(int(kCopyBlockSize), Qt::Uninitialized);
    TCopyResult result = TCopyResult::Done;
    for (;;) {
        // The source returns the bytes read, 0 at its end and a negative count on failure;
        // SourceFailed keeps a failure of the source apart from one of writing.
        const qint64 count = source(buffer.data(), kCopyBlockSize);
        if (count < 0) {
            result = TCopyResult::SourceFailed;
            break;
        }
        if (count == 0)
            break;
        if (const int error = WriteAllBytes(fd, QByteArrayView(buffer.constData(), count))) {
            FError = QStringLiteral("ファイルに書き込めません: ") + Describe(target)
                + QStringLiteral("（") + SystemReason(error) + QStringLiteral("）");
            result = TCopyResult::WriteFailed;
            break;
        }
    }
    // close can report a write error late; it changes the result only when nothing failed before.
    if (::close(fd) != 0 && result == TCopyResult::Done) {
        FError = QStringLiteral("ファイルに書き込めません: ") + Describe(target)
            + QStringLiteral("（") + SystemReason(errno) + QStringLiteral("）");
        result = TCopyResult::WriteFailed;
    }
    return result;
}

// Undoes this folder's creations newest first, so each entry goes before the folder that holds it,
// and then removes the root if this object made it. The cache is dropped before, because its
// folder may vanish, and after, because OpenFolder refills it in the loop. Failures are passed
// over: a folder that still holds entries refuses AT_REMOVEDIR and stays.
void TConfinedFolder::RemoveCreated()
{
    if (FCachedFolder >= 0)
        ::close(FCachedFolder);
    FCachedFolder = -1;
    FCachedPath.clear();
    if (Valid()) {
        for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it) {
            const int folder = OpenFolder(it->Path, int(it->Path.size()) - 1, false);
            if (folder < 0)
                continue;
            ::unlinkat(folder, Encode(it->Path.last()).constData(),
                       it->Folder ? AT_REMOVEDIR : 0);
            ::close(folder);
        }
    }
    FCreated.clear();
    if (FCachedFolder >= 0)
        ::close(FCachedFolder);
    FCachedFolder = -1;
    FCachedPath.clear();
    if (FRootCreated) {
        if (FRoot >= 0) {
            ::close(FRoot);
            FRoot = -1;
        }
        // QDir::rmdir removes only an empty folder, so the root stays if anything was left in it.
        QDir().rmdir(FRootPath);
        FRootCreated = false;
    }
}

// A temporary that was never named is closed and deleted.
TConfinedFile::~TConfinedFile()
{
    Discard();
}

// Opens the folder below the root, creating it if asked. When this run holds the root's lock and
// the tag is empty, stale temporaries are swept. A new temporary is then created. On failure the
// folder's error text is set and this file owns nothing.
int TConfinedFile::Open(TConfinedFolder& folder, const TConfinedFolder::TPath& folderPath, bool create, int mode,
                        const QByteArray& tag)
{
    Discard();
    if (!folder.Valid())
        return EBADF;
    FOwner = &folder;
    bool made = false;
    FFolder = folder.OpenFolder(folderPath, int(folderPath.size()), create, &made);
    if (FFolder < 0)
        return errno != 0 ? errno : EIO;
    if (folder.FLocked && tag.isEmpty())
        folder.Sweep(FFolder, folderPath, made, tag);
    const int error = CreateTemporary(mode, tag);
    if (error == 0) {
        FFolderPath = folderPath;
        return 0;
    }
    folder.FError = QStringLiteral("ファイルを作成できません: ") + folder.Describe(folderPath)
        + QStringLiteral("（") + SystemReason(error) + QStringLiteral("）");
    ::close(FFolder);
    FFolder = -1;
    FOwner = nullptr;
    return error;
}

// The same as Open, but in a folder descriptor the caller keeps: it is duplicated here, and there
// is no sweep and no error text.
int TConfinedFile::OpenIn(int folder, int mode, const QByteArray& tag)
{
    Discard();
    FFolder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (FFolder < 0)
        return errno;
    const int error = CreateTemporary(mode, tag);
    if (error != 0) {
        ::close(FFolder);
        FFolder = -1;
    }
    return error;
}

// Random names are tried again only while taken, at most kMaxTempTries times. O_EXCL and
// O_NOFOLLOW require a new entry, not a link; mode is reduced by the umask as usual.
int TConfinedFile::CreateTemporary(int mode, const QByteArray& tag)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < kMaxTempTries && error == EEXIST; ++attempt) {
        const QByteArray name = NewTempName(tag);
        do {
            FFile = ::openat(FFolder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             mode);
        } while (FFile < 0 && errno == EINTR);
        if (FFile >= 0) {
            FTempName = name;
            return 0;
        }
        error = errno;
    }
    return error;
}

int TConfinedFile::Write(QByteArrayView bytes)
{
    return FFile < 0 ? EBADF : WriteAllBytes(FFile, bytes);
}

// Locks the temporary itself, so SweepTemporaries in another run cannot take the lock and leaves
// the file alone.
int TConfinedFile::Lock()
{
    return FFile < 0 ? EBADF : LockNow(FFile);
}

int TConfinedFile::Sync()
{
    if (FFile < 0)
        return EBADF;
    int result;
    do {
        result = ::fsync(FFile);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int TConfinedFile::Close()
{
    if (FFile < 0)
        return 0;
    const int result = ::close(FFile);
    FFile = -1;
    // Linux releases the descriptor even when close reports EINTR.
    return result != 0 && errno != EINTR ? errno : 0;
}

// Sets access and modification times by the temporary's name, so it works after Close. Negative
// times round toward minus infinity to keep tv_nsec between 0 and 999999999: -1500 ms gives tv_sec
// -2 and tv_nsec 500000000.
int TConfinedFile::SetTimes(qint64 msecsSinceEpoch)
{
    if (FTempName.isEmpty())
        return EBADF;
    struct timespec times[2];
    const qint64 ms = msecsSinceEpoch;
    times[0].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[0].tv_nsec = long((ms - qint64(times[0].tv_sec) * 1000) * 1000000);
    times[1] = times[0];
    return ::utimensat(FFolder, FTempName.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

namespace {

// renameat2 with RENAME_NOREPLACE, and where the file system lacks it a hard
// link (which never replaces either) or, lacking that too, a look first.
int RenameNoReplace(int folder, const char* from, const char* to)
{
    // EINVAL, ENOSYS or EOPNOTSUPP mean RENAME_NOREPLACE is not available here; any other error,
    // EEXIST included, is the answer.
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // linkat fails with EEXIST on a taken name, so success means the name was free; the temporary
    // name is then removed.
    if (::linkat(folder, from, folder, to, 0) == 0) {
        ::unlinkat(folder, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Only when neither is available: a look first, then a plain rename.
    struct stat info;
    if (::fstatat(folder, to, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

} // namespace

// Closes first, then names the file. A close error leaves the temporary in place for Discard or
// the destructor to remove.
int TConfinedFile::Commit(const QString& name, TPlace place)
{
    if (FTempName.isEmpty())
        return EBADF;
    if (const int error = Close())
        return error;
    return Rename(name, place);
}

// Names the file while it is still open, so a lock taken through Lock is held until the name leads
// to it, which is what OpenLockedFile checks for.
int TConfinedFile::CommitOpen(const QString& name, TPlace place)
{
    if (FTempName.isEmpty())
        return EBADF;
    if (const int error = Rename(name, place))
        return error;
    return Close();
}

// Takes the name only while it still holds the entry that replaced identifies; if replaced is
// absent, only a free name is taken.
int TConfinedFile::CommitOpenOver(const QString& name, const TEntryIdentity& replaced)
{
    if (FTempName.isEmpty())
        return EBADF;
    const QByteArray target = Encode(name);
    const int error = replaced.Present ? ExchangeOver(target, replaced)
                                       : RenameNoReplace(FFolder, FTempName.constData(), target.constData());
    if (error != 0)
        return error;
    Named();
    return Close();
}

int TConfinedFile::ExchangeOver(const QByteArray& target, const TEntryIdentity& replaced)
{
    const char* temp = FTempName.constData();
    TEntryIdentity found;
    // RENAME_EXCHANGE swaps both names at once, so the previous entry is kept under the temporary
    // name until its identity has been checked.
    if (::renameat2(FFolder, temp, FFolder, target.constData(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        // No exchange here: the name is looked at, then taken; another
        // program's file put there between those two calls would be lost.
        if (const int error = IdentityAt(FFolder, target.constData(), found))
            return error;
        if (found != replaced)
            return found.Present ? EEXIST : ENOENT;
        return ::renameat(FFolder, temp, FFolder, target.constData()) == 0 ? 0 : errno;
    }
    // The file has the name now, and the temporary name what had it.
    if (IdentityAt(FFolder, temp, found) == 0 && found == replaced) {
        ::unlinkat(FFolder, temp, 0);
        return 0;
    }
    // Another program's entry: it gets its name back at once (put back in
    // its place, where the exchange is refused the second time), and the
    // temporary name is removed only when it holds this file again.
    if (::renameat2(FFolder, temp, FFolder, target.constData(), RENAME_EXCHANGE) != 0)
        ::renameat(FFolder, temp, FFolder, target.constData());
    struct stat own;
    TEntryIdentity atTemp;
    // If the temporary name no longer holds this file, it is forgotten, so Discard will not unlink
    // someone else's entry.
    if (::fstat(FFile, &own) != 0 || IdentityAt(FFolder, temp, atTemp) != 0 || atTemp != TEntryIdentity::Of(own))
        FTempName.clear();
    return EEXIST;
}

// KeepFree never replaces an existing name and fails with EEXIST; any other place lets renameat
// replace whatever has the name.
int TConfinedFile::Rename(const QString& name, TPlace place)
{
    const QByteArray target = Encode(name);
    const int error = place == TPlace::KeepFree
        ? RenameNoReplace(FFolder, FTempName.constData(), target.constData())
        : (::renameat(FFolder, FTempName.constData(), FFolder, target.constData()) == 0 ? 0 : errno);
    if (error != 0)
        return error;
    Named();
    return 0;
}

// Once named, the file is no longer a temporary: the cleared name keeps Discard from unlinking it.
// FFile stays open for the caller to close.
void TConfinedFile::Named()
{
    FTempName.clear();
    ::close(FFolder);
    FFolder = -1;
    FFolderPath.clear();
    FOwner = nullptr;
}

// Open and OpenIn call this first, so opening again drops the previous temporary; errors from
// close and unlink are passed over.
void TConfinedFile::Discard()
{
    Close();
    if (!FTempName.isEmpty() && FFolder >= 0)
        ::unlinkat(FFolder, FTempName.constData(), 0);
    FTempName.clear();
    if (FFolder >= 0)
        ::close(FFolder);
    FFolder = -1;
    FFolderPath.clear();
    FOwner = nullptr;
}
