/*
 * Starts a tool as a child process, waits up to two minutes for it, and splits its standard output
 * into lines that Parsed reads one by one as JSON objects. A tool that does not finish, or a line
 * that is not an object, is reported as a test failure rather than thrown.
 */
#include "ToolRunSupport.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

TToolRun RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    TToolRun run;
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "the tool did not finish";
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QByteArray out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    if (!out.isEmpty()) {
        // Output must end in a line feed; chopping it before splitting keeps the last piece from
        // being an empty line.
        EXPECT_TRUE(out.endsWith('\n'));
        out.chop(1);
        run.Lines = out.split('\n');
    }
    return run;
}

QJsonObject Parsed(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    EXPECT_TRUE(document.isObject()) << line.toStdString();
    return document.object();
}
