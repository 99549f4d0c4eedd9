/*
 * A read-only, scrolling plain-text viewer that lays out only the rows it touches. TTextRows holds
 * the text and its row index, and each paint, caret measurement or hit test builds a fresh
 * one-line QTextLayout for a single row through LayoutRow. Caret and anchor are offsets into the
 * text. FCaretAtRowEnd decides which of two rows shows an offset where a folded row meets the
 * next. Every caret change goes through MoveCaret, which scrolls the caret into view and repaints.
 * The vertical scroll bar counts rows and the horizontal one counts pixels; the horizontal range
 * only grows, through Widen, as wider rows get painted.
 */
#include "ui/TTextView.h"

#include "platform/CombiningMarks.h"
#include "ui/EmojiFont.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

// What a plain text editor leaves around its text and between its tab stops.
constexpr int kMargin = 4;
constexpr qreal kTabStop = 80;
// Wider than any row of MaxRowUnits units, even all tabs, and within what a
// layout's fixed-point widths hold.
constexpr qreal kLineWidth = 4.0e6;

// Scroll bars take int. Negative results become 0: for example, 10 rows with 25 visible give a
// range end of -15, which becomes 0.
int ClampToInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, INT_MAX));
}

} // namespace

TTextView::TTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The font a plain text editor would take here, as the preview had.
    setFont(QApplication::font("QPlainTextEdit"));
    // The caret is drawn only while the view has focus, so clicks and Tab must be able to give it
    // focus.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The row height must be known before the scroll bars are set, because VisibleRowCount divides
    // by it.
    UpdateRowHeight();
    UpdateScrollBars();
}

TTextView::~TTextView() = default;

