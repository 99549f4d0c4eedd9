#include "platform/ConfinedFolder.h"

#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An archive that repeats one name thousands of times must not make every
// further copy probe thousands of names: give up after this many.
constexpr int kMaxFreeNameTries = 1000;
// Size of the blocks streamed from the source into a file.
constexpr qint64 kCopyBlockSize = 256 * 1024;

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Encode(const QString& name)
{
    return QFile::encodeName(name);
}

// "a.mbox" -> "a(2).mbox"; a leading dot does not start an extension.
QString NumberedName(const QString& name, int number)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QLatin1Char('(') + QString::number(number) + QLatin1Char(')');
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

} // namespace

TConfinedFolder::TConfinedFolder(const QString& root) : FRootPath(root)
{
    if (!QFileInfo::exists(root)) {
        if (!QDir().mkpath(root)) {
            FError = QStringLiteral("フォルダを作成できません: ") + root;
            return;
        }
        FRootCreated = true;
    }
    FRoot = ::open(Encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FRoot < 0)
        FError = QStringLiteral("フォルダを開けません: ") + root + QStringLiteral("（")
            + SystemReason(errno) + QStringLiteral("）");
}

TConfinedFolder::~TConfinedFolder()
{
    if (FRoot >= 0)
        ::close(FRoot);
}

QString TConfinedFolder::Describe(const TPath& path) const
{
    return path.join(QLatin1Char('/'));
}

int TConfinedFolder::OpenFolder(const TPath& path, int count, bool create)
{
    int current = ::fcntl(FRoot, F_DUPFD_CLOEXEC, 0);
    for (int i = 0; i < count && current >= 0; ++i) {
        const QByteArray name = Encode(path[i]);
        bool made = false;
        if (create) {
            if (::mkdirat(current, name.constData(), 0700) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                FError = QStringLiteral("フォルダを作成できません: ")
                    + Describe(path.mid(0, i + 1)) + QStringLiteral("（")
                    + SystemReason(errno) + QStringLiteral("）");
                ::close(current);
                return -1;
            }
        }
        const int next =
            ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        ::close(current);
        if (next < 0) {
            FError = QStringLiteral("フォルダを開けません: ") + Describe(path.mid(0, i + 1))
                + QStringLiteral("（") + SystemReason(openError) + QStringLiteral("）");
            return -1;
        }
        if (made)
            FCreated.push_back({path.mid(0, i + 1), true});
        current = next;
    }
    return current;
}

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
    FCreated.push_back({target, false});

    QByteArray buffer(int(kCopyBlockSize), Qt::Uninitialized);
    TCopyResult result = TCopyResult::Done;
    for (;;) {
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
    if (::close(fd) != 0 && result == TCopyResult::Done) {
        FError = QStringLiteral("ファイルに書き込めません: ") + Describe(target)
            + QStringLiteral("（") + SystemReason(errno) + QStringLiteral("）");
        result = TCopyResult::WriteFailed;
    }
    return result;
}

void TConfinedFolder::RemoveCreated()
{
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
    if (FRootCreated) {
        if (FRoot >= 0) {
            ::close(FRoot);
            FRoot = -1;
        }
        QDir().rmdir(FRootPath);
        FRootCreated = false;
    }
}
