#pragma once

#include "project/TSearchMail.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class TBasicMailParser;

// One hit of a search: what the result grid shows, and where the mail is.
// Holds no mail: the preview and the export ask Parser for mail MailIndex.
struct TSearchResultData {
    QString From;
    QString To;
    QString Subject;
    QString Date;  // "yyyy/mm/dd hh:nn:ss" local time; "" when the mail has no usable date
    QStringList AttachmentNames;
    int MailIndex = 0;
    // Borrowed from the search run that found the hit; valid while the run lives.
    TBasicMailParser* Parser = nullptr;
    bool Checked = true;
};

// One search: the mail sources read (owned), the position in the current
// source, a copy of the conditions and the hits in the order found. The
// caller steps it one mail at a time:
//   SetSearchMail; for each target: AddParser, then while HasNext: SearchNext.
// Not copyable; the hits die with the run.
class TSearchResult {
public:
    TSearchResult();
    TSearchResult(const TSearchResult&) = delete;
    TSearchResult& operator=(const TSearchResult&) = delete;
    ~TSearchResult();

    void SetSearchMail(const TSearchMail& conditions);
    const TSearchMail& GetSearchMail() const { return FConditions; }
    // Takes the source over and makes it the current one, before its first
    // mail; earlier sources stay owned, since their hits point at them.
    void AddParser(std::unique_ptr<TBasicMailParser> parser);
    // Whether the current source has a mail after the current one; false
    // without a source. Asks the source for its count at every call, so a
    // store that cannot be read raises its Exception here.
    bool HasNext();
    // Moves to the next mail (before anything can fail, so a mail that fails
    // is skipped by the next call), reads it without writing attachments,
    // appends a hit when it matches, and returns whether it did. Raises what
    // the source or the conditions raise (std::domain_error for a place
    // outside 0..5); raises Exception without moving when there is no source.
    bool SearchNext();

    // Builds mail index of source, tests it against the conditions and gives
    // its hit record when it matches, touching nothing of the run: safe on
    // several threads at once (see TBasicMailParser). Raises as SearchNext.
    std::optional<TSearchResultData> TestMail(TBasicMailParser& source, int index) const;
    // Appends a hit TestMail gave, in the order the mails were read.
    void AppendHit(TSearchResultData hit) { FResults.push_back(std::move(hit)); }

    // The hits, owned by the run; records may be changed in place (Checked).
    // A deque: a search over a store of millions of mails may keep a record
    // for each, and a vector would hold its old and its new buffer at once
    // every time it grew.
    std::deque<TSearchResultData>* GetResults() { return &FResults; }
    void CheckAll();
    void UncheckAll();
    // Copies of the checked hits in hit order (valid while the run lives).
    std::vector<TSearchResultData> GetCheckedResults() const;

private:
    std::deque<TSearchResultData> FResults;
    TBasicMailParser* FCurrent = nullptr;
    int FMailIndex = -1;
    TSearchMail FConditions;
    std::vector<std::unique_ptr<TBasicMailParser>> FParsers;
};
