#include "Tferrimont.h"

#include "TOpenedFolder.h"

#include "platform/CodePageConverter.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SectionExt = QStringLiteral("EXT");
const QString SectionTask = QStringLiteral("TASK");
const QString SectionUser = QStringLiteral("USER");
const QString DefaultApplications = QStringLiteral("Default Applications");

// Icon indexes of the program's icon groups; ferrimont ships the two
// file-type icons, not the program's own.
constexpr int AutoRunIconIndex = 1;
constexpr int ProjectIconIndex = 2;

// The caches can take a while on a slow disk, but never forever.
constexpr int ToolTimeLimitMs = 120 * 1000;

[[noreturn]] void Refuse(const QString& reason)
{
    throw Exception(reason);
}

[[noreturn]] void RefuseKey(const QString& section, const QString& key)
{
    Refuse(QStringLiteral("要求ファイルの [%1] %2 が不正です。").arg(section, key));
}

// A value that must stay on one line of a key file and in an XML text node:
// no control characters, no line or paragraph separators, no noncharacters.
bool IsOneLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0xFFFE
            || u == 0xFFFF)
            return false;
    }
    // Unpaired surrogates cannot be written as UTF-8.
    return text.isValidUtf16();
}

// The keys a request may hold, by section; anything else is no request of
// the settings window's.
const QHash<QString, QStringList>& RequestKeys()
{
    static const QHash<QString, QStringList> keys{
        {SectionExt,
         {QStringLiteral("EXT"), QStringLiteral("COMMAND"), QStringLiteral("FILE_TYPE"),
          QStringLiteral("ICON_FILE"), QStringLiteral("ICON_INDEX")}},
        {SectionTask, {QStringLiteral("CLOSE"), QStringLiteral("COMMAND")}},
        {SectionUser, {QStringLiteral("ALL")}},
    };
    return keys;
}

// Section -> key -> value, names upper-cased.
using TRequestValues = QHash<QString, QHash<QString, QString>>;

// Spaces and tabs around a name or value; a stray CR or LF stays and makes
// the value fail its one-line check.
QString TrimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text.at(from) == u' ' || text.at(from) == u'\t'))
        ++from;
    while (to > from && (text.at(to - 1) == u' ' || text.at(to - 1) == u'\t'))
        --to;
    return text.mid(from, to - from);
}

// The settings window writes CP932, or UTF-8 with a byte-order mark when
// CP932 cannot hold a path, with CR LF after every line. In such a file a
// lone LF or CR can only come from inside a value and stays there; a file
// without any CR LF is split at LF.
QStringList RequestLines(const QByteArray& bytes)
{
    quint16 codePage = 932;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        codePage = 65001;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        codePage = 1200;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        codePage = 1201;
        skip = 2;
    }
    QString text;
    bool invalid = true;
    // Without a mark, valid UTF-8 holding non-ASCII text is UTF-8, as a
    // Linux editor writes it; CP932 otherwise.
    if (codePage == 932 && std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return c & 0x80; }))
        text = Platform::TCodePageConverter::For(65001)->Decode(bytes, &invalid);
    if (invalid)
        text = Platform::TCodePageConverter::For(codePage)->Decode(QByteArrayView(bytes).sliced(skip));
    if (text.contains(QStringLiteral("\r\n")))
        return text.split(QStringLiteral("\r\n"));
    return text.split(u'\n');
}

// Every line a section, a known key once, a comment or blank; anything else
// refuses the whole request.
TRequestValues ParseRequest(const QStringList& lines)
{
    TRequestValues values;
    QString section;
    for (const QString& rawLine : lines) {
        const QString line = TrimBlanks(rawLine);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = TrimBlanks(line.mid(1, line.size() - 2)).toUpper();
            if (!RequestKeys().contains(section))
                Refuse(QStringLiteral("要求ファイルに不明なセクションがあります。"));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const QString key = TrimBlanks(line.left(eq)).toUpper();
        if (section.isEmpty() || eq <= 0 || !RequestKeys().value(section).contains(key))
            Refuse(QStringLiteral("要求ファイルに不明な行があります。"));
        if (values[section].contains(key))
            RefuseKey(section, key);
        values[section].insert(key, TrimBlanks(line.mid(eq + 1)));
    }
    return values;
}

