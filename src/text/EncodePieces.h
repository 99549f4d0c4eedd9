#pragma once

#include <QStringView>

// A large text written out a piece at a time, each piece converted, escaped
// or encoded on its own, instead of being held whole once more in each form.
// The pieces give the bytes of the whole text converted at once when every
// piece ends where a character with its combining marks ends
// (CombiningMarks) and not between the CR and LF of a CR LF (a CSV cell
// makes one break of it).
namespace EncodePieces {

// Units in a piece, about: large enough that a piece costs little more
// than its conversion, small enough that it costs no memory to speak of.
constexpr qsizetype PieceUnits = 64 * 1024;

// Whether a piece of text may end before unit `at` (at < size); for at 0,
// whether the text may follow other text that was converted on its own
// (false when it starts with a combining mark: such text goes with the
// character before it).
bool StartsPiece(QStringView text, qsizetype at);

// Where the piece of text that starts at `from` ends: the first unit at or
// after from + units before which a piece may end, or the text's end.
qsizetype PieceEnd(QStringView text, qsizetype from, qsizetype units = PieceUnits);

// Calls take(piece) for the pieces of text in order; nothing for "".
// Stops at, and returns, the first true that take returns; false after all.
template <typename Take>
bool ForEach(QStringView text, Take take)
{
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = PieceEnd(text, from);
        if (take(text.sliced(from, end - from)))
            return true;
        from = end;
    }
    return false;
}

} // namespace EncodePieces
