#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

// A JSON string (RFC 8259): UTF-8, with the quote, the backslash and every
// control character escaped; an unpaired surrogate, which has no UTF-8 form,
// is written as its \u escape so that no mail text is lost or replaced.
QByteArray Json(const QString& text);
// A JSON array of strings.
QByteArray Json(const QStringList& texts);

// One JSON object on one line, with its members in the order they are added.
class TJsonLine {
public:
    TJsonLine& Add(const char* key, const QByteArray& jsonValue);
    TJsonLine& Add(const char* key, const QString& text) { return Add(key, Json(text)); }
    TJsonLine& Add(const char* key, qint64 number) { return Add(key, QByteArray::number(number)); }
    // Writes the object and a LF.
    void WriteTo(QIODevice& out) const;

private:
    QByteArray FLine;
};

// The main of a JSON Lines tool: a QCoreApplication, then run with the
// arguments after the program name, stdout and stderr; 2 when the standard
// streams cannot be opened.
using TToolRunner = int (*)(const QStringList& arguments, QIODevice& out, QIODevice& err);
int JsonLinesToolMain(int argc, char* argv[], TToolRunner run);
