#pragma once

// Helpers every test area shares: literals as Qt values, failure output that
// shows code units and bytes, whole files written and read, and environment
// variables (TZ, HOME, TMPDIR) changed for one scope, writes failing as on
// a full disk.

#include "QtPrinters.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>

// Text from a UTF-16 literal; write u"..."sv to keep an embedded U+0000.
inline QString Text(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

// Bytes from a literal; write "..."sv to keep an embedded zero byte.
inline QByteArray Bytes(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// One byte string per item: the lines of a mail as a reader hands them over,
// or the pieces of a split.
inline QList<QByteArray> Lines(std::initializer_list<const char*> items)
{
    QList<QByteArray> out;
    for (const char* item : items)
        out.append(QByteArray(item));
    return out;
}

// A raw mail written as one byte string with "\n" between lines, as a reader
// hands it over: no line terminators, no final empty line unless written.
inline QList<QByteArray> MailLines(QByteArrayView text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            lines.append(text.sliced(start).toByteArray());
            return lines;
        }
        lines.append(text.sliced(start, end - start).toByteArray());
        start = end + 1;
    }
}

// The bytes of an .eml file holding `lines`, each ended by CR LF: split at
// LF as the EML reader splits a file, they give back every line as written
// (none may hold an LF), a last empty line included.
inline QByteArray EmlFileBytes(const QList<QByteArray>& lines)
{
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// The lines of text as a plain loop over its bytes finds them, to hold the
// program's splitter against: an LF ends a line, a CR right before it going
// with it; with loneCr a CR not followed by LF ends a line too. A final break
// gives no empty line, "" gives none.
inline QList<QByteArray> LinesByByteLoop(QByteArrayView text, bool loneCr)
{
    QList<QByteArray> lines;
    QByteArray line;
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool crLf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (c == '\n' || crLf || (c == '\r' && loneCr)) {
            lines.append(line);
            line.clear();
            open = false;
            if (crLf)
                ++i;
            continue;
        }
        line += c;
        open = true;
    }
    if (open)
        lines.append(line);
    return lines;
}

// unit written count times.
inline QString Repeat(std::u16string_view unit, int count)
{
    return Text(unit).repeated(count);
}

inline QByteArray Repeat(std::string_view unit, qsizetype count)
{
    return Bytes(unit).repeated(count);
}

// UTF-16 code units as "3042 FF5E ", so that a failure names the unit that
// differs instead of printing look-alike glyphs.
inline std::string Units(const QString& s)
{
    std::string out;
    char buf[8];
    for (QChar c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", c.unicode());
        out += buf;
    }
    return out;
}

// Bytes as "82 a0", for the same reason.
inline std::string Hex(const QByteArray& b)
{
    return b.toHex(' ').toStdString();
}

// Writes bytes into a new or truncated file; false when that fails.
[[nodiscard]] inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A whole file, or "<unreadable>" when it cannot be opened (missing file included).
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Entries of a folder by their path relative to it: the bytes of a regular
// file (as ReadFile gives them), "<dir>" for a folder, "<link>" for a
// symbolic link, which is never followed.
using TFiles = std::map<QString, QByteArray>;

// flags: QDirIterator::Subdirectories takes in the entries of sub-folders.
inline TFiles FolderEntries(const QString& folder, QDirIterator::IteratorFlags flags)
{
    TFiles files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, flags);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = root.relativeFilePath(entry.filePath());
        if (entry.isSymLink())
            files[name] = "<link>";
        else if (entry.isDir())
            files[name] = "<dir>";
        else
            files[name] = ReadFile(entry.filePath());
    }
    return files;
}

// The entries directly in folder.
inline TFiles FolderContents(const QString& folder)
{
    return FolderEntries(folder, QDirIterator::NoIteratorFlags);
}

// Every entry below folder.
inline TFiles FolderTree(const QString& folder)
{
    return FolderEntries(folder, QDirIterator::Subdirectories);
}

// Sets an environment variable while alive; puts back the old value, or
// removes the variable when it was not set before.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        setenv(name, value.constData(), 1);
    }
    ~ScopedEnvironment()
    {
        if (FOld)
            setenv(FName.c_str(), FOld->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

// Runs a block under another system zone (TZ, then tzset) and puts the old one back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        FTz.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        FTz.reset();
        tzset();
    }

private:
    std::optional<ScopedEnvironment> FTz;
};

// Lets every write of this process beyond `bytes` bytes of a file fail with
// EFBIG while alive, as a full disk would: a write failure that needs
// neither a small file system nor permissions (the tests may run as root).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        struct rlimit limit = FOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FSignal);
    }

private:
    struct rlimit FOld;
    void (*FSignal)(int);
};

// A row name as a parameterised test's name: every character that is not
// a letter or a digit becomes "_".
inline std::string TestNameOf(const char* rowName)
{
    std::string name;
    for (const char* p = rowName; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
