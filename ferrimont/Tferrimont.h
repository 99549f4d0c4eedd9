#pragma once

#include <QString>
#include <QStringList>

// ferrimont registers and removes Quorvane's two project file types the
// freedesktop way: a shared-mime-info package, a desktop entry that opens the
// file with Quorvane, an icon, and the default-application key. It reads its
// task from a request file written by the settings window and may run as
// root (through pkexec), so it trusts nothing in that file: every value is
// checked before anything is written, and nothing from the request ever
// reaches a shell, a file name or an error message.

// One of the two file types; everything ferrimont writes for a type is named
// here, so that removing it touches nothing else.
struct TFerrimontFileType {
    QString Extension;   // ".QVN"
    QString Glob;        // "*.qvn" (shared-mime-info globs ignore case)
    QString MimeType;    // "application/x-quorvane-project"
    QString IconName;    // the MIME type's icon name
    QString DesktopId;   // the desktop entry's file name
    QString PackageName; // the shared-mime-info package's file name
};

// ".QVN" and ".QVNX", in that order.
const QList<TFerrimontFileType>& FerrimontFileTypes();

enum class TFerrimontTask { Register = 1, Unregister = 2 };

// A request that passed every check.
struct TFerrimontRequest {
    TFerrimontTask Task = TFerrimontTask::Register;
    bool AllUsers = false;
    TFerrimontFileType Type;
    // Register only: the canonical path of the program that opens the file,
    // the type's description and the icon chosen by index.
    QString Executable;
    QString Description;
    int IconIndex = 0;
};

// Where a registration goes: the data folder holding mime/, applications/
// and icons/, and the mimeapps.list that names the default application.
struct TFerrimontRoots {
    QString DataFolder;
    QString MimeAppsList;
};

struct TFerrimontOptions {
    bool RunningAsRoot = false;
    // The current user's folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME).
    TFerrimontRoots UserRoots;
    // Every user's folders (/usr/local/share).
    TFerrimontRoots SystemRoots;
    // Folders searched for update-mime-database and update-desktop-database;
    // empty searches PATH. Root never searches a PATH it was handed.
    QStringList ToolFolders;
};

class Tferrimont {
public:
    // Longest description accepted, in UTF-16 units: a file-type name, not a text.
    static constexpr int MaxDescriptionLength = 256;
    // Largest request file read: the program writes a few hundred bytes.
    static constexpr qint64 MaxRequestSize = 64 * 1024;
    // Largest mimeapps.list edited: it is a short list of keys.
    static constexpr qint64 MaxMimeAppsSize = 4 * 1024 * 1024;

    explicit Tferrimont(TFerrimontOptions options);

    // The options of the running process: its user's XDG folders, the fixed
    // system folder, whether it runs as root.
    static TFerrimontOptions DefaultOptions();

    // Reads and checks a request file. Raises Exception naming the key at
    // fault (never its value: as root the file may be anything). For all
    // users the program and every folder above it must be root's and
    // writable by nobody else (a sticky folder excepted).
    TFerrimontRequest ReadRequest(const QString& fileName) const;

    // Writes or removes the type's files and key, then rebuilds the MIME and
    // desktop caches. Raises Exception on the first failure, and before
    // anything is written when a name it writes or removes, or a folder below
    // the base on the way there, is a link or no regular file or folder.
    // Files are replaced through a temporary name in their own folder;
    // removing takes only regular files of its own names.
    void Execute(const TFerrimontRequest& request) const;

    // The files ferrimont owns for a type below roots.DataFolder.
    static QStringList OwnFiles(const TFerrimontFileType& type, const TFerrimontRoots& roots);

private:
    void CheckExecutable(const QString& path, bool allUsers) const;
    void RunTool(const QString& name, const QString& folder) const;
    const TFerrimontRoots& RootsFor(bool allUsers) const;

    TFerrimontOptions FOptions;
};

// The desktop entry's Exec value that runs executable on one file: the path
// quoted and escaped as the desktop-entry format wants, never a shell line.
QString DesktopExecValue(const QString& executable);
// The desktop entry, the shared-mime-info package, as written.
QByteArray DesktopEntryText(const TFerrimontRequest& request);
QByteArray MimePackageText(const TFerrimontRequest& request);
// The icon ferrimont installs for an icon index (1 auto-run, 2 project);
// empty for any other index.
QByteArray FerrimontIcon(int iconIndex);

// mimeapps.list text with desktopId put first (add) or taken out (remove) of
// the "Default Applications" list of mimeType; every other line stays as it
// was. A list left empty loses its key.
QString EditMimeApps(const QString& text, const QString& mimeType, const QString& desktopId, bool add);

// The program: one argument, the request file. Returns the exit status (0
// done, 1 refused or failed, 2 wrong arguments) and writes the reason to
// standard error.
int FerrimontMain(const QStringList& arguments, const TFerrimontOptions& options);
