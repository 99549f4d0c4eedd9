#pragma once

#include "mail/stores/BasicMailParser.h"
#include "project/TSearchMail.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TParsedMail;

// What the grid, the preview and the export's failure report show of one
// hit. Not kept with the hit: read again from its mail when shown, so a
// search that keeps a record for each of millions of mails stays small.
struct THitTexts {
    QString From;
    QString To;
    QString Subject;
    QString Date;  // "yyyy/mm/dd hh:nn:ss" local time; "" when the mail has no usable date
    QStringList AttachmentNames;
    // Why the mail could not be read again (its store changed or went away
    // since the search); the other texts are then empty and the grid shows
    // the row as failed.
    QString Error;
};

// One hit of a search: where the mail is, what identifies it and the user's
// check mark, 32 bytes. Holds no mail and no text: the grid, the preview
// and the export ask Parser for mail MailIndex under a TMailIdentityCheck of
// Identity, so that a store changed since the search gives that hit's error
// and never another mail, and a mail of another size is refused before it
// is read.
struct TSearchResultData {
    // Borrowed from the search run that found the hit; valid while the run lives.
    TBasicMailParser* Parser = nullptr;
    // The mail's size and hash as the search read it; not Known() when its
    // reader reports none (nothing is then checked).
    TMailIdentity Identity;
    int MailIndex = 0;
    bool Checked = true;
    // Whether the mail has attachment names: the grid's clip without reading it.
    bool HasAttachments = false;
};

// The texts of a hit as the search saw them in view.
THitTexts HitTextsOf(const TParsedMail& view);
// The texts of hit, its mail built again without writing attachments.
// Header warnings were shown when the search read the mail and are not
// shown again; a mail that can no longer be read, or is no longer the mail
// the search read, gives empty texts and the reason in Error.
THitTexts ReadHitTexts(const TSearchResultData& hit);
// The mail of hit built again (attachments written into attachmentFolder
// unless it is empty), checked against what the search read: raises
// TStoreChangedError when its store changed or its mail went away since,
// before any attachment is written, and what the reader raises.
std::unique_ptr<TBasicMail> ReadHitMail(const TSearchResultData& hit, const QString& attachmentFolder);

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
    // The texts of hit position, read again from its mail (ReadHitTexts)
    // and kept for the last few hundred positions asked, since a grid asks
    // each visible cell many times. Empty texts for a position out of range.
    // The reference is valid until the next call.
    const THitTexts& GetHitTexts(size_t position);
    // Keeps error as the texts of hit position: a later read of its mail
    // (the preview) found its store changed, so the row is shown failed
    // like one the grid read so, not with the texts kept from before.
    void SetHitFailed(size_t position, const QString& error);

private:
    // Keeps texts for position (not kept yet), letting the oldest go.
    const THitTexts& KeepHitTexts(size_t position, THitTexts texts);

    std::deque<TSearchResultData> FResults;
    TBasicMailParser* FCurrent = nullptr;
    int FMailIndex = -1;
    TSearchMail FConditions;
    std::vector<std::unique_ptr<TBasicMailParser>> FParsers;
    // GetHitTexts' texts by hit position, oldest first in FTextOrder.
    std::unordered_map<size_t, THitTexts> FTexts;
    std::deque<size_t> FTextOrder;
    THitTexts FNoTexts;
};
