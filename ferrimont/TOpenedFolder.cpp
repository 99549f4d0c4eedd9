/*
 * Opens a chain of folders one descriptor at a time, each relative to the one before and never
 * through a link, then checks, reads, replaces and removes files relative to the last descriptor.
 * The constructor calls OpenBase and then Step for each name; FFolder holds the current descriptor
 * and FPath the path shown in messages. Without create, a missing folder leaves FFolder at -1:
 * Check then answers Missing and Read answers empty bytes. Every failure goes through Refuse,
 * which throws Exception. Replace needs an opened folder.
 */
#include "TOpenedFolder.h"

#include "platform/ConfinedFolder.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Desktops, the MIME cache and other users read what ferrimont writes.
constexpr mode_t FolderMode = 0755;
constexpr mode_t FileMode = 0644;
// The tag of ferrimont's temporary files (TConfinedFile's names).
const QByteArray TemporaryTag = QByteArrayLiteral("ferrimont");

// The system error text is added only when an errno is passed; refusals for links or wrong file
// types show just the reason and the path.
[[noreturn]] void Refuse(const QString& reason, const QString& path, int error = 0)
{
    QString message = reason + path;
    if (error != 0)
        message += QStringLiteral("（") + SystemErrorText(error) + QStringLiteral("）");
    throw Exception(message);
}

[[noreturn]] void RefuseLink(const QString& path)
{
    Refuse(QStringLiteral("シンボリックリンクがあるため中止しました: "), path);
}

} // namespace

TOpenedFolder::TOpenedFolder(const QString& base, const QStringList& folders, bool create)
{
    // The destructor does not run when the constructor throws, so the catch closes whatever
    // descriptor is open before rethrowing.
    try {
        OpenBase(base, create);
        for (const QString& name : folders) {
            // A step that found its folder missing without create leaves FFolder at -1, so the
            // remaining names are skipped and FPath names the missing folder.
            if (!Exists())
                break;
            Step(name, create);
        }
    } catch (...) {
        if (FFolder >= 0)
            ::close(FFolder);
        throw;
    }
}

TOpenedFolder::~TOpenedFolder()
{
    if (FFolder >= 0)
        ::close(FFolder);
}

QString TOpenedFolder::PathOf(const QString& name) const
{
    return FPath + u'/' + name;
}

