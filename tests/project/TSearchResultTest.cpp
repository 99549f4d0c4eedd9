#include "project/TSearchResult.h"

#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/SearchFixturesSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace SearchFixtures;

namespace {

// What a search driver does with one source: skip the source when its count
// fails, skip a mail that fails, log the messages of both.
void RunSource(TSearchResult& run, std::unique_ptr<TBasicMailParser> source, QStringList& log)
{
    run.AddParser(std::move(source));
    try {
        if (!run.HasNext())
            return;
    } catch (const Exception& e) {
        log.append(e.Message());
        return;
    }
    // A run that did not move past a failing mail would never end.
    for (int steps = 0; run.HasNext(); ++steps) {
        ASSERT_LT(steps, 100) << "the run does not advance";
        try {
            run.SearchNext();
        } catch (const Exception& e) {
            log.append(e.Message());
        }
    }
}

struct HitRow {
    QString From;
    QString To;
    QString Subject;
    QString Date;
    QStringList AttachmentNames;
    int MailIndex;
    const TBasicMailParser* Parser;
    bool Checked;
};

void ExpectHits(const std::deque<TSearchResultData>& hits, const std::vector<HitRow>& expected)
{
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].From, expected[i].From);
        EXPECT_EQ(hits[i].To, expected[i].To);
        EXPECT_EQ(hits[i].Subject, expected[i].Subject);
        EXPECT_EQ(hits[i].Date, expected[i].Date);
        EXPECT_EQ(hits[i].AttachmentNames, expected[i].AttachmentNames);
        EXPECT_EQ(hits[i].MailIndex, expected[i].MailIndex);
        EXPECT_EQ(hits[i].Parser, expected[i].Parser);
        EXPECT_EQ(hits[i].Checked, expected[i].Checked);
    }
}

const HitRow fullHit = {"Taro Yamada <taro@example.jp>", "hanako@example.jp", "xABCx DEF", "2014/11/23 09:05:00", {}, 0,
                        nullptr, true};
const HitRow attachmentHit = {"c@example.jp", "d@example.jp", "with attachment", "2014/11/24 10:00:00",
                              {"report.txt"}, 0, nullptr, true};
const HitRow undatedHit = {"nodate@example.jp", "someone@example.jp", "no date", "", {}, 0, nullptr, true};

HitRow Hit(HitRow row, int index, const TBasicMailParser* parser)
{
    row.MailIndex = index;
    row.Parser = parser;
    return row;
}

} // namespace

TEST(TSearchResult, FailingSourceAndFailingMailAreSkipped)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    bool firstDeleted = false;
    bool secondDeleted = false;
    auto first = std::make_unique<TFakeSource>(std::vector<RawLines>{FullMail()}, &firstDeleted);
    first->FailingCounts = 1;
    auto second = std::make_unique<TFakeSource>(
        std::vector<RawLines>{FullMail(), MailWithoutDate(), MailWithAttachment(), SimpleMail("other", "x")},
        &secondDeleted);
    second->FailingMail = 1;
    TFakeSource* secondSource = second.get();

    QStringList log;
    {
        TSearchResult run;
        TSearchMail conditions;
        conditions.SetAnyWord("xabcx attachment");
        run.SetSearchMail(conditions);
        RunSource(run, std::move(first), log);
        RunSource(run, std::move(second), log);

        EXPECT_EQ(log, (QStringList{"count failed", "mail failed"}));
        ExpectHits(*run.GetResults(), {Hit(fullHit, 0, secondSource), Hit(attachmentHit, 2, secondSource)});
        // The count is asked before every mail: four mails and the last "no".
        EXPECT_EQ(secondSource->CountCalls, 1 + 5);
        // A search never writes attachments.
        EXPECT_EQ(secondSource->Folders, (QStringList{"", "", "", ""}));
        EXPECT_FALSE(firstDeleted);
    }
    // The run owned both sources, the one that failed too.
    EXPECT_TRUE(firstDeleted);
    EXPECT_TRUE(secondDeleted);
}

