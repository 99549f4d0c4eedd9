/*
 * Writes export files into locked output folders, never by looking a path up again.
 * WriteConfinedFile writes content to a temporary file in the target's folder, closes it, then
 * commits it under the target name, asking nextTarget for another name when KeepFree finds one
 * taken. TExportOutput keeps the run's opened folders with their TActive objects and accepts only
 * paths below those folders. Open (or OpenOnce) must come before TargetOf and the WriteFile calls,
 * which reject any path outside FFolders. Sync flushes each folder once; the destructor syncs when
 * Sync did not finish.
 */
#include "project/ExportOutput.h"

#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "project/TFileExporter_p.h"

#include <cerrno>
#include <utility>

const QString OutputBusyText =
    QStringLiteral("出力先は別のエクスポートが使用中のため、エクスポートを開始できませんでした。");

namespace {

const QString CreateFailed = QStringLiteral("ファイルの作成に失敗しました。\n");
const QString FolderFailed = QStringLiteral("フォルダの作成に失敗しました。\n");
const QString OutsideFolder = QStringLiteral("出力先フォルダの外にファイルを作成することはできません。\n");

} // namespace

void RaiseExportCreateFailed(const QString& path, int error)
{
    const QString reason = SystemErrorText(error);
    // With no system reason, the message ends at the path with no trailing newline.
    throw Exception(CreateFailed + path + (reason.isEmpty() ? QString() : u'\n' + reason));
}

std::optional<TOutputFile> WriteConfinedFile(const std::function<std::optional<TOutputFile>()>& nextTarget,
                                             const QByteArray& content, TConfinedFile::TPlace place, bool makeParents,
                                             std::optional<qint64> times, int* timesError)
{
    // Wraps the buffer as a writer that hands it over in one piece; content is captured by
    // reference and only used inside this call.
    return WriteConfinedFile(
        nextTarget, [&](const TWritePiece& write) { return write(content); }, place, makeParents, times,
        timesError);
}

std::optional<TOutputFile> WriteConfinedFile(const std::function<std::optional<TOutputFile>()>& nextTarget,
                                             const TContentWriter& content, TConfinedFile::TPlace place,
                                             bool makeParents, std::optional<qint64> times, int* timesError)
{
    TConfinedFile file;
    TOutputFile target;
    for (int attempt = 0; attempt < ExportFile::MaxCreateAttempts; ++attempt) {
        std::optional<TOutputFile> next = nextTarget();
        if (!next)
            return std::nullopt;
        target = std::move(*next);
        // A name in another folder (a collision pattern with a sub-folder)
        // needs its own temporary file there.
        if (!file.IsPending() || file.Folder() != target.Folder || file.FolderPath() != target.FolderPath) {
            if (const int error = file.Open(*target.Folder, target.FolderPath, makeParents)) {
                // The output was made only now, and another run took it first.
                if (error == EWOULDBLOCK)
                    throw Exception(OutputBusyText + u'\n' + target.Folder->RootPath());
                RaiseExportCreateFailed(target.Shown, error);
            }
            int error = content([&](QByteArrayView bytes) { return file.Write(bytes); });
            // Close is tried only after every piece was written; the first error of the two
            // decides the message.
            if (error == 0)
                error = file.Close();
            if (error != 0) {
                file.Discard();
                RaiseFileWriteError(target.Shown, SystemErrorText(error));
            }
            // A failed time change does not fail the file; its errno only goes to timesError.
            if (times) {
                const int error = file.SetTimes(*times);
                if (timesError)
                    *timesError = error;
            }
        }
        const int error = file.Commit(target.Name, place);
        if (error == 0)
            return target;
        // Only a taken name under KeepFree leads to another attempt; any other error, or EEXIST
        // under Replace, removes the temporary file and raises.
        if (error != EEXIST || place != TConfinedFile::TPlace::KeepFree) {
            file.Discard();
            RaiseExportCreateFailed(target.Shown, error);
        }
    }
    // Every attempt found its name taken, so the error names the last target tried.
    file.Discard();
    RaiseExportCreateFailed(target.Shown, EEXIST);
}

TExportOutput::TExportOutput() = default;

TExportOutput::~TExportOutput()
{
    // Errors are ignored here, since a destructor cannot report them.
    if (!FSynced) {
        for (const auto& folder : FFolders)
            folder->Sync();
    }
    FActive.clear();
}

