#pragma once

#include <QStringView>

// Where text asks to be drawn as emoji rather than as text (Unicode
// Technical Standard #51): the one definition of which characters the
// colour emoji font draws.
namespace EmojiSequences {

// Units [Start, End) of the text; empty (Start == End) for none.
struct TSpan {
    qsizetype Start = 0;
    qsizetype End = 0;
};

// The first emoji at or after unit `from`: a character with emoji
// presentation by default (Emoji_Presentation) unless U+FE0E follows it,
// any character that U+FE0F or a skin tone (Emoji_Modifier) follows, or a
// flag's two regional indicators; with what belongs to it (its variation
// selector, skin tone, keycap, tags and marks, and the pictographs U+200D
// joins to it), drawn as one. {size, size} when none is left.
TSpan Next(QStringView text, qsizetype from);

} // namespace EmojiSequences
