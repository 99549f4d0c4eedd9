/*
 * Walks EmojiSequences::Next over each row's text, starting at offset 0 and restarting at the End
 * of every span found, and collects spans until an empty one (Start equal to End) comes back. The
 * collected list must equal the row's expected [start, end) spans in UTF-16 units. A search from
 * the very end of the text must return an empty span sitting at the text's size, which is what
 * lets the walk stop.
 */
#include "platform/EmojiSequences.h"

#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Spans = std::vector<std::pair<qsizetype, qsizetype>>;

// One case: a label for SCOPED_TRACE, the text as UTF-32 so that supplementary characters are
// written whole, and the spans expected once the text is converted to UTF-16.
struct Row {
    const char* name;
    std::u32string text;
    Spans emoji;  // [start, end) in UTF-16 units
};

// Expected spans from the Unicode emoji data (emoji-data.txt, emoji-zwj-
// sequences.txt), written out by hand.
const Row kRows[] = {
    {"plain text and Japanese have none", U"abc 123 \u65E5\u672C\u00A9\u2191", {}},
    {"grinning face has emoji presentation by default", U"a\U0001F600b", {{1, 3}}},
    {"two emoji side by side are two", U"\U0001F600\U0001F602", {{0, 2}, {2, 4}}},
    {"heart (text by default) alone is text", U"\u2764", {}},
    {"heart with U+FE0F is emoji, the selector with it", U"\u2764\uFE0F!", {{0, 2}}},
    {"victory hand without U+FE0F is text", U"\u270C", {}},
    {"victory hand with a skin tone is emoji", U"\u270C\U0001F3FD", {{0, 3}}},
    {"thumbs up with a skin tone is one", U"\U0001F44D\U0001F3FD", {{0, 4}}},
    {"umbrella with rain drops and U+FE0E is text", U"\u2614\uFE0E", {}},
    {"umbrella with rain drops alone is emoji", U"\u2614", {{0, 1}}},
    {"copyright sign with U+FE0F is emoji", U"\u00A9\uFE0F", {{0, 2}}},
    {"keycap one: digit, selector and keycap", U"1\uFE0F\u20E3", {{0, 3}}},
    {"digit before a keycap without selector is text", U"1\u20E3", {}},
    {"flag of Japan: a pair of regional indicators", U"\U0001F1EF\U0001F1F5", {{0, 4}}},
    {"two flags are two pairs", U"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8", {{0, 4}, {4, 8}}},
    {"a third regional indicator stands alone", U"\U0001F1EF\U0001F1F5\U0001F1FA", {{0, 4}, {4, 6}}},
    {"family: pictographs joined by U+200D are one",
     U"\U0001F468\u200D\U0001F469\u200D\U0001F467", {{0, 8}}},
    {"heart on fire: selector, joiner and fire", U"\u2764\uFE0F\u200D\U0001F525", {{0, 5}}},
    {"a joiner before a letter joins nothing", U"\U0001F600\u200Dx", {{0, 2}}},
    {"flag of England: black flag and its tags",
     U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", {{0, 14}}},
    {"watch, the first character with emoji presentation", U"\u2319\u231A", {{1, 2}}},
};

TEST(EmojiSequences, EmojiAreWhereUnicodeGivesThemEmojiPresentation)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Conversion to UTF-16 makes each character above U+FFFF two units, so in the England row
        // the black flag and its six tag characters give 2 + 6 × 2 = 14, the span {0, 14}.
        const QString text = QString::fromUcs4(row.text.data(), qsizetype(row.text.size()));
        Spans found;
        for (EmojiSequences::TSpan span = EmojiSequences::Next(text, 0); span.Start != span.End;
             span = EmojiSequences::Next(text, span.End))
            found.emplace_back(span.Start, span.End);
        EXPECT_EQ(found, row.emoji);
        const EmojiSequences::TSpan none = EmojiSequences::Next(text, text.size());
        EXPECT_EQ(none.Start, text.size());
        EXPECT_EQ(none.End, text.size());
    }
}

} // namespace
