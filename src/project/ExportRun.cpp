#include "project/ExportRun.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/SaveFile.h"
#include "project/ExportSettingsCheck.h"
#include "project/TBasicExpoter.h"
#include "project/TProjectConf.h"
#include "project/TSearchDriver.h"
#include "text/StringUtility.h"

#include <QDir>

#include <exception>

namespace {

// 23:59:59.999 as a fraction of a day.
constexpr double EndOfDay = (86400000.0 - 1.0) / 86400000.0;

} // namespace

TExportProgress::~TExportProgress() = default;

void TExportProgress::SearchFailed(const QString&, int, const QString&) {}

void TExportProgress::MailStarting(int, int) {}

bool TExportProgress::MailFailed(int, const TSearchResultData&, const QString&)
{
    return true;
}

bool TExportProgress::MailStoreChanged(int position, const TSearchResultData& hit, const QString&,
                                       const QString& message)
{
    return MailFailed(position, hit, message);
}

void TExportProgress::MailLostCharacters(int, const TSearchResultData&) {}

QString LostCharactersNotice(int mails)
{
    return QStringLiteral("%1 通のメールに Shift_JIS で表せない文字があり、「?」で書き出しました。"
                          "文字コードを UTF-8 にすればそのまま書き出せます。")
        .arg(mails);
}

namespace {

// The loop of RunExport; what escapes it ends the run as Failed.
void ExportHits(const TExporterMaker& createExporter, const std::vector<TSearchResultData>& hits,
                TExportProgress& progress, const bool& cancel, TExportRunResult& result)
{
    std::unique_ptr<TBasicExpoter> exporter = createExporter();
    if (!exporter)
        throw Exception(QStringLiteral("実装されていません。"));
    // An output another run holds, or one that cannot be opened, ends the
    // run here, before anything is written.
    exporter->StartExport();
    const int count = int(hits.size());
    for (int position = 0; position < count; ++position) {
        if (cancel) {
            result.End = TExportEnd::Cancelled;
            return;
        }
        const TSearchResultData& hit = hits[size_t(position)];
        progress.MailStarting(position, count);
        try {
            // Every read of the mail is checked against what the search read:
            // a store changed since fails this mail, before anything of
            // another mail is written.
            const TMailIdentityCheck check(hit.Identity);
            exporter->ExportMail(hit.Parser, hit.MailIndex);
            ++result.Exported;
            if (exporter->LastMailLostCharacters()) {
                result.LostCharacterPositions.push_back(position);
                progress.MailLostCharacters(position, hit);
            }
        } catch (const TStoreChangedError& e) {
            result.FailedPositions.push_back(position);
            result.StoreChangedPositions.push_back(position);
            if (!result.ChangedStores.contains(e.Store()))
                result.ChangedStores.push_back(e.Store());
            if (!progress.MailStoreChanged(position, hit, e.Store(), e.Message())) {
                result.End = TExportEnd::Stopped;
                return;
            }
        } catch (const Exception& e) {
            result.FailedPositions.push_back(position);
            if (!progress.MailFailed(position, hit, e.Message())) {
                result.End = TExportEnd::Stopped;
                return;
            }
        }
    }
    try {
        exporter->FinishExport();
    } catch (...) {
        // Mails whose output was thrown away were not exported.
        if (exporter->FinishDroppedMails())
            result.Exported = 0;
        throw;
    }
}

} // namespace

TExportRunResult RunExport(const TProjectConf& project, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel)
{
    return RunExport(
        [&project] {
            // Settings no export can run with (a pattern that would write
            // every mail over the one before) end the run before any mail.
            RaiseExportSettingsProblem(project);
            return project.CreateExporter();
        },
        hits, progress, cancel);
}

TExportRunResult RunExport(const TExporterMaker& createExporter, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel)
{
    TExportRunResult result;
    try {
        ExportHits(createExporter, hits, progress, cancel, result);
    } catch (const std::exception& e) {
        result.End = TExportEnd::Failed;
        result.Error = FailureText(e);
    } catch (...) {
        result.End = TExportEnd::Failed;
    }
    return result;
}

