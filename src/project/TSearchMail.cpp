/*
 * Implements the search conditions: the setters fill three word lists, each parsed once and
 * upper-cased with a matcher per word, plus a place and two date bounds. IsMatch checks the place
 * and hands that place's texts to WordsMatch as pieces, so header and body are never joined into
 * one string. It then applies the enabled date bounds. WordsMatch upper-cases the pieces a window
 * at a time through UpperRange and records, list by list, which words have been seen.
 */
#include "project/TSearchMail.h"

#include "project/ParseKeyword.h"
#include "project/TParsedMail.h"
#include "text/StringUtility.Case.h"

#include <QVarLengthArray>

#include <algorithm>
#include <stdexcept>

namespace {

// The result has text's length and is left uninitialized, relying on UpperCasePerUnit writing one
// unit for each unit of text.
QString Upper(const QString& text)
{
    QString upper(text.size(), Qt::Uninitialized);
    UpperCasePerUnit(text, upper.data());
    return upper;
}

// Used both by GetSearchText and as the middle piece IsMatch passes, so both see the same text for
// PlaceHeaderAndBody.
const QString HeaderBodySeparator = QStringLiteral("\n");

// Units of the searched text upper-cased and searched at a time: a large
// body is read through a window this size, each window starting where the
// one before ended, less the units a word could have begun in.
constexpr qsizetype kSearchWindowUnits = 64 * 1024;

// Upper-cases units [from, from + size) of the pieces run together into out.
void UpperRange(std::initializer_list<QStringView> pieces, qsizetype from, qsizetype size, QChar* out)
{
    // Pieces wholly before from only shrink from; the first piece reached is read from offset
    // from, later ones from 0. Example: pieces of 10, 1 and 100 units, from 8, size 5 give two
    // units of the first, the separator, then two of the third.
    for (const QStringView piece : pieces) {
        if (size == 0)
            return;
        if (from >= piece.size()) {
            from -= piece.size();
            continue;
        }
        const qsizetype take = std::min(size, piece.size() - from);
        UpperCasePerUnit(piece.sliced(from, take), out);
        out += take;
        size -= take;
        from = 0;
    }
}

} // namespace

// A one-unit word is found by a plain character scan, without the matcher.
bool TSearchMail::Occurs(const TUpperWord& word, QStringView text)
{
    return word.Text.size() == 1 ? text.indexOf(word.Text.front()) >= 0
                                 : word.Matcher.indexIn(text) >= 0;
}

void TSearchMail::TWordList::Set(const QString& phrase)
{
    Words = ParseKeyword(phrase);
    Upper.clear();
    Upper.reserve(size_t(Words.size()));
    Longest = 0;
    for (const QString& word : Words) {
        const QString upper = ::Upper(word);
        Upper.push_back({upper, QStringMatcher(upper, Qt::CaseSensitive)});
        // Upper-casing keeps one unit per unit, so this is also the original word's length.
        Longest = std::max(Longest, upper.size());
    }
}

// Adds today's day value and the day fraction for 23:59:59.999.
TSearchMail::TSearchMail()
    : FEndDate(TDateTime(TDateTime::Today().Value() + TDateTime::EncodeTime(23, 59, 59, 999).Value()))
{
}

void TSearchMail::SetKeyword(const QString& phrase)
{
    FAll.Set(phrase);
}

void TSearchMail::SetAnyWord(const QString& phrase)
{
    FAny.Set(phrase);
}

void TSearchMail::SetNoWord(const QString& phrase)
{
    FNo.Set(phrase);
}

void TSearchMail::SetStartDate(bool enabled, TDateTime date)
{
    FStartEnabled = enabled;
    FStartDate = date;
}

void TSearchMail::SetEndDate(bool enabled, TDateTime date)
{
    FEndEnabled = enabled;
    FEndDate = date;
}

std::vector<QString> TSearchMail::GetPlaceNames()
{
    return {QStringLiteral("本文＋ヘッダ"), QStringLiteral("本文のみ"), QStringLiteral("件名のみ"),
            QStringLiteral("送信者のみ"), QStringLiteral("宛先のみ"), QStringLiteral("ヘッダのみ")};
}

