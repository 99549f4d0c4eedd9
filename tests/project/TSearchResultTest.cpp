/*
 * Checks how TSearchResult gathers hits from mail sources. Sources are handed over one at a time
 * with AddParser, HasNext asks the current source's count before each mail, and SearchNext reads
 * that mail, tests it against the TSearchMail set beforehand and may append a TSearchResultData
 * record. A record holds only the mail index, the source pointer, an attachment flag and a checked
 * flag, so GetHitTexts and ReadHitTexts read the mail again to rebuild the texts the grid shows.
 * Fake sources inject failing counts, failing mails and mails of another kind. Real parsers over
 * an EML folder and a generated mbox store then run the same path, the second one through
 * RunSearch.
 */
#include "project/TSearchResult.h"

#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/SearchFixturesSupport.h"
#include "project/TParsedMail.h"
#include "project/TSearchDriver.h"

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
    // The run owns the source from here on, even if its count fails below, so the source is
    // destroyed with the run and not when this helper returns.
    run.AddParser(std::move(source));
    try {
        // A failing count throws out of the first HasNext; the whole source is then dropped after
        // its message is logged, and no mail of it is read.
        if (!run.HasNext())
            return;
    } catch (const Exception& e) {
        log.append(e.Message());
        return;
    }
    // A run that did not move past a failing mail would never end.
    for (int steps = 0; run.HasNext(); ++steps) {
        // Without this cap, a HasNext that kept pointing at the same failing mail would hang the
        // test. ASSERT_LT returns from this void helper, so the caller still checks whatever hits
        // were gathered.
        ASSERT_LT(steps, 100) << "the run does not advance";
        try {
            // A mail that throws is logged and the loop asks HasNext again, which only ends if the
            // run moved its index past the failed mail.
            run.SearchNext();
        } catch (const Exception& e) {
            log.append(e.Message());
        }
    }
}

// Expected values for one hit: the five texts GetHitTexts rebuilds, followed by the record's own
// fields. The shared rows carry a null Parser until Hit or a test fills in the real source.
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

// The records of run and the texts the grid reads of them.
void ExpectHits(TSearchResult& run, const std::vector<HitRow>& expected)
{
    const std::deque<TSearchResultData>& hits = *run.GetResults();
    // The sizes must agree first, so the indexed loop below never reads past either list.
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        // GetHitTexts takes the hit's position in the result list, not the mail index, which
        // restarts at 0 for each source.
        const THitTexts& texts = run.GetHitTexts(i);
        EXPECT_EQ(texts.From, expected[i].From);
        EXPECT_EQ(texts.To, expected[i].To);
        EXPECT_EQ(texts.Subject, expected[i].Subject);
        EXPECT_EQ(texts.Date, expected[i].Date);
        EXPECT_EQ(texts.AttachmentNames, expected[i].AttachmentNames);
        // HasAttachments lives on the record itself, yet it must agree with whether the reread
        // texts name any attachment.
        EXPECT_EQ(hits[i].HasAttachments, !expected[i].AttachmentNames.isEmpty());
        EXPECT_EQ(hits[i].MailIndex, expected[i].MailIndex);
        EXPECT_EQ(hits[i].Parser, expected[i].Parser);
        EXPECT_EQ(hits[i].Checked, expected[i].Checked);
    }
}

// Texts of FullMail read in Tokyo time. The subject holds xABCx, and the searches for xabcx still
// find it, so word matching ignores case.
const HitRow fullHit = {"Taro Yamada <taro@example.jp>", "hanako@example.jp", "xABCx DEF", "2014/11/23 09:05:00", {}, 0,
                        nullptr, true};
const HitRow attachmentHit = {"c@example.jp", "d@example.jp", "with attachment", "2014/11/24 10:00:00",
                              {"report.txt"}, 0, nullptr, true};
// A mail with no Date header gives an empty Date text, not some default date.
const HitRow undatedHit = {"nodate@example.jp", "someone@example.jp", "no date", "", {}, 0, nullptr, true};

