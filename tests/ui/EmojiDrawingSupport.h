#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

// The characters every view that shows mail text is checked with: how each
// must come out when drawn.
struct TEmojiDrawingRow {
    const char* Name;
    QString Text;
    // Drawn from the colour emoji font (where it has every character); else
    // from the text font, as the text font alone draws it.
    bool Emoji;
};
const std::vector<TEmojiDrawingRow>& EmojiDrawingRows();

// A character no font has (an unassigned code point): what it draws is
// the box a missing character gets.
QString MissingCharacter();

// The widget's font reduced to the one font that draws its Latin text,
// with no fallback to any other.
QFont TextFontAlone(const QFont& font);

// Pixels whose red, green and blue differ markedly: colour, not grey.
int ColourPixels(const QImage& image);

// Checks one drawing of row.Text against the oracle: colour pixels where
// fontconfig (fc-list) says the colour emoji font has the emoji; never the
// box; text characters the same pixels as the text font alone draws.
void ExpectDrawnAsRowSays(const TEmojiDrawingRow& row, const QImage& drawn, const QImage& inTextFontAlone,
                          const QImage& box);
