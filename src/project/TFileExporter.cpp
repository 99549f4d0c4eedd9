#include "project/TFileExporter.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "platform/SaveFile.h"
#include "project/TFileExporter_p.h"
#include "project/TParsedMail.h"
#include "text/StringUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using ExportFile::MaxCreateAttempts;

namespace {

const QString CreateFailed = QStringLiteral("ファイルの作成に失敗しました。\n");
const QString TimeStampFailed = QStringLiteral("タイムスタンプの変更に失敗しました。\n");
const QString OutsideFolder = QStringLiteral("出力先フォルダの外にファイルを作成することはできません。\n");

QString WithDelimiter(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

[[noreturn]] void RaiseCreateFailed(const QString& path, int error)
{
    const QString reason = SystemErrorText(error);
    throw Exception(CreateFailed + path + (reason.isEmpty() ? QString() : u'\n' + reason));
}

int OpenNew(const QByteArray& name)
{
    int fd;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes every byte and closes fd; `sync` before a rename over an old file.
// A short write (a full disk) and a failing sync or close (a deferred write
// error) all count: the half-written file is removed and the failure raised,
// never reported as a written mail.
void WriteAndClose(int fd, const QByteArray& name, const QString& shownPath, const QByteArray& content,
                   bool sync)
{
    if (const int error = WriteSyncAndClose(fd, content, sync)) {
        ::unlink(name.constData());
        RaiseFileWriteError(shownPath, SystemErrorText(error));
    }
}

} // namespace

namespace ExportFile {

bool LiesInside(const QString& path, const QString& folder)
{
    const QString root = QDir::cleanPath(folder);
    const QString target = QDir::cleanPath(path);
    if (root == QStringLiteral(".")) {
        return !target.isEmpty() && target != QStringLiteral(".") && target != QStringLiteral("..")
            && !target.startsWith(QStringLiteral("../")) && !target.startsWith(u'/');
    }
    const QString prefix = WithDelimiter(root);
    return target.size() > prefix.size() && target.startsWith(prefix);
}

bool CreateNewFile(const QString& path, const QByteArray& content)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = OpenNew(name);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        RaiseCreateFailed(path, errno);
    }
    WriteAndClose(fd, name, path, content, false);
    return true;
}

QString CreateUnderFreeName(const std::function<QString()>& nextName, const QByteArray& content)
{
    QString path;
    for (int attempt = 0; attempt < MaxCreateAttempts; ++attempt) {
        path = nextName();
        if (CreateNewFile(path, content))
            return path;
    }
    RaiseCreateFailed(path, EEXIST);
}

// A free name is simply created. Otherwise the bytes go to a new file
// beside the old one that is then synced and renamed over the entry: a link
// is replaced and never written through, and a failed write leaves the old
// file as it was.
void ReplaceFile(const QString& path, const QByteArray& content)
{
    if (CreateNewFile(path, content))
        return;
    const QString dir = path.left(path.lastIndexOf(u'/') + 1);
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < MaxCreateAttempts; ++attempt) {
        tempName = QFile::encodeName(dir + QStringLiteral(".qv")
                                     + QString::number(QRandomGenerator::global()->generate(), 16)
                                     + QStringLiteral(".tmp"));
        fd = OpenNew(tempName);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0)
        RaiseCreateFailed(path, errno);
    WriteAndClose(fd, tempName, path, content, true);
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        RaiseCreateFailed(path, error);
    }
}

} // namespace ExportFile

QString GetExportFilePath(const TBasicMailParser& source, const QString& saveDir, bool makeDir)
{
    const QString folder = WithDelimiter(saveDir);
    if (!makeDir)
        return folder;
    QString path = source.GetPath();
    QString name;
    if (QFileInfo(path).isFile()) {
        name = TUtility::ExtractFileBaseName(path);
    } else {
        while (path.endsWith(u'/'))
            path.chop(1);
        name = path.mid(path.lastIndexOf(u'/') + 1);
    }
    if (name.isEmpty())
        return folder;
    // A target "/mail/.." or a store file named "..." would otherwise put
    // the mails next to the output folder instead of into it.
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = TFileUtils::GetUsingFileName(name);
    return folder + name + u'/';
}

