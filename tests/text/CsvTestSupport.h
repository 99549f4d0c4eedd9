#pragma once

// An independent reader for the comma-separated files the program writes, so
// tests check the bytes against the format rather than against the writer's
// own rules: RFC 4180 with every row ended by CR LF.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <vector>

namespace CsvTest {

struct TReadBack {
    std::vector<QStringList> rows;
    // "" when the text is well-formed; else what is wrong and where.
    QString error;
};

// A bare field holds no '"', CR or LF; a quoted one holds anything, '"'
// written twice; fields are separated by "," and every row, the last one
// too, ends with CR LF. A lone CR or LF outside quotes is an error, so a row
// glued to another or a stray break shows up.
inline TReadBack ReadCsvText(const QString& text)
{
    TReadBack out;
    QStringList row;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto fail = [&](const char* what) {
        out.error = QString::fromLatin1(what) + QStringLiteral(" at ") + QString::number(i);
        return out;
    };
    while (i < n) {
        field.clear();
        if (text[i] == u'"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return fail("unclosed quote");
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') {
                if (text[i] == u'"')
                    return fail("quote in a bare field");
                field += text[i++];
            }
        }
        row.append(field);
        if (i < n && text[i] == u',') {
            ++i;
            if (i >= n)
                return fail("row without CR LF");
            continue;
        }
        if (i + 1 < n && text[i] == u'\r' && text[i + 1] == u'\n') {
            i += 2;
            out.rows.push_back(row);
            row.clear();
            continue;
        }
        return fail(i >= n ? "row without CR LF" : "stray character after a field");
    }
    return out;
}

// Bytes of a file in UTF-8 (with its mark) or CP932 (without one), decoded by
// Qt's own converters, then read as above. A mark where none belongs, or none
// where one does, is an error.
inline TReadBack ReadCsvBytes(const QByteArray& bytes, bool utf8)
{
    const QByteArray mark("\xEF\xBB\xBF");
    if (bytes.startsWith(mark) != utf8)
        return {{}, utf8 ? QStringLiteral("UTF-8 mark missing") : QStringLiteral("unexpected UTF-8 mark")};
    QStringDecoder decoder(utf8 ? "UTF-8" : "windows-31j");
    const QString text = decoder.decode(utf8 ? bytes.mid(mark.size()) : bytes);
    if (decoder.hasError())
        return {{}, QStringLiteral("bytes not valid in the code page")};
    return ReadCsvText(text);
}

} // namespace CsvTest
