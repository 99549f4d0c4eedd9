#include "project/TSearchDriver.h"

#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/TSearchResult.h"

#include "mail/MailHeader.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// What a condition with a place outside the list fails every mail with; the
// search logs it once instead.
const QString PlaceOutOfRangeMessage = QStringLiteral("SearchPlage is out of range.");

// Mails a worker takes at once: few enough that a cancel or the last mails
// of a store wait for little, enough that handing them out costs nothing.
constexpr int kMailsPerBatch = 8;
// Batches each worker may run ahead of the mail the calling thread records:
// bounds the finished records held, and with them the memory, per worker.
constexpr int kBatchesAhead = 2;
// More threads than this only add contention on the store's reads.
constexpr int kMaxSearchThreads = 64;

// What building and testing one mail gave, kept until its turn comes.
struct TMailOutcome {
    std::optional<TSearchResultData> Hit;
    std::exception_ptr Error;
    THeaderWarnings Warnings;
};

// Builds and tests one mail. Its header warnings are kept with the outcome:
// a warning box belongs to the calling thread, which delivers them in turn.
TMailOutcome BuildOutcome(const TSearchResult& run, TBasicMailParser& source, int index)
{
    TMailOutcome outcome;
    THeaderWarningCapture capture;
    try {
        outcome.Hit = run.TestMail(source, index);
    } catch (...) {
        outcome.Error = std::current_exception();
    }
    outcome.Warnings = capture.Take();
    return outcome;
}

// Builds and tests the mails of one source on worker threads, ahead of the
// calling thread, which takes the outcomes in the order of the mails.
class TParallelSource {
public:
    TParallelSource(const TSearchResult& run, TBasicMailParser& source, int count, int threads)
        : FRun(run), FSource(source), FCount(count),
          FWindow(threads * kMailsPerBatch * kBatchesAhead), FSlots(size_t(FWindow))
    {
        FWorkers.reserve(size_t(threads));
        try {
            for (int i = 0; i < threads; ++i)
                FWorkers.emplace_back([this] { Work(); });
        } catch (...) {
            Stop();
            throw;
        }
    }

    ~TParallelSource() { Stop(); }
    TParallelSource(const TParallelSource&) = delete;
    TParallelSource& operator=(const TParallelSource&) = delete;

    // Lets the batches in hand finish, starts no other.
    void Stop()
    {
        {
            const std::lock_guard lock(FLock);
            FStop = true;
        }
        FRoom.notify_all();
        for (std::thread& worker : FWorkers) {
            if (worker.joinable())
                worker.join();
        }
    }

    // The outcome of mail index, waiting for it; indexes in order from 0.
    TMailOutcome Take(int index)
    {
        std::unique_lock lock(FLock);
        std::optional<TMailOutcome>& slot = FSlots[size_t(index % FWindow)];
        FReady.wait(lock, [&] { return slot.has_value(); });
        TMailOutcome outcome = std::move(*slot);
        slot.reset();
        FTaken = index + 1;
        lock.unlock();
        // Workers waiting for room are woken once a batch's worth is free,
        // not after every mail: a wake-up per mail and worker costs more
        // than the mail. Those in flight still finish, so the calling thread
        // always reaches the next wake-up.
        if (FTaken % kMailsPerBatch == 0)
            FRoom.notify_all();
        return outcome;
    }

private:
    void Work()
    {
        std::vector<TMailOutcome> done;
        for (;;) {
            int first = 0;
            int count = 0;
            {
                std::unique_lock lock(FLock);
                FRoom.wait(lock, [&] {
                    return FStop || FNext >= FCount || FNext < FTaken + FWindow;
                });
                if (FStop || FNext >= FCount)
                    return;
                first = FNext;
                count = std::min({kMailsPerBatch, FCount - FNext, FTaken + FWindow - FNext});
                FNext += count;
            }
            done.clear();
            for (int index = first; index < first + count; ++index)
                done.push_back(BuildOutcome(FRun, FSource, index));
            {
                const std::lock_guard lock(FLock);
                for (int i = 0; i < count; ++i)
                    FSlots[size_t((first + i) % FWindow)] = std::move(done[size_t(i)]);
            }
            // Only the calling thread waits for outcomes.
            FReady.notify_one();
        }
    }

    const TSearchResult& FRun;
    TBasicMailParser& FSource;
    const int FCount;
    const int FWindow;
    std::mutex FLock;
    std::condition_variable FReady;  // an outcome was stored
    std::condition_variable FRoom;   // an outcome was taken, or stop
    std::vector<std::optional<TMailOutcome>> FSlots;  // mail index modulo FWindow
    int FNext = 0;   // the next mail to hand out
    int FTaken = 0;  // the mails taken by the calling thread
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

// Steps the run through its current source: every mail built and tested,
// on worker threads when there are several, then recorded and reported in
// the order of the mails. False when cancelled.
bool SearchSource(TSearchResult& run, TBasicMailParser& source, ISearchProgress& progress,
                  int threads)
{
    int mailCount = 0;
    try {
        mailCount = source.GetCount();
    } catch (const std::exception& e) {
        progress.LogError(FailureText(e));
        return true;
    }
    progress.MailCountKnown(mailCount);
    progress.ProcessMessages();

    std::optional<TParallelSource> parallel;
    if (threads > 1 && mailCount > 1)
        parallel.emplace(run, source, mailCount, threads);
    for (int index = 0; index < mailCount; ++index) {
        progress.MailStarted(index + 1);
        TMailOutcome outcome = parallel ? parallel->Take(index) : BuildOutcome(run, source, index);
        DeliverHeaderWarnings(outcome.Warnings);
        try {
            if (outcome.Error)
                std::rethrow_exception(outcome.Error);
            const bool hit = outcome.Hit.has_value();
            if (hit)
                run.AppendHit(std::move(*outcome.Hit));
            progress.MailSearched(hit);
            progress.ProcessMessages();
        } catch (const std::exception& e) {
            progress.LogError(FailureText(e));
        }
        if (progress.Cancelled())
            return false;
    }
    return true;
}

} // namespace

ISearchProgress::~ISearchProgress() = default;

int DefaultSearchThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxSearchThreads);
}

bool RunSearch(TSearchResult& run, const std::vector<TExportTarget>& targets,
               ISearchProgress& progress, const TMailSourceFactory& createSource, int threads)
{
    threads = std::clamp(threads, 1, kMaxSearchThreads);
    const int place = run.GetSearchMail().GetPlace();
    // A project file can carry a place the list does not have: every mail
    // would fail the same way, so say it once and read nothing.
    if (place < 0 || place >= TSearchMail::PlaceCount) {
        progress.LogError(PlaceOutOfRangeMessage);
        return true;
    }
    for (size_t t = 0; t < targets.size(); ++t) {
        progress.ProcessMessages();
        if (progress.Cancelled())
            return false;
        std::unique_ptr<TBasicMailParser> parser =
            createSource ? createSource(targets[t]) : targets[t].CreateParser();
        TBasicMailParser& source = *parser;
        run.AddParser(std::move(parser));
        progress.TargetStarted(int(t) + 1);
        if (!SearchSource(run, source, progress, threads))
            return false;
    }
    return true;
}
