#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// One row of a text shown without wrapping: its units [Start, End), and
// where the next row starts (after the break that ends this row, or at End
// when a long line was folded there); Next is -1 for the last row.
struct TTextRow {
    qsizetype Start = 0;
    qsizetype End = 0;
    qsizetype Next = -1;
    bool IsLast() const { return Next < 0; }
    // Whether the row ends in a line break rather than folded or at the end.
    bool EndsInBreak() const { return Next > End; }
};

// The rows of one large text as a read-only view shows them, found without
// a string or an entry per row: a row ends where the program's one line
// rule for decoded text ends a line (CR LF, a lone CR or LF:
// TextLines::NextBreak), a line longer than
// MaxRowUnits is folded into rows of about that many units (never inside a
// character as CombiningMarks defines it, the one definition the view's
// caret and selection step by too; only a character of more than
// MaxRowUnits units of marks is folded, between two of its code points),
// and a text that ends in a break has an empty last row; ""
// has one empty row. Only where every 64th row starts is kept, so the index
// of a text costs a few bytes per thousand rows. Holds the text shared.
class TTextRows {
public:
    // Units of a row before a line is folded: far wider than any screen,
    // short enough that laying a row out to draw it costs little.
    static constexpr qsizetype MaxRowUnits = 4096;

    void SetText(const QString& text);
    const QString& Text() const { return FText; }
    qsizetype Count() const { return FCount; }

    // Row `index` (0 <= index < Count()).
    TTextRow Row(qsizetype index) const;
    // The row that starts at `start` (a row's Start or Next).
    TTextRow RowFrom(qsizetype start) const;
    // The index of the row that shows position (0..size): the last row
    // that starts at or before it, so the end of a folded row counts as the
    // start of the next.
    qsizetype RowOf(qsizetype position) const;

    // The line that holds position (0..size), however it is folded, as one
    // row: from the break before it to its own break. A caret position, never
    // one between the CR and the LF of a break.
    TTextRow LineOf(qsizetype position) const;

    // Units [from, to) with every break (CR LF, CR, LF) made one LF, as a
    // copied selection is given to other programs. The text itself, shared,
    // when nothing needs changing.
    QString PlainText(qsizetype from, qsizetype to) const;

private:
    // Rows between two kept starts.
    static constexpr qsizetype kMarkRows = 64;

    QString FText;
    qsizetype FCount = 1;
    // The start of every kMarkRows-th row.
    std::vector<qsizetype> FMarks{0};
};