TEST(TSearchResult, WithoutSource)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    TSearchResult run;
    EXPECT_FALSE(run.HasNext());
    EXPECT_THROW(run.SearchNext(), Exception);
    EXPECT_THROW(run.SearchNext(), Exception);
    EXPECT_TRUE(run.GetResults()->empty());

    // The refused calls did not move the index: the first mail is mail 0.
    auto source = std::make_unique<TFakeSource>(std::vector<RawLines>{FullMail()});
    TFakeSource* raw = source.get();
    run.AddParser(std::move(source));
    ASSERT_TRUE(run.HasNext());
    EXPECT_TRUE(run.SearchNext());
    EXPECT_FALSE(run.HasNext());
    ExpectHits(*run.GetResults(), {Hit(fullHit, 0, raw)});
}

TEST(TSearchResult, EmptySourceHasNoNext)
{
    TSearchResult run;
    run.AddParser(std::make_unique<TFakeSource>(std::vector<RawLines>{}));
    EXPECT_FALSE(run.HasNext());
    EXPECT_TRUE(run.GetResults()->empty());
}

TEST(TSearchResult, SecondSourceRestartsTheIndex)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    TSearchResult run;
    auto first = std::make_unique<TFakeSource>(std::vector<RawLines>{MailWithoutDate(), FullMail()});
    auto second = std::make_unique<TFakeSource>(std::vector<RawLines>{MailWithAttachment()});
    const TBasicMailParser* firstRaw = first.get();
    const TBasicMailParser* secondRaw = second.get();
    QStringList log;
    RunSource(run, std::move(first), log);
    RunSource(run, std::move(second), log);
    EXPECT_TRUE(log.isEmpty());
    ExpectHits(*run.GetResults(),
               {Hit(undatedHit, 0, firstRaw), Hit(fullHit, 1, firstRaw), Hit(attachmentHit, 0, secondRaw)});
}

TEST(TSearchResult, MailOfAnotherKindGivesAnEmptyHit)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    auto source = std::make_unique<TFakeSource>(std::vector<RawLines>{FullMail(), FullMail()});
    source->OtherKindMail = 1;
    const TBasicMailParser* raw = source.get();
    struct Row {
        const char* Name;
        QString Keyword;
        std::vector<HitRow> Expected;
    };
    const Row rows[] = {
        {"no condition: both match", "", {Hit(fullHit, 0, raw), HitRow{"", "", "", "", {}, 1, raw, true}}},
        {"a word: only the real mail", "xabcx", {Hit(fullHit, 0, raw)}},
        {"its own headers are never searched", "ignored", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        auto copy = std::make_unique<TFakeSource>(source->Mails);
        copy->OtherKindMail = 1;
        const TBasicMailParser* copyRaw = copy.get();
        TSearchResult run;
        TSearchMail conditions;
        conditions.SetKeyword(row.Keyword);
        run.SetSearchMail(conditions);
        QStringList log;
        RunSource(run, std::move(copy), log);
        std::vector<HitRow> expected = row.Expected;
        for (HitRow& hit : expected)
            hit.Parser = copyRaw;
        ExpectHits(*run.GetResults(), expected);
    }
}

TEST(TSearchResult, PlaceOutOfRangeFailsEveryMail)
{
    TSearchResult run;
    TSearchMail conditions;
    conditions.SetPlace(9);
    run.SetSearchMail(conditions);
    run.AddParser(std::make_unique<TFakeSource>(std::vector<RawLines>{FullMail(), MailWithoutDate()}));
    int failures = 0;
    for (int steps = 0; run.HasNext(); ++steps) {
        ASSERT_LT(steps, 100) << "the run does not advance";
        try {
            run.SearchNext();
        } catch (const std::domain_error& e) {
            EXPECT_STREQ(e.what(), "SearchPlage is out of range.");
            ++failures;
        }
    }
    EXPECT_EQ(failures, 2);
    EXPECT_TRUE(run.GetResults()->empty());
}