void TTextView::SetText(const QString& text)
{
    FRows.SetText(text);
    FCaret = FAnchor = 0;
    FCaretAtRowEnd = false;
    FColumnX = -1;
    // Widths measured for the previous text no longer apply; the horizontal range grows again as
    // the new rows are painted.
    FWidest = 0;
    UpdateScrollBars();
    // Scrolling back happens after the new ranges are set, so the value 0 is within range.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TTextView::SetCaretPosition(qsizetype position, bool keepAnchor)
{
    MoveCaret({position}, keepAnchor);
}

qsizetype TTextView::CaretRow() const
{
    const qsizetype index = FRows.RowOf(FCaret);
    // At the end of a folded row, RowOf reports the next row, because the offset is also that
    // row's start; subtracting one puts the caret back on the folded row.
    return FCaretAtRowEnd ? index - 1 : index;
}

QString TTextView::SelectedText() const
{
    // Caret and anchor may be in either order; a selection dragged backwards gives the same text.
    return FRows.PlainText(std::min(FCaret, FAnchor), std::max(FCaret, FAnchor));
}

void TTextView::SelectAll()
{
    FAnchor = 0;
    // The anchor goes to the start and the caret to the end. EnsureCaretVisible is not called, so
    // the view does not jump to the end.
    FCaret = Text().size();
    FCaretAtRowEnd = false;
    FColumnX = -1;
    viewport()->update();
}

void TTextView::Copy() const
{
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

qsizetype TTextView::FirstVisibleRow() const
{
    return verticalScrollBar()->value();
}

qsizetype TTextView::VisibleRowCount() const
{
    // For example, a viewport 204 high with a row height of 20 gives floor((204 - 4) / 20) = 10
    // whole rows; never fewer than 1.
    return std::max<qsizetype>(1, qFloor((viewport()->height() - kMargin) / FRowHeight));
}

std::unique_ptr<QTextLayout> TTextView::LayoutRow(const TTextRow& row) const
{
    // This copy is what gets laid out, so replacing separators below never touches the shared
    // text.
    QString units = Text().mid(row.Start, row.End - row.Start);
    // A layout would end its line at a line or paragraph separator and show
    // nothing after it: shown as a blank, unit for unit, copied as it is.
    for (QChar& unit : units) {
        if (unit.unicode() == 0x2028 || unit.unicode() == 0x2029)
            unit = u' ';
    }
    auto layout = std::make_unique<QTextLayout>(units, font(), viewport());
    layout->setFormats(EmojiFont::Formats(units));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // With NoWrap and this width the row always stays on the single line created here.
    line.setLineWidth(kLineWidth);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

void TTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    // Rows are shifted left by the horizontal scroll position.
    const qreal left = kMargin - horizontalScrollBar()->value();
    const qsizetype from = std::min(FCaret, FAnchor);
    const qsizetype to = std::max(FCaret, FAnchor);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const int breakWidth = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    qreal widest = 0;
    qreal y = kMargin;
    const qsizetype caretRow = CaretRow();
    // Drawing starts at the first visible row and stops after the last row of the text or after
    // the first row that reaches the bottom edge, which may be partly hidden.
    qsizetype index = FirstVisibleRow();
    TTextRow row = FRows.Row(index);
    for (;; ++index) {
        const std::unique_ptr<QTextLayout> layout = LayoutRow(row);
        QList<QTextLayout::FormatRange> ranges;
        // Only the part of the selection inside this row is highlighted, relative to the row's
        // start: for row 10..20 and selection 15..30, start is 5 and length is 5.
        if (from < row.End && to > row.Start) {
            const qsizetype start = std::max(from, row.Start);
            ranges.append({int(start - row.Start), int(std::min(to, row.End) - start), selected});
        }
        const QPointF at(left, y);
        layout->draw(&painter, at, ranges);
        const qreal width = layout->lineAt(0).naturalTextWidth();
        widest = std::max(widest, width);
        // A selected line break shows as a little highlight after its row.
        if (row.EndsInBreak() && from <= row.End && to > row.End)
            painter.fillRect(QRectF(left + width, y, breakWidth, FRowHeight), palette().brush(QPalette::Highlight));
        // The caret is drawn only when the view has focus, which is why the focus events repaint.
        if (hasFocus() && index == caretRow)
            layout->drawCursor(&painter, at, int(FCaret - row.Start));
        y += FRowHeight;
        if (row.IsLast() || y >= viewport()->height())
            break;
        row = FRows.RowFrom(row.Next);
    }
    painter.end();
    // Row widths are only known once the rows are laid out; a wider row found here extends the
    // horizontal range.
    Widen(widest);
}

void TTextView::Widen(qreal width)
{
    // The range only grows here; SetText and a font change reset FWidest to 0.
    if (width <= FWidest)
        return;
    FWidest = width;
    UpdateScrollBars();
}

void TTextView::UpdateScrollBars()
{
    const qsizetype visible = VisibleRowCount();
    // The scroll value is the first visible row: 100 rows with 20 visible give the range 0..80.
    verticalScrollBar()->setRange(0, ClampToInt(FRows.Count() - visible));
    verticalScrollBar()->setPageStep(ClampToInt(visible));
    verticalScrollBar()->setSingleStep(1);
    // Room for the caret after the widest row.
    const int total = qCeil(FWidest) + 2 * kMargin + 1;
    horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void TTextView::UpdateRowHeight()
{
    // Japanese text falls back to a font taller than most Latin ones.
    QTextLayout sample(QStringLiteral("Ag\u6F22\u3042"), font(), viewport());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLineWidth(kLineWidth);
    sample.endLayout();
    // The floor of 1 keeps the divisions in VisibleRowCount and RowAt away from zero.
    FRowHeight = std::max({qreal(1), qreal(fontMetrics().height()), line.height()});
}

void TTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes both how many rows fit and how wide the view is, so both ranges are
    // recomputed.
    UpdateScrollBars();
}

void TTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateRowHeight();
        // Widths measured with the old font are stale; they are remeasured on the next paint.
        FWidest = 0;
        UpdateScrollBars();
        viewport()->update();
    }
}

void TTextView::scrollContentsBy(int, int)
{
    // The offsets are not used: paintEvent reads both scroll bar values and redraws the whole
    // viewport.
    viewport()->update();
}

QStringView TTextView::RowUnits(const TTextRow& row) const
{
    return QStringView(Text()).sliced(row.Start, row.End - row.Start);
}

