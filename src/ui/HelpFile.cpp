/*
 * Builds a help file path from a program path by replacing or adding its extension.
 */
#include "ui/HelpFile.h"

#include <QCoreApplication>

QString HelpFileFor(const QString& executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash is no extension: "/a.b/prog" gives "/a.b/prog.CHM", and
    // "/x/prog.exe" gives "/x/prog.CHM".
    const qsizetype stem = dot > slash ? dot : executablePath.size();
    return executablePath.left(stem) + QStringLiteral(".CHM");
}

QString ApplicationHelpFile()
{
    return HelpFileFor(QCoreApplication::applicationFilePath());
}