// The request file, read through one descriptor that refuses links and
// anything but a small regular file, so that root never follows the user's
// path into a device or a secret file.
TRequestValues ReadRequestFile(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Refuse(QStringLiteral("要求ファイルを開けません。"));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > Tferrimont::MaxRequestSize) {
        ::close(fd);
        Refuse(QStringLiteral("要求ファイルが通常のファイルでないか、大きすぎます。"));
    }
    QByteArray bytes;
    const int error = ReadAllBytes(fd, Tferrimont::MaxRequestSize, bytes);
    if (error != 0) {
        ::close(fd);
        Refuse(error == EFBIG ? QStringLiteral("要求ファイルが大きすぎます。")
                              : QStringLiteral("要求ファイルを読み込めません。"));
    }
    ::close(fd);
    return ParseRequest(RequestLines(bytes));
}

// A whole number key whose value must be one of the allowed ones: plain
// decimal digits, nothing else.
int ReadChoice(const TRequestValues& values, const QString& section, const QString& key,
               std::initializer_list<int> allowed)
{
    const QString text = values.value(section).value(key);
    bool digits = !text.isEmpty() && text.size() <= 9;
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        RefuseKey(section, key);
    const int value = text.toInt();
    for (int choice : allowed) {
        if (value == choice)
            return value;
    }
    RefuseKey(section, key);
}

// The program path inside the open command the settings window writes:
// the path in double quotes, a space, and "%1" in double quotes. Anything
// else (extra arguments, a shell line, a quote inside the path) is refused.
QString ExecutableOfCommand(const QString& command)
{
    const QString tail = QStringLiteral("\" \"%1\"");
    if (!command.startsWith(u'"') || !command.endsWith(tail) || command.size() <= tail.size() + 1)
        RefuseKey(SectionExt, QStringLiteral("COMMAND"));
    const QString path = command.mid(1, command.size() - 1 - tail.size());
    if (path.contains(u'"') || !IsOneLine(path) || !path.startsWith(u'/'))
        RefuseKey(SectionExt, QStringLiteral("COMMAND"));
    return path;
}

// A file ferrimont writes: the base folder it starts from, the folders
// below it and the file's name.
struct TPlace {
    QString Base;
    QStringList Folders;
    QString Name;
};

QList<TPlace> OwnPlaces(const TFerrimontFileType& type, const TFerrimontRoots& roots)
{
    const QString data = roots.DataFolder;
    return {{data, {QStringLiteral("mime"), QStringLiteral("packages")}, type.PackageName},
            {data, {QStringLiteral("applications")}, type.DesktopId},
            {data,
             {QStringLiteral("icons"), QStringLiteral("hicolor"), QStringLiteral("scalable"),
              QStringLiteral("mimetypes")},
             type.IconName + QStringLiteral(".svg")}};
}

// The list lies in the data folder for all users, in the config folder for
// one user: below the data folder it is reached from there like the other
// files, else from its own folder.
TPlace MimeAppsPlace(const TFerrimontRoots& roots)
{
    const QString list = QDir::cleanPath(roots.MimeAppsList);
    const QString data = QDir::cleanPath(roots.DataFolder);
    if (list.startsWith(data + u'/')) {
        QStringList folders = list.mid(data.size() + 1).split(u'/');
        const QString name = folders.takeLast();
        return {data, folders, name};
    }
    const QFileInfo info(list);
    return {info.path(), {}, info.fileName()};
}

QString PathOf(const TPlace& place)
{
    QStringList parts{place.Base};
    parts += place.Folders;
    parts += place.Name;
    return parts.join(u'/');
}

