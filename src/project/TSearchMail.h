#pragma once

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <QStringView>

#include <initializer_list>

#include <vector>

class TParsedMail;

// The search conditions: words that must all occur, words of which one must
// occur, words that must not occur, the part of the mail searched (the place)
// and an optional date range, both bounds inclusive. A plain copyable value.
class TSearchMail {
public:
    // Search places (project key PLACE), in the order of the place list.
    enum TPlace {
        PlaceHeaderAndBody = 0,  // decoded header lines, LF, body
        PlaceBody = 1,
        PlaceSubject = 2,
        PlaceFrom = 3,
        PlaceTo = 4,
        PlaceHeader = 5,  // decoded header lines (Cc and the rest only here and in 0)
    };
    static constexpr int PlaceCount = 6;

    // No words, place 0, start bound off at 0, end bound off at today
    // 23:59:59.999.
    TSearchMail();

    // Each replaces its list by the words of ParseKeyword(phrase).
    void SetKeyword(const QString& phrase);
    void SetAnyWord(const QString& phrase);
    void SetNoWord(const QString& phrase);
    // Stored unchecked: a place outside 0..PlaceCount-1 makes IsMatch and
    // GetSearchText raise std::domain_error for every mail.
    void SetPlace(int place) { FPlace = place; }
    int GetPlace() const { return FPlace; }
    // Stored as given; the caller chooses the time of day (the end of its day
    // for an end bound that takes the whole day).
    void SetStartDate(bool enabled, TDateTime date);
    void SetEndDate(bool enabled, TDateTime date);

    const QStringList& GetKeywords() const { return FAll.Words; }
    const QStringList& GetAnyWords() const { return FAny.Words; }
    const QStringList& GetNoWords() const { return FNo.Words; }

    // Whether the mail matches: every all-word and, when there are any, one
    // any-word occur, no no-word occurs (substrings after upper-casing one
    // UTF-16 unit at a time, no other folding), and the mail's date (0 when it
    // has none) lies within the enabled bounds. Raises std::domain_error
    // "SearchPlage is out of range." for a place outside 0..5, before any
    // word is tested; failures of the view pass through.
    bool IsMatch(const TParsedMail& view) const;
    // The text of the current place, as the mail has it (not upper-cased).
    // Raises std::domain_error as IsMatch does.
    QString GetSearchText(const TParsedMail& view) const;

    // The six place names in place order, for the place list.
    static std::vector<QString> GetPlaceNames();

private:
    // A word upper-cased and its matcher, made once, not per mail. A word
    // of one unit (one kana or kanji) is looked for as that unit, a scan
    // many units at a time.
    struct TUpperWord {
        QString Text;
        QStringMatcher Matcher;
    };
    // A word list with the upper-cased words compiled once, not per mail.
    struct TWordList {
        QStringList Words;
        std::vector<TUpperWord> Upper;
        // Units of the longest word, 0 for none: how far the search's
        // windows overlap.
        qsizetype Longest = 0;
        void Set(const QString& phrase);
        bool Empty() const { return Words.isEmpty(); }
    };

    static bool Occurs(const TUpperWord& word, QStringView text);
    void CheckPlace() const;
    // Whether the word conditions hold for the pieces run together as one
    // text, upper-cased a window at a time (never the whole text at once:
    // the body of a large mail would be held twice).
    bool WordsMatch(std::initializer_list<QStringView> pieces) const;

    TWordList FAll;
    TWordList FAny;
    TWordList FNo;
    int FPlace = PlaceHeaderAndBody;
    bool FStartEnabled = false;
    TDateTime FStartDate;
    bool FEndEnabled = false;
    TDateTime FEndDate;
};
