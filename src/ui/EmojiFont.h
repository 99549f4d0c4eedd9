#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;
class QRect;
class QTextDocument;

// Emoji in colour wherever the program draws mail text. The text fonts
// come first in Qt's fallback, and DejaVu Sans holds grey outlines of many
// emoji, so the order of fonts alone draws those in grey and takes no notice
// of U+FE0F. Instead each emoji (EmojiSequences) that the colour emoji font
// has gets that font alone, by a format over its units; every other
// character keeps the widget's font and its fallback.
namespace EmojiFont {

// Debian's colour emoji font (fonts-noto-color-emoji).
QString Family();

// Formats over the text's emoji that the colour font has, adjacent ones
// merged; none when there is no such emoji (or the font is missing).
QList<QTextLayout::FormatRange> Formats(QStringView text);

// Draws the document's emoji in colour from now on, whatever text it is
// given (a highlighter, owned by the document).
void ColourEmojiIn(QTextDocument* document);

// Draws text on one line in the painter's font and pen, as an item view
// draws a cell: placed in textRect by alignment, shortened by elide (an
// ellipsis) when wider, and cut off at clip.
void DrawLine(QPainter* painter, const QRect& textRect, const QRect& clip, Qt::Alignment alignment,
              const QString& text, Qt::TextElideMode elide);

} // namespace EmojiFont