// Every user's desktop runs the program a registration for all users names:
// only root may be able to change it, or rename or replace anything on its
// path. A folder others may write passes only with the sticky bit, where
// nobody but root renames or removes root's entries (the one below it, which
// must be root's as well).
bool OnlyRootCanChange(const QString& canonicalPath)
{
    QString path = canonicalPath;
    for (;;) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)
            || st.st_uid != 0)
            return false;
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (othersWrite && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0))
            return false;
        if (path == QStringLiteral("/"))
            return true;
        path = QFileInfo(path).path();
    }
}

QString EscapeXml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// A key-file string value: backslashes doubled, a leading space kept as \s
// (readers strip spaces after "=").
QString EscapeKeyFileValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool leading = true;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (leading && c == u' ')
            out += QStringLiteral("\\s");
        else
            out += c;
        leading = leading && c == u' ';
    }
    return out;
}

TFerrimontFileType MakeType(const char* extension, const char* glob, const char* kind)
{
    const QString name = QStringLiteral("quorvane-") + QLatin1String(kind);
    return {QLatin1String(extension),
            QLatin1String(glob),
            QStringLiteral("application/x-") + name,
            QStringLiteral("application-x-") + name,
            QStringLiteral("pellisand-") + name + QStringLiteral(".desktop"),
            QStringLiteral("pellisand-") + name + QStringLiteral(".xml")};
}

} // namespace

const QList<TFerrimontFileType>& FerrimontFileTypes()
{
    static const QList<TFerrimontFileType> types{MakeType(".QVN", "*.qvn", "project"),
                                                 MakeType(".QVNX", "*.qvnx", "autorun")};
    return types;
}

Tferrimont::Tferrimont(TFerrimontOptions options)
    : FOptions(std::move(options))
{
}

TFerrimontOptions Tferrimont::DefaultOptions()
{
    // A relative XDG folder is invalid and must be ignored.
    auto folder = [](const char* variable, const QString& fallback) {
        const QString value = qEnvironmentVariable(variable);
        return value.startsWith(u'/') ? value : QDir::homePath() + fallback;
    };
    TFerrimontOptions options;
    options.RunningAsRoot = ::geteuid() == 0;
    options.UserRoots.DataFolder = folder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    options.UserRoots.MimeAppsList =
        folder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list");
    options.SystemRoots.DataFolder = QStringLiteral("/usr/local/share");
    options.SystemRoots.MimeAppsList = QStringLiteral("/usr/local/share/applications/mimeapps.list");
    if (options.RunningAsRoot)
        options.ToolFolders = {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                               QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    return options;
}

TFerrimontRequest Tferrimont::ReadRequest(const QString& fileName) const
{
    const TRequestValues values = ReadRequestFile(fileName);
    const QHash<QString, QString> ext = values.value(SectionExt);
    TFerrimontRequest request;

    bool known = false;
    for (const TFerrimontFileType& type : FerrimontFileTypes()) {
        if (ext.value(QStringLiteral("EXT")).compare(type.Extension, Qt::CaseInsensitive) == 0) {
            request.Type = type;
            known = true;
        }
    }
    if (!known)
        RefuseKey(SectionExt, QStringLiteral("EXT"));

    request.Task = static_cast<TFerrimontTask>(ReadChoice(
        values, SectionTask, QStringLiteral("COMMAND"),
        {int(TFerrimontTask::Register), int(TFerrimontTask::Unregister)}));
    request.AllUsers = ReadChoice(values, SectionUser, QStringLiteral("ALL"), {0, 1}) == 1;
    if (request.AllUsers && !FOptions.RunningAsRoot)
        Refuse(QStringLiteral("すべてのユーザーの関連づけには管理者の権限が必要です。"));
    if (request.Task == TFerrimontTask::Unregister)
        return request;

    const QString executable = ExecutableOfCommand(ext.value(QStringLiteral("COMMAND")));
    CheckExecutable(executable, request.AllUsers);
    request.Executable = QFileInfo(executable).canonicalFilePath();

    request.Description = ext.value(QStringLiteral("FILE_TYPE"));
    if (request.Description.isEmpty() || request.Description.size() > MaxDescriptionLength
        || !IsOneLine(request.Description))
        RefuseKey(SectionExt, QStringLiteral("FILE_TYPE"));
    // The icon file names the program itself; its bytes are never read, but
    // a value that breaks the file's lines is no request of ours.
    if (!IsOneLine(ext.value(QStringLiteral("ICON_FILE"))))
        RefuseKey(SectionExt, QStringLiteral("ICON_FILE"));
    request.IconIndex = ReadChoice(values, SectionExt, QStringLiteral("ICON_INDEX"),
                                   {AutoRunIconIndex, ProjectIconIndex});
    return request;
}

void Tferrimont::CheckExecutable(const QString& path, bool allUsers) const
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        Refuse(QStringLiteral("要求ファイルの [EXT] COMMAND が実行ファイルを指していません。"));
    if (!allUsers)
        return;
    if (!OnlyRootCanChange(info.canonicalFilePath()))
        Refuse(QStringLiteral("すべてのユーザーに登録する実行ファイルとその上のフォルダは root の所有で、"
                              "ほかのユーザーが書き換えられないものに限ります。"));
}

