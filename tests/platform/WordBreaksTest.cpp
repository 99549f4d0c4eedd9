// Words as a double click and Ctrl+Left and Ctrl+Right find them, held
// against ICU's own boundaries walked over the whole line.
#include "platform/WordBreaks.h"

#include "TestSupport.h"
#include "WordBreaksSupport.h"

#include "platform/CombiningMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace WordTest;

namespace {

// Asks about the units at `places` of line: each word against the segment
// ICU finds around it; from each place a caret stands at (the start of a
// character, or the end), each step against the nearest stop each way.
void ExpectIcuWords(TWordBreaks& words, const QString& line, const std::vector<qsizetype>& places)
{
    const std::vector<qsizetype> edges = IcuBoundaries(line);
    ASSERT_FALSE(edges.empty());
    const std::vector<qsizetype> stops = Stops(line, edges);
    for (const qsizetype at : places) {
        if (at < line.size()) {
            const auto [start, end] = SegmentHolding(edges, at);
            const TWord word = words.WordAt(line, at);
            EXPECT_EQ(line.mid(word.Start, word.End - word.Start), line.mid(start, end - start)) << "unit " << at;
            EXPECT_EQ(word.Start, start) << "unit " << at;
        }
        if (at == line.size() || !CombiningMarks::ContinuesCharacter(line, at)) {
            const auto after = std::upper_bound(stops.begin(), stops.end(), at);
            EXPECT_EQ(words.NextWordStart(line, at), after == stops.end() ? line.size() : *after)
                << "Ctrl+Right from " << at;
            const auto before = std::lower_bound(stops.begin(), stops.end(), at);
            EXPECT_EQ(words.PreviousWordStart(line, at), before == stops.begin() ? 0 : *(before - 1))
                << "Ctrl+Left from " << at;
        }
    }
}

TEST(TWordBreaks, EveryUnitOfALineGivesTheWordIcuFindsAroundIt)
{
    // One iterator for every question, as the view keeps one.
    TWordBreaks words;
    for (const TLine& row : kLines) {
        SCOPED_TRACE(row.Name);
        const QString line = row.Text();
        std::vector<qsizetype> every(size_t(line.size()) + 1);
        for (qsizetype at = 0; at <= line.size(); ++at)
            every[size_t(at)] = at;
        ExpectIcuWords(words, line, every);
    }
}

TEST(TWordBreaks, ACharacterBeyondTheBmpIsItsOwnWordNotJoinedToTheOneBefore)
{
    // Asking ICU inside a surrogate pair answered from before the pair, so
    // the character before came with it: は𠮷, 会議😀, " 👍🏽".
    struct Click {
        const char* Name;
        QString Line;
        qsizetype Word;  // where the word of the pair starts
    } const clicks[] = {
        {"は𠮷", Text(u"は\U00020BB7"), 1},
        {"会議😀", Text(u"会議\U0001F600"), 2},
        {"a blank and a thumb with a skin tone", Text(u" \U0001F44D\U0001F3FD"), 1},
        {"two flags", Text(u"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8"), 4},
    };
    TWordBreaks words;
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.Name);
        for (qsizetype at = click.Word; at < click.Line.size(); ++at) {
            EXPECT_EQ(words.WordAt(click.Line, at).Start, click.Word) << "unit " << at;
            EXPECT_EQ(words.WordAt(click.Line, at).End, click.Line.size()) << "unit " << at;
        }
    }
}

