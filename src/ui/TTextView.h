#pragma once

#include "platform/WordBreaks.h"
#include "text/TextRows.h"

#include <QAbstractScrollArea>
#include <QTextLine>

#include <memory>

class QTextLayout;

// A read-only view of one plain text, however large, that holds nothing but
// the text (shared with its giver) and the rows' index (TTextRows): each
// visible row is laid out when it is drawn. Rows are drawn as a plain text
// editor without wrapping draws its lines (same font, margin and tab
// stops); a caret, selection by mouse and Shift with the movement keys,
// Ctrl+A, Ctrl+C and a context menu with Copy and Select All; the keys and
// the wheel scroll. A copied selection gives each line break as LF. Words,
// for a double click and Ctrl+Left and Ctrl+Right alike, are the words of
// the whole line (TWordBreaks), however it is folded.
class TTextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TTextView(QWidget* parent = nullptr);
    ~TTextView() override;

    // Shows text from its first row, caret at its start, nothing selected.
    void SetText(const QString& text);
    void Clear() { SetText(QString()); }
    const QString& Text() const { return FRows.Text(); }
    const TTextRows& Rows() const { return FRows; }

    qsizetype CaretPosition() const { return FCaret; }
    // The row the caret shows in. End on a folded row leaves it after the
    // row's last character, at the end of that row, though the position is
    // also where the next row starts.
    qsizetype CaretRow() const;
    qsizetype AnchorPosition() const { return FAnchor; }
    // Puts the caret at position (clamped to the text); keepAnchor extends
    // the selection to it. Scrolls it into view.
    void SetCaretPosition(qsizetype position, bool keepAnchor = false);
    bool HasSelection() const { return FCaret != FAnchor; }
    QString SelectedText() const;
    void SelectAll();
    // The selection to the clipboard; nothing without one.
    void Copy() const;

    // The first row shown and how many rows fit whole.
    qsizetype FirstVisibleRow() const;
    qsizetype VisibleRowCount() const;
    qreal RowHeight() const { return FRowHeight; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A place of the caret: a position and, where a folded row ends, which
    // of the two rows it shows in.
    struct TCaretStop {
        qsizetype Position = 0;
        // At the end of the folded row before rather than at the start of
        // the row that begins there; ignored anywhere else.
        bool RowEnd = false;
    };

    // Whether the key is one of the view's (moving, selecting, copying);
    // with run, does what it says.
    bool HandleKey(QKeyEvent* event, bool run);
    // Row `row` laid out on one line, ready to draw or measure.
    std::unique_ptr<QTextLayout> LayoutRow(const TTextRow& row) const;
    // The units of a row, shared with the text.
    QStringView RowUnits(const TTextRow& row) const;
    // Where the character (CombiningMarks, as the rows fold) that holds
    // position starts; the row's end for a position at or past it. The
    // caret and a selection's edges stand only there.
    qsizetype CharacterStartIn(const TTextRow& row, qsizetype position) const;
    // The row under a point of the viewport (the first or last beyond
    // them), and the point's x in that row's coordinates.
    qsizetype RowAt(QPoint point) const;
    qreal RowX(QPoint point) const;
    // The place between characters under a point of the viewport.
    TCaretStop PositionAt(QPoint point) const;
    // Where the character under a point starts: the row's last one right
    // of its end; an empty row's start.
    qsizetype CharacterAt(QPoint point) const;
    // The caret position one character before or after.
    qsizetype StepCharacter(qsizetype position, bool forward) const;
    // Where Ctrl+Right (Ctrl+Left) goes: the next (previous) start of a word
    // of the line (TWordBreaks), its end (start), then the next line's start
    // (the end of the line before).
    qsizetype StepWord(qsizetype position, bool forward);
    // The place in row `index` nearest to x (in row coordinates); right of
    // a folded row's last character, that row's end.
    TCaretStop PositionInRow(qsizetype index, qreal x,
                             QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters) const;
    // The caret's x in its row's coordinates.
    qreal CaretX() const;
    void MoveCaret(TCaretStop stop, bool keepAnchor, bool keepColumn = false);
    // By rows; a page moves the view by as many rows as the caret.
    void MoveRows(qsizetype rows, bool keepAnchor, bool page = false);
    void EnsureCaretVisible();
    void UpdateScrollBars();
    void UpdateRowHeight();
    void Widen(qreal width);

    TTextRows FRows;
    qsizetype FCaret = 0;
    qsizetype FAnchor = 0;
    // The caret stands at the end of a folded row (CaretRow).
    bool FCaretAtRowEnd = false;
    // Where Up and Down aim, in row coordinates; negative: the caret's x.
    qreal FColumnX = -1;
    // Rows are as far apart as the lines of a plain text editor holding
    // Japanese text (a fallback font taller than most Latin ones).
    qreal FRowHeight = 1;
    // The widest row drawn so far, as a plain text editor widens its range
    // as wider lines come into view.
    qreal FWidest = 0;
    // One ICU word iterator for every double click and Ctrl+Left and
    // Ctrl+Right, made at the first.
    TWordBreaks FWords;
};
