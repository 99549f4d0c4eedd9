/*
 * Tests RunSearch, which goes through a list of export targets, builds a mail source for each
 * through a factory, checks each mail against a TSearchResult's conditions and reports its
 * progress through an ISearchProgress. A fake progress records every callback as one text line, so
 * a test can compare the whole sequence, and it can cancel once a set number of mails has started.
 * Fake sources from SearchFixtures fail on a chosen mail or on their count, which shows that
 * failures are logged and the run goes on; a factory that throws lets the exception escape.
 * Generated sources check that runs on several threads give the same calls, hits and warnings as
 * one thread, and that a cancel stops the workers soon.
 */
#include "project/TSearchDriver.h"

#include "mail/MailHeader.h"
#include "mail/stores/ExportTarget.h"
#include "project/SearchFixturesSupport.h"
#include "project/TSearchResult.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

using namespace SearchFixtures;

namespace {

// Records what the driver reports, as one line per call, and cancels when
// told to after a given mail.
class TFakeProgress : public ISearchProgress {
public:
    // Positions arrive 1-based, as the expected sequences below show.
    void TargetStarted(int targetPos) override { Calls.append(QStringLiteral("target %1").arg(targetPos)); }
    void MailCountKnown(int mailCount) override { Calls.append(QStringLiteral("count %1").arg(mailCount)); }
    void MailStarted(int mailPos) override
    {
        Calls.append(QStringLiteral("mail %1").arg(mailPos));
        ++MailsStarted;
    }
    // Takes the place of a hit or miss line only when the mail was searched; a failing mail logs
    // an error instead.
    void MailSearched(bool hit) override { Calls.append(hit ? QStringLiteral("hit") : QStringLiteral("miss")); }
    void LogError(const QString& message) override { Calls.append(QStringLiteral("error ") + message); }
    // Only counted: the first test asserts just that the driver pumps at least once.
    void ProcessMessages() override { ++Pumps; }
    // With CancelAfterMails at 1, this turns true as soon as "mail 1" is recorded; at 0 it is true
    // before any mail; at -1 it never is.
    bool Cancelled() const override { return CancelAfterMails >= 0 && MailsStarted >= CancelAfterMails; }

    QStringList Calls;
    int MailsStarted = 0;
    int Pumps = 0;
    // -1 means never cancel.
    int CancelAfterMails = -1;
};

// Each target's path names the fake source made for it.
struct TSources {
    // Each call of a maker builds a fresh source, so every run starts from a source's initial
    // state.
    std::map<QString, std::function<std::unique_ptr<TFakeSource>()>> Makers;

