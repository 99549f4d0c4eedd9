// A store that changes between the search and the reads of its hits: the
// grid's texts, the preview's mail and a text export give the mail the
// search tested or that hit's error, never another mail. What mail programs
// do to a store without changing a mail (Thunderbird's status, status2 and
// keys, mbox Status and X-Status, rewritten in place) keeps every hit.

#include "TestSupport.h"
#include "mail/stores/DBXParser.h"
#include "stores/DbxFileSupport.h"
#include "mail/stores/EMLParser.h"
#include "mail/stores/MBOXParser.h"
#include "mail/stores/ThunderbirdParser.h"
#include "platform/Exception.h"
#include "project/ExportRun.h"
#include "project/ExportTestSupport.h"
#include "project/TSearchResult.h"
#include "project/TTextExporter.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <set>
#include <tuple>
#include <utility>

using namespace ExportTest;

namespace {

enum class TStore { Mbox, Thunderbird, Eml, Dbx };

// What a mail program keeps in a mail's header, as it writes it.
const char* const kThunderbirdStatus = "X-Mozilla-Status: 0001\nX-Mozilla-Status2: 00000000\n"
                                       "X-Mozilla-Keys:                     \n";
const char* const kMboxStatus = "Status: RO\nX-Status: A\n";

// Mail n (1..5) of the store: subject "Mail 0n", body "Body of mail 0n".
// Every mail has the same length, so a same-size rewrite stays in place.
QByteArray MailText(int n, TStore store, const char* body = nullptr)
{
    QByteArray text = "From: sender@example.com\nTo: you@example.com\n";
    if (store == TStore::Thunderbird)
        text += kThunderbirdStatus;
    if (store == TStore::Mbox)
        text += kMboxStatus;
    text += "Subject: Mail 0" + QByteArray::number(n) + "\nDate: Sun, 01 Mar 2015 10:00:0"
        + QByteArray::number(n) + " +0900\n\n";
    text += body ? QByteArray(body) : "Body of mail 0" + QByteArray::number(n);
    return text + "\n";
}

// The mbox of mails; mail `changed` gets `from` replaced by `to` (its body
// "Body of mail 33" when `from` is null).
QByteArray MboxOf(TStore store, const std::vector<int>& mails, int changed = 0, const char* from = nullptr,
                  const char* to = nullptr)
{
    QByteArray bytes;
    for (int n : mails) {
        bytes += "From - Sun Mar 01 10:00:00 2015\n";
        QByteArray text = MailText(n, store, n == changed && !from ? "Body of mail 33" : nullptr);
        if (n == changed && from)
            text.replace(from, to);
        bytes += text;
    }
    return bytes;
}

// An Outlook Express folder of the mails, as Outlook Express lays one out.
QByteArray DbxOf(const std::vector<int>& mails, int changed = 0, const char* body = nullptr)
{
    std::vector<DbxGen::Message> messages;
    for (int n : mails) {
        QByteArray text = MailText(n, TStore::Dbx, n == changed ? body : nullptr);
        messages.push_back(DbxGen::MailMessage(text.replace("\n", "\r\n")));
    }
    return DbxGen::Build(DbxGen::File{DbxGen::Leaf(std::move(messages))}).Bytes;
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
    // What happens to the store (the mbox or .dbx file, or the EML folder) after the search.
    std::function<void(const QString& store, TStore kind)> change;
    std::set<int> failing;  // mails (1..5) whose hits must fail
    const char* errorHolds; // what their error says
};

const char* const kChanged = "は検索で読んだ後に変更されました";
const char* const kGone = "は検索で読んだ後になくなりました";
const char* const kDeleted = "は検索で読んだ後にメールソフトで削除されました";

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
// Thunderbird marks mails read, replied, flagged and tagged by rewriting
// these values in place, at the same length.
void ThunderbirdMarked(const QString& path, TStore kind)
{
    QByteArray bytes = MboxOf(kind, {1, 2, 3, 4, 5});
    const auto mark = [&bytes](const char* mail, const char* from, const char* to) {
        const qsizetype at = bytes.indexOf(from, bytes.lastIndexOf("From - ", bytes.indexOf(mail)));
        bytes.replace(at, qsizetype(qstrlen(from)), to);
    };
    mark("Mail 02", "X-Mozilla-Status: 0001", "X-Mozilla-Status: 0003");
    mark("Mail 03", "X-Mozilla-Status2: 00000000", "X-Mozilla-Status2: 10000000");
    mark("Mail 04", "X-Mozilla-Keys:                     ", "X-Mozilla-Keys: $label1 important   ");
    mark("Mail 05", "X-Mozilla-Status: 0001", "X-Mozilla-Status: 1005");
    Rewrite(path, bytes);
}
void ThunderbirdDeleted(const QString& path, TStore kind)
{
    Rewrite(path, MboxOf(kind, {1, 2, 3, 4, 5}, 3, "X-Mozilla-Status: 0001", "X-Mozilla-Status: 0009"));
}
void MboxStatusMarked(const QString& path, TStore kind)
{
    QByteArray bytes = MboxOf(kind, {1, 2, 3, 4, 5});
    const qsizetype second = bytes.indexOf("Status: RO", bytes.indexOf("Mail 01"));
    bytes.replace(second, 10, "Status: OR");
    const qsizetype fourth = bytes.indexOf("X-Status: A", bytes.indexOf("Mail 03"));
    bytes.replace(fourth, 11, "X-Status: F");
    Rewrite(path, bytes);
}
// A value rewritten longer is another mail, and the mails after it moved.
void MboxStatusLonger(const QString& path, TStore kind)
{
    Rewrite(path, MboxOf(kind, {1, 2, 3, 4, 5}, 3, "X-Status: A", "X-Status: AF"));
}
void EmlDeleted(const QString& folder, TStore)
{
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/03.eml")));
}
void EmlFolderRemoved(const QString& folder, TStore)
{
    ASSERT_TRUE(QDir(folder).removeRecursively());
}
void EmlReplacedByFolder(const QString& folder, TStore)
{
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/03.eml")));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("03.eml")));
}
void EmlReplaced(const QString& folder, TStore kind)
{
    ReplaceByRename(folder + QStringLiteral("/03.eml"), MailText(4, kind));
}
void EmlRewrittenSameSize(const QString& folder, TStore kind)
{
    Rewrite(folder + QStringLiteral("/03.eml"), MailText(3, kind, "Body of mail 33"));
}
// 300 MB without taking the room: a file with a hole.
void EmlReplacedByLargeFile(const QString& folder, TStore kind)
{
    const QString path = folder + QStringLiteral("/03.eml");
    Rewrite(path, MailText(3, kind));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(300LL * 1000 * 1000));
}
void DbxRewrittenSameSize(const QString& path, TStore)
{
    Rewrite(path, DbxOf({1, 2, 3, 4, 5}, 3, "Body of mail 33"));
}
// Mail 3's text longer: the blocks of the mails after it moved (mail 4's
// entry follows them), and mail 5's now end past the size the folder had
// when the search opened it.
void DbxLongerText(const QString& path, TStore)
{
    Rewrite(path, DbxOf({1, 2, 3, 4, 5}, 3, "Body of mail 03, answered and made longer"));
}
// Compacted after mail 3 was removed: its index entry and text are gone.
void DbxCompacted(const QString& path, TStore)
{
    Rewrite(path, DbxOf({1, 2, 4, 5}));
}
void DbxCut(const QString& path, TStore)
{
    const QByteArray whole = DbxOf({1, 2, 3, 4, 5});
    Rewrite(path, whole.left(whole.indexOf("Mail 04")));
}

