#pragma once

// Width mapping shared by the string helpers of this folder.

#include <QChar>
#include <QString>

// The full-width form of one ASCII character as the Japanese locale maps it
// ('\' -> U+FFE5, '"' -> U+201D, '\'' -> U+2019, space -> U+3000, others to
// U+FF01..U+FF5E); any other character unchanged.
QChar FullWidthOf(QChar c);

// Half-width katakana and punctuation (U+FF61..U+FF9F) to their full-width
// forms, a letter followed by a voicing mark joined into one letter.
QString HalfWidthKanaToFullWidth(const QString& text);
