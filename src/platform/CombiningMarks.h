#pragma once

#include <QStringView>

// A character with its combining marks: the one definition of where a
// character of text starts and ends. The Shift_JIS converter composes a base
// character with the mark after it (か + U+3099 is written as が), so text
// cut apart between the two converts differently from the same text whole;
// whatever cuts text into pieces, groups it into characters, folds it into
// rows or puts a caret or a selection's edge into it, cuts only here.
namespace CombiningMarks {

// The code point starting at unit `at` (at < size), and in *units (when
// given) how many units it takes: a lone surrogate is a code point of one
// unit.
char32_t CodePointAt(QStringView text, qsizetype at, qsizetype* units = nullptr);

// Whether the code point joins the character before it: a mark (Mn, Mc,
// Me) or anything with a canonical combining class other than 0.
bool IsCombiningMark(char32_t codePoint);

// Whether the unit at `at` (at < size) belongs to the character before it:
// the low half of a surrogate pair, or the first unit of a combining mark.
// At 0 it tells whether the text may follow other text only together with
// the end of that text.
bool ContinuesCharacter(QStringView text, qsizetype at);

// The end of the character that starts at `at` (at < size): past its
// surrogate pair, if any, and every combining mark after it.
qsizetype CharacterEnd(QStringView text, qsizetype at);

// The start of the character that unit `at` (at < size) belongs to: `at`
// itself, or the nearest unit before it that continues no character (0 when
// none does).
qsizetype CharacterStart(QStringView text, qsizetype at);

} // namespace CombiningMarks