// Copies a template row and sets where the hit came from, since index and source differ from test
// to test.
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
    // The first source's count fails, so RunSource logs "count failed" and drops the source
    // without reading any of its mails.
    first->FailingCounts = 1;
    auto second = std::make_unique<TFakeSource>(
        std::vector<RawLines>{FullMail(), MailWithoutDate(), MailWithAttachment(), SimpleMail("other", "x")},
        &secondDeleted);
    // Mail 1 of the second source throws when read; the run must log "mail failed" and go on to
    // mails 2 and 3.
    second->FailingMail = 1;
    // Kept so the fake can be inspected after the run has taken ownership of it.
    TFakeSource* secondSource = second.get();

    QStringList log;
    {
        TSearchResult run;
        TSearchMail conditions;
        // Any one of the two words is enough. Only mails 0 and 2 of the second source are expected
        // to match, and mail 1 never gets as far as matching.
        conditions.SetAnyWord("xabcx attachment");
        run.SetSearchMail(conditions);
        RunSource(run, std::move(first), log);
        RunSource(run, std::move(second), log);

        EXPECT_EQ(log, (QStringList{"count failed", "mail failed"}));
        // The count is asked before every mail: four mails and the last "no".
        EXPECT_EQ(secondSource->CountCalls, 1 + 5);
        // A search never writes attachments, nor does reading a hit's texts.
        EXPECT_EQ(secondSource->Folders, (QStringList{"", "", "", ""}));
        // Reading both hits' texts reads each mail again, which adds two more entries to Folders,
        // still with no attachment folder.
        ExpectHits(run, {Hit(fullHit, 0, secondSource), Hit(attachmentHit, 2, secondSource)});
        EXPECT_EQ(secondSource->Folders, (QStringList{"", "", "", "", "", ""}));
        // The source that failed stays alive as long as the run does.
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
    // With no source there is nothing next, and SearchNext throws instead of reading anything. The
    // second call checks that a refusal leaves no state that changes the next one.
    EXPECT_FALSE(run.HasNext());
    EXPECT_THROW(run.SearchNext(), Exception);
    EXPECT_THROW(run.SearchNext(), Exception);
    EXPECT_TRUE(run.GetResults()->empty());

    // The refused calls did not move the index: the first mail is mail 0.
    auto source = std::make_unique<TFakeSource>(std::vector<RawLines>{FullMail()});
    TFakeSource* raw = source.get();
    run.AddParser(std::move(source));
    ASSERT_TRUE(run.HasNext());
    // With default conditions the mail is a hit, and SearchNext reports true for it.
    EXPECT_TRUE(run.SearchNext());
    EXPECT_FALSE(run.HasNext());
    ExpectHits(run, {Hit(fullHit, 0, raw)});
}

TEST(TSearchResult, EmptySourceHasNoNext)
{
    TSearchResult run;
    // A source with no mails gives no next step and no record.
    run.AddParser(std::make_unique<TFakeSource>(std::vector<RawLines>{}));
    EXPECT_FALSE(run.HasNext());
    EXPECT_TRUE(run.GetResults()->empty());
}

// Mail indexes count within each source, so the second source's only mail is index 0 again. Only
// its Parser pointer tells it apart from the first source's mail 0.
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
    ExpectHits(run,
               {Hit(undatedHit, 0, firstRaw), Hit(fullHit, 1, firstRaw), Hit(attachmentHit, 0, secondRaw)});
}

TEST(TSearchResult, MailOfAnotherKindGivesAnEmptyHit)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    auto source = std::make_unique<TFakeSource>(std::vector<RawLines>{FullMail(), FullMail()});
    // Mail 1 is parsed as a mail of another kind. Its hit texts come back empty, and it can only
    // match when there is no word to match.
    source->OtherKindMail = 1;
    const TBasicMailParser* raw = source.get();
    struct Row {
        const char* Name;
        QString Keyword;
        std::vector<HitRow> Expected;
    };
    // With no keyword both mails are hits. With xabcx only the real mail is a hit. The third row
    // expects no hit at all: the other-kind mail is not matched on its own headers, and the real
    // mail does not hold the word.
    const Row rows[] = {
        {"no condition: both match", "", {Hit(fullHit, 0, raw), HitRow{"", "", "", "", {}, 1, raw, true}}},
        {"a word: only the real mail", "xabcx", {Hit(fullHit, 0, raw)}},
        {"its own headers are never searched", "ignored", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row needs a fresh source because the run takes ownership, and the copy must repeat
        // the other-kind setting.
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
        // The real Parser is only known once the copy exists, so it is filled in after the table.
        for (HitRow& hit : expected)
            hit.Parser = copyRaw;
        ExpectHits(run, expected);
    }
}

