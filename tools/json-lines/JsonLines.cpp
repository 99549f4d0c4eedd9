/*
 * Builds JSON as UTF-8 bytes. Json escapes one string or a list of strings, TJsonLine gathers
 * key/value members into one object written as a single line, and JsonLinesToolMain connects a
 * tool's runner to stdout and stderr. Add takes values that are already JSON.
 */
#include "JsonLines.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

QByteArray Json(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    // Characters that need no escape are collected as a run from runStart and converted to UTF-8
    // in one piece by flush.
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += QStringView(text).sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A valid pair skips both of its units and stays in the run, so the UTF-8 conversion sees
        // the whole pair.
        const bool pairStart = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pairStart) {
            ++i;
            continue;
        }
        const bool lone = QChar::isSurrogate(u);
        if (u >= 0x20 && u != '"' && u != '\\' && !lone)
            continue;
        flush(i);
        // The unit being escaped is left out of the next run.
        runStart = i + 1;
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u";
            out += hex[(u >> 12) & 0xF];
            out += hex[(u >> 8) & 0xF];
            out += hex[(u >> 4) & 0xF];
            out += hex[u & 0xF];
        }
    }
    flush(text.size());
    out += '"';
    return out;
}

QByteArray Json(const QStringList& texts)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += Json(texts[i]);
    }
    out += ']';
    return out;
}

TJsonLine& TJsonLine::Add(const char* key, const QByteArray& jsonValue)
{
    // The first member opens the brace: Add("a", 1).Add("b", 2) builds {"a": 1, "b": 2 and WriteTo
    // closes it.
    FLine += FLine.isEmpty() ? "{" : ", ";
    FLine += '"';
    FLine += key;
    FLine += "\": ";
    FLine += jsonValue;
    return *this;
}

void TJsonLine::WriteTo(QIODevice& out) const
{
    // An object with no members is written as {}.
    out.write((FLine.isEmpty() ? QByteArray("{") : FLine) + "}\n");
}

int JsonLinesToolMain(int argc, char* argv[], TToolRunner run)
{
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 2;
    return run(app.arguments().mid(1), out, err);
}
