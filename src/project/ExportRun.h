#pragma once

#include "mail/BasicMail.h"
#include "project/TSearchMail.h"
#include "project/TSearchResult.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TBasicExpoter;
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
    // The mail at position could not be read as the search read it: store
    // was changed, or the mail removed or marked deleted, since the search
    // (TStoreChangedError). Answered as MailFailed; MailFailed by default.
    virtual bool MailStoreChanged(int position, const TSearchResultData& hit, const QString& store,
                                  const QString& message);
    // The mail at position was exported, but its text had characters the
    // output's code page cannot hold, written as "?".
    virtual void MailLostCharacters(int position, const TSearchResultData& hit);
};

// How an export run ended. Only a complete run called FinishExport.
enum class TExportEnd {
    Complete,   // every hit was handed to the exporter, then FinishExport
    Cancelled,  // the cancel flag was set at the start of a mail
    Stopped,    // MailFailed answered false
    Failed,     // the exporter could not be made, started (its output held by
                // another run) or finished, or a mail failed in a way no
                // exporter reports (not an Exception)
};

struct TExportRunResult {
    TExportEnd End = TExportEnd::Complete;
    int Exported = 0;                  // mails exported without failure, also
                                       // when FinishExport failed afterwards
                                       // (unless it threw their output away)
    std::vector<int> FailedPositions;  // positions in the hit list, ascending
    // Those of FailedPositions whose store changed since the search
    // (MailStoreChanged), ascending, and the stores, each once, in the
    // order they failed.
    std::vector<int> StoreChangedPositions;
    QStringList ChangedStores;
    // Exported mails whose text had characters the code page cannot hold
    // (written as "?"; UTF-8 keeps them), positions ascending.
    std::vector<int> LostCharacterPositions;
    QString Error;                     // Failed: the text of what ended the run

    // The one end a caller may report as success: complete, no mail failed.
    bool Succeeded() const { return End == TExportEnd::Complete && FailedPositions.empty(); }
};

// One export run: the project's exporter (TProjectConf::CreateExporter)
// gets every hit in order (none when ExportSettingsProblem finds one: the run
// is Failed with its message), then FinishExport once; the exporter is deleted
// however the run ends, without FinishExport unless complete. cancel is
// tested at the start of each mail, so a mail under way is finished. An
// Exception from one mail goes to MailFailed; any other exception from a
// mail, and whatever CreateExporter or FinishExport raises, ends the run as
// Failed with its text in Error. Raises nothing: a window can show the
// failure once the run has returned.
TExportRunResult RunExport(const TProjectConf& project, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel);

// What the end of a run says when mails lost characters to Shift_JIS:
// how many, and that UTF-8 keeps them.
QString LostCharactersNotice(int mails);

// Makes the exporter of one run (the caller then owns it).
using TExporterMaker = std::function<std::unique_ptr<TBasicExpoter>()>;
// RunExport with the exporter createExporter makes.
TExportRunResult RunExport(const TExporterMaker& createExporter, const std::vector<TSearchResultData>& hits,
                           TExportProgress& progress, const bool& cancel);

// What DumpFailedMails did.
struct TFailedMailDump {
    // The folder with a trailing "/", or "" when no mail was copied (an
    // empty folder is not left behind).
    QString Folder;
    int Copied = 0;
    // Why each mail whose store changed since the search was not copied
    // (TStoreChangedError's text), in position order.
    QStringList StoreChanged;
};

// Writes the stored form of each hit at positions as "<position>.eml" into a
// new private folder (mode 0700) in the user's temporary folder
// (TBasicMailParser::GetExportBytes as a FailedMailCopy: the lines each
// ended by CR LF, parts that are bytes as stored, and a mail that ends in
// such a part as the store holds it). Each file is written whole or not at
// all: a mail that cannot be read or written is skipped. Raises Exception
// when the folder cannot be made.
TFailedMailDump DumpFailedMails(const std::vector<TSearchResultData>& hits, const std::vector<int>& positions);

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

// The project's search over its targets in order, through the search
// driver (RunSearch) on threads threads; nothing is exported. A store or mail
// that cannot be read goes to SearchFailed and the search goes on; a place
// outside 0..5 is reported once, reading nothing. cancel is tested between
// mails. The sources hand the header warning and listing pump of hooks to
// their mails. Raises what making a target's source raises.
TSearchExportResult SearchProject(const TProjectConf& project, TExportProgress& progress, const bool& cancel,
                                  int threads = 1, const TMailParseOptions& hooks = {});

// SearchProject, then, when it ran to its end, RunExport over every hit.
// Raises what SearchProject raises.
TSearchExportResult SearchAndExport(const TProjectConf& project, TExportProgress& progress, const bool& cancel,
                                    int threads = 1, const TMailParseOptions& hooks = {});
