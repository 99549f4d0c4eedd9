/*
 * Runs ferrimont and the desktop tools against a throwaway desktop so that the tests never touch
 * the real one. RunProgram starts a program with a given environment and collects its exit code
 * and output. RequestBytes and the two text builders produce request files the way the settings
 * window writes them, as CP932 bytes. TDesktopSandbox gives each test a temporary home whose XDG
 * data and config folders, environment and executable file keep ferrimont, gio and xdg-mime inside
 * it. Its queries each write a probe file and parse a tool's output, and Written snapshots what
 * ferrimont left in the data and config trees.
 */
#include "FerrimontTestSupport.h"

#include "platform/CodePageConverter.h"

#include <QProcess>

#include <gtest/gtest.h>

TProgramRun RunProgram(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TProgramRun run;
    // Waits up to two minutes. On a timeout the test fails, and the process is killed and reaped.
    // The default TProgramRun then comes back with ExitCode -1 and empty output.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash counts as -1, so a caller comparing with 0, 1 or 2 never mistakes a signal for an
    // exit code.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

QByteArray RequestBytes(const QString& text)
{
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // Line breaks become CR LF before encoding, and the placeholders are swapped only afterwards,
    // in the bytes. So "<LF>" yields a lone line feed that the CR LF pass never saw: "A<LF>B\n"
    // becomes A, LF, B, CR, LF.
    return Platform::TCodePageConverter::For(932)->Encode(crlf).replace("<LF>", "\n").replace("<CR>", "\r");
}

QString RegisterRequestText(const QString& extension, const QString& executable, int iconIndex,
                            bool allUsers)
{
    // The compare ignores case, so ".qvn" gets the same description as ".QVN"; every other
    // extension gets the autorun description.
    const QString description = extension.compare(QStringLiteral(".QVN"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("Quorvane 設定ファイル")
        : QStringLiteral("Quorvane 自動実行ファイル");
    // "%1" stays literally in COMMAND, quoted, after the quoted executable. COMMAND=1 under [TASK]
    // makes this a register request, just as COMMAND=2 below makes a removal.
    return QStringLiteral("[EXT]\nEXT=") + extension + QStringLiteral("\nCOMMAND=\"") + executable
        + QStringLiteral("\" \"%1\"\nFILE_TYPE=") + description + QStringLiteral("\nICON_FILE=")
        + executable + QStringLiteral("\nICON_INDEX=") + QString::number(iconIndex)
        + QStringLiteral("\n\n[TASK]\nCLOSE=1\nCOMMAND=1\n\n[USER]\nALL=")
        + (allUsers ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\n\n");
}

QString UnregisterRequestText(const QString& extension, bool allUsers)
{
    return QStringLiteral("[EXT]\nEXT=") + extension
        + QStringLiteral("\n\n[TASK]\nCLOSE=1\nCOMMAND=2\n\n[USER]\nALL=")
        + (allUsers ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\n\n");
}

TDesktopSandbox::TDesktopSandbox()
{
    // The data, config, bin and files folders are made up front, so the tools and the probe files
    // find their parent folders.
    QDir().mkpath(DataHome());
    QDir().mkpath(ConfigHome());
    QDir().mkpath(FRoot.path() + QStringLiteral("/bin"));
    QDir().mkpath(FRoot.path() + QStringLiteral("/files"));
    QFile program(Executable());
    // The script only exits 0; it is there to be a regular executable file that requests can name.
    EXPECT_TRUE(program.open(QIODevice::WriteOnly) && program.write("#!/bin/sh\nexit 0\n") > 0);
    program.close();
    // Mode 0755: anyone may run the program, but only its owner may write it.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                           | QFileDevice::ExeOther);
}

QProcessEnvironment TDesktopSandbox::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    // HOME also points at the sandbox root, so nothing a tool derives from the home folder leads
    // outside it.
    environment.insert(QStringLiteral("HOME"), FRoot.path());
    return environment;
}

TProgramRun TDesktopSandbox::Ferrimont(const QByteArray& request) const
{
    const QString requestFile = FRoot.path() + QStringLiteral("/request.tmp");
    EXPECT_TRUE(WriteFile(requestFile, request));
    TProgramRun run = RunProgram(QStringLiteral(QV_FERRIMONT), {requestFile}, Environment());
    QFile::remove(requestFile);
    return run;
}

QString TDesktopSandbox::GioContentType(const QString& fileName) const
{
    const QString path = FRoot.path() + QStringLiteral("/files/") + fileName;
    // Every probe file gets the same small body, so any difference in the answer comes from the
    // file name alone.
    EXPECT_TRUE(WriteFile(path, "[TARGET]\r\nCount=0\r\n\r\n"));
    const TProgramRun run = RunProgram(
        QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                QStringLiteral("standard::content-type"), path},
        Environment());
    for (const QByteArray& line : run.Out.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("standard::content-type:"))
            return QString::fromUtf8(trimmed.mid(trimmed.indexOf(':', 20) + 1).trimmed());
    }
    // An empty string means gio printed no content-type line, for instance because it failed.
    return QString();
}

QProcessEnvironment TDesktopSandbox::GenericEnvironment() const
{
    QProcessEnvironment environment = Environment();
    // With these markers gone, xdg-mime finds no desktop to detect, while the XDG folders and HOME
    // from Environment stay.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("DESKTOP_SESSION"));
    environment.remove(QStringLiteral("KDE_FULL_SESSION"));
    environment.remove(QStringLiteral("GNOME_DESKTOP_SESSION_ID"));
    return environment;
}

QString TDesktopSandbox::XdgFileType(const QString& fileName, TSession session) const
{
    const QString path = FRoot.path() + QStringLiteral("/files/") + fileName;
    EXPECT_TRUE(WriteFile(path, "[TARGET]\r\nCount=0\r\n\r\n"));
    // Only Gnome keeps the GNOME marker; Generic sends xdg-mime down its path without gio.
    return QString::fromUtf8(RunProgram(QStringLiteral("xdg-mime"),
                                        {QStringLiteral("query"), QStringLiteral("filetype"), path},
                                        session == TSession::Gnome ? Environment() : GenericEnvironment())
                                 .Out.trimmed());
}

QString TDesktopSandbox::XdgDefault(const QString& mimeType) const
{
    return QString::fromUtf8(RunProgram(QStringLiteral("xdg-mime"),
                                        {QStringLiteral("query"), QStringLiteral("default"), mimeType},
                                        Environment())
                                 .Out.trimmed());
}

TFiles TDesktopSandbox::Written() const
{
    TFiles files;
    // The data/ and config/ prefixes merge both trees into one map without collisions, so a single
    // equality check covers everything ferrimont could write.
    for (const auto& [name, bytes] : FolderTree(DataHome()))
        files[QStringLiteral("data/") + name] = bytes;
    for (const auto& [name, bytes] : FolderTree(ConfigHome()))
        files[QStringLiteral("config/") + name] = bytes;
    return files;
}
