// Scan benchmark of the mbox reader: generates a seeded store, then times
// (1) reading the file through once, the floor any reader pays; (2) opening
// it and counting its mails through TMBOXParser; (3) building every mail and
// the per-mail view a search asks its texts from. Prints MB/s (10^6 bytes),
// mails/s, each step's wall time over the floor's, the CPU time (the machine may
// be shared) and the peak resident memory.

#include "MboxGenerator.h"

#include "mail/Mail.h"
#include "mail/stores/MBOXParser.h"
#include "platform/Exception.h"
#include "mail/stores/ExportTarget.h"
#include "project/TParsedMail.h"
#include "project/TSearchDriver.h"
#include "project/TSearchMail.h"
#include "project/TSearchResult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr double kMB = 1e6;
constexpr double kMiB = 1024.0 * 1024.0;

struct TOptions {
    double SizeMiB = 256;
    std::uint64_t Seed = 1;
    QString Out;    // generate here and keep the file
    QString Store;  // time this file, generate nothing
    int Runs = 1;
    bool Stages = false;
    int Threads = DefaultSearchThreads();
    QString Word = QStringLiteral("の");
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: qv_bench_mbox [--size MIB] [--seed N] [--runs N] [--stages]\n"
                 "                     [--threads N] [--word TEXT] [--out FILE | --store FILE]\n"
                 "  --size MIB   size of the generated store (default 256)\n"
                 "  --seed N     generator seed (default 1); same seed and size, same bytes\n"
                 "  --runs N     time the three steps N times over the same store (default 1)\n"
                 "  --stages     then run step (3) once more, timing its stages: building the\n"
                 "               mails, asking the views; and reading the messages alone\n"
                 "  --out FILE   write the store to FILE and keep it (default: a temporary\n"
                 "               folder under $TMPDIR or /tmp, removed at the end)\n"
                 "  --store FILE time an existing mbox file instead of generating one\n"
                 "  --threads N  threads of step (4), the search run (default: one per core)\n"
                 "  --word TEXT  the word step (4) searches header lines and body for\n"
                 "               (default \"の\")\n");
}

std::optional<TOptions> ParseOptions(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue)
            options.SizeMiB = std::atof(argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.Seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && hasValue)
            options.Runs = std::atoi(argv[++i]);
        else if (arg == "--out" && hasValue)
            options.Out = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--threads" && hasValue)
            options.Threads = std::atoi(argv[++i]);
        else if (arg == "--word" && hasValue)
            options.Word = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--stages")
            options.Stages = true;
        else if (arg == "--store" && hasValue)
            options.Store = QString::fromLocal8Bit(argv[++i]);
        else
            return std::nullopt;
    }
    if (options.SizeMiB <= 0 || options.Runs < 1 || (!options.Out.isEmpty() && !options.Store.isEmpty()))
        return std::nullopt;
    return options;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident set of the process so far, in MiB (Linux reports KiB).
double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// User and system time of the process so far: on a machine whose cores are
// shared, the wall time of a step also counts the time it waited.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TStep {
    double Seconds = 0;
    double Cpu = 0;
    std::int64_t Mails = 0;
    std::int64_t Failed = 0;
    // Folded into the report so that no work can be optimised away.
    std::uint64_t Check = 0;
};

// (1) The floor: every byte read once in 1 MiB blocks, the size the scan reads.
TStep ReadThrough(const QString& path)
{
    TStep step;
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot open ") + path);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got <= 0)
            break;
        step.Check += std::uint8_t(block[got - 1]) + std::uint64_t(got);
    }
    step.Seconds = Seconds(start);
    step.Cpu = CpuSeconds() - cpu;
    return step;
}

// (2) Opening and counting: the whole index scan.
TStep OpenAndCount(const QString& path)
{
    TStep step;
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    TMBOXParser parser(path, TMailParseOptions());
    step.Mails = parser.GetCount();
    step.Seconds = Seconds(start);
    step.Cpu = CpuSeconds() - cpu;
    step.Check = std::uint64_t(step.Mails);
    return step;
}