void TExportOutput::Open(const QString& folder)
{
    auto opened = std::make_unique<TConfinedFolder>(folder, TConfinedFolder::TRoot::Output);
    if (!opened->Valid()) {
        const QString reason = SystemErrorText(opened->ErrorCode());
        throw Exception(FolderFailed + folder + (reason.isEmpty() ? QString() : u'\n' + reason));
    }
    // A second name for an open folder is found only after opening it; that duplicate is freed
    // without being locked.
    for (const auto& open : FFolders) {
        // A second lock on the same folder would be refused by our own first.
        if (open->SameFolder(*opened))
            return;
    }
    const int error = opened->Lock();
    if (error == EWOULDBLOCK)
        throw Exception(OutputBusyText + u'\n' + folder);
    // A file system without locks still takes the export; its folder is then
    // not swept of temporary files, which no lock says are abandoned.
    FActive.push_back(std::make_unique<TConfinedFolder::TActive>(*opened));
    FFolders.push_back(std::move(opened));
    // A newly added folder has not been synced yet.
    FSynced = false;
}

void TExportOutput::OpenOnce(std::initializer_list<QString> folders)
{
    // FOpenedOnce is set only after every Open succeeded, so a raise leaves it false, and the
    // retry skips folders already open through SameFolder.
    if (FOpenedOnce)
        return;
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            Open(folder);
    }
    FOpenedOnce = true;
}

void TExportOutput::Claim()
{
    for (const auto& folder : FFolders) {
        // An empty path stands for the output's root itself; only a lock held by another run
        // raises.
        if (!folder->MakeFolder({}) && folder->ErrorCode() == EWOULDBLOCK)
            throw Exception(OutputBusyText + u'\n' + folder->RootPath());
    }
}

TOutputFile TExportOutput::TargetOf(const QString& path)
{
    TOutputFile target;
    // Covering fills FolderPath with the components below the root of the folder it finds.
    target.Folder = TConfinedFolder::Covering(path, target.FolderPath);
    bool ours = false;
    for (const auto& folder : FFolders)
        ours = ours || folder.get() == target.Folder;
    // An empty FolderPath means path is the root itself, which has no file name.
    if (!ours || target.FolderPath.isEmpty())
        throw Exception(OutsideFolder + path);
    // For root/a/b.eml, FolderPath {a, b.eml} becomes {a} and Name becomes b.eml.
    target.Name = target.FolderPath.takeLast();
    target.Shown = path;
    return target;
}

bool TExportOutput::MakeFolder(const QString& folder)
{
    TConfinedFolder::TPath path;
    TConfinedFolder* open = TConfinedFolder::Covering(folder, path);
    if (open == nullptr)
        return false;
    if (open->MakeFolder(path))
        return true;
    if (open->ErrorCode() == EWOULDBLOCK)
        throw Exception(OutputBusyText + u'\n' + open->RootPath());
    return false;
}

void TExportOutput::WriteFile(const QString& path, const QByteArray& content, TConfinedFile::TPlace place,
                              bool makeParents)
{
    const TOutputFile target = TargetOf(path);
    WriteConfinedFile([&] { return std::optional<TOutputFile>(target); }, content, place, makeParents);
}

void TExportOutput::WriteFile(const QString& path, const TContentWriter& content, TConfinedFile::TPlace place,
                              bool makeParents)
{
    const TOutputFile target = TargetOf(path);
    WriteConfinedFile([&] { return std::optional<TOutputFile>(target); }, content, place, makeParents);
}

bool TExportOutput::WriteNewFile(const QString& path, const QByteArray& content)
{
    const TOutputFile target = TargetOf(path);
    if (target.Folder->EntryExists(target.FolderPath + QStringList{target.Name}))
        return false;
    bool asked = false;
    // Yields the target once, then nullopt: a name taken after the check makes WriteConfinedFile
    // return nullopt, so the call gives false rather than raising.
    const auto once = [&]() -> std::optional<TOutputFile> {
        if (std::exchange(asked, true))
            return std::nullopt;
        return target;
    };
    return WriteConfinedFile(once, content, TConfinedFile::TPlace::KeepFree, false).has_value();
}

void TExportOutput::Sync()
{
    for (const auto& folder : FFolders) {
        // The first failure raises with FSynced still false, so the destructor syncs every folder
        // again.
        if (const int error = folder->Sync())
            RaiseFileWriteError(folder->RootPath(), SystemErrorText(error));
    }
    FSynced = true;
}
