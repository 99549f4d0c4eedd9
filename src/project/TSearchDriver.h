#pragma once

#include "platform/Exception.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TBasicMailParser;
class TExportTarget;
class TSearchResult;

// What a search shows while it runs: the window implements it, tests fake it.
// Every call comes from the thread that runs the search.
class ISearchProgress {
public:
    virtual ~ISearchProgress();

    // Target targetPos (from 1) has its source in the run; its count is next.
    virtual void TargetStarted(int targetPos) = 0;
    // The current target holds mailCount mails.
    virtual void MailCountKnown(int mailCount) = 0;
    // Mail mailPos (from 1) of the current target is read next.
    virtual void MailStarted(int mailPos) = 0;
    // The mail was searched; hit when a record was appended to the run.
    virtual void MailSearched(bool hit) = 0;
    // A target or one mail failed; the search goes on.
    virtual void LogError(const QString& message) = 0;
    // Lets the window handle what is pending; Cancelled() is asked after it.
    virtual void ProcessMessages() = 0;
    virtual bool Cancelled() const = 0;
};

// Makes the mail source of a target (TExportTarget::CreateParser by default).
using TMailSourceFactory =
    std::function<std::unique_ptr<TBasicMailParser>(const TExportTarget&)>;

// How many threads build mails when none is named: one per core.
int DefaultSearchThreads();

// Runs a search over targets into run, whose conditions are set: each
// target's source is handed to the run and stepped one mail at a time. A
// target whose count fails and a mail that fails are logged, and the search
// goes on; a place outside the list is logged once and nothing is read.
// Returns false when progress.Cancelled() stopped it, true otherwise.
// Raises what the source factory raises (the run keeps the earlier sources).
// With threads above 1, mails are built and tested on that many worker
// threads, a few at a time ahead of the calling thread, which still records
// the hits, reports progress and delivers header warnings in the order of the
// mails: the outcome is the one-thread outcome, mail for mail. Pitfall:
// targets must not change while it runs (the window's commands that would
// change them are disabled).
bool RunSearch(TSearchResult& run, const std::vector<TExportTarget>& targets,
               ISearchProgress& progress, const TMailSourceFactory& createSource = {},
               int threads = 1);