TEST(TSearchResult, PlaceOutOfRangeFailsEveryMail)
{
    TSearchResult run;
    TSearchMail conditions;
    // Place 9 lies outside the range the search accepts, so every SearchNext throws
    // std::domain_error rather than the program's Exception.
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
    // One failure per mail shows the run stepped past each failing mail instead of retrying it,
    // and no record was kept.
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
    // The rows run in order on the same run, so each starts from the flags the previous row left.
    // The first row changes nothing, which shows that new hits start checked.
    const Row rows[] = {
        {"new hits start checked", [](TSearchResult&) {}, {0, 1, 2}},
        {"uncheck all", [](TSearchResult& r) { r.UncheckAll(); }, {}},
        {"one checked through the hit list",
         [](TSearchResult& r) {
             // Unchecking everything first makes the row independent of the earlier rows.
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
        // GetCheckedResults returns copies of the checked records, in hit order.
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
    // Changing the copies must leave the run's own records as they were.
    copies[0].Checked = false;
    copies[0].MailIndex = 7;
    EXPECT_TRUE((*run.GetResults())[0].Checked);
    EXPECT_EQ((*run.GetResults())[0].MailIndex, 0);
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
    // The upper-case .EML file is read as a mail and 05.txt is not, so the folder holds four
    // mails, indexed 0 to 3 in name order.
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
        // Each line is written with a CRLF ending.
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
    // The three conditions combine. "example.jp" together with taro or nodate keeps mails 0 and 1.
    // Excluding "example.jp" drops every mail, since each one carries such an address.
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
        // The real parser TExportTarget makes for an EML folder takes the place of the fake
        // source.
        std::unique_ptr<TBasicMailParser> source = TExportTarget(TargetType::EML, dir.path()).CreateParser();
        const TBasicMailParser* raw = source.get();
        QStringList log;
        RunSource(run, std::move(source), log);
        // The log is joined into the failure message so that a parser error shows what went wrong.
        EXPECT_TRUE(log.isEmpty()) << log.join(u'|').toStdString();
        std::vector<HitRow> expected = row.Expected;
        for (HitRow& hit : expected)
            hit.Parser = raw;
        ExpectHits(run, expected);
    }
}

namespace {

// One generated mail of the kinds whose hit texts take decoding: encoded
// words (B and Q, folded), no date or a broken one, several recipients,
// attachments named plainly and by RFC 2231, odd subjects.
QByteArray GeneratedMail(int i)
{
    // i % 4 picks the subject. For i % 4 == 3 the subject is null and none of the Subject branches
    // below applies, so the mail has no Subject header.
    const QString subjects[] = {QStringLiteral("検索 %1 の結果"), QStringLiteral("Re: 会議の件 #%1"),
                                QStringLiteral("plain %1 & <b>"), QString()};
    const QString subject = subjects[i % 4].isEmpty() ? QString() : subjects[i % 4].arg(i);
    // Every third mail has a B-encoded display name with its address; the others carry a bare
    // address.
    QByteArray mail = "From: " + QByteArray(i % 3 == 0 ? "=?UTF-8?B?" + QStringLiteral("山田 %1").arg(i).toUtf8().toBase64()
                                                            + "?= <taro" + QByteArray::number(i) + "@example.jp>"
                                                      : "sender" + QByteArray::number(i) + "@example.jp")
        + "\n";
    // To is folded over two lines with two recipients, and b's number cycles through 0 to 6.
    mail += "To: a@example.jp,\n b" + QByteArray::number(i % 7) + "@example.jp\n";
    if (i % 5 == 1)
        mail += "Cc: c@example.jp\n";
    // For i % 4 == 1 the Q form is built by percent-encoding the bytes and turning % into =. For i
    // % 4 == 0 the subject is split after three characters into two B words on folded lines.
    if (i % 4 == 1)
        mail += "Subject: =?UTF-8?Q?" + subject.toUtf8().toPercentEncoding().replace('%', '=') + "?=\n";
    else if (i % 4 == 0)
        mail += "Subject: =?UTF-8?B?" + subject.left(3).toUtf8().toBase64() + "?=\n =?UTF-8?B?"
            + subject.mid(3).toUtf8().toBase64() + "?=\n";
    else if (i % 4 == 2)
        mail += "Subject: " + subject.toUtf8() + "\n";
    // i % 6 == 1 gives a date that cannot be parsed, i % 6 == 2 gives none, and the others get a
    // valid date. For example, i = 4 gives day 5 at 09:14.
    if (i % 6 == 1)
        mail += "Date: not a date\n";
    else if (i % 6 != 2)
        mail += "Date: Sun, " + QByteArray::number(1 + i % 28) + " Nov 2014 09:" + QByteArray::number(10 + i % 50)
            + ":00 +0900\n";
    // i % 3 == 2 makes a multipart mail with two attachments: one named by a plain filename and
    // one by the RFC 2231 filename* form. Mail 2 is one of these and, with i % 6 == 2, has no Date
    // either.
    if (i % 3 == 2) {
        mail += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                "Content-Type: text/plain; charset=UTF-8\n\n本文 " + QByteArray::number(i) + "\n--b\n"
                "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"a"
            + QByteArray::number(i) + ".txt\"\nContent-Transfer-Encoding: base64\n\neA==\n--b\n"
                "Content-Type: application/octet-stream\nContent-Disposition: attachment;"
                " filename*=UTF-8''%E8%B3%87%E6%96%99.pdf\n\nx\n--b--\n";
    } else {
        mail += "Content-Type: text/plain; charset=UTF-8\n\n本文 " + QByteArray::number(i) + "\n";
    }
    return mail;
}

// Progress sink for RunSearch that ignores every event, never cancels and keeps only the logged
// errors.
class TCountingProgress : public ISearchProgress {
public:
    void TargetStarted(int) override {}
    void MailCountKnown(int) override {}
    void MailStarted(int) override {}
    void MailSearched(bool) override {}
    void LogError(const QString& message) override { Errors.append(message); }
    void ProcessMessages() override {}
    bool Cancelled() const override { return false; }
    QStringList Errors;
};

} // namespace

// The hit record keeps no text: what the grid, the preview and the export
// read of a hit must still be what the search saw in its mail, on several
// threads, for more hits than the run keeps texts of, in any order.
TEST(TSearchResult, HitTextsOverAGeneratedStoreAreTheSearchedMails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.mbox"));
    constexpr int kMails = 1300;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < kMails; ++i)
            ASSERT_GT(file.write("From someone Sun Nov 23 09:05:00 2014\n" + GeneratedMail(i)), 0);
    }
    // What each mail's record held when it kept its texts.
    std::vector<THitTexts> searched;
    {
        // A separate reader parses every mail on its own to record the texts the search should
        // see, independently of the run.
        std::unique_ptr<TBasicMailParser> reader = TExportTarget(TargetType::MBOX, path).CreateParser();
        ASSERT_EQ(reader->GetCount(), kMails);
        for (int i = 0; i < kMails; ++i)
            searched.push_back(HitTextsOf(TParsedMail(reader->CreateMail(i, QString()))));
    }
    // Spot checks on the generator itself. Mail 2 has both attachment names decoded and no date.
    // Mail 3 has a decoded B-word sender. Mail 4's subject is joined from its two folded B words.
    EXPECT_EQ(searched[2].AttachmentNames, (QStringList{"a2.txt", QStringLiteral("資料.pdf")}));
    EXPECT_EQ(searched[3].From, QStringLiteral("山田 3 <taro3@example.jp>"));
    EXPECT_EQ(searched[4].Subject, QStringLiteral("検索 4 の結果"));
    EXPECT_EQ(searched[2].Date, "");

    TSearchResult run;
    TSearchMail conditions;
    // Every generated mail carries an example.jp address, so every mail is a hit and each hit's
    // position equals its mail index.
    conditions.SetKeyword(QStringLiteral("example.jp"));
    run.SetSearchMail(conditions);
    TCountingProgress progress;
    // The driver runs the whole search over the mbox target. It must report success and log no
    // error.
    ASSERT_TRUE(RunSearch(run, {TExportTarget(TargetType::MBOX, path)}, progress, {}, 4));
    EXPECT_TRUE(progress.Errors.isEmpty());
    ASSERT_EQ(run.GetResults()->size(), size_t(kMails));

    const auto expectSame = [&](size_t position) {
        SCOPED_TRACE(position);
        const TSearchResultData& hit = (*run.GetResults())[position];
        ASSERT_EQ(hit.MailIndex, int(position));
        const THitTexts& want = searched[position];
        const THitTexts& texts = run.GetHitTexts(position);
        EXPECT_EQ(texts.From, want.From);
        EXPECT_EQ(texts.To, want.To);
        EXPECT_EQ(texts.Subject, want.Subject);
        EXPECT_EQ(texts.Date, want.Date);
        EXPECT_EQ(texts.AttachmentNames, want.AttachmentNames);
        EXPECT_EQ(hit.HasAttachments, !want.AttachmentNames.isEmpty());
        // What the export's failure report reads, without the run.
        EXPECT_EQ(ReadHitTexts(hit).Subject, want.Subject);
    };
    // Reading backwards and then every third position visits hits out of order, so rebuilt texts
    // must not depend on reading in sequence.
    for (size_t p = run.GetResults()->size(); p-- > 0;)
        expectSame(p);
    for (size_t p = 0; p < run.GetResults()->size(); p += 3)
        expectSame(p);
    // A position past the last hit gives a null Subject rather than throwing.
    EXPECT_TRUE(run.GetHitTexts(size_t(kMails)).Subject.isNull());

    // The export reads the mails the checked records name, in hit order.
    run.UncheckAll();
    (*run.GetResults())[5].Checked = true;
    (*run.GetResults())[kMails - 1].Checked = true;
    const std::vector<TSearchResultData> checked = run.GetCheckedResults();
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].MailIndex, 5);
    EXPECT_EQ(checked[1].MailIndex, kMails - 1);
    // All hits share one parser, since they come from one store.
    EXPECT_EQ(checked[1].Parser, (*run.GetResults())[0].Parser);
    // ReadHitTexts needs only the record, so the checked copy alone is enough to reach the last
    // mail's sender.
    EXPECT_EQ(ReadHitTexts(checked[1]).From, searched[size_t(kMails - 1)].From);
}