void TOpenedFolder::OpenBase(const QString& base, bool create)
{
    FPath = base;
    const QByteArray path = QFile::encodeName(base);
    FFolder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a missing base is made here; mkpath also makes its missing parents.
    if (FFolder < 0 && errno == ENOENT && create) {
        if (!QDir().mkpath(base))
            Refuse(QStringLiteral("フォルダを作成できません: "), base);
        FFolder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // errno is still that of the failed open. Without create, a missing base is no error and
    // leaves Exists() false.
    if (FFolder < 0 && (errno != ENOENT || create))
        Refuse(QStringLiteral("フォルダを開けません: "), base, errno);
}

void TOpenedFolder::Step(const QString& name, bool create)
{
    const QString path = PathOf(name);
    const QByteArray encoded = QFile::encodeName(name);
    bool made = false;
    int next = -1;
    // Made, or found made by someone else meanwhile, then opened: two rounds
    // at most, a third for a folder removed again in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        next = ::openat(FFolder, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder this call made that is already gone again ends the loop. An EEXIST from mkdirat
        // means someone else made it, so the next round opens it.
        if (next >= 0 || errno != ENOENT || !create || made)
            break;
        if (::mkdirat(FFolder, encoded.constData(), FolderMode) == 0)
            made = true;
        else if (errno != EEXIST)
            Refuse(QStringLiteral("フォルダを作成できません: "), path, errno);
    }
    // Kept because fstatat below may overwrite errno.
    const int error = errno;
    // Without create, a missing step is no error: no descriptor is left, and the path is kept for
    // messages.
    if (next < 0 && error == ENOENT && !create) {
        ::close(FFolder);
        FFolder = -1;
        FPath = path;
        return;
    }
    if (next < 0) {
        // O_NOFOLLOW answers a link with ELOOP, or ENOTDIR together with
        // O_DIRECTORY; only the entry itself tells which it was.
        struct stat st {};
        if (::fstatat(FFolder, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                RefuseLink(path);
            if (!S_ISDIR(st.st_mode))
                Refuse(QStringLiteral("フォルダではないため中止しました: "), path);
        }
        Refuse(QStringLiteral("フォルダを開けません: "), path, error);
    }
    ::close(FFolder);
    // The parent is closed only once the child is open, so on any failure above the object still
    // holds the parent, which the constructor's catch closes.
    FFolder = next;
    FPath = path;
    // The umask (root's may be 077) must not hide the folder from the
    // other users who read it.
    if (made && ::fchmod(FFolder, FolderMode) != 0)
        Refuse(QStringLiteral("フォルダを作成できません: "), path, errno);
}

TOpenedFolder::TEntry TOpenedFolder::Check(const QString& name) const
{
    if (!Exists())
        return TEntry::Missing;
    struct stat st {};
    if (::fstatat(FFolder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return TEntry::Missing;
        Refuse(QStringLiteral("ファイルを調べられません: "), PathOf(name), errno);
    }
    if (S_ISLNK(st.st_mode))
        RefuseLink(PathOf(name));
    if (!S_ISREG(st.st_mode))
        Refuse(QStringLiteral("通常のファイルではないため中止しました: "), PathOf(name));
    return TEntry::File;
}

QByteArray TOpenedFolder::Read(const QString& name, qint64 maxSize) const
{
    if (!Exists())
        return QByteArray();
    const QString path = PathOf(name);
    // O_NONBLOCK keeps the open from blocking on a FIFO put in the file's place; fstat then
    // refuses it. O_NOFOLLOW makes a link fail with ELOOP.
    const int fd = ::openat(FFolder, QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return QByteArray();
    if (fd < 0 && errno == ELOOP)
        RefuseLink(path);
    if (fd < 0)
        Refuse(QStringLiteral("ファイルを読み込めません: "), path, errno);
    // Reason and error are collected first, so that the descriptor is closed before any throw.
    QByteArray bytes;
    QString reason;
    int error = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("通常のファイルではないため中止しました: ");
    } else {
        error = ReadAllBytes(fd, maxSize, bytes);
        // An oversized file is reported without an errno text, so the error is cleared.
        if (error == EFBIG) {
            reason = QStringLiteral("ファイルが大きすぎます: ");
            error = 0;
        }
    }
    if (error != 0)
        reason = QStringLiteral("ファイルを読み込めません: ");
    ::close(fd);
    if (!reason.isEmpty())
        Refuse(reason, path, error);
    return bytes;
}

void TOpenedFolder::Replace(const QString& name, const QByteArray& bytes) const
{
    Q_ASSERT(Exists());
    // Refuses a link or non-regular entry at name before any temporary file is made; the result is
    // otherwise unused.
    Check(name);
    const QString path = PathOf(name);
    // Locked while it is written, so that a ferrimont running at the same
    // time leaves it alone; one nobody holds was left by a ferrimont that
    // was killed, and goes.
    TConfinedFile file;
    int error = file.OpenIn(FFolder, FileMode, TemporaryTag);
    if (error == 0)
        error = file.Lock();
    if (error != 0) {
        file.Discard();
        Refuse(QStringLiteral("ファイルを作成できません: "), path, error);
    }
    // Runs only after this file is locked, and is passed this file as its own.
    SweepTemporaries(FFolder, TemporaryTag, &file);
    error = ::fchmod(file.Handle(), FileMode) == 0 ? 0 : errno;
    if (error == 0)
        error = file.Write(bytes);
    if (error == 0)
        error = file.Sync();
    if (error == 0)
        error = file.CommitOpen(name, TConfinedFile::TPlace::Replace);
    if (error != 0) {
        file.Discard();
        Refuse(QStringLiteral("ファイルに書き込めません: "), path, error);
    }
    // The rename itself must reach the disk before the caches are rebuilt.
    if (::fsync(FFolder) != 0)
        Refuse(QStringLiteral("ファイルに書き込めません: "), path, errno);
}

void TOpenedFolder::Remove(const QString& name) const
{
    // Checking first means a link or folder at name is refused rather than unlinked.
    if (Check(name) == TEntry::Missing)
        return;
    // ENOENT is accepted, because the file may vanish between Check and unlinkat.
    if (::unlinkat(FFolder, QFile::encodeName(name).constData(), 0) != 0 && errno != ENOENT)
        Refuse(QStringLiteral("ファイルを削除できません: "), PathOf(name), errno);
}

int ReadAllBytes(int fd, qint64 maxSize, QByteArray& bytes)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        bytes.append(buffer, got);
        // The size is tested after appending, so bytes may exceed maxSize by up to one buffer.
        // With maxSize 10000, the reads reach 4096, 8192 and 12288 bytes, and EFBIG is returned
        // holding 12288.
        if (bytes.size() > maxSize)
            return EFBIG;
    }
}