qsizetype TTextView::CharacterStartIn(const TTextRow& row, qsizetype position) const
{
    // Only the row's end is returned unchanged, so the caret can stand after a row's last
    // character.
    if (position >= row.End)
        return row.End;
    // Offsets inside a row snap back to the start of the CombiningMarks character that holds them.
    return row.Start + CombiningMarks::CharacterStart(RowUnits(row), position - row.Start);
}

TTextView::TCaretStop TTextView::PositionInRow(qsizetype index, qreal x, QTextLine::CursorPosition mode) const
{
    const TTextRow row = FRows.Row(index);
    const std::unique_ptr<QTextLayout> layout = LayoutRow(row);
    // The layout's own stops are Qt's graphemes: taken back to where the
    // view's characters start.
    const qsizetype at = CharacterStartIn(row, row.Start + layout->lineAt(0).xToCursor(x, mode));
    // RowEnd marks a hit right of a row's last character, so that on a folded row MoveCaret keeps
    // the caret on this row and not at the start of the next.
    return {at, at == row.End};
}

qsizetype TTextView::RowAt(QPoint point) const
{
    // For example, y = 45 with row height 20 gives floor(41 / 20) = 2; with first visible row 10
    // that is row 12. Points above or below the text are clamped to the first or last row.
    const qsizetype offset = qFloor(qreal(point.y() - kMargin) / FRowHeight);
    return std::clamp<qsizetype>(FirstVisibleRow() + offset, 0, FRows.Count() - 1);
}

qreal TTextView::RowX(QPoint point) const
{
    // Converts viewport x to row x by adding the horizontal scroll position.
    return point.x() - kMargin + horizontalScrollBar()->value();
}

TTextView::TCaretStop TTextView::PositionAt(QPoint point) const
{
    return PositionInRow(RowAt(point), RowX(point));
}

qsizetype TTextView::CharacterAt(QPoint point) const
{
    const qsizetype index = RowAt(point);
    const TTextRow row = FRows.Row(index);
    // An empty row has no character to hit.
    if (row.End == row.Start)
        return row.Start;
    const qsizetype at = PositionInRow(index, RowX(point), QTextLine::CursorOnCharacter).Position;
    // Clamping to row.End - 1 turns a hit right of the row's end into its last character.
    return CharacterStartIn(row, std::min(at, row.End - 1));
}

qsizetype TTextView::StepWord(qsizetype position, bool forward)
{
    // Over the whole line, folded or not; from its end to the next line's
    // start, and back.
    const TTextRow line = FRows.LineOf(position);
    const QStringView units = QStringView(Text()).sliced(line.Start, line.End - line.Start);
    if (forward) {
        // Inside the line, FWords finds the next word start; at the line's end the caret goes to
        // the next line's start, and on the last line it stays put.
        if (position < line.End)
            return line.Start + FWords.NextWordStart(units, position - line.Start);
        return line.IsLast() ? position : line.Next;
    }
    if (position > line.Start)
        return line.Start + FWords.PreviousWordStart(units, position - line.Start);
    // The row before a line's start ends in the line break before it.
    return line.Start == 0 ? position : FRows.Row(FRows.RowOf(position) - 1).End;
}

qsizetype TTextView::StepCharacter(qsizetype position, bool forward) const
{
    const qsizetype index = FRows.RowOf(position);
    const TTextRow row = FRows.Row(index);
    if (forward) {
        // At a row's end the caret goes to the next row's start, which steps over a line break
        // when the row ends in one.
        if (position >= row.End)
            return row.IsLast() ? position : row.Next;
        return row.Start + CombiningMarks::CharacterEnd(RowUnits(row), position - row.Start);
    }
    if (position > row.Start)
        return CharacterStartIn(row, position - 1);
    if (index == 0)
        return position;
    const TTextRow before = FRows.Row(index - 1);
    // A folded row's End equals this row's start, so returning it would leave the caret where it
    // is; the step instead goes to the start of that row's last character.
    return before.EndsInBreak() ? before.End : CharacterStartIn(before, before.End - 1);
}

qreal TTextView::CaretX() const
{
    const TTextRow row = FRows.Row(CaretRow());
    // CaretRow is used so that a caret at a folded row's end measures at that row's right edge,
    // not at the left of the next row.
    return LayoutRow(row)->lineAt(0).cursorToX(int(FCaret - row.Start));
}

