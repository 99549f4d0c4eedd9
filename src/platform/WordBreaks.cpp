#include "platform/WordBreaks.h"

#include "platform/CombiningMarks.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <climits>

namespace {

// ICU's dictionary takes a run of Japanese, Chinese or Thai text whole,
// whatever is asked of it: a line of megabytes of kana and kanji would cost
// most of a second a question. Such a run is handed over only this far
// either side of the position; its words there come out as from the whole
// run, since the dictionary's choices reach a few words, never thousands of
// characters. Everything else is handed over whole: the rules look only as
// far as they need.
constexpr qsizetype kDictionaryReach = 4096;

char32_t CodePointAt(QStringView text, qsizetype at)
{
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    return text[at].unicode();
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
    const qsizetype before = at >= 2 && line[at - 1].isLowSurrogate() && line[at - 2].isHighSurrogate() ? at - 2
                                                                                                          : at - 1;
    return TakenByDictionary(CodePointAt(line, before)) && TakenByDictionary(CodePointAt(line, at));
}

// The units of the line ICU is given for a question about `at`.
struct TWindow {
    qsizetype Start = 0;
    qsizetype End = 0;
};

TWindow WindowAround(QStringView line, qsizetype at)
{
    const auto codePointStart = [&](qsizetype edge) {
        return edge > 0 && line[edge].isLowSurrogate() && line[edge - 1].isHighSurrogate() ? edge - 1 : edge;
    };
    TWindow window{0, line.size()};
    if (at > kDictionaryReach) {
        const qsizetype cut = codePointStart(at - kDictionaryReach);
        if (InsideDictionaryRun(line, cut))
            window.Start = cut;
    }
    if (line.size() - at > kDictionaryReach) {
        const qsizetype cut = codePointStart(at + kDictionaryReach);
        if (InsideDictionaryRun(line, cut))
            window.End = cut;
    }
    return window;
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

// A run of blanks is one segment for ICU, which tells it from a word only
// by its units.
bool StartsBlank(QStringView line, qsizetype at)
{
    return at < line.size() && line[at].isSpace();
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
        if (window.End - window.Start > INT32_MAX)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&Units, reinterpret_cast<const UChar*>(line.utf16() + window.Start),
                         int64_t(window.End - window.Start), &status);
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

TWord TWordBreaks::WordAt(QStringView line, qsizetype at)
{
    if (at >= line.size())
        return {line.size(), line.size()};
    // Asked from where the character starts: ICU asked inside a surrogate
    // pair answers as if asked before it.
    const qsizetype start = CombiningMarks::CharacterStart(line, at);
    const TWord single{start, CombiningMarks::CharacterEnd(line, start)};
    TIcu* icu = Icu();
    const TWindow window = WindowAround(line, start);
    icu::BreakIterator* words = icu ? icu->Over(line, window) : nullptr;
    if (!words)
        return single;
    const int32_t end = words->following(int32_t(start - window.Start));
    const int32_t begin = end == icu::BreakIterator::DONE ? end : words->preceding(end);
    if (begin == icu::BreakIterator::DONE)
        return single;
    return {CombiningMarks::CharacterStart(line, window.Start + begin), CharacterEdge(line, window.Start + end)};
}

qsizetype TWordBreaks::NextWordStart(QStringView line, qsizetype at)
{
    if (at >= line.size())
        return line.size();
    const qsizetype start = CombiningMarks::CharacterStart(line, at);
    TIcu* icu = Icu();
    const TWindow window = WindowAround(line, start);
    icu::BreakIterator* words = icu ? icu->Over(line, window) : nullptr;
    if (!words)
        return CombiningMarks::CharacterEnd(line, start);
    int32_t edge = words->following(int32_t(start - window.Start));
    while (edge != icu::BreakIterator::DONE && StartsBlank(line, window.Start + edge))
        edge = words->next();
    return edge == icu::BreakIterator::DONE ? window.End : CharacterEdge(line, window.Start + edge);
}

qsizetype TWordBreaks::PreviousWordStart(QStringView line, qsizetype at)
{
    if (at <= 0)
        return 0;
    const qsizetype start = at >= line.size() ? line.size() : CombiningMarks::CharacterStart(line, at);
    TIcu* icu = Icu();
    const TWindow window = WindowAround(line, start);
    icu::BreakIterator* words = icu ? icu->Over(line, window) : nullptr;
    if (!words)
        return start > 0 ? CombiningMarks::CharacterStart(line, start - 1) : 0;
    int32_t edge = words->preceding(int32_t(start - window.Start));
    while (edge != icu::BreakIterator::DONE && edge > 0 && StartsBlank(line, window.Start + edge))
        edge = words->previous();
    return edge == icu::BreakIterator::DONE ? window.Start
                                             : CombiningMarks::CharacterStart(line, window.Start + edge);
}