// What a search asks of one mail's view: the texts its conditions look at
// (header lines and body for the whole mail, subject, sender, recipients,
// the date for a date range) and the fields of a hit record, as if every
// mail matched.
std::uint64_t AskAsSearch(const TParsedMail& view)
{
    std::uint64_t check = 0;
    check += std::uint64_t(view.GetHeaderLines().size());
    check += std::uint64_t(view.GetBody().size());
    check += std::uint64_t(view.GetSubject().size());
    check += std::uint64_t(view.GetFrom().size());
    check += std::uint64_t(view.GetTo().size());
    check += std::uint64_t(view.GetDate().Value() > 0);
    check += std::uint64_t(view.FormatDate(QStringLiteral("yyyy/mm/dd hh:nn:ss")).size());
    check += std::uint64_t(view.GetAttachmentNames().size());
    return check;
}

// (3) Every mail built and viewed, one at a time, as a search run does.
TStep BuildEveryMail(const QString& path)
{
    TStep step;
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    TMBOXParser parser(path, TMailParseOptions());
    const int count = parser.GetCount();
    for (int i = 0; i < count; ++i) {
        try {
            const TParsedMail view(parser.CreateMail(i, QString()));
            step.Check += AskAsSearch(view);
            ++step.Mails;
        } catch (const Exception&) {
            // The search logs a mail that fails and goes on with the next.
            ++step.Failed;
        }
    }
    step.Seconds = Seconds(start);
    step.Cpu = CpuSeconds() - cpu;
    return step;
}

// What the search run reports, dropped: the step times the run alone.
class TSilentProgress : public ISearchProgress {
public:
    void TargetStarted(int) override {}
    void MailCountKnown(int count) override { Mails += count; }
    void MailStarted(int) override {}
    void MailSearched(bool hit) override { Hits += hit; }
    void LogError(const QString&) override { ++Failed; }
    void ProcessMessages() override {}
    bool Cancelled() const override { return false; }
    std::int64_t Mails = 0;
    std::int64_t Hits = 0;
    std::int64_t Failed = 0;
};

// (4) The search as the window runs it, on the given number of threads: the
// store opened and counted, every mail built, viewed and tested for a word in
// its header lines and body, the hits recorded.
TStep SearchRun(const QString& path, int threads, const QString& word)
{
    TStep step;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    TSearchMail conditions;
    conditions.SetKeyword(word);
    conditions.SetPlace(TSearchMail::PlaceHeaderAndBody);
    TSearchResult run;
    run.SetSearchMail(conditions);
    TSilentProgress progress;
    RunSearch(run, {TExportTarget(TargetType::MBOX, path)}, progress, {}, threads);
    step.Seconds = Seconds(start);
    step.Cpu = CpuSeconds() - cpu;
    step.Mails = progress.Mails;
    step.Failed = progress.Failed;
    step.Check = std::uint64_t(progress.Hits);
    return step;
}

// Step (3) again, timed in its two stages: the mail built (its bytes read,
// split into lines and parsed) and its view asked; then one more pass that
// only reads and splits every message (GetLines, which copies each line).
struct TStages {
    double Build = 0;
    double View = 0;
    double Lines = 0;
};

TStages BuildEveryMailInStages(const QString& path)
{
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    TStages stages;
    TMBOXParser parser(path, TMailParseOptions());
    const int count = parser.GetCount();
    std::uint64_t check = 0;
    for (int i = 0; i < count; ++i) {
        try {
            const auto t0 = Clock::now();
            std::unique_ptr<TBasicMail> mail = parser.CreateMail(i, QString());
            const auto t1 = Clock::now();
            check += AskAsSearch(TParsedMail(std::move(mail)));
            stages.Build += std::chrono::duration<double>(t1 - t0).count();
            stages.View += since(t1);
        } catch (const Exception&) {
        }
    }
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        try {
            check += std::uint64_t(parser.GetLines(i).size());
        } catch (const Exception&) {
        }
    }
    stages.Lines = since(t0);
    if (check == 1)
        std::printf(" ");
    return stages;
}

