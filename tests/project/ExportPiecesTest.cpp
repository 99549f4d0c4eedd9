// The text, HTML and CSV exports write a long body a piece of about 64 Ki
// units at a time: what stands at the edge of a piece (a combining mark the
// Shift_JIS converter composes with the character before it, a surrogate
// pair, the LF of a CR LF) is written as it is when the body is written at
// once.

#include "TestSupport.h"
#include "project/ExportTestSupport.h"
#include "project/TCSVExporter.h"
#include "project/THTMLExporter.h"
#include "project/TTextExporter.h"

#include <gtest/gtest.h>

using namespace ExportTest;

namespace {

constexpr qsizetype kPieceUnits = 64 * 1024;

enum class TKind { Text, Html, Csv };

struct PieceRow {
    const char* name;
    TKind kind;
    quint16 codePage;   // 932 or 65001
    QByteArray edge;    // UTF-8 text whose second unit is the first of the second piece
    QByteArray written; // what the file holds for the edge
};

// The body's first line is 65,535 letters "a" and then the edge, so the
// edge's second unit is the 65,536th of the body.
const PieceRow kRows[] = {
    {"voiced mark after ka, Shift_JIS text", TKind::Text, 932, "\xE3\x81\x8B\xE3\x82\x99", "\x82\xAA"},
    {"voiced mark after ka, Shift_JIS page", TKind::Html, 932, "\xE3\x81\x8B\xE3\x82\x99", "\x82\xAA"},
    {"emoji (a surrogate pair), UTF-8 text", TKind::Text, 65001, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"emoji (a surrogate pair), UTF-8 page", TKind::Html, 65001, "\xF0\x9F\x98\x80", "&#x1F600;"},
    {"emoji (a surrogate pair), Shift_JIS page", TKind::Html, 932, "\xF0\x9F\x98\x80", "&#x1F600;"},
    {"a line break (CR LF), UTF-8 CSV with LF breaks", TKind::Csv, 65001, "", "\nb\""},
};

QByteArray WrittenFile(const PieceRow& row, const QString& out, TFakeMailSource& source)
{
    switch (row.kind) {
    case TKind::Text: {
        TTextExporter exporter;
        exporter.SetNameType(0);
        exporter.SetDigit(1);
        exporter.SetFormat(QStringLiteral("<n>.txt"));
        exporter.SetCodePage(row.codePage);
        exporter.SetSaveDir(out);
        ExportAll(exporter, source);
        return ReadFile(out + QStringLiteral("1.txt"));
    }
    case TKind::Html: {
        THTMLExporter exporter;
        exporter.SetSaveDir(out);
        exporter.SetCodePage(row.codePage);
        ExportAll(exporter, source);
        return ReadFile(out + QStringLiteral("mail/00000.html"));
    }
    case TKind::Csv: {
        TCSVExporter exporter;
        exporter.SetFileName(out + QStringLiteral("mails.csv"));
        exporter.SetCodePage(row.codePage == 65001 ? 1 : 0);
        exporter.SetLineFeed(0);
        ExportAll(exporter, source);
        return ReadFile(out + QStringLiteral("mails.csv"));
    }
    }
    return QByteArray();
}

} // namespace

TEST(ExportPieces, WhatStandsAtTheEdgeOfAPieceIsWrittenAsAWholeBodyWritesIt)
{
    for (const PieceRow& row : kRows) {
        SCOPED_TRACE(row.name);
        const QByteArray letters(kPieceUnits - 1, 'a');
        const QByteArray first = letters + row.edge;
        const QByteArray second = row.kind == TKind::Csv ? QByteArray("b") : QByteArray("after");
        // A CSV edge is the break itself: the first line ends where the
        // second piece would begin, between its CR and LF.
        TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"),
                               {RawLines{"Subject: long", "Content-Type: text/plain; charset=utf-8", "", first,
                                         second}});
        TScratchFolder out;
        const QByteArray file = WrittenFile(row, out.Path(), source);
        const QByteArray expected = letters + row.written + (row.kind == TKind::Csv ? "" : "\r\n" + second);
        EXPECT_TRUE(file.contains(expected)) << "edge not written whole";
        EXPECT_EQ(file.count(letters), 1);
    }
}
