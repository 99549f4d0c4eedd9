#include "platform/WordBreaks.h"

#include "platform/CombiningMarks.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace WordBreaks {

namespace {

struct UTextClose {
    void operator()(UText* text) const { utext_close(text); }
};

} // namespace

TWord WordAt(QStringView text, qsizetype at)
{
    const TWord single{CombiningMarks::CharacterStart(text, at), CombiningMarks::CharacterEnd(text, at)};
    if (text.size() > INT32_MAX)
        return single;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextClose> units(
        utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), int64_t(text.size()), &status));
    // Made for each word asked for (a double click, never a loop); it holds
    // a reference to the units, so it goes before them.
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status) || !words || !units)
        return single;
    words->setText(units.get(), status);
    if (U_FAILURE(status))
        return single;
    const int32_t start = words->preceding(int32_t(at + 1));
    const int32_t end = words->following(int32_t(at));
    if (start == icu::BreakIterator::DONE || end == icu::BreakIterator::DONE)
        return single;
    // ICU breaks after a line or page separator even before a mark, which
    // belongs to the character before it.
    const auto characterEdge = [&](qsizetype edge) {
        return edge < text.size() && CombiningMarks::ContinuesCharacter(text, edge)
                   ? CombiningMarks::CharacterEnd(text, CombiningMarks::CharacterStart(text, edge))
                   : edge;
    };
    return {CombiningMarks::CharacterStart(text, start), characterEdge(end)};
}

} // namespace WordBreaks