const TChangeRow kChangeRows[] = {
    {"mbox: middle mail removed, file rewritten in place", TStore::Mbox, MiddleRemoved, {3, 4, 5}, kChanged},
    {"mbox: mail 3 rewritten in place to the same size", TStore::Mbox, SameSizeRewrite, {3}, kChanged},
    {"mbox: cut shorter in place inside mail 4", TStore::Mbox, CutShorter, {4, 5}, kChanged},
    {"mbox: a mail appended", TStore::Mbox, Appended, {}, ""},
    {"mbox: replaced by a new file renamed over it", TStore::Mbox, MboxReplacedByRename, {}, ""},
    {"mbox: Status and X-Status rewritten in place", TStore::Mbox, MboxStatusMarked, {}, ""},
    {"mbox: X-Status of mail 3 rewritten longer", TStore::Mbox, MboxStatusLonger, {3, 4, 5}, kChanged},
    {"Thunderbird: middle mail removed (compacted in place)", TStore::Thunderbird, MiddleRemoved, {3, 4, 5}, kChanged},
    {"Thunderbird: mail 3 rewritten in place to the same size", TStore::Thunderbird, SameSizeRewrite, {3}, kChanged},
    {"Thunderbird: cut shorter in place inside mail 4", TStore::Thunderbird, CutShorter, {4, 5}, kChanged},
    {"Thunderbird: a mail appended", TStore::Thunderbird, Appended, {}, ""},
    {"Thunderbird: replaced by a new file renamed over it", TStore::Thunderbird, MboxReplacedByRename, {}, ""},
    {"Thunderbird: mails read, replied, flagged and tagged (status, status2, keys)", TStore::Thunderbird,
     ThunderbirdMarked, {}, ""},
    {"Thunderbird: mail 3 marked deleted", TStore::Thunderbird, ThunderbirdDeleted, {3}, kDeleted},
    {"EML: file of mail 3 deleted", TStore::Eml, EmlDeleted, {3}, kGone},
    {"EML: the folder removed", TStore::Eml, EmlFolderRemoved, {1, 2, 3, 4, 5}, kGone},
    {"EML: file of mail 3 replaced by a folder", TStore::Eml, EmlReplacedByFolder, {3}, kChanged},
    {"EML: file of mail 3 replaced by another mail", TStore::Eml, EmlReplaced, {3}, kChanged},
    {"EML: file of mail 3 rewritten in place to the same size", TStore::Eml, EmlRewrittenSameSize, {3}, kChanged},
    {"EML: file of mail 3 made 300 MB", TStore::Eml, EmlReplacedByLargeFile, {3}, kChanged},
    {"Outlook Express: mail 3 rewritten in place to the same size", TStore::Dbx, DbxRewrittenSameSize, {3}, kChanged},
    {"Outlook Express: mail 3 made longer, the later mails moved", TStore::Dbx, DbxLongerText, {3, 5}, kChanged},
    {"Outlook Express: compacted after mail 3 was removed", TStore::Dbx, DbxCompacted, {3, 4, 5}, kChanged},
    {"Outlook Express: cut shorter inside mail 4", TStore::Dbx, DbxCut, {4, 5}, kChanged},
};