void PrintStep(const char* name, const TStep& step, double bytes, double floorSeconds,
               bool countsMails)
{
    const double mbs = bytes / kMB / step.Seconds;
    char mails[32] = "-";
    if (countsMails)
        std::snprintf(mails, sizeof mails, "%.0f", double(step.Mails) / step.Seconds);
    std::printf("%-28s %8.3f %8.3f %9.1f %9s %8.2f %9.1f\n", name, step.Seconds, step.Cpu, mbs,
                mails, step.Seconds / floorSeconds, PeakMiB());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<TOptions> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        Usage();
        return 2;
    }
    const TOptions& options = *parsed;
    try {
        std::optional<QTemporaryDir> temporary;
        QString path = options.Store;
        if (path.isEmpty()) {
            path = options.Out;
            if (path.isEmpty()) {
                temporary.emplace(QDir::tempPath() + QStringLiteral("/qv-bench-XXXXXX"));
                if (!temporary->isValid())
                    throw Exception(QStringLiteral("cannot create a temporary folder"));
                path = temporary->filePath(QStringLiteral("store.mbox"));
            }
            const auto start = std::chrono::steady_clock::now();
            const TBenchStoreStats stats = GenerateMboxStore(
                path, std::int64_t(options.SizeMiB * kMiB), options.Seed);
            std::printf("generated %s: %.1f MB (%.1f MiB), %lld mails, %lld replies, seed %llu, "
                        "in %.1f s\n",
                        qPrintable(path), double(stats.Bytes) / kMB, double(stats.Bytes) / kMiB,
                        static_cast<long long>(stats.Mails), static_cast<long long>(stats.Replies),
                        static_cast<unsigned long long>(options.Seed), Seconds(start));
            for (int k = 0; k < int(TBenchMailKind::Count); ++k) {
                std::printf("  %-26s %7.1f%% of mails %7.1f%% of bytes\n",
                            BenchMailKindName(TBenchMailKind(k)),
                            100.0 * double(stats.MailsOfKind[k]) / double(stats.Mails),
                            100.0 * double(stats.BytesOfKind[k]) / double(stats.Bytes));
            }
        }
        const double bytes = double(QFileInfo(path).size());
        std::printf("store %s: %.1f MB, read from the page cache in every step\n",
                    qPrintable(path), bytes / kMB);

        for (int run = 1; run <= options.Runs; ++run) {
            if (options.Runs > 1)
                std::printf("run %d of %d\n", run, options.Runs);
            std::printf("%-28s %8s %8s %9s %9s %8s %9s\n", "step", "wall s", "cpu s", "MB/s",
                        "mails/s", "x floor", "peak MiB");
            const TStep floor = ReadThrough(path);
            PrintStep("(1) read through (floor)", floor, bytes, floor.Seconds, false);
            const TStep count = OpenAndCount(path);
            PrintStep("(2) open and count", count, bytes, floor.Seconds, true);
            const TStep build = BuildEveryMail(path);
            PrintStep("(3) every mail and its view", build, bytes, floor.Seconds, true);
            if (build.Failed > 0 || build.Mails != count.Mails)
                std::printf("  %lld of %lld mails failed\n", static_cast<long long>(build.Failed),
                            static_cast<long long>(count.Mails));
            const TStep search = SearchRun(path, options.Threads, options.Word);
            char name[40];
            std::snprintf(name, sizeof name, "(4) search, %d thread%s", options.Threads,
                          options.Threads == 1 ? "" : "s");
            PrintStep(name, search, bytes, floor.Seconds, true);
            std::printf("  %lld hits for \"%s\"\n", static_cast<long long>(search.Check),
                        qPrintable(options.Word));
            if (options.Stages) {
                const TStages stages = BuildEveryMailInStages(path);
                const double total = stages.Build + stages.View;
                std::printf("  stages of (3): mails built %.3f s (%.0f%%), views asked %.3f s "
                            "(%.0f%%); reading and splitting alone %.3f s\n",
                            stages.Build, 100 * stages.Build / total, stages.View,
                            100 * stages.View / total, stages.Lines);
            }
            std::printf("  check %llx\n",
                        static_cast<unsigned long long>(floor.Check ^ count.Check ^ build.Check));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "qv_bench_mbox: %s\n", e.what());
        return 1;
    }
    return 0;
}
