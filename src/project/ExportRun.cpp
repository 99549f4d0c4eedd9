#include "project/ExportRun.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "project/TBasicExpoter.h"
#include "project/TProjectConf.h"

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

TExportRunResult RunExport(const TProjectConf& project, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel)
{
    TExportRunResult result;
    std::unique_ptr<TBasicExpoter> exporter = project.CreateExporter();
    const int count = int(hits.size());
    for (int position = 0; position < count; ++position) {
        if (cancel) {
            result.End = TExportEnd::Cancelled;
            return result;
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
                return result;
            }
        }
    }
    exporter->FinishExport();
    return result;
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
