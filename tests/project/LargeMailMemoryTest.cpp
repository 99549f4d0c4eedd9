// What one large mail costs in memory: the search of it and its text, HTML
// and CSV exports, each run in a child process whose peak resident size is
// compared with the mail's size.

#include "TestSupport.h"
#include "mail/stores/EMLParser.h"
#include "platform/Exception.h"
#include "project/ExportTestSupport.h"
#include "project/TCSVExporter.h"
#include "project/THTMLExporter.h"
#include "project/TParsedMail.h"
#include "project/TSearchMail.h"
#include "project/TTextExporter.h"

#include "PeakMemory.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ExportTest;

namespace {

constexpr qint64 kMailBytes = 16 * 1024 * 1024;
// A mail of the same kind run first in the test's own process, so that
// what the first mail of a run sets up once (converters, tables, the code
// pages' data) is not counted against the large one.
constexpr qint64 kWarmUpBytes = 64 * 1024;

enum class TJob { Search, Text, Html, Csv };

struct MemoryCase {
    const char* name;
    const char* fields;     // header fields before the padding lines
    const char* line;       // one padding line with its break
    bool paddingInHeader;   // the lines pad the header block, not the body
    const char* bodyStart;  // bytes the body starts with, before the lines
    TJob job;
    double maxTimesMail;    // peak growth allowed, in mail sizes
};

// Where the cases come from: a log pasted into a mail (80-byte lines), a
// column of numbers (3-byte lines, the most lines a body can have short of
// empty ones), and a header of millions of short fields that the header
// limit refuses. Measured here before the lines were views and the pages
// written in pieces: the searches rose by 5.5, 16 and 6.9 times the mail,
// the exports of the log by 4.5 (text), 11.4 (HTML) and 8.4 (CSV) times,
// the HTML export of the column by 16 times; now by 3.1, 3.6, 1.1 and 3.1.
const char kUtf8Fields[] = "Subject: log\r\nContent-Type: text/plain; charset=utf-8\r\n"
                           "Content-Transfer-Encoding: 8bit\r\n";
const char kLogLine[] = "2026-12-12 10:20:30.123 INFO worker-07 request 00012345 done <ok> & status=200  \r\n";

const MemoryCase kCases[] = {
    {"log of 80-byte lines, CR LF: search", "Subject: log\r\n", "2026-12-12 10:20:30.123 INFO worker-07 request 00012345 done <ok> & status=200  \r\n", false, "", TJob::Search, 3.5},
    {"column of 3-byte lines, LF: search", "Subject: numbers\n", "123\n", false, "", TJob::Search, 4.0},
    {"header of 6-byte lines, refused: search", "Subject: fields\n", "X-a: 1\n", true, "", TJob::Search, 1.5},
    {"log of 80-byte lines, CR LF: text export", "Subject: log\r\n", "2026-12-12 10:20:30.123 INFO worker-07 request 00012345 done <ok> & status=200  \r\n", false, "", TJob::Text, 4.0},
    {"log of 80-byte lines, CR LF: HTML export", "Subject: log\r\n", "2026-12-12 10:20:30.123 INFO worker-07 request 00012345 done <ok> & status=200  \r\n", false, "", TJob::Html, 4.0},
    {"log of 80-byte lines, CR LF: CSV export", "Subject: log\r\n", "2026-12-12 10:20:30.123 INFO worker-07 request 00012345 done <ok> & status=200  \r\n", false, "", TJob::Csv, 4.0},
    {"column of 3-byte lines, LF: HTML export", "Subject: numbers\n", "123\n", false, "", TJob::Html, 4.0},
    // A body starting with an emoji, a combining mark (U+0301) or a line
    // break: a piece may not start inside a character, so the HTML page was
    // built whole (9.1 times the mail for the first two).
    {"log starting with an emoji: text export", kUtf8Fields, kLogLine, false, "\xF0\x9F\x98\x80 ", TJob::Text, 4.0},
    {"log starting with an emoji: HTML export", kUtf8Fields, kLogLine, false, "\xF0\x9F\x98\x80 ", TJob::Html, 4.0},
    {"log starting with an emoji: CSV export", kUtf8Fields, kLogLine, false, "\xF0\x9F\x98\x80 ", TJob::Csv, 4.0},
    {"log starting with a combining mark: text export", kUtf8Fields, kLogLine, false, "\xCC\x81 ", TJob::Text, 4.0},
    {"log starting with a combining mark: HTML export", kUtf8Fields, kLogLine, false, "\xCC\x81 ", TJob::Html, 4.0},
    {"log starting with a combining mark: CSV export", kUtf8Fields, kLogLine, false, "\xCC\x81 ", TJob::Csv, 4.0},
    {"log starting with CR LF: text export", kUtf8Fields, kLogLine, false, "\r\n", TJob::Text, 4.0},
    {"log starting with CR LF: HTML export", kUtf8Fields, kLogLine, false, "\r\n", TJob::Html, 4.0},
    {"log starting with CR LF: CSV export", kUtf8Fields, kLogLine, false, "\r\n", TJob::Csv, 4.0},
};

// The mail: fields, the padding lines up to kMailBytes, and a short body
// when the padding is the header.
void WriteMail(const QString& path, const MemoryCase& row, qint64 size)
{
    const QByteArray line(row.line);
    const QByteArray blank = line.endsWith("\r\n") ? "\r\n" : "\n";
    QByteArray mail(row.fields);
    if (!row.paddingInHeader)
        mail += blank + row.bodyStart;
    const qsizetype count = (size - mail.size()) / line.size();
    mail.reserve(mail.size() + count * line.size() + 16);
    for (qsizetype i = 0; i < count; ++i)
        mail += line;
    if (row.paddingInHeader)
        mail += blank + "body" + blank;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(mail), mail.size());
}