namespace {

// One raw copy, written whole: the file is renamed into place only once
// every byte reached the disk, so a failed write leaves no file behind.
void WriteRawCopy(const QString& fileName, TBasicMailParser& parser, int index)
{
    // The parts kept as bytes, when the mail can be parsed at all: a mail
    // that failed to parse is copied as its lines.
    TStoredRanges kept;
    try {
        if (const std::unique_ptr<TBasicMail> mail = parser.CreateMail(index, QString()))
            kept = mail->GetStoredRanges();
    } catch (const TStoreChangedError&) {
        throw;
    } catch (...) {
    }
    TSaveFile file(fileName);
    file.Write(parser.GetExportBytes(index, kept, TBasicMailParser::TExportForm::FailedMailCopy));
    file.Commit();
}

} // namespace

TFailedMailDump DumpFailedMails(const std::vector<TSearchResultData>& hits, const std::vector<int>& positions)
{
    TFailedMailDump dump;
    const QString folder = TFileUtils::CreateTempDirectory(QString(), QString()) + u'/';
    for (const int position : positions) {
        if (position < 0 || size_t(position) >= hits.size())
            continue;
        const TSearchResultData& hit = hits[size_t(position)];
        try {
            if (hit.Parser == nullptr)
                continue;
            const TMailIdentityCheck check(hit.Identity);
            WriteRawCopy(folder + QString::number(position) + QStringLiteral(".eml"), *hit.Parser,
                         hit.MailIndex);
            ++dump.Copied;
        } catch (const TStoreChangedError& e) {
            dump.StoreChanged.push_back(e.Message());
        } catch (...) {
            // One mail that cannot be read must not keep the others from the folder.
        }
    }
    if (dump.Copied > 0)
        dump.Folder = folder;
    else
        QDir().rmdir(folder);
    return dump;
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

// The search driver's progress told as the export run's: the failures with
// the target and the mail they belong to, and the cancel flag.
class TSearchReport : public ISearchProgress {
public:
    TSearchReport(const std::vector<TExportTarget>& targets, TExportProgress& progress, const bool& cancel)
        : FTargets(targets), FProgress(progress), FCancel(cancel)
    {
    }

    void TargetStarted(int targetPos) override
    {
        FTarget = targetPos - 1;
        FMail = -1;
    }
    void MailCountKnown(int) override {}
    void MailStarted(int mailPos) override { FMail = mailPos - 1; }
    void MailSearched(bool) override {}
    void LogError(const QString& message) override
    {
        ++Errors;
        const bool inTarget = FTarget >= 0 && size_t(FTarget) < FTargets.size();
        FProgress.SearchFailed(inTarget ? FTargets[size_t(FTarget)].GetPath() : QString(), FMail, message);
    }
    void ProcessMessages() override {}
    bool Cancelled() const override { return FCancel; }

    int Errors = 0;

private:
    const std::vector<TExportTarget>& FTargets;
    TExportProgress& FProgress;
    const bool& FCancel;
    int FTarget = -1;
    int FMail = -1;
};

} // namespace

TSearchExportResult SearchProject(const TProjectConf& project, TExportProgress& progress, const bool& cancel,
                                  int threads, const TMailParseOptions& hooks)
{
    TSearchExportResult result;
    result.Search = std::make_unique<TSearchResult>();
    const TSearchMail conditions = SearchConditionsOf(project);
    result.Search->SetSearchMail(conditions);
    TSearchReport report(*project.GetTargets(), progress, cancel);
    const TMailSourceFactory createSource = [&hooks](const TExportTarget& target) {
        return target.CreateParser(hooks);
    };
    const bool ran = RunSearch(*result.Search, *project.GetTargets(), report, createSource, threads);
    // A place the search does not have is reported once and nothing is read.
    const bool placeKnown = conditions.GetPlace() >= 0 && conditions.GetPlace() < TSearchMail::PlaceCount;
    result.SearchComplete = ran && placeKnown;
    result.SearchErrors = report.Errors;
    result.Hits = int(result.Search->GetResults()->size());
    return result;
}

TSearchExportResult SearchAndExport(const TProjectConf& project, TExportProgress& progress, const bool& cancel,
                                    int threads, const TMailParseOptions& hooks)
{
    TSearchExportResult result = SearchProject(project, progress, cancel, threads, hooks);
    if (!result.SearchComplete)
        return result;
    result.Export = RunExport(project, result.Search->GetCheckedResults(), progress, cancel);
    result.Exported = true;
    return result;
}