TEST(TSearchResult, CheckedFlags)
{
    TSearchResult run;
    auto source = std::make_unique<TFakeSource>(
        std::vector<RawLines>{FullMail(), MailWithoutDate(), MailWithAttachment()});
    const TBasicMailParser* raw = source.get();
    QStringList log;
    RunSource(run, std::move(source), log);
    ASSERT_EQ(run.GetResults()->size(), 3u);

    struct Row {
        const char* Name;
        void (*Apply)(TSearchResult&);
        std::vector<int> CheckedIndexes;
    };
    const Row rows[] = {
        {"new hits start checked", [](TSearchResult&) {}, {0, 1, 2}},
        {"uncheck all", [](TSearchResult& r) { r.UncheckAll(); }, {}},
        {"one checked through the hit list",
         [](TSearchResult& r) {
             r.UncheckAll();
             (*r.GetResults())[1].Checked = true;
         },
         {1}},
        {"one unchecked through the hit list",
         [](TSearchResult& r) {
             r.CheckAll();
             (*r.GetResults())[0].Checked = false;
         },
         {1, 2}},
        {"check all", [](TSearchResult& r) { r.CheckAll(); }, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Apply(run);
        const std::vector<TSearchResultData> checked = run.GetCheckedResults();
        ASSERT_EQ(checked.size(), row.CheckedIndexes.size());
        for (size_t i = 0; i < checked.size(); ++i) {
            EXPECT_EQ(checked[i].MailIndex, row.CheckedIndexes[i]);
            EXPECT_EQ(checked[i].Parser, raw);
            EXPECT_TRUE(checked[i].Checked);
        }
    }
    // Copies: changing one leaves the run's hit as it was.
    std::vector<TSearchResultData> copies = run.GetCheckedResults();
    copies[0].Subject = "changed";
    EXPECT_EQ((*run.GetResults())[0].Subject, "xABCx DEF");
}

TEST(TSearchResult, SearchOverAnEmlFolder)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct File {
        const char* Name;
        RawLines Lines;
    };
    const File files[] = {
        {"01.eml", FullMail()},
        {"02.eml", MailWithoutDate()},
        {"03.EML", MailWithAttachment()},
        {"04.eml", SimpleMail("unrelated", "nothing here")},
        {"05.txt", FullMail()},
    };
    for (const File& file : files) {
        QFile f(dir.filePath(QString::fromLatin1(file.Name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QByteArray& line : file.Lines)
            f.write(line + "\r\n");
    }

    struct Row {
        const char* Name;
        QString Keyword;
        QString AnyWord;
        QString NoWord;
        std::vector<HitRow> Expected;  // Parser filled in below
    };
    const Row rows[] = {
        {"every mail", "", "", "", {Hit(fullHit, 0, nullptr), Hit(undatedHit, 1, nullptr), Hit(attachmentHit, 2, nullptr),
                                    HitRow{"s@example.jp", "", "unrelated", "2014/03/01 12:00:00", {}, 3, nullptr, true}}},
        {"a word of two mails", "example.jp", "taro nodate", "", {Hit(fullHit, 0, nullptr), Hit(undatedHit, 1, nullptr)}},
        {"a word of none", "zzz", "", "", {}},
        {"an excluded word", "", "", "example.jp", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TSearchResult run;
        TSearchMail conditions;
        conditions.SetKeyword(row.Keyword);
        conditions.SetAnyWord(row.AnyWord);
        conditions.SetNoWord(row.NoWord);
        run.SetSearchMail(conditions);
        std::unique_ptr<TBasicMailParser> source = TExportTarget(TargetType::EML, dir.path()).CreateParser();
        const TBasicMailParser* raw = source.get();
        QStringList log;
        RunSource(run, std::move(source), log);
        EXPECT_TRUE(log.isEmpty()) << log.join(u'|').toStdString();
        std::vector<HitRow> expected = row.Expected;
        for (HitRow& hit : expected)
            hit.Parser = raw;
        ExpectHits(*run.GetResults(), expected);
    }
}