void PrintTo(const TChangeRow& row, std::ostream* out)
{
    *out << row.name;
}

class StoreChangeTest : public testing::TestWithParam<TChangeRow> {};

long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The reader of the store (file or EML folder) of kind at path.
std::unique_ptr<TBasicMailParser> OpenStore(TStore kind, const QString& path)
{
    switch (kind) {
    case TStore::Eml:
        return std::make_unique<TEMLParser>(path, TMailParseOptions{});
    case TStore::Dbx:
        return std::make_unique<TDBXParser>(path, TMailParseOptions{});
    case TStore::Thunderbird:
        return std::make_unique<TThunderbirdParser>(path, TMailParseOptions{});
    case TStore::Mbox:
        break;
    }
    return std::make_unique<TMBOXParser>(path, TMailParseOptions{});
}

std::unique_ptr<TBasicMailParser> MakeStore(const TScratchFolder& folder, TStore kind, QString& path)
{
    if (kind == TStore::Eml) {
        path = folder / QStringLiteral("eml");
        QDir().mkpath(path);
        for (int n = 1; n <= 5; ++n) {
            if (!WriteFile(path + QStringLiteral("/0%1.eml").arg(n), MailText(n, kind)))
                return nullptr;
        }
    } else {
        path = folder / (kind == TStore::Dbx ? QStringLiteral("Inbox.dbx") : QStringLiteral("Inbox"));
        if (!WriteFile(path, kind == TStore::Dbx ? DbxOf({1, 2, 3, 4, 5}) : MboxOf(kind, {1, 2, 3, 4, 5})))
            return nullptr;
    }
    return OpenStore(kind, path);
}

// Searches the whole store for keyword.
void SearchAll(TSearchResult& run, std::unique_ptr<TBasicMailParser> store, const QString& keyword)
{
    TSearchMail conditions;
    conditions.SetKeyword(keyword);
    run.SetSearchMail(conditions);
    run.AddParser(std::move(store));
    while (run.HasNext())
        run.SearchNext();
}

// The body the preview shows for hit, lines joined by LF, or its error.
std::pair<QString, QString> Preview(const TSearchResultData& hit)
{
    try {
        return {ReadHitMail(hit, QString())->GetBody().join(u'\n'), QString()};
    } catch (const Exception& e) {
        return {QString(), e.Message()};
    }
}

