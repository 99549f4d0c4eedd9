// HTML export benchmark: N generated mails (Japanese subjects and bodies in
// ISO-2022-JP and UTF-8, reply threads, a small attachment in one mail of
// twenty) exported through THTMLExporter into a fresh folder, the way the
// export run drives it. Times the mail pages and FinishExport (list pages,
// reply trees) apart, and prints wall and CPU seconds, mails/s, bytes
// written and the peak resident memory (getrusage).

#include "../BenchRandom.h"

#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"
#include "project/THTMLExporter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Any flag that is not given keeps its default; an empty Keep means exporting into a temporary
// folder that is removed at the end.
struct TOptions {
    int Mails = 10000;
    quint16 CodePage = 932;
    std::uint64_t Seed = 1;
    QString Keep;  // export here and keep it
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: qv_bench_html [--mails N] [--codepage 932|65001] [--seed N] [--keep DIR]\n"
                 "  --mails N      mails to export (default 10000)\n"
                 "  --codepage CP  code page of the pages (default 932, Shift_JIS)\n"
                 "  --seed N       generator seed (default 1)\n"
                 "  --keep DIR     export into DIR and keep it (default: a temporary folder,\n"
                 "                 removed at the end)\n");
}

// Reads argv once; every flag needs the argument after it, so an unknown word or a flag in last
// place returns false, and main then prints the usage and exits with 2. A mail count of zero,
// less, or one that is not a number (atoi gives 0) is rejected too.
bool ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--mails" && hasValue)
            options.Mails = std::atoi(argv[++i]);
        else if (arg == "--codepage" && hasValue)
            options.CodePage = quint16(std::atoi(argv[++i]));
        else if (arg == "--seed" && hasValue)
            options.Seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--keep" && hasValue)
            options.Keep = QString::fromLocal8Bit(argv[++i]);
        else
            return false;
    }
    return options.Mails > 0;
}

// Japanese subjects as ISO-2022-JP and UTF-8 encoded words, and a plain one.
const char* const kSubjects[] = {
    "=?ISO-2022-JP?B?GyRCP0pEOkpzOXAbKEI=?=",
    "=?ISO-2022-JP?B?GyRCMnFEajRGGyhC?=",
    "=?UTF-8?B?44GK55+l44KJ44Gb?=",
    "Weekly status",
};

