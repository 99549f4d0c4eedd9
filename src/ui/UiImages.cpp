/*
 * Draws the program's icons with QPainter, or takes them from the current style. Each drawing
 * routine paints on a 64-unit canvas. Render scales it to a square transparent pixmap, and
 * DrawnIcon gathers five such sizes into one QIcon. ActionImage maps each TActionImage to either a
 * drawn or a standard icon. ProgramIcon and ProgramPicture both use the envelope-and-magnifier
 * drawing.
 */
#include "ui/UiImages.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

using Painter = void (*)(QPainter&);

// Every drawing works on a 64 x 64 canvas and is scaled to the size asked for.
constexpr int Canvas = 64;

// The flap is an open V, stroked without a fill, from the top corners inset by 2 units down to the
// centre at 55% of the height. For the program's rect (4, 10, 44, 32), the tip is at (26, 27.6).
void DrawEnvelope(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(0x3A, 0x5A, 0x80), 3));
    p.setBrush(QColor(0xF4, 0xF1, 0xE6));
    p.drawRoundedRect(r, 3, 3);
    QPainterPath flap;
    flap.moveTo(r.left() + 2, r.top() + 2);
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.55);
    flap.lineTo(r.right() - 2, r.top() + 2);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// The handle is drawn first, so the lens drawn after it covers the handle's inner end.
void DrawMagnifier(QPainter& p, const QPointF& centre, qreal radius)
{
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), radius * 0.45, Qt::SolidLine, Qt::RoundCap));
    // The handle runs along the diagonal from 0.72 to 1.7 radii from the centre. With centre (26,
    // 26) and radius 17, it runs from (38.24, 38.24) to (54.9, 54.9).
    const QPointF handle(centre.x() + radius * 0.72, centre.y() + radius * 0.72);
    p.drawLine(handle, QPointF(centre.x() + radius * 1.7, centre.y() + radius * 1.7));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), radius * 0.3));
    // The alpha of 0xC8 lets whatever lies beneath show through the lens, such as the envelope in
    // DrawProgram.
    p.setBrush(QColor(0xBF, 0xE0, 0xFF, 0xC8));
    p.drawEllipse(centre, radius, radius);
}

void DrawProgram(QPainter& p)
{
    DrawEnvelope(p, QRectF(4, 10, 44, 32));
    DrawMagnifier(p, QPointF(38, 36), 13);
}

void DrawSearch(QPainter& p)
{
    DrawMagnifier(p, QPointF(26, 26), 17);
}

// The arrow has fixed canvas coordinates in the lower right, x 34 to 62 and y 28 to 60, so it
// overlays the shape drawn before it.
void DrawArrow(QPainter& p, QColor colour)
{
    QPainterPath arrow;
    arrow.moveTo(34, 36);
    arrow.lineTo(48, 36);
    arrow.lineTo(48, 28);
    arrow.lineTo(62, 44);
    arrow.lineTo(48, 60);
    arrow.lineTo(48, 52);
    arrow.lineTo(34, 52);
    arrow.closeSubpath();
    // The outline uses the fill colour darkened to 140%, so the arrow's edge stands out against
    // its own fill.
    p.setPen(QPen(colour.darker(140), 2));
    p.setBrush(colour);
    p.drawPath(arrow);
}

void DrawExport(QPainter& p)
{
    DrawEnvelope(p, QRectF(3, 8, 44, 32));
    DrawArrow(p, QColor(0x2E, 0x9E, 0x4F));
}

void DrawCreateExecFile(QPainter& p)
{
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 4, 36, 50));
    DrawArrow(p, QColor(0xE0, 0x8A, 0x1E));
}

void DrawClip(QPainter& p)
{
    QPainterPath clip;
    clip.moveTo(40, 18);
    clip.lineTo(40, 46);
    clip.arcTo(QRectF(22, 38, 18, 18), 0, -180);
    clip.lineTo(22, 12);
    clip.arcTo(QRectF(22, 2, 22, 22), 180, -180);
    clip.lineTo(44, 44);
    p.setPen(QPen(QColor(0x50, 0x50, 0x60), 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

// The transparent fill must come before painting, or the corners outside the drawing would hold
// uninitialised pixels.
QPixmap Render(Painter draw, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 64-unit canvas onto side pixels. For side 16 the scale is 0.25, so the envelope
    // rect (4, 10, 44, 32) lands on (1, 2.5, 11, 8).
    p.scale(side / qreal(Canvas), side / qreal(Canvas));
    draw(p);
    return pixmap;
}

QIcon DrawnIcon(Painter draw)
{
    QIcon icon;
    // Several prepared sizes let QIcon choose the closest pixmap for a menu or tool bar, rather
    // than scaling one picture.
    for (int side : {16, 24, 32, 48, 64})
        icon.addPixmap(Render(draw, side));
    return icon;
}

QIcon StandardIcon(QStyle::StandardPixmap pixmap)
{
    // This depends on a QApplication existing, because the icon comes from the application's
    // current style.
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

QIcon ActionImage(TActionImage image)
{
    switch (image) {
    case TActionImage::FileNew: return StandardIcon(QStyle::SP_FileIcon);
    case TActionImage::FileOpen: return StandardIcon(QStyle::SP_DialogOpenButton);
    case TActionImage::FileSave: return StandardIcon(QStyle::SP_DialogSaveButton);
    case TActionImage::StartSearch: return DrawnIcon(DrawSearch);
    case TActionImage::Export: return DrawnIcon(DrawExport);
    case TActionImage::CreateExecFile: return DrawnIcon(DrawCreateExecFile);
    case TActionImage::Cancel: return StandardIcon(QStyle::SP_DialogCancelButton);
    case TActionImage::SelectAll: return StandardIcon(QStyle::SP_DialogApplyButton);
    case TActionImage::Clip: return DrawnIcon(DrawClip);
    }
    // This is reached only for a value outside the listed enumerators, such as one cast from an
    // integer, and gives an empty icon.
    return QIcon();
}

QIcon ProgramIcon()
{
    return DrawnIcon(DrawProgram);
}

QPixmap ProgramPicture(int side)
{
    return Render(DrawProgram, side);
}