// The job over the one mail of folder; whether it did what it should.
bool RunJob(TJob job, const QString& folder, const QString& out)
{
    try {
        TEMLParser parser(folder, TMailParseOptions());
        if (parser.GetCount() != 1)
            return false;
        switch (job) {
        case TJob::Search: {
            TSearchMail search;
            search.SetKeyword(QStringLiteral("qqzzxx"));
            try {
                const TParsedMail view(parser.CreateMail(0, QString()));
                return !search.IsMatch(view);
            } catch (const Exception&) {
                // The refused header: the mail's error, after reading it.
                return true;
            }
        }
        case TJob::Text: {
            const qint64 size = QFileInfo(folder + QStringLiteral("big.eml")).size();
            TTextExporter exporter;
            exporter.SetNameType(0);
            exporter.SetDigit(1);
            exporter.SetFormat(QStringLiteral("<n>.txt"));
            exporter.SetCodePage(65001);
            exporter.SetSaveDir(out);
            exporter.StartExport();
            exporter.ExportMail(&parser, 0);
            exporter.FinishExport();
            return QFileInfo(out + QStringLiteral("1.txt")).size() > size / 2;
        }
        case TJob::Html: {
            const qint64 size = QFileInfo(folder + QStringLiteral("big.eml")).size();
            THTMLExporter exporter;
            exporter.SetSaveDir(out);
            exporter.SetCodePage(65001);
            exporter.StartExport();
            exporter.ExportMail(&parser, 0);
            exporter.FinishExport();
            return QFileInfo(out + QStringLiteral("mail/00000.html")).size() > size / 2;
        }
        case TJob::Csv: {
            const qint64 size = QFileInfo(folder + QStringLiteral("big.eml")).size();
            TCSVExporter exporter;
            exporter.SetFileName(out + QStringLiteral("mails.csv"));
            exporter.SetCodePage(1);
            exporter.StartExport();
            exporter.ExportMail(&parser, 0);
            exporter.FinishExport();
            return QFileInfo(out + QStringLiteral("mails.csv")).size() > size / 2;
        }
        }
    } catch (...) {
    }
    return false;
}

class LargeMailMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(LargeMailMemoryTest, CostsAFewTimesTheMailAtMost)
{
    const MemoryCase& row = GetParam();
    {
        TScratchFolder store;
        TScratchFolder out;
        WriteMail(store / QStringLiteral("big.eml"), row, kWarmUpBytes);
        ASSERT_TRUE(RunJob(row.job, store.Path(), out.Path()));
    }
    TScratchFolder store;
    TScratchFolder out;
    WriteMail(store / QStringLiteral("big.eml"), row, kMailBytes);
    const qint64 grown = PeakGrowth([&] { return RunJob(row.job, store.Path(), out.Path()); });
    ASSERT_GT(grown, 0) << "the job failed in its child process";
    EXPECT_LE(double(grown), row.maxTimesMail * double(kMailBytes))
        << "peak " << double(grown) / double(kMailBytes) << " times the mail";
}

INSTANTIATE_TEST_SUITE_P(Mails, LargeMailMemoryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MemoryCase>& info) { return TestNameOf(info.param.name); });

} // namespace