// Text exporters into out, each file named by the hit's subject.
TExporterMaker TextExportsBySubject(const TScratchFolder& out)
{
    return [&out] {
        auto exporter = std::make_unique<TTextExporter>();
        exporter->SetNameType(1);
        exporter->SetSaveDir(out.Path());
        exporter->SetHeaderSubject(true);
        exporter->SetCodePage(65001);
        return std::unique_ptr<TBasicExpoter>(std::move(exporter));
    };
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
    SearchAll(run, std::move(store), QStringLiteral("Body"));
    ASSERT_EQ(run.GetResults()->size(), 5u);

    row.change(path, row.store);
    const long peakBefore = PeakMemoryKiB();

    // Exported by subject, so that each file names the hit it came from.
    TScratchFolder out;
    TExportProgress progress;
    const bool cancel = false;
    const std::vector<TSearchResultData> hits = run.GetCheckedResults();
    const TExportRunResult exported = RunExport(TextExportsBySubject(out), hits, progress, cancel);

    std::vector<int> failedPositions;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const TSearchResultData& hit = hits[size_t(n - 1)];
        const QString subject = QStringLiteral("Mail 0%1").arg(n);
        const QString body = QStringLiteral("Body of mail 0%1").arg(n);
        const THitTexts& texts = run.GetHitTexts(size_t(n - 1));
        const auto [previewBody, previewError] = Preview(hit);
        const QString file = out / subject + QStringLiteral(".txt");
        if (row.failing.count(n)) {
            failedPositions.push_back(n - 1);
            EXPECT_EQ(texts.Subject, QString());
            EXPECT_EQ(texts.From, QString());
            EXPECT_TRUE(texts.Error.contains(QString::fromUtf8(row.errorHolds))) << texts.Error.toStdString();
            EXPECT_TRUE(previewError.contains(QString::fromUtf8(row.errorHolds))) << previewError.toStdString();
            EXPECT_EQ(previewBody, QString());
            EXPECT_FALSE(QFileInfo::exists(file));
            // The store is named, and what to do about it, in our words:
            // no system text ("No such file or directory") nor a structural
            // text of the Outlook Express reader.
            EXPECT_TRUE(texts.Error.contains(path)) << texts.Error.toStdString();
            EXPECT_TRUE(texts.Error.contains(QStringLiteral("もう一度検索すると"))) << texts.Error.toStdString();
            EXPECT_FALSE(QString(texts.Error).remove(path).contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))))
                << texts.Error.toStdString();
            EXPECT_EQ(previewError, texts.Error);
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
    EXPECT_EQ(exported.StoreChangedPositions, failedPositions);
    // No read of a hit costs more than the mail the search read: a mail of
    // another size is refused before its bytes are read.
    EXPECT_LT(PeakMemoryKiB() - peakBefore, 100L * 1024);
    EXPECT_EQ(exported.Exported, 5 - int(row.failing.size()));
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::Files).size(), 5 - qsizetype(row.failing.size()));
}

INSTANTIATE_TEST_SUITE_P(Changes, StoreChangeTest, testing::ValuesIn(kChangeRows),
                         [](const testing::TestParamInfo<TChangeRow>& info) {
                             return "Row" + std::to_string(info.index);
                         });

// Where the readers end a mail's header decides which status values a mail
// program may rewrite in place: a line named like one after that end is
// the mail's text, and a change to it is a changed mail, however the
// header ended.
struct TReaderRow {
    const char* name;
    TStore store;
    const char* lineEnd; // of every line of the store but the header's end
};

const TReaderRow kHeaderEndReaders[] = {
    {"MboxLf", TStore::Mbox, "\n"},
    {"MboxCrLf", TStore::Mbox, "\r\n"},
    {"Thunderbird", TStore::Thunderbird, "\n"},
    {"OutlookExpress", TStore::Dbx, "\r\n"},
    {"Eml", TStore::Eml, "\r\n"},
};

struct THeaderEndRow {
    const char* name;
    // What follows the header's last line: its break and the empty line
    // (null: the store's own break, then a lone CR).
    const char* end;
};

const THeaderEndRow kHeaderEnds[] = {
    {"LfLf", "\n\n"},
    {"CrLfCrLf", "\r\n\r\n"},
    {"CrCrLf", "\r\r\n"},
    {"LoneCr", nullptr},
};

// A status line in the header and one of the same name in the text, each
// with its value before and after a same-length rewrite.
struct TStatusRow {
    const char* name;
    const char* header;
    const char* headerChanged;
    const char* text;
    const char* textChanged;
};

const TStatusRow kStatusLines[] = {
    {"Status", "Status: RO", "Status: OR", "Status: shipped", "Status: pending"},
    {"XStatus", "X-Status: A", "X-Status: F", "X-Status: paid 100 EUR", "X-Status: paid 900 EUR"},
    {"XMozillaKeys", "X-Mozilla-Keys: $label1", "X-Mozilla-Keys: $label2", "X-Mozilla-Keys: $label3",
     "X-Mozilla-Keys: $label4"},
};

void PrintTo(const TReaderRow& row, std::ostream* out)
{
    *out << row.name;
}
void PrintTo(const THeaderEndRow& row, std::ostream* out)
{
    *out << row.name;
}
void PrintTo(const TStatusRow& row, std::ostream* out)
{
    *out << row.name;
}