void TSearchMail::CheckPlace() const
{
    // Not the program's Exception on purpose: callers tell a place that an
    // edited project file carried apart from a mail that cannot be read.
    if (FPlace < 0 || FPlace >= PlaceCount)
        throw std::domain_error("SearchPlage is out of range.");
}

QString TSearchMail::GetSearchText(const TParsedMail& view) const
{
    CheckPlace();
    // The default also serves PlaceHeader, since CheckPlace has already rejected every other
    // value.
    switch (FPlace) {
    case PlaceHeaderAndBody:
        return view.GetHeaderLines() + HeaderBodySeparator + view.GetBody();
    case PlaceBody:
        return view.GetBody();
    case PlaceSubject:
        return view.GetSubject();
    case PlaceFrom:
        return view.GetFrom();
    case PlaceTo:
        return view.GetTo();
    default:
        return view.GetHeaderLines();
    }
}

bool TSearchMail::WordsMatch(std::initializer_list<QStringView> pieces) const
{
    // Windows overlap by longest - 1 units, so a word that crosses a window's end lies whole in
    // the next one; the floor of 1 keeps the step at kSearchWindowUnits when no list has words.
    const qsizetype longest = std::max({qsizetype(1), FAll.Longest, FAny.Longest, FNo.Longest});
    qsizetype total = 0;
    for (const QStringView piece : pieces)
        total += piece.size();
    // Which words were found so far, list by list.
    using TFound = QVarLengthArray<char, 16>;
    TFound all(FAll.Upper.size(), 0);
    TFound any(FAny.Upper.size(), 0);
    TFound no(FNo.Upper.size(), 0);
    // A word is searched only until it is found; its flag then stays set for later windows.
    const auto look = [](const std::vector<TUpperWord>& words, TFound& found, QStringView text) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (!found[qsizetype(i)])
                found[qsizetype(i)] = Occurs(words[i], text);
        }
    };
    QString window;
    for (qsizetype start = 0;; start += kSearchWindowUnits) {
        // Example: total 100000, longest 5: the first window covers units 0 to 65539, the second
        // starts at 65536 with 34464 units and reaches the end. An empty text gives one empty
        // window.
        const qsizetype size = std::min(total - start, kSearchWindowUnits + longest - 1);
        window.resize(size);
        UpperRange(pieces, start, size, window.data());
        look(FAll.Upper, all, window);
        look(FAny.Upper, any, window);
        look(FNo.Upper, no, window);
        // One no-word found ends the search at once, whatever later windows hold.
        if (std::find(no.begin(), no.end(), 1) != no.end())
            return false;
        if (start + size >= total)
            break;
    }
    // An empty all-list passes; an empty any-list passes too.
    return std::find(all.begin(), all.end(), 0) == all.end()
        && (any.empty() || std::find(any.begin(), any.end(), 1) != any.end());
}

bool TSearchMail::IsMatch(const TParsedMail& view) const
{
    CheckPlace();
    // With all three lists empty no text is read; only the dates decide.
    if (!FAll.Empty() || !FAny.Empty() || !FNo.Empty()) {
        bool match = false;
        switch (FPlace) {
        case PlaceHeaderAndBody: {
            const QString header = view.GetHeaderLines();
            const QString body = view.GetBody();
            // The strings are held here because the views passed to WordsMatch point into them.
            match = WordsMatch({header, HeaderBodySeparator, body});
            break;
        }
        case PlaceBody:
            match = WordsMatch({view.GetBody()});
            break;
        case PlaceSubject:
            match = WordsMatch({view.GetSubject()});
            break;
        case PlaceFrom:
            match = WordsMatch({view.GetFrom()});
            break;
        case PlaceTo:
            match = WordsMatch({view.GetTo()});
            break;
        default:
            match = WordsMatch({view.GetHeaderLines()});
            break;
        }
        if (!match)
            return false;
    }
    if (FStartEnabled || FEndEnabled) {
        // A mail without a usable date counts as day 0 (1899-12-30).
        const TDateTime date = view.GetDate();
        if (FStartEnabled && FStartDate > date)
            return false;
        if (FEndEnabled && FEndDate < date)
            return false;
    }
    return true;
}
