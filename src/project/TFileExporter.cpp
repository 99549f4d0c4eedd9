/*
 * Builds per-mail output paths and writes one file per mail for the EML and text exporters.
 * GetExportFilePath picks a folder below the save folder. MakeFileName asks a naming strategy for
 * a path in that folder; the strategy is built on first use from FNameType. WriteMailFile checks
 * that the path stays inside the folder and the output folder, then hands the content to
 * WriteConfinedFile through the TExportOutput opened for the run. SetNameType drops the strategy,
 * so its next use starts afresh.
 */
#include "project/TFileExporter.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "project/TFileExporter_p.h"
#include "project/TParsedMail.h"
#include "text/StringUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>

#include <cerrno>
#include <optional>
#include <utility>

namespace {

const QString TimeStampFailed = QStringLiteral("タイムスタンプの変更に失敗しました。\n");
const QString OutsideFolder = QStringLiteral("出力先フォルダの外にファイルを作成することはできません。\n");

// Appends "/" only when missing, so "out" and "out/" both give "out/"; an empty folder gives "/".
QString WithDelimiter(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

namespace ExportFile {

// Compares the cleaned paths as text. With folder "out/", the path "out/sub/../a.eml" cleans to
// "out/a.eml" and lies inside; "out/../x" cleans to "x" and does not.
bool LiesInside(const QString& path, const QString& folder)
{
    const QString root = QDir::cleanPath(folder);
    const QString target = QDir::cleanPath(path);
    // A folder that cleans to "." would give the prefix "./", which no cleaned path starts with.
    // Relative paths are instead checked for not climbing out and not being absolute.
    if (root == QStringLiteral(".")) {
        return !target.isEmpty() && target != QStringLiteral(".") && target != QStringLiteral("..")
            && !target.startsWith(QStringLiteral("../")) && !target.startsWith(u'/');
    }
    const QString prefix = WithDelimiter(root);
    // The delimiter keeps "outer/x" out of "out", and the strict size test rejects the folder
    // itself: the target "out" against the prefix "out/" is false.
    return target.size() > prefix.size() && target.startsWith(prefix);
}

} // namespace ExportFile

QString GetExportFilePath(const TBasicMailParser& source, const QString& saveDir, bool makeDir)
{
    const QString folder = WithDelimiter(saveDir);
    if (!makeDir)
        return folder;
    QString path = source.GetPath();
    QString name;
    // A file source is named by its base name; a folder source by its last component.
    if (QFileInfo(path).isFile()) {
        name = TUtility::ExtractFileBaseName(path);
    } else {
        // Trailing "/" goes first, or lastIndexOf would find the final "/" and give an empty name:
        // "/mail/inbox/" gives "inbox".
        while (path.endsWith(u'/'))
            path.chop(1);
        name = path.mid(path.lastIndexOf(u'/') + 1);
    }
    // A path of only slashes strips to "", so the mails go straight into the save folder.
    if (name.isEmpty())
        return folder;
    // A target "/mail/.." or a store file named "..." would otherwise put
    // the mails next to the output folder instead of into it.
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = TFileUtils::GetUsingFileName(name);
    return folder + name + u'/';
}

TFileExporter::TFileExporter() = default;

TFileExporter::~TFileExporter() = default;

void TFileExporter::SetNameType(int nameType)
{
    // Setting the current value again keeps the existing strategy and its counters. reset makes
    // NameStrategy build one of the new kind on its next call.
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
    // "" is kept as is, so WriteMailFile's FSaveDir.isEmpty() test still means that no output
    // folder is set.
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
    // SetNameType keeps FNameType in 0..2, so default covers only 0. Each strategy gets this
    // exporter as the source of its settings through the getters overridden here.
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
    // Built once and kept, so a strategy's state lasts across mails until SetNameType changes the
    // type.
    if (!FNameStrategy)
        FNameStrategy = CreateNameStrategy();
    return *FNameStrategy;
}

QString TFileExporter::MakeFileName(const QString& folder, const TParsedMail& mail)
{
    return NameStrategy().GetSaveName(folder, mail.GetSubject(), mail.GetBody());
}

void TFileExporter::OpenOutputs(TStart start)
{
    FOutput.OpenOnce({FSaveDir, FAttachedFileDir});
    // Only TStart::Claim makes the folders at once; otherwise OpenOnce leaves them to be made as
    // files are written.
    if (start == TStart::Claim)
        FOutput.Claim();
}

void TFileExporter::MakeOutputFolder(const QString& folder)
{
    // Opening first ensures MakeFolder works below the folders of the run, even when nothing was
    // opened before.
    OpenOutputs();
    FOutput.MakeFolder(folder);
}

void TFileExporter::SyncOutputs()
{
    FOutput.Sync();
}

QString TFileExporter::WriteMailFile(const QString& folder, const TParsedMail& mail, const QByteArray& content,
                                     TParentFolder parent)
{
    return WriteMailFile(
        folder, mail, [&](const TWritePiece& write) { return write(content); }, parent);
}

QString TFileExporter::WriteMailFile(const QString& folder, const TParsedMail& mail, const TContentWriter& content,
                                     TParentFolder parent)
{
    OpenOutputs();
    // Without an output folder setting the folder given is the output.
    if (FSaveDir.isEmpty())
        FOutput.Open(folder);
    // Every call asks the strategy again. This is how WriteConfinedFile gets the next name when
    // one was taken. Each path is checked against folder and, when one is set, against the output
    // folder.
    const auto nextTarget = [&]() -> std::optional<TOutputFile> {
        const QString path = MakeFileName(folder, mail);
        // The pattern is the user's own and may hold "/" (a sub-folder made
        // beforehand), but it must not lead out of the output folder.
        if (!ExportFile::LiesInside(path, folder)
            || (!FSaveDir.isEmpty() && !ExportFile::LiesInside(path, FSaveDir)))
            throw Exception(OutsideFolder + path);
        return FOutput.TargetOf(path);
    };
    // times stays empty unless SetTimeStamp is on. An invalid mail date records EINVAL instead, to
    // be raised after the file is written.
    std::optional<qint64> times;
    int timesError = 0;
    if (FTimeStamp) {
        const QDateTime when = mail.GetDate().ToQDateTime();
        if (when.isValid())
            times = when.toMSecsSinceEpoch();
        else
            timesError = EINVAL;
    }
    // Sequence names (type 0) replace an existing file. Subject and parameter names leave existing
    // files alone.
    const auto place = FNameType != 0 ? TConfinedFile::TPlace::KeepFree : TConfinedFile::TPlace::Replace;
    const QString path =
        WriteConfinedFile(nextTarget, content, place, parent == TParentFolder::Create, times, &timesError)->Shown;
    // Raised only after the write, so the file keeps its content. The message names the path and
    // gives the system's text for the error.
    if (timesError != 0)
        throw Exception(TimeStampFailed + path + u'\n' + SystemErrorText(timesError));
    return path;
}
