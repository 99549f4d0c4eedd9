#pragma once

#include "TestSupport.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// What a program run printed and how it ended (-1: crashed or timed out).
struct TProgramRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

TProgramRun RunProgram(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment);

// A request file's text, "\n" between lines, as the settings window writes
// it: CR LF line ends, CP932; "<LF>" and "<CR>" stand for a lone line feed
// or carriage return inside a line.
QByteArray RequestBytes(const QString& text);

// The register request of the settings window for ".QVN" (icon 2) or
// ".QVNX" (icon 1), as text for RequestBytes.
QString RegisterRequestText(const QString& extension, const QString& executable, int iconIndex,
                            bool allUsers);
QString UnregisterRequestText(const QString& extension, bool allUsers);

// A desktop of its own: XDG_DATA_HOME and XDG_CONFIG_HOME in a temporary
// folder, a GNOME-like session so that xdg-mime asks gio, and a stand-in
// executable "quorvane" to register.
class TDesktopSandbox {
public:
    TDesktopSandbox();

    QString Root() const { return FRoot.path(); }
    QString DataHome() const { return FRoot.path() + QStringLiteral("/data"); }
    QString ConfigHome() const { return FRoot.path() + QStringLiteral("/config"); }
    QString Executable() const { return FRoot.path() + QStringLiteral("/bin/quorvane"); }
    QProcessEnvironment Environment() const;
    QProcessEnvironment GenericEnvironment() const;

    // Runs ferrimont on a request with these bytes.
    TProgramRun Ferrimont(const QByteArray& request) const;
    // The content type gio gives a new empty file of that name.
    QString GioContentType(const QString& fileName) const;
    // xdg-mime query filetype / default, trimmed. Without a desktop named,
    // xdg-mime asks File::MimeInfo's mimetype instead of gio.
    enum class TSession { Gnome, Generic };
    QString XdgFileType(const QString& fileName, TSession session = TSession::Gnome) const;
    QString XdgDefault(const QString& mimeType) const;
    // Everything written below the data and config folders.
    TFiles Written() const;

private:
    QTemporaryDir FRoot;
};
