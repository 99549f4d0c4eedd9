#include "project/ExportRun.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "project/TBasicExpoter.h"
#include "project/TProjectConf.h"
#include "text/StringUtility.h"

#include <QSaveFile>

#include <exception>

namespace {

const QString PlaceOutOfRange = QStringLiteral("SearchPlage is out of range.");

// 23:59:59.999 as a fraction of a day.
constexpr double EndOfDay = (86400000.0 - 1.0) / 86400000.0;

QString MessageOf(const std::exception& e)
{
    if (const auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

TExportProgress::~TExportProgress() = default;

void TExportProgress::SearchFailed(const QString&, int, const QString&) {}

void TExportProgress::MailStarting(int, int) {}

bool TExportProgress::MailFailed(int, const TSearchResultData&, const QString&)
{
    return true;
}

namespace {

// The loop of RunExport; what escapes it ends the run as Failed.
void ExportHits(const TExporterMaker& createExporter, const std::vector<TSearchResultData>& hits,
                TExportProgress& progress, const bool& cancel, TExportRunResult& result)
{
    std::unique_ptr<TBasicExpoter> exporter = createExporter();
    if (!exporter)
        throw Exception(QStringLiteral("実装されていません。"));
    const int count = int(hits.size());
    for (int position = 0; position < count; ++position) {
        if (cancel) {
            result.End = TExportEnd::Cancelled;
            return;
        }
        const TSearchResultData& hit = hits[size_t(position)];
        progress.MailStarting(position, count);
        try {
            exporter->ExportMail(hit.Parser, hit.MailIndex);
            ++result.Exported;
        } catch (const Exception& e) {
            result.FailedPositions.push_back(position);
            if (!progress.MailFailed(position, hit, e.Message())) {
                result.End = TExportEnd::Stopped;
                return;
            }
        }
    }
    exporter->FinishExport();
}

} // namespace

TExportRunResult RunExport(const TProjectConf& project, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel)
{
    return RunExport([&project] { return project.CreateExporter(); }, hits, progress, cancel);
}

TExportRunResult RunExport(const TExporterMaker& createExporter, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel)
{
    TExportRunResult result;
    try {
        ExportHits(createExporter, hits, progress, cancel, result);
    } catch (const std::exception& e) {
        result.End = TExportEnd::Failed;
        result.Error = MessageOf(e);
    } catch (...) {
        result.End = TExportEnd::Failed;
    }
    return result;
}

namespace {

// One raw copy, replaced whole: QSaveFile renames only a file that reached
// the disk, so a failed write leaves no file behind.
void WriteRawCopy(const QString& fileName, const RawLines& lines)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QByteArray& line : lines) {
        if (file.write(line) != line.size() || file.write("\r\n", 2) != 2) {
            file.cancelWriting();
            return;
        }
    }
    // A write that failed inside the buffer shows only here; commit itself
    // would rename the short file into place.
    if (!file.flush()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

} // namespace

QString DumpFailedMails(const std::vector<TSearchResultData>& hits, const std::vector<int>& positions)
{
    const QString folder = TFileUtils::CreateTempDirectory(QString(), QString()) + u'/';
    for (const int position : positions) {
        if (position < 0 || size_t(position) >= hits.size())
            continue;
        const TSearchResultData& hit = hits[size_t(position)];
        try {
            if (hit.Parser == nullptr)
                continue;
            WriteRawCopy(folder + QString::number(position) + QStringLiteral(".eml"),
                         hit.Parser->GetLines(hit.MailIndex));
        } catch (...) {
            // One mail that cannot be read must not keep the others from the folder.
        }
    }
    return folder;
}

TSearchMail SearchConditionsOf(const TProjectConf& project)
{
    TSearchMail conditions;
    conditions.SetKeyword(project.GetKeyword());
    conditions.SetAnyWord(project.GetAnyWord());
    conditions.SetNoWord(project.GetNoWord());
    conditions.SetPlace(project.GetPlace());
    conditions.SetStartDate(project.GetStartDateEnabled(), project.GetStartDate().DatePart());
    conditions.SetEndDate(project.GetEndDateEnabled(), TDateTime(project.GetEndDate().DatePart().Value() + EndOfDay));
    return conditions;
}

namespace {

// Reads every mail of one target into the run; false when cancelled.
bool SearchTarget(TSearchResult& search, const TExportTarget& target, TExportProgress& progress,
                  const bool& cancel, int& errors)
{
    std::unique_ptr<TBasicMailParser> parser = target.CreateParser();
    TBasicMailParser* source = parser.get();
    search.AddParser(std::move(parser));
    try {
        source->GetCount();
    } catch (const std::exception& e) {
        ++errors;
        progress.SearchFailed(target.GetPath(), -1, MessageOf(e));
        return true;
    }
    for (int index = 0;; ++index) {
        if (cancel)
            return false;
        try {
            if (!search.HasNext())
                return true;
        } catch (const std::exception& e) {
            ++errors;
            progress.SearchFailed(target.GetPath(), -1, MessageOf(e));
            return true;
        }
        try {
            search.SearchNext();
        } catch (const std::exception& e) {
            ++errors;
            progress.SearchFailed(target.GetPath(), index, MessageOf(e));
        }
    }
}

} // namespace

TSearchExportResult SearchProject(const TProjectConf& project, TExportProgress& progress, const bool& cancel)
{
    TSearchExportResult result;
    result.Search = std::make_unique<TSearchResult>();
    const TSearchMail conditions = SearchConditionsOf(project);
    result.Search->SetSearchMail(conditions);
    // Every mail would fail the same way: say it once and read nothing.
    if (conditions.GetPlace() < 0 || conditions.GetPlace() >= TSearchMail::PlaceCount) {
        ++result.SearchErrors;
        progress.SearchFailed(QString(), -1, PlaceOutOfRange);
        return result;
    }
    result.SearchComplete = true;
    for (const TExportTarget& target : *project.GetTargets()) {
        result.SearchComplete =
            !cancel && SearchTarget(*result.Search, target, progress, cancel, result.SearchErrors);
        if (!result.SearchComplete)
            break;
    }
    result.Hits = int(result.Search->GetResults()->size());
    return result;
}

TSearchExportResult SearchAndExport(const TProjectConf& project, TExportProgress& progress, const bool& cancel)
{
    TSearchExportResult result = SearchProject(project, progress, cancel);
    if (!result.SearchComplete)
        return result;
    result.Export = RunExport(project, result.Search->GetCheckedResults(), progress, cancel);
    result.Exported = true;
    return result;
}
