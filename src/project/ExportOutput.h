#pragma once

#include "platform/ConfinedFolder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// The message of an output that another export run holds, followed by "\n"
// and the output's path.
extern const QString OutputBusyText;

// Raises Exception "ファイルの作成に失敗しました。\n" + path, with "\n" and the
// system's reason for error when it has one.
[[noreturn]] void RaiseExportCreateFailed(const QString& path, int error);

// Where one file goes: the open folder, the components of its folder below
// that folder's root, its name, and the path shown in messages.
struct TOutputFile {
    TConfinedFolder* Folder = nullptr;
    TConfinedFolder::TPath FolderPath;
    QString Name;
    QString Shown;
};

// Writes content as one file: under a temporary name in the folder of the
// first target, closed, given the times when asked (timesError gets what
// setting them failed with, the file is written all the same), then renamed
// to the target's name. TPlace::Replace takes the one target's place;
// TPlace::KeepFree asks nextTarget again for each name that is taken, at
// most MaxCreateAttempts times, and gives up quietly (nullopt, nothing left)
// when nextTarget has no further name. Returns the target that was written.
// Raises Exception "ファイルの作成に失敗しました。\n" + shown path + "\n" +
// reason when the file cannot be made or named, and the file write error
// when writing or closing fails; the temporary file is removed then.
// makeParents makes missing folders of the target.
std::optional<TOutputFile> WriteConfinedFile(const std::function<std::optional<TOutputFile>()>& nextTarget,
                                             const QByteArray& content, TConfinedFile::TPlace place,
                                             bool makeParents, std::optional<qint64> times = std::nullopt,
                                             int* timesError = nullptr);

// Hands one piece of a file's content to the file: 0, or the errno of the
// write that failed.
using TWritePiece = std::function<int(QByteArrayView bytes)>;
// Writes a file's content a piece at a time through the given TWritePiece,
// for content that would cost a large mail several times its size if built
// whole first: 0, or the first errno a piece got (nothing more is written
// then). Called again for each folder a file is tried in.
using TContentWriter = std::function<int(const TWritePiece& write)>;
// WriteConfinedFile with the content written by `content`.
std::optional<TOutputFile> WriteConfinedFile(const std::function<std::optional<TOutputFile>()>& nextTarget,
                                             const TContentWriter& content, TConfinedFile::TPlace place,
                                             bool makeParents, std::optional<qint64> times = std::nullopt,
                                             int* timesError = nullptr);

// The output folders of one export run. Each is opened once, when the run
// starts, and locked for the whole run, so a second run into the same
// folder is refused before it writes anything; every folder and file of the
// run below it is then made through that open folder, never by its path
// looked up again. So an output renamed during the run keeps receiving the
// run's files under its new name, and a link put in its place receives
// nothing. Folders below it are looked up from it by name, one step at a
// time and never through a link (a link put in a folder's place fails the
// file); the one written to last is held open, and when it is renamed
// during the run the files that follow for it go on into it under its new
// name. While an output is open here, the attachment writers of the mails
// read in this thread write below it the same way.
class TExportOutput {
public:
    TExportOutput();
    // Syncs the output when the run did not (a cancelled or stopped run),
    // its result unseen; closing the folders releases their locks.
    ~TExportOutput();
    TExportOutput(const TExportOutput&) = delete;
    TExportOutput& operator=(const TExportOutput&) = delete;

    // Opens and locks folder, made with its parents when missing; a folder
    // already open here (under any name) is taken once. Raises Exception
    // OutputBusyText + "\n" + folder when another run holds it, and
    // "フォルダの作成に失敗しました。\n" + the reason when it cannot be made or
    // opened.
    void Open(const QString& folder);
    // Open for each folder that is not empty, once for the run: an exporter
    // asks as the run starts and again before each file it writes. A call
    // that raised is made whole again by the next.
    void OpenOnce(std::initializer_list<QString> folders);
    bool IsOpen() const { return !FFolders.empty(); }
    // Makes the open outputs that are still missing now, when the run starts,
    // so that of two runs starting at once into a folder not made yet the
    // second is refused at its start too: raises as Open does when another
    // run holds one. Any other failure is left to the first file written.
    void Claim();
    // Makes folder (below an open output) with its missing parents; false
    // when that fails or folder lies below no open output.
    bool MakeFolder(const QString& folder);
    // Where the file at path goes; raises Exception
    // "出力先フォルダの外にファイルを作成することはできません。\n" + path when path
    // lies below no open output.
    TOutputFile TargetOf(const QString& path);
    // WriteConfinedFile for one path.
    void WriteFile(const QString& path, const QByteArray& content, TConfinedFile::TPlace place,
                   bool makeParents = false);
    void WriteFile(const QString& path, const TContentWriter& content, TConfinedFile::TPlace place,
                   bool makeParents = false);
    // Creates the file at path only when the name is free: false when taken.
    bool WriteNewFile(const QString& path, const QByteArray& content);
    // Writes the output to disk, once for the run (syncfs). Raises the file
    // write error naming the folder when that fails.
    void Sync();

private:
    std::vector<std::unique_ptr<TConfinedFolder>> FFolders;
    std::vector<std::unique_ptr<TConfinedFolder::TActive>> FActive;
    bool FSynced = false;
    bool FOpenedOnce = false;
};