    // The lambda captures this, so the TSources must outlive every use of the factory; a path with
    // no maker throws out_of_range from map::at.
    TMailSourceFactory Factory()
    {
        return [this](const TExportTarget& target) -> std::unique_ptr<TBasicMailParser> {
            if (target.GetPath() == QStringLiteral("throws"))
                throw std::runtime_error("no reader");
            return Makers.at(target.GetPath())();
        };
    }
};

TExportTarget Target(const char* path)
{
    // Only the path matters to the factories; every test target is MBOX.
    return TExportTarget(TargetType::MBOX, QString::fromLatin1(path));
}

// The keyword goes to the all-words condition; place 0 is the default.
TSearchMail Words(const char* keyword, int place = 0)
{
    TSearchMail conditions;
    conditions.SetKeyword(QString::fromUtf8(keyword));
    conditions.SetPlace(place);
    return conditions;
}

// "a" holds three mails of which two mention apple; "broken" fails when asked its count; "b" holds
// one apple mail.
TSources TwoStores()
{
    TSources sources;
    sources.Makers[QStringLiteral("a")] = [] {
        auto source = std::make_unique<TFakeSource>(std::vector<RawLines>{
            SimpleMail("first", "apple"), SimpleMail("second", "pear"), SimpleMail("third", "apple pie")});
        // Index 1, "second", fails when built and shows up below as "mail 2" followed by "error
        // mail failed".
        source->FailingMail = 1;
        return source;
    };
    sources.Makers[QStringLiteral("broken")] = [] {
        auto source = std::make_unique<TFakeSource>(std::vector<RawLines>{SimpleMail("x", "apple")});
        // The target logs "error count failed" and reports neither a count nor any mail.
        source->FailingCounts = 1;
        return source;
    };
    sources.Makers[QStringLiteral("b")] = [] {
        return std::make_unique<TFakeSource>(std::vector<RawLines>{SimpleMail("fourth", "apple")});
    };
    return sources;
}

TEST(TSearchDriver, ReportsEveryTargetAndMailAndLogsFailuresOfEach)
{
    TSources sources = TwoStores();
    TSearchResult run;
    run.SetSearchMail(Words("apple"));
    TFakeProgress progress;
    const std::vector<TExportTarget> targets{Target("a"), Target("broken"), Target("b")};

    // True means the run was not cancelled; logged failures do not change it.
    EXPECT_TRUE(RunSearch(run, targets, progress, sources.Factory()));

    // The broken target, position 2, logs its error, and the driver moves straight on to "target
    // 3".
    const QStringList expected{
        QStringLiteral("target 1"), QStringLiteral("count 3"),
        QStringLiteral("mail 1"), QStringLiteral("hit"),
        QStringLiteral("mail 2"), QStringLiteral("error mail failed"),
        QStringLiteral("mail 3"), QStringLiteral("hit"),
        QStringLiteral("target 2"), QStringLiteral("error count failed"),
        QStringLiteral("target 3"), QStringLiteral("count 1"),
        QStringLiteral("mail 1"), QStringLiteral("hit")};
    EXPECT_EQ(progress.Calls, expected);
    // Three hits in order: "first", "third" (whose "apple pie" holds the word) and "fourth"; the
    // failing "second" adds none.
    ASSERT_EQ(run.GetResults()->size(), 3u);
    EXPECT_EQ(ReadHitTexts(run.GetResults()->at(0)).Subject, QStringLiteral("first"));
    EXPECT_EQ(ReadHitTexts(run.GetResults()->at(1)).Subject, QStringLiteral("third"));
    EXPECT_EQ(ReadHitTexts(run.GetResults()->at(2)).Subject, QStringLiteral("fourth"));
    EXPECT_GT(progress.Pumps, 0);
}

TEST(TSearchDriver, CancelStopsAfterTheMailInHand)
{
    // cancelAfter is the number of started mails at which Cancelled turns true; hits and mailsRead
    // are what must remain.
    struct Row {
        const char* name;
        int cancelAfter;
        size_t hits;
        int mailsRead;
    };
    // With 3, mails 1 to 3 of "a" start, 1 and 3 hit and 2 fails, so 2 hits, and "b" never starts;
    // with 4, the mail of "b" is still searched and kept, giving 3 hits.
    const Row rows[] = {
        {"first mail", 1, 1, 1},
        {"last mail of the first target", 3, 2, 3},
        {"mail of the last target", 4, 3, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSources sources = TwoStores();
        TSearchResult run;
        run.SetSearchMail(Words("apple"));
        TFakeProgress progress;
        progress.CancelAfterMails = row.cancelAfter;
        const std::vector<TExportTarget> targets{Target("a"), Target("b")};
        // False even when the cancel comes with the very last mail, so Cancelled is checked after
        // the final mail too.
        EXPECT_FALSE(RunSearch(run, targets, progress, sources.Factory()));
        EXPECT_EQ(run.GetResults()->size(), row.hits);
        EXPECT_EQ(progress.MailsStarted, row.mailsRead);
    }
}

TEST(TSearchDriver, CancelledBeforeTheFirstTargetReadsNothing)
{
    TSources sources = TwoStores();
    TSearchResult run;
    run.SetSearchMail(Words("apple"));
    TFakeProgress progress;
    // 0 makes Cancelled true from the start, so not even "target 1" may be reported.
    progress.CancelAfterMails = 0;
    EXPECT_FALSE(RunSearch(run, {Target("a")}, progress, sources.Factory()));
    EXPECT_TRUE(progress.Calls.isEmpty());
}

TEST(TSearchDriver, PlaceOutsideTheListIsLoggedOnceAndNothingIsRead)
{
    // -1 and PlaceCount lie each just outside the valid places 0 to PlaceCount - 1.
    for (const int place : {-1, TSearchMail::PlaceCount}) {
        TSources sources = TwoStores();
        TSearchResult run;
        run.SetSearchMail(Words("apple", place));
        TFakeProgress progress;
        // Still true: a bad place is logged, not treated as a cancel; and it is logged once for
        // two targets, so the check comes before any target.
        EXPECT_TRUE(RunSearch(run, {Target("a"), Target("b")}, progress, sources.Factory()));
        EXPECT_EQ(progress.Calls, QStringList{QStringLiteral("error SearchPlage is out of range.")});
        EXPECT_TRUE(run.GetResults()->empty());
    }
}

TEST(TSearchDriver, SourceFactoryFailureEscapesWithEarlierHitsKept)
{
    TSources sources = TwoStores();
    TSearchResult run;
    run.SetSearchMail(Words("apple"));
    TFakeProgress progress;
    // The second target's factory call throws; RunSearch passes it on while the hit already found
    // in "b" stays in run.
    EXPECT_THROW(RunSearch(run, {Target("b"), Target("throws")}, progress, sources.Factory()),
                 std::runtime_error);
    ASSERT_EQ(run.GetResults()->size(), 1u);
    EXPECT_EQ(ReadHitTexts(run.GetResults()->at(0)).Subject, QStringLiteral("fourth"));
}

TEST(TSearchDriver, FailureTextOfEachKind)
{
    // FailureText gives the message of the project's Exception and the what() of a standard
    // exception, with non-ASCII text kept.
    EXPECT_EQ(FailureText(Exception(QStringLiteral("読めません"))), QStringLiteral("読めません"));
    EXPECT_EQ(FailureText(std::out_of_range("index 5")), QStringLiteral("index 5"));
}

// A store of generated mails that may be read from several threads: what
// mail i holds, and how it fails, follows from i alone. Every 17th mail
// raises the reader's Exception, every 23rd another kind, every 11th warns.
class TGeneratedSource : public TBasicMailParser {
public:
    // The count is fixed and the warning handler is held for every mail built.
    TGeneratedSource(int count, THeaderWarningHandler warning)
        : FCount(count), FWarning(std::move(warning))
    {
    }

    int GetCount() override { return FCount; }
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override
    {
        // Built counts every build on any thread; BuiltElsewhere only those off the thread that
        // constructed the source.
        ++Built;
        if (std::this_thread::get_id() != MainThread)
            ++BuiltElsewhere;
        // The checks run in order: index 260 is both 5 mod 17 and 7 mod 23, and raises the
        // Exception "broken 260".
        if (index % 17 == 5)
            throw Exception(QStringLiteral("broken %1").arg(index));
        if (index % 23 == 7)
            throw std::out_of_range("no mail " + std::to_string(index));
        // A warned mail is still built, as with indices 3 and 14.
        if (index % 11 == 3)
            ReportHeaderWarning(FWarning, QStringLiteral("warning %1").arg(index));
        const QByteArray subject = "mail " + QByteArray::number(index);
        // Index mod 3 gives 0 apple, 1 pear, 2 apple pie, so two mails of three hit "apple" unless
        // they fail.
        const char* body = index % 3 == 0 ? "apple" : index % 3 == 1 ? "pear" : "apple pie";
        return EmlMail(SimpleMail(subject.constData(), body), TMailParseOptions{}, attachmentFolder);
    }
    QString GetPath() const override { return QStringLiteral("/generated"); }
    RawLines GetLines(int) override { return {}; }

    // Atomic because worker threads may build mails at once.
    std::atomic<int> Built{0};
    std::atomic<int> BuiltElsewhere{0};
    // Taken when the source is constructed, inside the factory call.
    const std::thread::id MainThread = std::this_thread::get_id();

private:
    const int FCount;
    const THeaderWarningHandler FWarning;
};

// Gathers everything that a one-thread run and a many-thread run must share, plus the build
// counters.
struct TRunOutcome {
    QStringList Calls;
    QStringList Warnings;
    QStringList Hits;  // "subject@index"
    bool Completed = false;
    int Built = 0;
    int BuiltElsewhere = 0;
};

// Searches generated stores of the given sizes for "apple".
TRunOutcome Search(const std::vector<int>& storeSizes, int threads, int cancelAfter = -1)
{
    // Each target's path is its index into storeSizes as text, which the factory turns back into a
    // size.
    std::vector<TExportTarget> targets;
    for (size_t i = 0; i < storeSizes.size(); ++i)
        targets.push_back(TExportTarget(TargetType::MBOX, QString::number(i)));
    TRunOutcome outcome;
    const std::thread::id caller = std::this_thread::get_id();
    // Every generated source holds this handler, so each warning passes through the thread check.
    const THeaderWarningHandler warning = [&](const QString& message) {
        // A warning box must open on the thread that runs the search.
        EXPECT_EQ(std::this_thread::get_id(), caller);
        outcome.Warnings.append(message);
    };
    // Kept only to add up the build counters after the run.
    std::vector<TGeneratedSource*> made;
    const TMailSourceFactory factory = [&](const TExportTarget& target) -> std::unique_ptr<TBasicMailParser> {
        auto source = std::make_unique<TGeneratedSource>(
            storeSizes.at(size_t(target.GetPath().toInt())), warning);
        made.push_back(source.get());
        return source;
    };

    TSearchResult run;
    run.SetSearchMail(Words("apple"));
    TFakeProgress progress;
    progress.CancelAfterMails = cancelAfter;
    // threads chooses how many threads build mails; 1 is the reference run.
    outcome.Completed = RunSearch(run, targets, progress, factory, threads);
    outcome.Calls = progress.Calls;
    for (TGeneratedSource* source : made) {
        outcome.Built += source->Built;
        outcome.BuiltElsewhere += source->BuiltElsewhere;
    }
    // Read after the counts: reading a hit's texts builds its mail again.
    for (const TSearchResultData& hit : *run.GetResults())
        outcome.Hits.append(ReadHitTexts(hit).Subject + u'@' + QString::number(hit.MailIndex));
    return outcome;
}

TEST(TSearchDriver, ThreadsGiveTheOneThreadOutcomeMailForMail)
{
    // The empty store shows a target with no mails; the stores of 250 and 1000 reach index 5 and
    // 7, so both kinds of failure appear.
    const std::vector<int> stores{1, 0, 250, 3, 1000};
    const TRunOutcome one = Search(stores, 1);
    ASSERT_TRUE(one.Completed);
    ASSERT_FALSE(one.Hits.isEmpty());
    ASSERT_FALSE(one.Warnings.isEmpty());
    ASSERT_TRUE(one.Calls.contains(QStringLiteral("error broken 5")));
    ASSERT_TRUE(one.Calls.contains(QStringLiteral("error no mail 7")));
    for (const int threads : {2, 3, 8, 32}) {
        SCOPED_TRACE(threads);
        const TRunOutcome many = Search(stores, threads);
        EXPECT_TRUE(many.Completed);
        EXPECT_EQ(many.Calls, one.Calls);
        EXPECT_EQ(many.Hits, one.Hits);
        EXPECT_EQ(many.Warnings, one.Warnings);
        // Shows that workers really built mails away from the calling thread.
        EXPECT_GT(many.BuiltElsewhere, 0);
    }
}

TEST(TSearchDriver, ThreadsStopSoonAfterACancel)
{
    // More mails than the workers may run ahead of the calling thread.
    for (const int cancelAfter : {1, 40, 999}) {
        SCOPED_TRACE(cancelAfter);
        const TRunOutcome one = Search({4000}, 1, cancelAfter);
        const TRunOutcome many = Search({4000}, 8, cancelAfter);
        EXPECT_FALSE(many.Completed);
        EXPECT_EQ(many.Calls, one.Calls);
        EXPECT_EQ(many.Hits, one.Hits);
        // Workers run at most eight batches of 32 mails each ahead of the
        // mail recorded.
        EXPECT_LE(many.Built, cancelAfter + 8 * 32 * 8);
    }
}

} // namespace
