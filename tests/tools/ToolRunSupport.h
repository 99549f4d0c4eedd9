#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Runs a built developer tool and splits what it printed, for the tools'
// end-to-end tests.
struct TToolRun {
    int ExitCode = -1;        // -1 when it crashed or did not finish
    QList<QByteArray> Lines;  // stdout split at LF, without the last empty piece
    QByteArray Err;
};

TToolRun RunTool(const QString& program, const QStringList& arguments);

// One JSON Lines line as an object; a test failure when it is none.
QJsonObject Parsed(const QByteArray& line);
