#include "platform/EmojiSequences.h"

#include "platform/CombiningMarks.h"

#include <unicode/uchar.h>

namespace EmojiSequences {

namespace {

constexpr char32_t kTextSelector = 0xFE0E;
constexpr char32_t kEmojiSelector = 0xFE0F;
constexpr char32_t kJoiner = 0x200D;
// Watch, the first character with emoji presentation by default: below it
// only a character that U+FE0F follows is an emoji, which keeps ordinary
// text away from the property lookups.
constexpr char16_t kFirstEmojiPresentation = 0x231A;

bool Has(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(UChar32(c), property) != 0;
}

// What joins the character before it into one glyph: variation
// selectors, skin tones, the keycap, tags and combining marks.
bool Extends(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_EXTEND;
}

// The code point at `at` and the unit after it; 0 at the end.
char32_t PeekAt(QStringView text, qsizetype at, qsizetype* next)
{
    if (at >= text.size()) {
        *next = at;
        return 0;
    }
    qsizetype units = 0;
    const char32_t c = CombiningMarks::CodePointAt(text, at, &units);
    *next = at + units;
    return c;
}

// The end of the emoji whose first character ends at `at`: its marks, and
// the pictographs the joiner adds with theirs.
qsizetype SequenceEnd(QStringView text, qsizetype at)
{
    for (;;) {
        qsizetype next = 0;
        const char32_t c = PeekAt(text, at, &next);
        if (c != 0 && Extends(c)) {
            at = next;
            continue;
        }
        qsizetype after = 0;
        if (c == kJoiner && Has(PeekAt(text, next, &after), UCHAR_EXTENDED_PICTOGRAPHIC)) {
            at = after;
            continue;
        }
        return at;
    }
}

} // namespace

TSpan Next(QStringView text, qsizetype from)
{
    const qsizetype size = text.size();
    qsizetype at = from;
    while (at < size) {
        if (text[at].unicode() < kFirstEmojiPresentation
            && (at + 1 >= size || text[at + 1].unicode() != kEmojiSelector)) {
            ++at;
            continue;
        }
        qsizetype end = 0;
        const char32_t c = PeekAt(text, at, &end);
        if (Has(c, UCHAR_REGIONAL_INDICATOR)) {
            qsizetype pair = 0;
            if (Has(PeekAt(text, end, &pair), UCHAR_REGIONAL_INDICATOR))
                end = pair;
        }
        qsizetype afterSelector = 0;
        const char32_t following = PeekAt(text, end, &afterSelector);
        const bool emoji = following == kEmojiSelector || Has(following, UCHAR_EMOJI_MODIFIER)
            || (following != kTextSelector && Has(c, UCHAR_EMOJI_PRESENTATION));
        if (emoji)
            return {at, SequenceEnd(text, end)};
        at = end;
    }
    return {size, size};
}

} // namespace EmojiSequences
