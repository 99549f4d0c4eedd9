/*
 * Checks CombiningMarks' three queries against one table of texts and positions: whether a UTF-16
 * unit continues the character before it, and where that character ends and starts. The rows cover
 * surrogate pairs, marks of combining class 0 and above, a mark beyond the BMP, a mark with
 * nothing before it, and look-alikes that are not marks (Sk, Lo, the LF of CR LF).
 */
#include "platform/CombiningMarks.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// The three expected answers all refer to the same position, at, and are counted in UTF-16 units,
// so a code point beyond the BMP takes two units.
struct Row {
    const char* name;
    std::u32string text;
    qsizetype at;        // a unit of the UTF-16 text
    bool continues;      // ContinuesCharacter(text, at)
    qsizetype end;       // CharacterEnd(text, at), in units
    qsizetype start;     // CharacterStart(text, at), in units
};

// Expected values from the Unicode character database (general category and
// canonical combining class of each code point), written out by hand.
const Row kRows[] = {
    {"acute accent (Mn, class 230) after a", U"a\u0301b", 1, true, 2, 0},
    {"a with its acute accent is one character", U"a\u0301b", 0, false, 2, 0},
    {"voiced sound mark (class 8) after ka", U"\u304B\u3099\u304B", 0, false, 2, 0},
    {"the voiced sound mark itself", U"\u304B\u3099\u304B", 1, true, 2, 0},
    {"a mark at the start continues what came before", U"\u0301\u0301x", 0, true, 2, 0},
    {"emoji: the high surrogate starts a character", U"\U0001F600x", 0, false, 2, 0},
    {"emoji: the low surrogate continues it", U"\U0001F600x", 1, true, 2, 0},
    {"skin tone modifier (Sk) is a character of its own", U"\U0001F44D\U0001F3FB", 2, false, 4, 2},
    {"musical stem (Mc, class 216) beyond the BMP after a", U"a\U0001D165b", 0, false, 3, 0},
    {"its high surrogate continues the a", U"a\U0001D165b", 1, true, 3, 0},
    {"its low surrogate too: the character starts at the a", U"a\U0001D165b", 2, true, 3, 0},
    {"enclosing keycap (Me, class 0) after 1", U"1\u20E3", 1, true, 2, 0},
    {"Devanagari vowel sign i (Mc, class 0) after ka", U"\u0915\u093F", 0, false, 2, 0},
    {"Hangul vowel jamo (Lo) is no mark", U"\u1100\u1161", 1, false, 2, 1},
    {"the LF of a CR LF is a character of its own", U"\r\n", 1, false, 2, 1},
    {"grave accent U+0060 (Sk) is no mark", U"a`", 1, false, 2, 1},
};

TEST(CombiningMarks, ACharacterEndsBeforeAnythingButItsSurrogateAndItsMarks)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // fromUcs4 turns the UTF-32 row into UTF-16, which is what the row's indices count. In the
        // musical stem row, units 1 and 2 are the two surrogates after the a, so the character
        // ends at 3.
        const QString text = QString::fromUcs4(row.text.data(), qsizetype(row.text.size()));
        EXPECT_EQ(CombiningMarks::ContinuesCharacter(text, row.at), row.continues);
        EXPECT_EQ(CombiningMarks::CharacterEnd(text, row.at), row.end);
        EXPECT_EQ(CombiningMarks::CharacterStart(text, row.at), row.start);
    }
}

} // namespace
