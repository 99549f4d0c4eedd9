#include "project/TSearchDriver.h"

#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/TSearchResult.h"

#include "mail/MailHeader.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

// What a condition with a place outside the list fails every mail with; the
// search logs it once instead.
const QString PlaceOutOfRangeMessage = QStringLiteral("SearchPlage is out of range.");

// Mails a worker takes at once: few enough that the last mails of a store
// wait for little, enough that taking a batch, and the calling thread's
// waking for one, cost nothing next to its mails.
constexpr int kMailsPerBatch = 32;
// Batches each worker may run ahead of the mail the calling thread records:
// bounds the finished records held, and with them the memory, per worker,
// while a worker held up by one large mail leaves the others room to go on.
constexpr int kBatchesAhead = 8;
// More threads than this only add contention on the store's reads.
constexpr int kMaxSearchThreads = 64;
// A cache line: what one thread writes often is kept off the lines the
// others read.
constexpr std::size_t kCacheLine = 64;

// What building and testing one mail gave, kept until its turn comes.
struct TMailOutcome {
    std::optional<TSearchResultData> Hit;
    std::exception_ptr Error;
    THeaderWarnings Warnings;
};

// Builds and tests one mail into outcome. Its header warnings are kept with
// the outcome: a warning box belongs to the calling thread, which delivers
// them in turn.
void BuildOutcome(const TSearchResult& run, TBasicMailParser& source, int index,
                  TMailOutcome& outcome)
{
    THeaderWarningCapture capture;
    try {
        outcome.Hit = run.TestMail(source, index);
    } catch (...) {
        outcome.Error = std::current_exception();
    }
    outcome.Warnings = capture.Take();
}

// Builds and tests the mails of one source on worker threads, ahead of the
// calling thread, which takes the outcomes in the order of the mails. The
// batches are aligned (batch k holds mails k * kMailsPerBatch onwards) and
// handed out in order through one counter; each outcome goes straight into
// its slot of a ring, marked with its mail's index once it is there. No lock
// is taken: the calling thread sleeps only when the batch it is at is not
// done, once per batch, and a worker only when it is a whole window ahead.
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

    // Lets the mails in hand finish, starts no other.
    void Stop()
    {
        // A worker waiting for room wakes when the count it waits on moves.
        FStop.store(true);
        FTaken.Value.fetch_add(FWindow);
        FTaken.Value.notify_all();
        for (std::thread& worker : FWorkers) {
            if (worker.joinable())
                worker.join();
        }
    }

    // The outcome of mail index, waiting for it; indexes in order from 0.
    TMailOutcome Take(int index)
    {
        TSlot& slot = FSlots[size_t(index % FWindow)];
        if (slot.Ready.load(std::memory_order_acquire) != index) {
            // The mails of a batch are done in order by one worker: waiting
            // for the batch's last one wakes this thread once per batch.
            const int last = std::min((index / kMailsPerBatch + 1) * kMailsPerBatch, FCount) - 1;
            std::atomic<int>& ready = FSlots[size_t(last % FWindow)].Ready;
            for (int seen = ready.load(std::memory_order_acquire); seen != last;
                 seen = ready.load(std::memory_order_acquire))
                ready.wait(seen, std::memory_order_acquire);
        }
        TMailOutcome outcome = std::move(slot.Outcome);
        slot.Outcome = TMailOutcome();
        FTaken.Value.store(index + 1, std::memory_order_release);
        // Workers waiting for room are woken once a batch's worth is free.
        if ((index + 1) % kMailsPerBatch == 0)
            FTaken.Value.notify_all();
        return outcome;
    }

private:
    struct alignas(kCacheLine) TSlot {
        // The mail whose outcome the slot holds; -1 before the first.
        std::atomic<int> Ready {-1};
        TMailOutcome Outcome;
    };
    struct alignas(kCacheLine) TCounter {
        std::atomic<int> Value {0};
    };

    void Work()
    {
        for (;;) {
            const int first = FNext.Value.fetch_add(kMailsPerBatch, std::memory_order_relaxed);
            if (first >= FCount || FStop.load(std::memory_order_relaxed))
                return;
            const int end = std::min(first + kMailsPerBatch, FCount);
            // Room: the slots of this batch were taken by the calling thread.
            for (int taken = FTaken.Value.load(std::memory_order_acquire); end > taken + FWindow;
                 taken = FTaken.Value.load(std::memory_order_acquire))
                FTaken.Value.wait(taken, std::memory_order_acquire);
            if (FStop.load(std::memory_order_relaxed))
                return;
            for (int index = first; index < end; ++index) {
                // Once stopped, nobody takes the rest of the batch.
                if (FStop.load(std::memory_order_relaxed))
                    return;
                TSlot& slot = FSlots[size_t(index % FWindow)];
                BuildOutcome(FRun, FSource, index, slot.Outcome);
                slot.Ready.store(index, std::memory_order_release);
                if (index == end - 1)
                    slot.Ready.notify_one();
            }
        }
    }

    const TSearchResult& FRun;
    TBasicMailParser& FSource;
    const int FCount;
    const int FWindow;
    std::vector<TSlot> FSlots;  // mail index modulo FWindow
    TCounter FNext;   // the first mail of the next batch to hand out
    TCounter FTaken;  // the mails taken by the calling thread
    std::atomic<bool> FStop {false};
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
        TMailOutcome outcome;
        if (parallel)
            outcome = parallel->Take(index);
        else
            BuildOutcome(run, source, index, outcome);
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