void TTextView::MoveCaret(TCaretStop stop, bool keepAnchor, bool keepColumn)
{
    // Any position is clamped to 0..size, so callers may pass offsets past either end.
    FCaret = std::clamp<qsizetype>(stop.Position, 0, Text().size());
    FCaretAtRowEnd = false;
    if (stop.RowEnd) {
        const qsizetype index = FRows.RowOf(FCaret);
        if (index > 0) {
            const TTextRow before = FRows.Row(index - 1);
            // RowEnd is kept only where the previous row is folded exactly at the caret (End ==
            // Next == caret); after a line break End < Next, so it is dropped.
            FCaretAtRowEnd = before.End == FCaret && before.Next == FCaret;
        }
    }
    if (!keepAnchor)
        FAnchor = FCaret;
    // MoveRows passes keepColumn so that repeated Up and Down keep aiming at one x.
    if (!keepColumn)
        FColumnX = -1;
    EnsureCaretVisible();
    viewport()->update();
}

void TTextView::MoveRows(qsizetype rows, bool keepAnchor, bool page)
{
    // For example, with the caret at x 120, moving Down onto a short row leaves the caret at 40,
    // but the next Down still aims at 120.
    const qreal x = FColumnX >= 0 ? FColumnX : CaretX();
    const qsizetype index = CaretRow();
    const qsizetype target = std::clamp<qsizetype>(index + rows, 0, FRows.Count() - 1);
    // A page moves the view with the caret, which keeps its place on the
    // screen, as far as the view can go.
    if (page)
        verticalScrollBar()->setValue(ClampToInt(FirstVisibleRow() + (target - index)));
    TCaretStop stop;
    if (target == index)
        stop.Position = rows < 0 ? 0 : Text().size();
    else
        stop = PositionInRow(target, x);
    MoveCaret(stop, keepAnchor, true);
    // This is set after MoveCaret so that even a first move, when FColumnX was -1, keeps the x it
    // aimed at.
    FColumnX = x;
}

void TTextView::EnsureCaretVisible()
{
    const qsizetype index = CaretRow();
    const qsizetype first = FirstVisibleRow();
    const qsizetype visible = VisibleRowCount();
    // The view scrolls only as far as needed: with first row 10 and 20 visible rows, caret row 35
    // makes the first row 16.
    if (index < first)
        verticalScrollBar()->setValue(ClampToInt(index));
    else if (index >= first + visible)
        verticalScrollBar()->setValue(ClampToInt(index - visible + 1));
    const qreal x = CaretX();
    const int shown = std::max(1, viewport()->width() - 2 * kMargin);
    QScrollBar* bar = horizontalScrollBar();
    if (x < bar->value()) {
        bar->setValue(qFloor(x));
    } else if (x > bar->value() + shown) {
        // The range is widened first because setValue clamps to the current range.
        Widen(x);
        bar->setValue(qCeil(x) - shown);
    }
}

