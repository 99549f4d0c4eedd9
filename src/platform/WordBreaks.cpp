#include "platform/WordBreaks.h"

#include "platform/CombiningMarks.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

namespace {

// ICU's dictionary takes a run of Japanese, Chinese or Thai text whole,
// whatever is asked of it: a megabyte of it costs about a tenth of a
// second a question. So a question is asked first of a window of the line,
// about kFirstReach units either side of the position, whose edges are put
// where ICU cuts the text by its rules alone (IcuCutsAt) when there is such
// a place near: ICU finds each boundary from the one before, and at such a
// place neither side looks at the other, so over that window its words are
// the whole line's. Where no such place is near, an edge inside a run the
// dictionary takes is cut there all the same, and then the dictionary may
// find other words than over the whole run, anywhere in the run: it pairs
// one kanji over and over from the run's end, and a Thai run without a word
// it knows is one word. Such a window is widened, by a prime number of
// units at least its reach each time, until two windows in a row give the
// same answer and no cut edge of either is part of it, or no edge is cut
// any more. Cuts a prime number of units apart give the same answer by
// chance only in a run repeating with that period. A window at least
// doubles each time, so a question costs at most a few passes of ICU over
// the line. Everything else is handed over whole: the rules look only as
// far as they need.
constexpr qsizetype kFirstReach = 4096;

// The code point that ends at unit `at` (> 0).
char32_t CodePointBefore(QStringView text, qsizetype at)
{
    return at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate()
               ? QChar::surrogateToUcs4(text[at - 2], text[at - 1])
               : text[at - 1].unicode();
}

// Whether ICU's word rules hand the character to a dictionary: ideographs,
// kana, and the scripts written without spaces (Thai, Lao, Khmer...).
bool TakenByDictionary(char32_t codePoint)
{
    const UChar32 c = UChar32(codePoint);
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA
           || u_getIntPropertyValue(c, UCHAR_WORD_BREAK) == U_WB_KATAKANA
           || u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_COMPLEX_CONTEXT;
}

// Whether `at` lies between two characters of a run the dictionary takes.
bool InsideDictionaryRun(QStringView line, qsizetype at)
{
    if (at <= 0 || at >= line.size() || CombiningMarks::ContinuesCharacter(line, at))
        return false;
    return TakenByDictionary(CodePointBefore(line, at))
           && TakenByDictionary(CombiningMarks::CodePointAt(line, at));
}

// A run of blanks is one segment for ICU, which tells it from a word only
// by its units.
bool StartsBlank(QStringView line, qsizetype at)
{
    return at < line.size() && line[at].isSpace();
}

// Whether ICU's word rules break at `at` (0 < at < size) whatever comes
// before and after it, looking no further than the character on either
// side: after a blank, or a punctuation mark or symbol that no word rule
// and no dictionary takes (not a letter, digit, kana, ideograph, Hangul or
// emoji), before a character that is no mark or joiner, which ICU keeps
// with the character before it. ICU then finds the same boundaries in the
// text before `at` alone, and in the text after it alone, as in the whole
// line; the tests hold every answer given over windows cut here against
// ICU over the whole line. Nor may a blank follow, which ICU would keep
// with a blank before it, and which Ctrl+Left and Ctrl+Right step over to
// whatever comes after it, maybe beyond the window.
bool IcuCutsAt(QStringView line, qsizetype at)
{
    if (CombiningMarks::ContinuesCharacter(line, at))
        return false;
    const UChar32 before = UChar32(CodePointBefore(line, at));
    const int32_t rule = u_getIntPropertyValue(before, UCHAR_WORD_BREAK);
    if ((rule != U_WB_OTHER && rule != U_WB_WSEGSPACE) || TakenByDictionary(char32_t(before))
        || u_hasBinaryProperty(before, UCHAR_IDEOGRAPHIC) || u_hasBinaryProperty(before, UCHAR_EMOJI)
        || u_hasBinaryProperty(before, UCHAR_EXTENDED_PICTOGRAPHIC)
        || u_getIntPropertyValue(before, UCHAR_HANGUL_SYLLABLE_TYPE) != U_HST_NOT_APPLICABLE)
        return false;
    const int32_t next =
        u_getIntPropertyValue(UChar32(CombiningMarks::CodePointAt(line, at)), UCHAR_WORD_BREAK);
    return !StartsBlank(line, at) && next != U_WB_EXTEND && next != U_WB_FORMAT && next != U_WB_ZWJ;
}

// One end of the units ICU is given, and whether ICU finds there what it
// finds over the whole line: the line's end or a place IcuCutsAt.
struct TEdge {
    qsizetype At = 0;
    bool Exact = true;
};

// The edge before (side -1) or after (side 1) `start` for a window of
// `reach`: the place ICU cuts at nearest to `reach` units away, looked for
// out to twice as far and in to `searched` units away (where the window
// before looked); else a cut inside a run the dictionary takes, there; else
// the line's end.
TEdge EdgeOf(QStringView line, qsizetype start, int side, qsizetype reach, qsizetype searched)
{
    const qsizetype lineEnd = side < 0 ? 0 : line.size();
    const qsizetype room = side < 0 ? start : line.size() - start;
    if (reach >= room)
        return {lineEnd, true};
    const auto place = [&](qsizetype distance) { return start + side * distance; };
    for (qsizetype distance = reach; distance < std::min(2 * reach, room); ++distance) {
        if (IcuCutsAt(line, place(distance)))
            return {place(distance), true};
    }
    for (qsizetype distance = reach - 1; distance > searched; --distance) {
        if (IcuCutsAt(line, place(distance)))
            return {place(distance), true};
    }
    // Cut at a character's start, the window only growing by it.
    qsizetype cut = place(reach);
    if (side < 0) {
        cut = CombiningMarks::CharacterStart(line, cut);
    } else {
        while (cut < line.size() && CombiningMarks::ContinuesCharacter(line, cut))
            ++cut;
    }
    return InsideDictionaryRun(line, cut) ? TEdge{cut, false} : TEdge{lineEnd, true};
}

// The units of the line ICU is given for a question.
struct TWindow {
    TEdge Start;
    TEdge End;

