#pragma once

// ICU's own word boundaries, walked over a whole line straight through its
// break iterator, and the lines the word tests ask about: what the
// program's double click and Ctrl+Left and Ctrl+Right are held against.

#include <QString>
#include <QStringView>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace WordTest {

// Every boundary ICU's Japanese word iterator finds in the line, 0 and its
// size included, in order.
inline std::vector<qsizetype> IcuBoundaries(QStringView line)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status) || !words)
        return {};
    const icu::UnicodeString units(reinterpret_cast<const UChar*>(line.utf16()), int32_t(line.size()));
    words->setText(units);
    std::vector<qsizetype> edges{words->first()};
    for (int32_t edge = words->next(); edge != icu::BreakIterator::DONE; edge = words->next())
        edges.push_back(edge);
    return edges;
}

// [start, end): the segment between two boundaries that holds unit `at`.
inline std::pair<qsizetype, qsizetype> SegmentHolding(const std::vector<qsizetype>& edges, qsizetype at)
{
    for (size_t i = 1; i < edges.size(); ++i) {
        if (edges[i] > at)
            return {edges[i - 1], edges[i]};
    }
    return {at, at};
}

// Where Ctrl+Left and Ctrl+Right may stop: the line's start and end, and
// every boundary that a blank does not follow (a run of blanks is stepped
// over as editors do).
inline std::vector<qsizetype> Stops(QStringView line, const std::vector<qsizetype>& edges)
{
    std::vector<qsizetype> stops{0};
    for (const qsizetype edge : edges) {
        if (edge > 0 && edge < line.size() && !line[edge].isSpace())
            stops.push_back(edge);
    }
    if (line.size() > 0)
        stops.push_back(line.size());
    return stops;
}

struct TLine {
    const char* Name;
    std::u16string_view Units;
    QString Text() const { return QString(reinterpret_cast<const QChar*>(Units.data()), qsizetype(Units.size())); }
};

// Japanese without spaces, where only ICU's dictionary finds the words;
// characters of two units (beyond the BMP) after others, where asking ICU
// inside the pair answers for the character before; emoji of several
// characters; blanks of every kind.
inline const TLine kLines[] = {
    {"Japanese", u"本日の会議は東京で行います。"},
    {"Latin with punctuation and an apostrophe", u"hello world, it's fine."},
    {"digits: a phone number, a time, an amount, a date", u"Call 03-1234-5678 at 10:30, 1,000.50 yen, 2024年12月3日"},
    {"a combining accent", u"cafe\u0301 au lait"},
    {"a kanji beyond the BMP after hiragana", u"は\U00020BB7"},
    {"an emoji after kanji", u"会議\U0001F600"},
    {"a thumb with a skin tone after a blank", u" \U0001F44D\U0001F3FD"},
    {"a fish name beyond the BMP, then kana", u"\U00029E3Dを焼く"},
    {"emoji with and without skin tones", u"ok \U0001F600\U0001F600 \U0001F44D\U0001F44D\U0001F3FF\U0001F44B end"},
    {"flags side by side and alone", u"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8 flag \U0001F1EB\U0001F1F7"},
    {"a family joined by ZWJ", u"a \U0001F468\u200D\U0001F469\u200D\U0001F467 b"},
    {"halfwidth katakana with voiced marks", u"ｶﾞｷﾞ ﾃｽﾄ"},
    {"an ideographic space, a tab and a no-break space", u"前\u3000後\tend\u00A0x"},
    {"blanks at both ends", u"  two  words  "},
    {"empty", u""},
};

} // namespace WordTest
