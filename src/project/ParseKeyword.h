#pragma once

#include <QString>
#include <QStringList>

// Splits a search phrase into its words, in phrase order. Blanks and controls
// (U+0020 and below) are cut off both ends first; words are separated by
// U+0020 or U+3000; a word that starts with '"' or '\'' runs to the same quote
// (separators included; without the closing quote, to the end); a backslash
// inside a word makes the next quote or backslash literal. Never returns an
// empty word. Pitfall: a backslash that ends a word leaves its escape pending
// for the next word, and a backslash that starts a word is an ordinary
// character.
QStringList ParseKeyword(const QString& phrase);