    bool Exact() const { return Start.Exact && End.Exact; }
    // Whether the answer starts or ends at an edge that is not Exact.
    bool CutEdgeOf(TWord answer) const
    {
        const auto cut = [&](qsizetype at) {
            return (!Start.Exact && at == Start.At) || (!End.Exact && at == End.At);
        };
        return cut(answer.Start) || cut(answer.End);
    }
};

bool IsPrime(qsizetype n)
{
    for (qsizetype d = 2; d * d <= n; ++d) {
        if (n % d == 0)
            return false;
    }
    return n > 1;
}

qsizetype PrimeFrom(qsizetype n)
{
    while (!IsPrime(n))
        ++n;
    return n;
}

// ICU breaks after a line or paragraph separator even before a mark, which
// belongs to the character before it: such an edge moves on to the
// character's end.
qsizetype CharacterEdge(QStringView line, qsizetype edge)
{
    if (edge < line.size() && CombiningMarks::ContinuesCharacter(line, edge))
        return CombiningMarks::CharacterEnd(line, CombiningMarks::CharacterStart(line, edge));
    return edge;
}

} // namespace

struct TWordBreaks::TIcu {
    std::unique_ptr<icu::BreakIterator> Words;
    UText Units = UTEXT_INITIALIZER;

    ~TIcu() { utext_close(&Units); }

    // The iterator over the window's units, read in place; null when ICU
    // refuses them. The units must outlive the question.
    icu::BreakIterator* Over(QStringView line, TWindow window)
    {
        if (window.End.At - window.Start.At > INT32_MAX)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&Units, reinterpret_cast<const UChar*>(line.utf16() + window.Start.At),
                         int64_t(window.End.At - window.Start.At), &status);
        if (U_FAILURE(status))
            return nullptr;
        Words->setText(&Units, status);
        return U_SUCCESS(status) ? Words.get() : nullptr;
    }
};

TWordBreaks::TWordBreaks() = default;
TWordBreaks::~TWordBreaks() = default;
TWordBreaks::TWordBreaks(TWordBreaks&&) noexcept = default;
TWordBreaks& TWordBreaks::operator=(TWordBreaks&&) noexcept = default;