using THeaderEndCase = std::tuple<TReaderRow, THeaderEndRow, TStatusRow, bool>;

class StoreChangeHeaderEndTest : public testing::TestWithParam<THeaderEndCase> {};

// The mail: its header's status lines, the header's end, the same names in
// the text, then an ordinary empty line (the EML reader ends its header
// only there when CR bytes end the other) and the body.
QByteArray HeaderEndMail(const TReaderRow& reader, const THeaderEndRow& end)
{
    const QByteArray e = reader.lineEnd;
    QByteArray mail = "From: sender@example.com" + e + "Subject: Mail 01" + e;
    for (const TStatusRow& status : kStatusLines)
        mail += status.header + e;
    mail.chop(e.size());
    mail += end.end ? QByteArray(end.end) : e + "\r";
    for (const TStatusRow& status : kStatusLines)
        mail += status.text + e;
    return mail + e + "Body of mail 01" + e;
}

// The store file of one mail (for EML, the mail's file in the folder).
QByteArray HeaderEndStore(TStore kind, const QByteArray& mail)
{
    if (kind == TStore::Dbx)
        return DbxGen::Build(DbxGen::File{DbxGen::Leaf({DbxGen::MailMessage(mail)})}).Bytes;
    if (kind == TStore::Eml)
        return mail;
    return "From - Sun Mar 01 10:00:00 2015" + QByteArray(mail.endsWith("\r\n") ? "\r\n" : "\n") + mail;
}

TEST_P(StoreChangeHeaderEndTest, ATextLineChangedFailsTheHitAHeaderValueKeepsIt)
{
    const auto& [reader, end, status, inText] = GetParam();
    TScratchFolder folder;
    const QByteArray mail = HeaderEndMail(reader, end);
    const bool eml = reader.store == TStore::Eml;
    const QString path = eml ? folder / QStringLiteral("eml") : folder / QStringLiteral("Inbox");
    const QString file = eml ? path + QStringLiteral("/01.eml") : path;
    ASSERT_TRUE(!eml || QDir().mkpath(path));
    ASSERT_TRUE(WriteFile(file, HeaderEndStore(reader.store, mail)));
    TSearchResult run;
    SearchAll(run, OpenStore(reader.store, path), QStringLiteral("Body of mail 01"));
    ASSERT_EQ(run.GetResults()->size(), 1u);

    const char* const from = inText ? status.text : status.header;
    const char* const to = inText ? status.textChanged : status.headerChanged;
    QByteArray changed = mail;
    const qsizetype at = changed.indexOf(from);
    ASSERT_GE(at, 0);
    ASSERT_EQ(qstrlen(from), qstrlen(to));
    changed.replace(at, qsizetype(qstrlen(from)), to);
    Rewrite(file, HeaderEndStore(reader.store, changed));

    const TSearchResultData hit = run.GetCheckedResults().at(0);
    const auto [previewBody, previewError] = Preview(hit);
    const THitTexts& texts = run.GetHitTexts(0);
    TScratchFolder out;
    TExportProgress progress;
    const bool cancel = false;
    const TExportRunResult exported = RunExport(TextExportsBySubject(out), {hit}, progress, cancel);
    if (inText) {
        EXPECT_TRUE(previewError.contains(QString::fromUtf8(kChanged))) << previewError.toStdString();
        EXPECT_TRUE(texts.Error.contains(QString::fromUtf8(kChanged))) << texts.Error.toStdString();
        EXPECT_EQ(exported.StoreChangedPositions, std::vector<int>{0});
        EXPECT_EQ(exported.Exported, 0);
    } else {
        EXPECT_EQ(previewError, QString());
        EXPECT_TRUE(previewBody.contains(QStringLiteral("Body of mail 01"))) << previewBody.toStdString();
        EXPECT_EQ(texts.Error, QString());
        EXPECT_EQ(texts.Subject, QStringLiteral("Mail 01"));
        EXPECT_EQ(exported.FailedPositions, std::vector<int>{});
        EXPECT_EQ(exported.Exported, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreChangeHeaderEndTest,
                         testing::Combine(testing::ValuesIn(kHeaderEndReaders), testing::ValuesIn(kHeaderEnds),
                                          testing::ValuesIn(kStatusLines), testing::Bool()),
                         [](const testing::TestParamInfo<THeaderEndCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name
                                 + "_" + std::get<2>(info.param).name
                                 + (std::get<3>(info.param) ? "_InText" : "_InHeader");
                         });

} // namespace
