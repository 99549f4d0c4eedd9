// A store that changes between the search and the reads of its hits: the
// grid's texts, the preview's mail and a text export give the mail the
// search tested or that hit's error, never another mail.

#include "TestSupport.h"
#include "mail/stores/EMLParser.h"
#include "mail/stores/MBOXParser.h"
#include "mail/stores/ThunderbirdParser.h"
#include "platform/Exception.h"
#include "project/ExportRun.h"
#include "project/ExportTestSupport.h"
#include "project/TSearchResult.h"
#include "project/TTextExporter.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace ExportTest;

namespace {

enum class TStore { Mbox, Thunderbird, Eml };

// Mail n (1..5) of the store: subject "Mail 0n", body "Body of mail 0n".
// Every mail has the same length, so a same-size rewrite stays in place.
QByteArray MailText(int n, TStore store, const char* body = nullptr)
{
    QByteArray text = "From: sender@example.com\nTo: you@example.com\n";
    if (store == TStore::Thunderbird)
        text += "X-Mozilla-Status: 0001\n";
    text += "Subject: Mail 0" + QByteArray::number(n) + "\nDate: Sun, 01 Mar 2015 10:00:0"
        + QByteArray::number(n) + " +0900\n\n";
    text += body ? QByteArray(body) : "Body of mail 0" + QByteArray::number(n);
    return text + "\n";
}

QByteArray MboxOf(TStore store, const std::vector<int>& mails, int rewritten = 0)
{
    QByteArray bytes;
    for (int n : mails) {
        bytes += "From - Sun Mar 01 10:00:00 2015\n";
        bytes += MailText(n, store, n == rewritten ? "Body of mail 33" : nullptr);
    }
    return bytes;
}

// Writes path in place: the same file (inode), as a mail program that
// compacts a folder by rewriting it.
void Rewrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Writes a new file beside path and renames it over path.
void ReplaceByRename(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    ASSERT_TRUE(WriteFile(temporary, bytes));
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

struct TChangeRow {
    const char* name;
    TStore store;
    // What happens to the store (the mbox file, or the EML folder) after the search.
    std::function<void(const QString& store, TStore kind)> change;
    std::set<int> failing;  // mails (1..5) whose hits must fail
    const char* errorHolds; // what their error says
};

const char* const kChanged = "は検索で読んだ後に変更されました";

void MiddleRemoved(const QString& path, TStore kind)
{
    Rewrite(path, MboxOf(kind, {1, 2, 4, 5}));
}
void SameSizeRewrite(const QString& path, TStore kind)
{
    Rewrite(path, MboxOf(kind, {1, 2, 3, 4, 5}, 3));
}
void CutShorter(const QString& path, TStore kind)
{
    const QByteArray whole = MboxOf(kind, {1, 2, 3, 4, 5});
    // Into the middle of mail 4.
    Rewrite(path, whole.left(whole.indexOf("Mail 04")));
}
void Appended(const QString& path, TStore kind)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    const QByteArray more = MboxOf(kind, {5}).replace("Mail 05", "Mail 06");
    ASSERT_EQ(file.write(more), more.size());
}
void MboxReplacedByRename(const QString& path, TStore kind)
{
    ReplaceByRename(path, MboxOf(kind, {5, 4, 2, 1}));
}
void EmlDeleted(const QString& folder, TStore)
{
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/03.eml")));
}
void EmlReplaced(const QString& folder, TStore kind)
{
    ReplaceByRename(folder + QStringLiteral("/03.eml"), MailText(4, kind));
}
void EmlRewrittenSameSize(const QString& folder, TStore kind)
{
    Rewrite(folder + QStringLiteral("/03.eml"), MailText(3, kind, "Body of mail 33"));
}

const TChangeRow kChangeRows[] = {
    {"mbox: middle mail removed, file rewritten in place", TStore::Mbox, MiddleRemoved, {3, 4, 5}, kChanged},
    {"mbox: mail 3 rewritten in place to the same size", TStore::Mbox, SameSizeRewrite, {3}, kChanged},
    {"mbox: cut shorter in place inside mail 4", TStore::Mbox, CutShorter, {4, 5}, kChanged},
    {"mbox: a mail appended", TStore::Mbox, Appended, {}, ""},
    {"mbox: replaced by a new file renamed over it", TStore::Mbox, MboxReplacedByRename, {}, ""},
    {"Thunderbird: middle mail removed (compacted in place)", TStore::Thunderbird, MiddleRemoved, {3, 4, 5}, kChanged},
    {"Thunderbird: mail 3 rewritten in place to the same size", TStore::Thunderbird, SameSizeRewrite, {3}, kChanged},
    {"Thunderbird: cut shorter in place inside mail 4", TStore::Thunderbird, CutShorter, {4, 5}, kChanged},
    {"Thunderbird: a mail appended", TStore::Thunderbird, Appended, {}, ""},
    {"Thunderbird: replaced by a new file renamed over it", TStore::Thunderbird, MboxReplacedByRename, {}, ""},
    {"EML: file of mail 3 deleted", TStore::Eml, EmlDeleted, {3}, "03.eml"},
    {"EML: file of mail 3 replaced by another mail", TStore::Eml, EmlReplaced, {3}, kChanged},
    {"EML: file of mail 3 rewritten in place to the same size", TStore::Eml, EmlRewrittenSameSize, {3}, kChanged},
};

void PrintTo(const TChangeRow& row, std::ostream* out)
{
    *out << row.name;
}

class StoreChangeTest : public testing::TestWithParam<TChangeRow> {};

std::unique_ptr<TBasicMailParser> MakeStore(const TScratchFolder& folder, TStore kind, QString& path)
{
    if (kind == TStore::Eml) {
        path = folder / QStringLiteral("eml");
        QDir().mkpath(path);
        for (int n = 1; n <= 5; ++n) {
            if (!WriteFile(path + QStringLiteral("/0%1.eml").arg(n), MailText(n, kind)))
                return nullptr;
        }
        return std::make_unique<TEMLParser>(path, TMailParseOptions{});
    }
    path = folder / QStringLiteral("Inbox");
    if (!WriteFile(path, MboxOf(kind, {1, 2, 3, 4, 5})))
        return nullptr;
    if (kind == TStore::Thunderbird)
        return std::make_unique<TThunderbirdParser>(path, TMailParseOptions{});
    return std::make_unique<TMBOXParser>(path, TMailParseOptions{});
}

TEST_P(StoreChangeTest, EveryHitGivesItsOwnMailOrItsError)
{
    const TChangeRow& row = GetParam();
    SCOPED_TRACE(row.name);
    TScratchFolder folder;
    QString path;
    std::unique_ptr<TBasicMailParser> store = MakeStore(folder, row.store, path);
    ASSERT_TRUE(store);

    TSearchResult run;
    TSearchMail conditions;
    conditions.SetKeyword(QStringLiteral("Body"));
    run.SetSearchMail(conditions);
    run.AddParser(std::move(store));
    while (run.HasNext())
        run.SearchNext();
    ASSERT_EQ(run.GetResults()->size(), 5u);

    row.change(path, row.store);

    // Exported by subject, so that each file names the hit it came from.
    TScratchFolder out;
    const auto makeExporter = [&out] {
        auto exporter = std::make_unique<TTextExporter>();
        exporter->SetNameType(1);
        exporter->SetSaveDir(out.Path());
        exporter->SetHeaderSubject(true);
        exporter->SetCodePage(65001);
        return std::unique_ptr<TBasicExpoter>(std::move(exporter));
    };
    TExportProgress progress;
    const bool cancel = false;
    const std::vector<TSearchResultData> hits = run.GetCheckedResults();
    const TExportRunResult exported = RunExport(makeExporter, hits, progress, cancel);

    std::vector<int> failedPositions;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const TSearchResultData& hit = hits[size_t(n - 1)];
        const QString subject = QStringLiteral("Mail 0%1").arg(n);
        const QString body = QStringLiteral("Body of mail 0%1").arg(n);
        const THitTexts& texts = run.GetHitTexts(size_t(n - 1));
        QString previewBody;
        QString previewError;
        try {
            previewBody = ReadHitMail(hit, QString())->GetBody().join(u'\n');
        } catch (const Exception& e) {
            previewError = e.Message();
        }
        const QString file = out / subject + QStringLiteral(".txt");
        if (row.failing.count(n)) {
            failedPositions.push_back(n - 1);
            EXPECT_EQ(texts.Subject, QString());
            EXPECT_EQ(texts.From, QString());
            EXPECT_TRUE(texts.Error.contains(QString::fromUtf8(row.errorHolds))) << texts.Error.toStdString();
            EXPECT_TRUE(previewError.contains(QString::fromUtf8(row.errorHolds))) << previewError.toStdString();
            EXPECT_EQ(previewBody, QString());
            EXPECT_FALSE(QFileInfo::exists(file));
            if (row.errorHolds == kChanged) {
                // The store is named, and what to do about it.
                EXPECT_TRUE(texts.Error.contains(path)) << texts.Error.toStdString();
                EXPECT_TRUE(texts.Error.contains(QStringLiteral("もう一度検索すると"))) << texts.Error.toStdString();
            }
        } else {
            EXPECT_EQ(texts.Subject, subject);
            EXPECT_EQ(texts.Error, QString());
            EXPECT_EQ(previewError, QString());
            EXPECT_EQ(previewBody, body);
            EXPECT_EQ(ReadFile(file), QByteArray("\xEF\xBB\xBFSubject: ") + subject.toUtf8() + "\r\n\r\n"
                                          + body.toUtf8());
        }
    }
    EXPECT_EQ(exported.FailedPositions, failedPositions);
    EXPECT_EQ(exported.Exported, 5 - int(row.failing.size()));
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::Files).size(), 5 - qsizetype(row.failing.size()));
}

INSTANTIATE_TEST_SUITE_P(Changes, StoreChangeTest, testing::ValuesIn(kChangeRows),
                         [](const testing::TestParamInfo<TChangeRow>& info) {
                             return "Row" + std::to_string(info.index);
                         });

} // namespace