bool TTextView::HandleKey(QKeyEvent* event, bool run)
{
    using K = QKeySequence;
    // End of a folded row goes after its last character and stays shown
    // there; Home of any row to its start.
    const auto rowEdge = [this](bool end) {
        const TTextRow row = FRows.Row(CaretRow());
        // The end stop is marked RowEnd, so End on a folded row keeps the caret shown on that row.
        return end ? TCaretStop{row.End, true} : TCaretStop{row.Start};
    };
    struct Command {
        K::StandardKey Move;
        K::StandardKey Select;  // the same with Shift; K::UnknownKey: none
        std::function<void(bool select)> Run;
    };
    // The lambdas that capture by reference use rowEdge, which is safe only because the table
    // lives no longer than this call.
    const Command commands[] = {
        {K::SelectAll, K::UnknownKey, [this](bool) { SelectAll(); }},
        {K::Copy, K::UnknownKey, [this](bool) { Copy(); }},
        {K::MoveToNextChar, K::SelectNextChar, [this](bool s) { MoveCaret({StepCharacter(FCaret, true)}, s); }},
        {K::MoveToPreviousChar, K::SelectPreviousChar, [this](bool s) { MoveCaret({StepCharacter(FCaret, false)}, s); }},
        {K::MoveToNextWord, K::SelectNextWord, [this](bool s) { MoveCaret({StepWord(FCaret, true)}, s); }},
        {K::MoveToPreviousWord, K::SelectPreviousWord, [this](bool s) { MoveCaret({StepWord(FCaret, false)}, s); }},
        {K::MoveToNextLine, K::SelectNextLine, [this](bool s) { MoveRows(1, s); }},
        {K::MoveToPreviousLine, K::SelectPreviousLine, [this](bool s) { MoveRows(-1, s); }},
        {K::MoveToNextPage, K::SelectNextPage, [this](bool s) { MoveRows(VisibleRowCount(), s, true); }},
        {K::MoveToPreviousPage, K::SelectPreviousPage, [this](bool s) { MoveRows(-VisibleRowCount(), s, true); }},
        {K::MoveToStartOfLine, K::SelectStartOfLine, [&](bool s) { MoveCaret(rowEdge(false), s); }},
        {K::MoveToStartOfBlock, K::SelectStartOfBlock, [&](bool s) { MoveCaret(rowEdge(false), s); }},
        {K::MoveToEndOfLine, K::SelectEndOfLine, [&](bool s) { MoveCaret(rowEdge(true), s); }},
        {K::MoveToEndOfBlock, K::SelectEndOfBlock, [&](bool s) { MoveCaret(rowEdge(true), s); }},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, [this](bool s) { MoveCaret({0}, s); }},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, [this](bool s) { MoveCaret({Text().size()}, s); }},
    };
    for (const Command& command : commands) {
        // The Shift variant is tested first, so a matching Select key runs with selection; entries
        // with no Select variant match only their Move key.
        const bool select = command.Select != K::UnknownKey && event->matches(command.Select);
        if (!select && !event->matches(command.Move))
            continue;
        // Without run the key is only claimed, which is how ShortcutOverride uses it, leaving the
        // keyPressEvent that follows to act.
        if (run)
            command.Run(select);
        return true;
    }
    return false;
}

bool TTextView::event(QEvent* event)
{
    // Ctrl+A and Ctrl+C are the window's shortcuts too (select every hit):
    // with the focus here they are the text's, as in any text editor.
    if (event->type() == QEvent::ShortcutOverride && HandleKey(static_cast<QKeyEvent*>(event), false)) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TTextView::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(event, true))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Shift+click keeps the anchor and extends the selection.
    MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom scrolls a row at a time.
    QPoint point = event->position().toPoint();
    // A point half a row beyond the edge maps to the row just outside the view: with row height
    // 20, y = -10 gives floor(-14 / 20) = -1, one row above, and EnsureCaretVisible scrolls to it.
    if (point.y() < 0)
        point.setY(-qCeil(FRowHeight / 2));
    else if (point.y() >= viewport()->height())
        point.setY(viewport()->height() + qCeil(FRowHeight / 2));
    MoveCaret(PositionAt(point), true);
}

void TTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Snaps to the character under the point, not to the gap between characters.
    const qsizetype on = CharacterAt(event->position().toPoint());
    // The word of the whole line: a fold does not cut one.
    const TTextRow line = FRows.LineOf(on);
    // On an empty line there is no word: the caret goes there with nothing selected.
    if (line.End == line.Start) {
        MoveCaret({on}, false);
        return;
    }
    const TWord word =
        FWords.WordAt(QStringView(Text()).sliced(line.Start, line.End - line.Start), on - line.Start);
    // The first call sets both caret and anchor at the word's start; the second keeps that anchor
    // and extends to the word's end.
    MoveCaret({line.Start + word.Start}, false);
    // A word that ends where its row is folded keeps the caret beside it.
    MoveCaret({line.Start + word.End, true}, true);
}

void TTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // The captions Qt's own text editors show, in the program's language.
    QMenu menu(this);
    QAction* copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    menu.addSeparator();
    QAction* all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!Text().isEmpty());
    // exec blocks until the menu closes and returns null when it is dismissed, which matches
    // neither action.
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        Copy();
    else if (chosen == all)
        SelectAll();
}

void TTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repainting shows or hides the caret, which paintEvent draws only while the view has focus.
    viewport()->update();
}

void TTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
