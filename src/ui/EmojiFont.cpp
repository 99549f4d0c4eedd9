#include "ui/EmojiFont.h"

#include "platform/CombiningMarks.h"
#include "platform/EmojiSequences.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QSyntaxHighlighter>
#include <QTextDocument>

#include <cmath>

namespace EmojiFont {

namespace {

// The colour font alone: with Qt's fallback a character it lacks (U+FE0F
// is not in its character map) would go to another font and split the
// sequence, so that a keycap or a joined emoji lost its one glyph.
QFont ColourFont()
{
    QFont font(Family());
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

bool IsVariationSelector(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Whether the font draws every character of the emoji; a variation selector
// chooses a glyph rather than having one.
bool Draws(const QFontMetrics& metrics, QStringView emoji)
{
    for (qsizetype at = 0; at < emoji.size();) {
        qsizetype units = 0;
        const char32_t c = CombiningMarks::CodePointAt(emoji, at, &units);
        if (!IsVariationSelector(c) && !metrics.inFontUcs4(c))
            return false;
        at += units;
    }
    return true;
}

class TEmojiHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        for (const QTextLayout::FormatRange& range : Formats(text))
            setFormat(range.start, range.length, range.format);
    }
};

} // namespace

QString Family()
{
    return QStringLiteral("Noto Color Emoji");
}

QList<QTextLayout::FormatRange> Formats(QStringView text)
{
    QList<QTextLayout::FormatRange> ranges;
    EmojiSequences::TSpan span = EmojiSequences::Next(text, 0);
    if (span.Start == span.End)
        return ranges;
    const QFontMetrics metrics(ColourFont());
    QTextCharFormat format;
    format.setFontFamilies(QStringList{Family()});
    format.setFontStyleStrategy(QFont::NoFontMerging);
    for (; span.Start != span.End; span = EmojiSequences::Next(text, span.End)) {
        if (!Draws(metrics, text.sliced(span.Start, span.End - span.Start)))
            continue;
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == span.Start)
            ranges.last().length += int(span.End - span.Start);
        else
            ranges.append({int(span.Start), int(span.End - span.Start), format});
    }
    return ranges;
}

void ColourEmojiIn(QTextDocument* document)
{
    new TEmojiHighlighter(document);
}

void DrawLine(QPainter* painter, const QRect& textRect, const QRect& clip, Qt::Alignment alignment,
              const QString& text, Qt::TextElideMode elide)
{
    const QFont font = painter->font();
    const Qt::LayoutDirection direction = painter->layoutDirection();
    // Laid out as Qt's item views lay out a cell's line: as wide as the
    // cell, aligned within it by the layout.
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(direction);
    option.setAlignment(QStyle::visualAlignment(direction, alignment));
    QTextLayout layout;
    layout.setFont(font);
    layout.setTextOption(option);
    QString shown = text;
    int room = textRect.width();
    // The ellipsis goes where the text font's widths put it, and an emoji
    // may be wider than the text font's glyph: narrowed again until the
    // line fits, a few times at most.
    for (int tries = 0;; ++tries) {
        layout.clearLayout();
        layout.setText(shown);
        layout.setFormats(Formats(shown));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        const qreal over = line.naturalTextWidth() - textRect.width();
        if (over <= 0 || elide == Qt::ElideNone || tries == 4 || room <= 0)
            break;
        if (tries > 0)
            room -= int(std::ceil(over));
        shown = QFontMetrics(font).elidedText(text, elide, room);
    }
    const QSize size(textRect.width(), int(std::ceil(layout.lineAt(0).height())));
    const QRect placed = QStyle::alignedRect(direction, alignment & Qt::AlignVertical_Mask, size, textRect);
    painter->save();
    painter->setClipRect(clip, Qt::IntersectClip);
    layout.draw(painter, QPointF(textRect.x(), placed.y()));
    painter->restore();
}

} // namespace EmojiFont
