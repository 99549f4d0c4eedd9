#include "project/TSearchDriver.h"

#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/TSearchResult.h"

namespace {

// What a condition with a place outside the list fails every mail with; the
// search logs it once instead.
const QString PlaceOutOfRangeMessage = QStringLiteral("SearchPlage is out of range.");

// Steps the run through its current source. False when cancelled.
bool SearchSource(TSearchResult& run, TBasicMailParser& source, ISearchProgress& progress)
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

    for (int mailPos = 1;; ++mailPos) {
        bool hasNext = false;
        try {
            hasNext = run.HasNext();
        } catch (const std::exception& e) {
            progress.LogError(FailureText(e));
        }
        if (!hasNext)
            return true;
        progress.MailStarted(mailPos);
        try {
            progress.MailSearched(run.SearchNext());
            progress.ProcessMessages();
        } catch (const std::exception& e) {
            progress.LogError(FailureText(e));
        }
        if (progress.Cancelled())
            return false;
    }
}

} // namespace

ISearchProgress::~ISearchProgress() = default;

QString FailureText(const std::exception& e)
{
    if (const auto* exception = dynamic_cast<const Exception*>(&e))
        return exception->Message();
    return QString::fromUtf8(e.what());
}

bool RunSearch(TSearchResult& run, const std::vector<TExportTarget>& targets,
               ISearchProgress& progress, const TMailSourceFactory& createSource)
{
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
        if (!SearchSource(run, source, progress))
            return false;
    }
    return true;
}