const TFerrimontRoots& Tferrimont::RootsFor(bool allUsers) const
{
    return allUsers ? FOptions.SystemRoots : FOptions.UserRoots;
}

QStringList Tferrimont::OwnFiles(const TFerrimontFileType& type, const TFerrimontRoots& roots)
{
    QStringList files;
    for (const TPlace& place : OwnPlaces(type, roots))
        files.append(PathOf(place));
    return files;
}

void Tferrimont::Execute(const TFerrimontRequest& request) const
{
    const TFerrimontRoots& roots = RootsFor(request.AllUsers);
    const QList<TPlace> places = OwnPlaces(request.Type, roots);
    const TPlace mimeApps = MimeAppsPlace(roots);
    const bool add = request.Task == TFerrimontTask::Register;

    // Every place is looked at before the first byte is written, so that a
    // link anywhere refuses the whole request instead of half of it.
    for (const TPlace& place : places + QList<TPlace>{mimeApps})
        TOpenedFolder(place.Base, place.Folders, false).Check(place.Name);
    const QString before = QString::fromUtf8(
        TOpenedFolder(mimeApps.Base, mimeApps.Folders, false).Read(mimeApps.Name, MaxMimeAppsSize));
    const QString after = EditMimeApps(before, request.Type.MimeType, request.Type.DesktopId, add);

    if (add) {
        const QByteArray contents[] = {MimePackageText(request), DesktopEntryText(request),
                                       FerrimontIcon(request.IconIndex)};
        for (qsizetype i = 0; i < places.size(); ++i)
            TOpenedFolder(places[i].Base, places[i].Folders, true).Replace(places[i].Name, contents[i]);
    } else {
        for (const TPlace& place : places)
            TOpenedFolder(place.Base, place.Folders, false).Remove(place.Name);
    }
    if (after != before)
        TOpenedFolder(mimeApps.Base, mimeApps.Folders, true).Replace(mimeApps.Name, after.toUtf8());

    RunTool(QStringLiteral("update-mime-database"), roots.DataFolder + QStringLiteral("/mime"));
    RunTool(QStringLiteral("update-desktop-database"),
            roots.DataFolder + QStringLiteral("/applications"));
}