// A mail source that makes mail i from the seed when asked: the store costs
// nothing, so the figures are the exporter's.
class TGeneratedSource : public TBasicMailParser {
public:
    // Only the count and seed are kept; each mail is built when the exporter asks for its index.
    TGeneratedSource(int count, std::uint64_t seed) : FCount(count), FSeed(seed) {}
    int GetCount() override { return FCount; }
    QString GetPath() const override { return QStringLiteral("/bench/Inbox"); }
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override
    {
        // As an .eml file of these lines is read.
        return TEMLMail::FromFileBytes(GetJoinedLines(index), TMailParseOptions{}, attachmentFolder);
    }
    // A new TRandom on each call, seeded from the seed and the index, so mail i gets the same
    // lines however often and in whatever order it is asked for.
    RawLines GetLines(int index) override
    {
        TRandom random(FSeed * 1000003ULL + std::uint64_t(index));
        RawLines lines;
        // Mail 4123 gives day 1 + 1 % 28 = 2, hour 68 % 24 = 20 and minute 43, so the day moves
        // every 4000 mails and wraps after 28.
        const int day = 1 + index / 4000 % 28;
        lines << "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <user" + QByteArray::number(random.Below(500))
                     + "@example.jp>"
              << "To: list@example.jp"
              << QByteArray("Subject: ") + (index % 3 ? "Re: " : "") + kSubjects[random.Below(4)]
              << "Date: " + QByteArray::number(day) + " Mar 2014 " + QByteArray::number(index / 60 % 24) + ":"
                     + QByteArray::number(index % 60) + ":00 +0900"
              << "Message-ID: <" + QByteArray::number(index) + "@bench>";
        // Two of three mails answer a recent one: threads of a few dozen.
        if (index % 3 && index > 0)
            lines << "In-Reply-To: <" + QByteArray::number(index - 1 - random.Below(std::min(index, 30))) + "@bench>";
        // The In-Reply-To above always names an earlier mail: for mail 100, Below(30) gives 0 to
        // 29, so the parent is 70 to 99; for mail 7 it stays within 0 to 6.
        lines << "MIME-Version: 1.0";
        // Mail 0 and every twentieth one after it become multipart with one base64 part.
        const bool attachment = index % 20 == 0;
        if (attachment)
            lines << "Content-Type: multipart/mixed; boundary=\"BND\"" << "" << "--BND";
        lines << "Content-Type: text/plain; charset=ISO-2022-JP" << "";
        // 5 to 44 lines, each with the characters < and &, which HTML needs escaped.
        const int bodyLines = 5 + random.Below(40);
        for (int i = 0; i < bodyLines; ++i)
            lines << "\x1b$B$3$l$OK\\J8$N9T$G$9!#\x1b(B line " + QByteArray::number(i) + " <tag> & text";
        if (attachment) {
            // The 4000 bytes encode to 5336 base64 characters on one unwrapped line.
            lines << "--BND" << "Content-Type: application/octet-stream"
                  << "Content-Disposition: attachment; filename=\"report " + QByteArray::number(index) + ".txt\""
                  << "Content-Transfer-Encoding: base64" << ""
                  << QByteArray(4000, 'a').toBase64() << "--BND--";
        }
        return lines;
    }

private:
    int FCount;
    std::uint64_t FSeed;
};

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Processor time of the process from std::clock; the difference between two readings gives a
// step's CPU seconds.
double CpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// The process's highest resident size so far; getrusage reports it in KiB on Linux, hence the
// division.
double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Sums the sizes of all files in the folder and its subfolders, hidden ones included, and counts
// them into files, which is reset first.
qint64 BytesBelow(const QString& folder, int& files)
{
    qint64 bytes = 0;
    files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bytes += QFileInfo(it.next()).size();
        ++files;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    // Created even with --keep, where it stays unused; it removes its folder when main returns.
    QTemporaryDir temporary;
    const QString folder = options.Keep.isEmpty() ? temporary.path() : options.Keep;
    TGeneratedSource source(options.Mails, options.Seed);
    // An Exception from the exporter or the source ends the run with its message and exit code 1,
    // before any figure is printed.
    try {
        THTMLExporter exporter;
        exporter.SetSaveDir(folder);
        exporter.SetCodePage(options.CodePage);

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        // One call per index, in order, so the time also covers building each mail from the
        // source.
        for (int i = 0; i < options.Mails; ++i)
            exporter.ExportMail(&source, i);
        const double pagesWall = Seconds(start);
        const double pagesCpu = CpuSeconds() - cpuStart;
        // Read before FinishExport, so this is the peak of the mail pages alone.
        const double pagesPeak = PeakMiB();

        const auto finishStart = std::chrono::steady_clock::now();
        const double finishCpuStart = CpuSeconds();
        exporter.FinishExport();
        const double finishWall = Seconds(finishStart);
        const double finishCpu = CpuSeconds() - finishCpuStart;

        int files = 0;
        // Everything below the folder is counted, so with --keep any files already there are
        // included.
        const qint64 bytes = BytesBelow(folder, files);
        std::printf("HTML export of %d mails, code page %u, into %s\n", options.Mails, unsigned(options.CodePage),
                    qPrintable(folder));
        std::printf("  mail pages     wall %8.2f s  cpu %8.2f s  %9.0f mails/s  peak %7.1f MiB\n", pagesWall,
                    pagesCpu, options.Mails / pagesWall, pagesPeak);
        // PeakMiB is the peak of the process so far, so this figure is never below the one for the
        // mail pages.
        std::printf("  finish (lists) wall %8.2f s  cpu %8.2f s                     peak %7.1f MiB\n", finishWall,
                    finishCpu, PeakMiB());
        std::printf("  total          wall %8.2f s  %d files, %.1f MB written\n", pagesWall + finishWall, files,
                    double(bytes) / 1e6);
    } catch (const Exception& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