void EnsureFolder(const QString& folder)
{
    QDir().mkpath(folder);
}

TFileExporter::TFileExporter() = default;

TFileExporter::~TFileExporter() = default;

void TFileExporter::SetNameType(int nameType)
{
    if (nameType < 0 || nameType > 2 || nameType == FNameType)
        return;
    FNameType = nameType;
    FNameStrategy.reset();
}

void TFileExporter::SetFormat(const QString& format)
{
    FFormat = format;
}

void TFileExporter::SetBaseFormat(const QString& baseFormat)
{
    FBaseFormat = baseFormat;
}

void TFileExporter::SetParameter(const QString& parameter)
{
    FParameter = parameter;
}

void TFileExporter::SetDigit(int digit)
{
    FDigit = digit;
}

void TFileExporter::SetUseRegexp(bool useRegexp)
{
    FUseRegexp = useRegexp;
}

void TFileExporter::SetMakeDir(bool makeDir)
{
    FMakeDir = makeDir;
}

void TFileExporter::SetSaveDir(const QString& saveDir)
{
    FSaveDir = saveDir.isEmpty() ? saveDir : WithDelimiter(saveDir);
}

void TFileExporter::SetAttachedFileDir(const QString& attachedFileDir)
{
    FAttachedFileDir = attachedFileDir;
}

void TFileExporter::SetTimeStamp(bool timeStamp)
{
    FTimeStamp = timeStamp;
}

QString TFileExporter::GetSaveDir() const
{
    return FSaveDir;
}

bool TFileExporter::GetMakeDir() const
{
    return FMakeDir;
}

QString TFileExporter::GetAttachedFileDir() const
{
    return FAttachedFileDir;
}

QString TFileExporter::GetFormat() const
{
    return FFormat;
}

int TFileExporter::GetDigit() const
{
    return FDigit;
}

QString TFileExporter::GetBaseFormat() const
{
    return FBaseFormat;
}

QString TFileExporter::GetParameter() const
{
    return FParameter;
}

bool TFileExporter::GetUseRegexp() const
{
    return FUseRegexp;
}

std::unique_ptr<TSaveNameBase> TFileExporter::CreateNameStrategy() const
{
    switch (FNameType) {
    case 1:
        return std::make_unique<TSaveNameSubject>(this);
    case 2:
        return std::make_unique<TSaveNameMailParameter>(this);
    default:
        return std::make_unique<TSaveNameSequence>(this);
    }
}

TSaveNameBase& TFileExporter::NameStrategy()
{
    if (!FNameStrategy)
        FNameStrategy = CreateNameStrategy();
    return *FNameStrategy;
}

QString TFileExporter::MakeFileName(const QString& folder, const TParsedMail& mail)
{
    return NameStrategy().GetSaveName(folder, mail.GetSubject(), mail.GetBody());
}

QString TFileExporter::WriteMailFile(const QString& folder, const TParsedMail& mail, const QByteArray& content,
                                     TParentFolder parent)
{
    const auto nextName = [&]() {
        const QString path = MakeFileName(folder, mail);
        // The pattern is the user's own and may hold "/" (a sub-folder made
        // beforehand), but it must not lead out of the output folder.
        if (!ExportFile::LiesInside(path, folder)
            || (!FSaveDir.isEmpty() && !ExportFile::LiesInside(path, FSaveDir)))
            throw Exception(OutsideFolder + path);
        if (parent == TParentFolder::Create)
            EnsureFolder(path.left(path.lastIndexOf(u'/') + 1));
        return path;
    };
    QString path;
    if (FNameType != 0) {
        path = ExportFile::CreateUnderFreeName(nextName, content);
    } else {
        path = nextName();
        ExportFile::ReplaceFile(path, content);
    }
    if (FTimeStamp)
        SetExportFileTime(mail, path);
    return path;
}

void TFileExporter::SetExportFileTime(const TParsedMail& mail, const QString& path)
{
    errno = 0;
    if (!TFileUtils::SetFileTimeStamp(path, mail.GetDate())) {
        const QString reason = SystemErrorText(errno);
        throw Exception(TimeStampFailed + path + (reason.isEmpty() ? QString() : u'\n' + reason));
    }
}