TWordBreaks::TIcu* TWordBreaks::Icu()
{
    if (FIcu)
        return FIcu.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status) || !words)
        return nullptr;
    FIcu = std::make_unique<TIcu>();
    FIcu->Words = std::move(words);
    return FIcu.get();
}

template <typename TQuestion>
TWord TWordBreaks::Ask(QStringView line, qsizetype start, TWord fallback, TQuestion question)
{
    TIcu* icu = Icu();
    if (!icu)
        return fallback;
    qsizetype reach = kFirstReach;
    TWindow window{EdgeOf(line, start, -1, reach, 0), EdgeOf(line, start, 1, reach, 0)};
    std::optional<std::pair<TWindow, TWord>> before;
    for (;;) {
        icu::BreakIterator* words = icu->Over(line, window);
        if (!words)
            return fallback;
        const TWord answer = question(*words, window.Start.At, window.End.At);
        if (window.Exact())
            return answer;
        if (before && before->second.Start == answer.Start && before->second.End == answer.End
            && !before->first.CutEdgeOf(answer) && !window.CutEdgeOf(answer))
            return answer;
        before.emplace(window, answer);
        // A cut edge had no place ICU cuts at within twice the reach.
        const qsizetype searched = 2 * reach;
        reach += PrimeFrom(reach);
        if (!window.Start.Exact)
            window.Start = EdgeOf(line, start, -1, reach, searched);
        if (!window.End.Exact)
            window.End = EdgeOf(line, start, 1, reach, searched);
    }
}

TWord TWordBreaks::WordAt(QStringView line, qsizetype at)
{
    if (at >= line.size())
        return {line.size(), line.size()};
    // Asked from where the character starts: ICU asked inside a surrogate
    // pair answers as if asked before it.
    const qsizetype start = CombiningMarks::CharacterStart(line, at);
    const TWord single{start, CombiningMarks::CharacterEnd(line, start)};
    return Ask(line, start, single, [&](icu::BreakIterator& words, qsizetype offset, qsizetype) {
        const int32_t end = words.following(int32_t(start - offset));
        const int32_t begin = end == icu::BreakIterator::DONE ? end : words.preceding(end);
        if (begin == icu::BreakIterator::DONE)
            return single;
        return TWord{CombiningMarks::CharacterStart(line, offset + begin), CharacterEdge(line, offset + end)};
    });
}

qsizetype TWordBreaks::NextWordStart(QStringView line, qsizetype at)
{
    if (at >= line.size())
        return line.size();
    const qsizetype start = CombiningMarks::CharacterStart(line, at);
    const qsizetype after = CombiningMarks::CharacterEnd(line, start);
    return Ask(line, start, {after, after}, [&](icu::BreakIterator& words, qsizetype offset, qsizetype end) {
        int32_t edge = words.following(int32_t(start - offset));
        while (edge != icu::BreakIterator::DONE && StartsBlank(line, offset + edge))
            edge = words.next();
        const qsizetype stop = edge == icu::BreakIterator::DONE ? end : CharacterEdge(line, offset + edge);
        return TWord{stop, stop};
    }).Start;
}

qsizetype TWordBreaks::PreviousWordStart(QStringView line, qsizetype at)
{
    if (at <= 0)
        return 0;
    const qsizetype start = at >= line.size() ? line.size() : CombiningMarks::CharacterStart(line, at);
    const qsizetype before = start > 0 ? CombiningMarks::CharacterStart(line, start - 1) : 0;
    return Ask(line, start, {before, before}, [&](icu::BreakIterator& words, qsizetype offset, qsizetype) {
        int32_t edge = words.preceding(int32_t(start - offset));
        while (edge != icu::BreakIterator::DONE && edge > 0 && StartsBlank(line, offset + edge))
            edge = words.previous();
        const qsizetype stop =
            edge == icu::BreakIterator::DONE ? offset : CombiningMarks::CharacterStart(line, offset + edge);
        return TWord{stop, stop};
    }).Start;
}