void Tferrimont::RunTool(const QString& name, const QString& folder) const
{
    if (!QFileInfo(folder).isDir())
        return;
    const QString program = FOptions.ToolFolders.isEmpty()
        ? QStandardPaths::findExecutable(name)
        : QStandardPaths::findExecutable(name, FOptions.ToolFolders);
    if (program.isEmpty())
        Refuse(name + QStringLiteral(" が見つかりません。"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {folder});
    if (!process.waitForStarted() || !process.waitForFinished(ToolTimeLimitMs)) {
        process.kill();
        process.waitForFinished();
        Refuse(name + QStringLiteral(" を実行できませんでした。"));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Refuse(name + QStringLiteral(" が失敗しました。"));
}

QString DesktopExecValue(const QString& executable)
{
    // Inside double quotes the format escapes ", `, $ and \ with a backslash;
    // a literal % is written %%. The whole value is then a key-file string,
    // whose own escaping doubles every backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += QStringLiteral("\"");
    return quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\")) + QStringLiteral(" %f");
}

QByteArray DesktopEntryText(const TFerrimontRequest& request)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=Quorvane\n");
    text += QStringLiteral("Comment=") + EscapeKeyFileValue(request.Description) + u'\n';
    text += QStringLiteral("Exec=") + DesktopExecValue(request.Executable) + u'\n';
    text += QStringLiteral("Icon=") + request.Type.IconName + u'\n';
    text += QStringLiteral("MimeType=") + request.Type.MimeType + QStringLiteral(";\n");
    // Only for opening files: the program has its own menu entry, if any.
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}

QByteArray MimePackageText(const TFerrimontRequest& request)
{
    QString text;
    text += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    text += QStringLiteral(
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    text += QStringLiteral("  <mime-type type=\"") + request.Type.MimeType + QStringLiteral("\">\n");
    text += QStringLiteral("    <comment>") + EscapeXml(request.Description)
        + QStringLiteral("</comment>\n");
    text += QStringLiteral("    <icon name=\"") + request.Type.IconName + QStringLiteral("\"/>\n");
    text += QStringLiteral("    <glob pattern=\"") + request.Type.Glob + QStringLiteral("\"/>\n");
    text += QStringLiteral("  </mime-type>\n");
    text += QStringLiteral("</mime-info>\n");
    return text.toUtf8();
}

QString EditMimeApps(const QString& text, const QString& mimeType, const QString& desktopId, bool add)
{
    QStringList lines = text.split(u'\n');
    const bool endsWithBreak = text.isEmpty() || text.endsWith(u'\n');
    if (endsWithBreak)
        lines.removeLast();

    qsizetype group = -1;
    qsizetype keyLine = -1;
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1Char('[') + DefaultApplications + QLatin1Char(']');
            if (inGroup && group < 0)
                group = i;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inGroup && keyLine < 0 && eq > 0 && line.left(eq).trimmed() == mimeType)
            keyLine = i;
    }

    QStringList ids;
    if (keyLine >= 0) {
        const QString line = lines.at(keyLine);
        for (const QString& id : line.mid(line.indexOf(u'=') + 1).trimmed().split(u';')) {
            if (!id.trimmed().isEmpty() && id.trimmed() != desktopId)
                ids.append(id.trimmed());
        }
    }
    if (add)
        ids.prepend(desktopId);
    else if (keyLine < 0)
        return text;

    const QString entry = mimeType + u'=' + ids.join(u';') + u';';
    if (keyLine >= 0 && ids.isEmpty())
        lines.removeAt(keyLine);
    else if (keyLine >= 0)
        lines[keyLine] = entry;
    else if (group >= 0)
        lines.insert(group + 1, entry);
    else {
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + DefaultApplications + QLatin1Char(']'));
        lines.append(entry);
    }
    QString result = lines.join(u'\n');
    if (endsWithBreak || keyLine < 0)
        result += u'\n';
    return result;
}

int FerrimontMain(const QStringList& arguments, const TFerrimontOptions& options)
{
    if (arguments.size() != 1) {
        std::fputs("使い方: ferrimont 要求ファイル\n", stderr);
        return 2;
    }
    try {
        const Tferrimont ferrimont(options);
        ferrimont.Execute(ferrimont.ReadRequest(arguments.constFirst()));
        return 0;
    } catch (const Exception& e) {
        std::fputs(("ferrimont: " + e.Message() + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
}
