#pragma once

#include "project/TSearchMail.h"
#include "project/TSearchResult.h"

#include <QString>

#include <memory>
#include <vector>

class TProjectConf;

// What a search-and-export run tells the one who drives it: the export
// window binds these to its controls, the export tool prints them. Every
// callback has a default, so a driver overrides only what it shows.
class TExportProgress {
public:
    TExportProgress() = default;
    TExportProgress(const TExportProgress&) = delete;
    TExportProgress& operator=(const TExportProgress&) = delete;
    virtual ~TExportProgress();

    // The search could not read a store (mailIndex -1) or one of its mails.
    // The search goes on with the next mail or store.
    virtual void SearchFailed(const QString& targetPath, int mailIndex, const QString& message);
    // Before the mail at position (0-based) of count is exported, after the
    // cancel flag was tested: the place to show progress and let pending
    // window events run.
    virtual void MailStarting(int position, int count);
    // The mail at position raised Exception with message. True goes on with
    // the next mail (the default), false stops the run unfinished.
    virtual bool MailFailed(int position, const TSearchResultData& hit, const QString& message);
};

// How an export run ended. Only a complete run called FinishExport.
enum class TExportEnd {
    Complete,   // every hit was handed to the exporter, then FinishExport
    Cancelled,  // the cancel flag was set at the start of a mail
    Stopped,    // MailFailed answered false
};

struct TExportRunResult {
    TExportEnd End = TExportEnd::Complete;
    int Exported = 0;                  // mails exported without failure
    std::vector<int> FailedPositions;  // positions in the hit list, ascending
};

// One export run: the project's exporter (TProjectConf::CreateExporter)
// gets every hit in order, then FinishExport once; the exporter is deleted
// however the run ends, without FinishExport when cancelled or stopped.
// cancel is tested at the start of each mail, so a mail under way is
// finished. An Exception from one mail goes to MailFailed; any other
// exception, and whatever CreateExporter or FinishExport raises, ends the
// run and reaches the caller.
TExportRunResult RunExport(const TProjectConf& project, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel);

// The project's conditions as the search command takes them: the three
// phrases, the place, the start bound from 00:00 of its day and the end
// bound to 23:59:59.999 of its day.
TSearchMail SearchConditionsOf(const TProjectConf& project);

struct TSearchExportResult {
    // The search with its hits; its sources stay open while it lives.
    std::unique_ptr<TSearchResult> Search;
    int Hits = 0;
    int SearchErrors = 0;         // stores and mails the search could not read
    bool SearchComplete = false;  // false when cancelled or the place cannot be searched
    bool Exported = false;        // RunExport ran; Export is valid
    TExportRunResult Export;
};

// The project's search over its targets in order (nothing is exported). A
// store or mail that cannot be read goes to SearchFailed and the search goes
// on; a place outside 0..5 is reported once, reading nothing. cancel is
// tested before each store and each mail.
TSearchExportResult SearchProject(const TProjectConf& project, TExportProgress& progress, const bool& cancel);

// SearchProject, then, when it ran to its end, RunExport over every hit.
// Raises what RunExport raises.
TSearchExportResult SearchAndExport(const TProjectConf& project, TExportProgress& progress, const bool& cancel);
