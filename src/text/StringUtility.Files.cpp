/*
 * Temporary files and folders, deletion and name helpers over POSIX calls. TTempDirectory makes
 * its folder through CreateTempDirectory when constructed and hands it to RemoveFile when
 * destroyed. RemoveFile deletes each name with RemoveOne, which walks folders with nftw; the
 * RemoveEntry callback has no way to return a result, so it reports failures through a per-thread
 * flag. FileNameBytes and CutFileNameToBytes both count with Utf8Bytes, so they agree on every
 * name.
 */
#include "text/StringUtility.Files.h"

#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "text/StringUtility.h"
#include "text/StringUtility_p.h"
#include "text/Utility.Windows_p.h"
#include "text/Utility.Windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Temporary folders
// ---------------------------------------------------------------------------

ITempDirectory::~ITempDirectory() = default;

TTempDirectory::TTempDirectory(bool goTrashBox)
    : TTempDirectory(QString(), goTrashBox)
{
}

// CreateTempDirectory returns the folder without a trailing "/", and the "/" is added here. An
// empty prefix makes the folder name start with "tmp". If creation raises, no object exists, so
// nothing is left to remove.
TTempDirectory::TTempDirectory(const QString& directory, bool goTrashBox)
    : FPath(TFileUtils::CreateTempDirectory(directory, QString()) + u'/'), FGoTrashBox(goTrashBox)
{
}

TTempDirectory::~TTempDirectory()
{
    // The result is ignored; RemoveFile reports failure only through its return value, so the
    // destructor does not raise.
    TFileUtils::RemoveFile(FPath, FGoTrashBox);
}

// ---------------------------------------------------------------------------
// TFileUtils
// ---------------------------------------------------------------------------

namespace {

// The value of environment variable name: exact first, then without regard
// to case as Windows names are matched; false when it is not set.
bool LookUpEnvironment(const QString& name, QString* value)
{
    const QByteArray key = name.toLocal8Bit();
    if (qEnvironmentVariableIsSet(key.constData())) {
        *value = qEnvironmentVariable(key.constData());
        return true;
    }
    // The first entry in environ whose name matches without regard to case wins; an entry with no
    // "=" is skipped.
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq)
            continue;
        if (QString::fromLocal8Bit(*e, eq - *e).compare(name, Qt::CaseInsensitive) == 0) {
            *value = QString::fromLocal8Bit(eq + 1);
            return true;
        }
    }
    return false;
}

QString TempRoot(const QString& dirName)
{
    return dirName.isEmpty() ? QDir::tempPath() : dirName;
}

QString TempPrefix(const QString& dirName, const QString& prefix)
{
    // A prefix is cut to three characters, so "mailbox" gives "mai". With a folder given and no
    // prefix, the file name starts directly with the number.
    if (dirName.isEmpty() && prefix.isEmpty())
        return QStringLiteral("tmp");
    return prefix.left(3);
}

[[noreturn]] void RaiseTempError(int error, const QString& folder)
{
    throw Exception(QStringLiteral("一時ファイルの作成に失敗しました。") + SystemErrorText(error)
                    + QStringLiteral("\r\n") + folder);
}

QString WithoutTrailingSlashes(const QString& path)
{
    qsizetype n = path.size();
    // At least one character is kept, so "///" becomes "/" rather than "", and RemoveOne then
    // refuses it.
    while (n > 1 && path[n - 1] == u'/')
        --n;
    return path.left(n);
}

// Per thread, so walks on different threads never share the flag. RemoveOne clears it before each
// walk.
thread_local bool removeTreeFailed = false;

int RemoveEntry(const char* path, const struct stat*, int flag, struct FTW*)
{
    // With FTW_DEPTH a folder's contents are visited first, so rmdir finds it empty. Returning 0
    // keeps the walk going after a failure, so as much as possible is removed.
    const int rc = (flag == FTW_DP || flag == FTW_DNR) ? ::rmdir(path) : ::unlink(path);
    if (rc != 0)
        removeTreeFailed = true;
    return 0;
}

// Deletes one entry; a folder with everything in it. FTW_PHYS: links are
// removed as links and never followed out of the folder.
bool RemoveOne(const QString& name)
{
    const QString path = WithoutTrailingSlashes(name);
    // An empty name counts as removed (true), while "/" is refused (false).
    if (path.isEmpty() || path == QStringLiteral("/"))
        return path.isEmpty();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A path that does not exist counts as already removed.
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0;
    removeTreeFailed = false;
    if (::nftw(native.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    return !removeTreeFailed;
}

} // namespace

QString TFileUtils::ExpandEnv(const QString& path)
{
    // An unknown reference stays as written; its closing "%" may open the
    // next one.
    const QString expanded = ReplaceSpans(path, u'%', u'%', [](QStringView name, QString& out) {
        QString value;
        if (name.isEmpty() || !LookUpEnvironment(name.toString(), &value))
            return false;
        out += value;
        return true;
    });
    return GetLongPathName(expanded);
}

QString TFileUtils::GetLongPathName(const QString& path)
{
    return path;
}

QString TFileUtils::GetSpecialFolderLocation(int csidl)
{
    return Utility::Windows::TShell::GetSpecialFolderLocation(csidl);
}

QString TFileUtils::GetUsingFileName(const QString& fileName)
{
    QString out = fileName;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case u'"':
        case u'*':
        case u'/':
        case u':':
        case u'<':
        case u'>':
        case u'?':
        case u'\\':
        case u'|':
            c = FullWidthOf(c);
            break;
        default:
            if (c.unicode() < 0x20)
                c = u' ';
        }
    }
    // "." and ".." would name the folder itself or its parent.
    if (out == QStringLiteral(".") || out == QStringLiteral(".."))
        out.fill(QChar(0xFF0E));
    return out;
}