TEST(TWordBreaks, LongLinesGiveTheWordsOfTheWholeLine)
{
    // Hundreds of thousands of units, asked at places spread over them: a
    // run of Japanese far longer than ICU is handed at once, a word and a
    // run of blanks that reach from one end to the other, kanji beyond the
    // BMP without end.
    QString mixed;
    while (mixed.size() < 300'000) {
        for (const TLine& row : kLines)
            mixed += row.Text() + u' ';
    }
    QString japanese;
    while (japanese.size() < 100'000)
        japanese += Text(u"本日の会議は東京で行います明日の天気は晴れのち曇りでしょう");
    const QString farEdges = QString(100'000, u'w') + QString(100'000, u' ') + QStringLiteral("end");
    struct Long {
        const char* Name;
        QString Line;
    } const longs[] = {
        {"mixed lines joined by blanks", mixed},
        {"Japanese without a stop", japanese},
        {"one long word and one long run of blanks", farEdges},
        {"kanji beyond the BMP", Text(u"\U00020BB7").repeated(60'000)},
        {"flags", Text(u"\U0001F1EF\U0001F1F5").repeated(30'000)},
    };
    TWordBreaks words;
    for (const Long& row : longs) {
        SCOPED_TRACE(row.Name);
        std::vector<qsizetype> places;
        for (qsizetype at = 0; at < row.Line.size(); at += 997)
            places.insert(places.end(), {at, at + 1});
        places.insert(places.end(), {99'999, 100'000, 199'999, 200'000, row.Line.size() - 1, row.Line.size()});
        std::erase_if(places, [&](qsizetype at) { return at > row.Line.size(); });
        ExpectIcuWords(words, row.Line, places);
    }
}

// A line of every kind of character the word rules tell apart, in runs
// of random length: blanks and punctuation between long runs of Thai, kana
// and kanji, so that the program's windows end at every kind of place.
QString MixedLine(qsizetype size, unsigned seed)
{
    static const std::u16string_view kinds[] = {
        u"ข", u"ภาษาไทย", u"笑", u"あ", u"会議", u"テスト", u"ｶﾞ", u"\U00020BB7", u"한", u"א", u"ا",
        u" ", u"\u3000", u"\t", u"\u00A0", u"。", u"、", u"「", u"(", u"!", u"#", u"a", u"Z", u"7",
        u".", u",", u"'", u":", u"_", u"\u0301", u"\u3099", u"\u200D", u"\u200B", u"\u00AD", u"\uFE0F",
        u"\U0001F600", u"\U0001F44D\U0001F3FD", u"\U0001F1EF", u"\u2764", u"\u203C", u"\u00A9",
    };
    std::mt19937 random(seed);
    QString line;
    while (line.size() < size) {
        const std::u16string_view kind = kinds[random() % std::size(kinds)];
        // Mostly a few, now and then thousands, so that a run outlasts the
        // window.
        const int count = random() % 16 == 0 ? int(random() % 6000) : int(random() % 4);
        line += Repeat(kind, count);
    }
    return line;
}

TEST(TWordBreaks, RunsLongerThanAWindowGiveTheWordsOfTheWholeRun)
{
    // The dictionary's words in a run depend on the whole run: a Thai
    // letter over and over is one word, one kanji or kana over and over is
    // paired from the run's end, so that an odd run pairs from its second
    // character. The places asked at lie around every edge a window of the
    // run could have: 4,096 units either side, and twice that.
    QString thai;
    while (thai.size() < 20'000)
        thai += Text(u"ภาษาไทยเป็นภาษาที่");
    QString japanese;
    while (japanese.size() < 20'000)
        japanese += Text(u"本日の会議は東京で行います");
    struct Run {
        const char* Name;
        QString Line;
    } const runs[] = {
        {"20,000 of one Thai letter", Repeat(u"ข", 20'000)},
        {"Thai without a blank", thai},
        {"20,000 of one kanji", Repeat(u"笑", 20'000)},
        {"19,999 of one kanji", Repeat(u"笑", 19'999)},
        {"20,000 of one hiragana", Repeat(u"あ", 20'000)},
        {"Japanese without a stop", japanese},
        {"words, then a Thai run and a kanji run", Text(u"word ") + Repeat(u"ข", 9'000) + Text(u" 。")
                                                        + Repeat(u"笑", 9'001) + Text(u"、end")},
        {"every kind of character", MixedLine(60'000, 58)},
    };
    TWordBreaks words;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.Name);
        const qsizetype size = run.Line.size();
        std::vector<qsizetype> places{0, 1, size - 1, size};
        for (const qsizetype edge : {qsizetype(499), size / 2, size - 500}) {
            for (const qsizetype away : {0, 4'096, -4'096, 8'192, -8'192}) {
                for (const qsizetype near : {-1, 0, 1})
                    places.push_back(edge + away + near);
            }
        }
        for (qsizetype at = 0; at < size; at += 1'999)
            places.push_back(at);
        std::erase_if(places, [&](qsizetype at) { return at < 0 || at > size; });
        ExpectIcuWords(words, run.Line, places);
    }
}

} // namespace