QString TFileUtils::CreateTempFileName(const QString& dirName, const QString& prefix)
{
    const QString folder = TempRoot(dirName);
    const QString head = folder + u'/' + TempPrefix(dirName, prefix);
    // Windows numbers its temporary files with four hexadecimal digits; a name
    // that is taken (by anything, a link too: O_EXCL) is skipped.
    int error = EEXIST;
    // The loop ends on success, on any error other than EEXIST, or after 65536 tries; random
    // numbers may repeat a name already tried. The error raised is the last errno seen.
    for (int attempt = 0; attempt < 0x10000 && error == EEXIST; ++attempt) {
        const QString path = head + QString::number(QRandomGenerator::global()->bounded(0x10000), 16).toUpper()
            + QStringLiteral(".tmp");
        // The descriptor is closed at once; the caller gets an empty file that now holds the name.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        error = errno;
    }
    RaiseTempError(error, folder);
}

QString TFileUtils::CreateTempDirectory(const QString& dirName, const QString& prefix)
{
    const QString folder = TempRoot(dirName);
    // A failure of mkpath is not checked here; it shows up as the mkdtemp error for this folder.
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    // mkdtemp makes the folder in one step (mode 0700): nobody can plant a
    // folder or a link under the name between choosing and creating it.
    QByteArray name = QFile::encodeName(folder + u'/' + TempPrefix(QString(), prefix) + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(name.data()))
        RaiseTempError(errno, folder);
    return QFile::decodeName(name);
}

bool TFileUtils::RemoveFile(const QString& fileName, bool goTrashBox)
{
    return RemoveFile(QStringList{fileName}, goTrashBox);
}

bool TFileUtils::RemoveFile(const QStringList& fileNames, bool)
{
    bool ok = true;
    for (const QString& name : fileNames)
        ok = RemoveOne(name) && ok;
    return ok;
}

QString TFileUtils::GetDoubleTerminatedPath(const QStringList& list)
{
    QString out;
    for (const QString& entry : list) {
        const QFileInfo info(entry);
        // Folders lose their trailing slashes, and missing names are dropped. For example, folder
        // "a/" plus a missing name gives "a", NUL, NUL.
        if (info.isDir())
            out += WithoutTrailingSlashes(entry) + QChar(0);
        else if (info.isFile())
            out += entry + QChar(0);
    }
    if (!out.isEmpty())
        out += QChar(0);
    return out;
}

void TFileUtils::CreateDummyFile(const QString& fileName)
{
    TUtility::SaveToFile(fileName, QByteArray());
}

int TFileUtils::GetFileEncodingFromBom(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileOpenError(fileName, file.errorString());
    // Reads at most 10 bytes, or fewer from a shorter file.
    return TUtility::CheckFileBom(file.read(10));
}

qint64 TFileUtils::GetFileSize(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A folder or a missing path gives 0.
    return info.isFile() ? info.size() : 0;
}

namespace {

// UTF-8 bytes of the code point starting at text[i]; units gets 1 or 2.
qsizetype Utf8Bytes(QStringView text, qsizetype i, qsizetype& units)
{
    const char16_t u = text[i].unicode();
    units = 1;
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    // Only a high surrogate followed by a low one counts as one four-byte code point; an unpaired
    // surrogate falls through to 3 bytes.
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        units = 2;
        return 4;
    }
    return 3;
}

} // namespace

qsizetype TFileUtils::FileNameBytes(QStringView name)
{
    qsizetype bytes = 0;
    qsizetype units = 1;
    for (qsizetype i = 0; i < name.size(); i += units)
        bytes += Utf8Bytes(name, i, units);
    return bytes;
}

QString TFileUtils::CutFileNameToBytes(const QString& name, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    qsizetype units = 1;
    while (i < name.size()) {
        const qsizetype need = Utf8Bytes(name, i, units);
        // The loop stops at the first code point that no longer fits. For "aé" with maxBytes 2,
        // "a" takes 1 byte and "é" needs 2 more (total 3 > 2), so the result is "a".
        if (bytes + need > maxBytes)
            break;
        bytes += need;
        i += units;
    }
    return name.left(i);
}
