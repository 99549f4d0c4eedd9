// The mail preview's text view as a person uses it: selecting with the keys
// and the mouse, copying, scrolling to the end of a long text, words found
// by a double click and Ctrl+Left and Ctrl+Right as ICU finds them over the
// whole line.
#include "ui/TTextView.h"

#include "EmojiDrawingSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "WordBreaksSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtMath>

#include <gtest/gtest.h>

#include <memory>

using namespace std::string_view_literals;

namespace {

// Builds a shown, focused view of the given size with the text set, and then flushes pending
// events so that layout and scroll ranges exist before the first step. The helpers drive the view
// with real key and mouse events.
struct View {
    TTextView Widget;
    explicit View(const QString& text, QSize size = QSize(400, 300))
    {
        Widget.resize(size);
        Widget.show();
        Widget.SetText(text);
        Widget.setFocus();
        QCoreApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&Widget, Qt::Key(key), modifiers);
    }
    // Row `index` laid out on one line as the view lays it out.
    std::unique_ptr<QTextLayout> LayoutRow(qsizetype index)
    {
        const TTextRow row = Widget.Rows().Row(index);
        // The layout uses the viewport as its paint device, so its font metrics match those of the
        // drawn rows.
        auto layout = std::make_unique<QTextLayout>(Widget.Text().mid(row.Start, row.End - row.Start), Widget.font(),
                                                    Widget.viewport());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(4.0e6);
        layout->endLayout();
        return layout;
    }
    // Where the character Qt draws from unit `from` on (a flag, a thumb with
    // its skin tone, a family joined by ZWJ are one) ends.
    qsizetype DrawnCharacterEnd(qsizetype from)
    {
        const qsizetype index = Widget.Rows().RowOf(from);
        const qsizetype start = Widget.Rows().Row(index).Start;
        // The offset is made relative to the row for the layout and then shifted back. For
        // example, unit 105 on a row starting at 100 asks for the stop after 5 and adds 100.
        return start + LayoutRow(index)->nextCursorPosition(int(from - start));
    }
    // The point `fraction` of the way across units [from, to) of one row,
    // scrolled into view, in the viewport's coordinates.
    QPoint PointIn(qsizetype from, qsizetype to, qreal fraction)
    {
        // Setting the caret at `from` is what brings its row on screen, so FirstVisibleRow below
        // matches the view when the point is used.
        Widget.SetCaretPosition(from);
        // The rows drawn widen the range the view scrolls over.
        Widget.viewport()->repaint();
        const qsizetype index = Widget.Rows().RowOf(from);
        const qsizetype start = Widget.Rows().Row(index).Start;
        const std::unique_ptr<QTextLayout> layout = LayoutRow(index);
        const QTextLine line = layout->lineAt(0);
        const qreal left = line.cursorToX(int(from - start));
        // x interpolates between the range's two cursor edges: edges at 10 and 30 with fraction
        // 0.25 give 15.
        const qreal x = left + (line.cursorToX(int(to - start)) - left) * fraction;
        QScrollBar* bar = Widget.horizontalScrollBar();
        // Scrolls so the range's left edge sits about 100 pixels in from the viewport's left edge,
        // or to 0 near the row's start, so points far along a long row still fall on screen.
        bar->setValue(std::max(0, qFloor(left) - 100));
        // Every point in these tests adds the same 4-pixel offset from the viewport's edge. The y
        // value is the middle of the row, counted from the first visible row.
        return QPoint(qRound(4 + x - bar->value()),
                      qRound(4 + (qreal(index - Widget.FirstVisibleRow()) + 0.5) * Widget.RowHeight()));
    }
    void Click(QPoint at, bool twice = false)
    {
        QWidget* port = Widget.viewport();
        QMouseEvent press(QEvent::MouseButtonPress, at, port->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers each event before returning, so the press, the optional double click
        // and the release are handled in order with no double-click timing involved.
        QApplication::sendEvent(port, &press);
        if (twice) {
            QMouseEvent again(QEvent::MouseButtonDblClick, at, port->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &again);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, port->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(port, &release);
    }
    QString Copied()
    {
        // Clearing first means a Ctrl+C that copies nothing reads back as empty, not as text left
        // by an earlier step.
        QGuiApplication::clipboard()->clear();
        Key(Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }
    // Whether row `index` of the viewport (0 the top one) draws anything
    // in the text's colour.
    bool RowInked(int index)
    {
        const QImage image = Widget.viewport()->grab().toImage();
        const QColor ink = Widget.palette().color(QPalette::Text);
        // The row's band starts at the 4-pixel offset and is widened to whole pixels by floor and
        // ceil, so a fractional row height never skips a line of pixels.
        const int top = qFloor(4 + index * Widget.RowHeight());
        const int bottom = qCeil(4 + (index + 1) * Widget.RowHeight());
        for (int y = top; y < bottom && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == ink)
                    return true;
        return false;
    }
};

struct CopyRow {
    const char* Name;
    QString Text;
    QString Copied;  // each break as LF, as the text editor the preview was gave it
    qsizetype Rows;
};

// Folding adds no breaks, so the line of 2 * MaxRowUnits + 10 units makes 3 rows and copies back
// unchanged. CR LF, a lone CR and a lone LF each end a row, while U+2029 and U+2028 do not. Empty
// text still has one row.
const CopyRow kCopyRows[] = {
    {"lines joined with CR LF, the last without a break", Text(u"first\r\nsecond\r\nlast"),
     Text(u"first\nsecond\nlast"), 3},
    {"a final break leaves an empty last row", Text(u"one\r\n"), Text(u"one\n"), 2},
    {"a lone CR inside a line breaks it", Text(u"a\rb\r\nc"), Text(u"a\nb\nc"), 3},
    {"a lone LF inside a line breaks it", Text(u"a\nb"), Text(u"a\nb"), 2},
    {"CR CR LF is two breaks", Text(u"a\r\r\nb"), Text(u"a\n\nb"), 3},
    {"paragraph and line separators stay in their row", Text(u"a\u2029b\u2028c"), Text(u"a\u2029b\u2028c"), 1},
    {"tabs, no-break spaces, surrogates and U+0000 kept", Text(u"\tx\u00A0y \U0001F600z\u0000"sv),
     Text(u"\tx\u00A0y \U0001F600z\u0000"sv), 1},
    {"a line folded for the screen copies whole", QString(TTextRows::MaxRowUnits * 2 + 10, u'x'),
     QString(TTextRows::MaxRowUnits * 2 + 10, u'x'), 3},
    {"empty", QString(), QString(), 1},
};

TEST(TTextView, SelectAllAndCopyGiveTheTextWithEachBreakAsLf)
{
    for (const CopyRow& row : kCopyRows) {
        SCOPED_TRACE(row.Name);
        View view(row.Text);
        EXPECT_EQ(view.Widget.Rows().Count(), row.Rows);
        EXPECT_EQ(view.Widget.CaretPosition(), 0);
        EXPECT_FALSE(view.Widget.HasSelection());
        view.Key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(view.Widget.SelectedText(), row.Copied);
        // A cleared clipboard already reads empty, so for empty text a copy check could not tell a
        // copy from no copy.
        if (!row.Text.isEmpty()) {
            EXPECT_EQ(view.Copied(), row.Copied);
        }
    }
}

TEST(TTextView, ShiftWithTheMovementKeysSelects)
{
    // The third line starts with two CJK characters and an emoji of two UTF-16 units, so the steps
    // show that a surrogate pair moves as one.
    View view(Text(u"abcdef line\r\nabcdef\r\n\u65E5\u672C\U0001F600 end"));
    struct Step {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Selected;
    } const steps[] = {
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, Text(u"a")},
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, Text(u"ab")},
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, Text(u"abc")},
        {"Shift+Down keeps the column", Qt::Key_Down, Qt::ShiftModifier, Text(u"abcdef line\nabc")},
        {"Shift+End to the row's end", Qt::Key_End, Qt::ShiftModifier, Text(u"abcdef line\nabcdef")},
        {"Shift+Right over the CR LF", Qt::Key_Right, Qt::ShiftModifier, Text(u"abcdef line\nabcdef\n")},
        {"Shift+Right over a character", Qt::Key_Right, Qt::ShiftModifier, Text(u"abcdef line\nabcdef\n\u65E5")},
        {"Shift+Right again", Qt::Key_Right, Qt::ShiftModifier, Text(u"abcdef line\nabcdef\n\u65E5\u672C")},
        {"a surrogate pair is one step", Qt::Key_Right, Qt::ShiftModifier,
         Text(u"abcdef line\nabcdef\n\u65E5\u672C\U0001F600")},
        {"Shift+Left back over it", Qt::Key_Left, Qt::ShiftModifier, Text(u"abcdef line\nabcdef\n\u65E5\u672C")},
        {"Shift+Home to the row's start", Qt::Key_Home, Qt::ShiftModifier, Text(u"abcdef line\nabcdef\n")},
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, Text(u"abcdef line\n")},
        {"a move without Shift drops the selection", Qt::Key_Right, Qt::NoModifier, QString()},
        {"Shift+Ctrl+End to the text's end", Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier,
         Text(u"bcdef\n\u65E5\u672C\U0001F600 end")},
        {"Shift+Ctrl+Home to its start", Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier,
         Text(u"abcdef line\na")},
    };
    // The anchor stays at 0 until the plain Right. After Shift+Up the caret is at 13, the second
    // row's start (11 units plus CR LF). Right without Shift drops the selection and moves the
    // caret to 14. Shift+Ctrl+End then selects from 14 to the end, and Shift+Ctrl+Home selects
    // from 14 back to 0.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        view.Key(step.Key, step.Modifiers);
        EXPECT_EQ(view.Widget.SelectedText(), step.Selected);
    }
    EXPECT_EQ(view.Copied(), Text(u"abcdef line\na"));
}

TEST(TTextView, DraggingTheMouseSelectsAndShiftClickExtends)
{
    View view(Text(u"alpha\r\nbeta\r\ngamma"));
    QWidget* port = view.Widget.viewport();
    const int rowHeight = qRound(view.Widget.RowHeight());
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
        // Press and release carry LeftButton as the button that changed, a move carries NoButton,
        // and `buttons` is what is held down.
        QMouseEvent event(type, at, port->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, modifiers);
        QApplication::sendEvent(port, &event);
    };
    // Left of the first row's text, then into the middle of the last row's end.
    send(QEvent::MouseButtonPress, QPoint(1, 4 + rowHeight / 2), Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, QPoint(300, 4 + rowHeight + rowHeight / 2), Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, QPoint(300, 4 + rowHeight + rowHeight / 2), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(view.Widget.SelectedText(), Text(u"alpha\nbeta"));
    // With Shift the anchor stays at 0 and the caret goes to the third row's end, since x 300 lies
    // right of every row's text.
    send(QEvent::MouseButtonPress, QPoint(300, 4 + 2 * rowHeight + rowHeight / 2), Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, QPoint(300, 4 + 2 * rowHeight + rowHeight / 2), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(view.Widget.SelectedText(), Text(u"alpha\nbeta\ngamma"));
    // A click below the last row puts the caret at the text's end.
    send(QEvent::MouseButtonPress, QPoint(300, 250), Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(view.Widget.HasSelection());
    EXPECT_EQ(view.Widget.CaretPosition(), view.Widget.Text().size());
}

// Rows "row 0" to "row 999" and a last row "END" without a break.
QString NumberedRows()
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("row %1\r\n").arg(i);
    return text + QStringLiteral("END");
}

TEST(TTextView, ScrollingToTheEndShowsTheLastLine)
{
    struct Way {
        const char* Name;
        std::function<void(View&)> Scroll;
    } const ways[] = {
        {"Ctrl+End", [](View& v) { v.Key(Qt::Key_End, Qt::ControlModifier); }},
        {"Page Down until it stops", [](View& v) {
             // More presses than the text needs, so extra presses past the end must leave the view
             // at the bottom.
             for (int i = 0; i < 200; ++i)
                 v.Key(Qt::Key_PageDown);
         }},
        {"the wheel", [](View& v) {
             for (int i = 0; i < 400; ++i) {
                 const QPointF at(50, 50);
                 // Each event is one notch of 120 with a negative y, which scrolls down; 400
                 // notches go further than the text needs.
                 QWheelEvent wheel(at, v.Widget.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(v.Widget.viewport(), &wheel);
             }
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        View view(NumberedRows());
        // Each of the 1000 numbered rows ends with CR LF and END follows without a break, which
        // makes 1001 rows.
        ASSERT_EQ(view.Widget.Rows().Count(), 1001);
        EXPECT_TRUE(view.RowInked(0));
        way.Scroll(view);
        QCoreApplication::processEvents();
        const qsizetype first = view.Widget.FirstVisibleRow();
        const qsizetype shown = view.Widget.VisibleRowCount();
        EXPECT_EQ(view.Widget.verticalScrollBar()->value(), view.Widget.verticalScrollBar()->maximum());
        // If first + shown is 1001, row 1000 is the last row on screen and the view has not
        // stopped short of the end.
        EXPECT_EQ(first + shown, 1001) << "the last row is the last one that fits";
        // Row 1000 appears at viewport row 1000 - first. The row after it must stay blank, so
        // nothing is drawn past the text's end.
        EXPECT_TRUE(view.RowInked(int(1000 - first)));
        EXPECT_FALSE(view.RowInked(int(1001 - first))) << "nothing drawn below the last row";
    }
}

TEST(TTextView, PageDownAndPageUpMoveTheViewByAsManyRowsAsTheCaret)
{
    View view(NumberedRows());
    const qsizetype page = view.Widget.VisibleRowCount();
    ASSERT_GT(page, 1);
    const qsizetype last = view.Widget.Rows().Count() - 1;
    struct Step {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        qsizetype CaretRow;
        qsizetype FirstRow;
    } const steps[] = {
        {"PageDown from the first row", Qt::Key_PageDown, Qt::NoModifier, page, page},
        {"PageDown again", Qt::Key_PageDown, Qt::NoModifier, 2 * page, 2 * page},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, page, page},
        {"PageUp back to the first row", Qt::Key_PageUp, Qt::NoModifier, 0, 0},
        {"Down to the second row, then a page down: the caret keeps its place on the screen", Qt::Key_Down,
         Qt::NoModifier, 1, 0},
        {"PageDown from the second row", Qt::Key_PageDown, Qt::NoModifier, 1 + page, page},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, last, last + 1 - page},
        {"PageUp from the last row", Qt::Key_PageUp, Qt::NoModifier, last - page, last + 1 - 2 * page},
        {"PageDown where the view cannot go further: the caret still goes down", Qt::Key_PageDown,
         Qt::NoModifier, last, last + 1 - page},
    };
    // A page moves the caret and the view by the same number of rows, so the caret keeps its place
    // on screen: from row 1, PageDown gives caret 1 + page and view page. Once the view reaches
    // last + 1 - page it goes no further, but the caret still moves down to the last row.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        view.Key(step.Key, step.Modifiers);
        EXPECT_EQ(view.Widget.Rows().RowOf(view.Widget.CaretPosition()), step.CaretRow);
        EXPECT_EQ(view.Widget.FirstVisibleRow(), step.FirstRow);
    }
}

// Where ICU's own word break iterator puts the edges of the word that holds
// unit `at`: the boundaries around it, found by walking all of them.
std::pair<qsizetype, qsizetype> IcuWordAround(const QString& text, qsizetype at)
{
    const std::vector<qsizetype> edges = WordTest::IcuBoundaries(text);
    // A text with no boundaries fails here rather than silently, before SegmentHolding searches
    // the list.
    EXPECT_FALSE(edges.empty());
    return WordTest::SegmentHolding(edges, at);
}

TEST(TTextView, ADoubleClickSelectsTheWordUnderItAsIcuFindsIt)
{
    struct Click {
        const char* Name;
        QString Text;
        qsizetype On;  // the unit double-clicked
        bool SeveralCharacters;  // the word found is more than the character
    } const clicks[] = {
        {"Japanese: the first kanji of a word of two", Text(u"本日の会議は東京で行います。"), 0, true},
        {"Japanese: the second kanji of that word", Text(u"本日の会議は東京で行います。"), 1, true},
        {"Japanese: a particle between two words", Text(u"本日の会議は東京で行います。"), 2, false},
        {"Japanese: 会 of 会議", Text(u"本日の会議は東京で行います。"), 3, true},
        {"Japanese: 議 of 会議", Text(u"本日の会議は東京で行います。"), 4, true},
        {"Japanese: 京 of 東京", Text(u"本日の会議は東京で行います。"), 7, true},
        {"Japanese: the full stop", Text(u"本日の会議は東京で行います。"), 13, false},
        {"ASCII: the first letter of a word", Text(u"hello world, it's fine"), 0, true},
        {"ASCII: the last letter of a word", Text(u"hello world, it's fine"), 4, true},
        {"ASCII: the blank between words", Text(u"hello world, it's fine"), 5, false},
        {"ASCII: inside the second word", Text(u"hello world, it's fine"), 8, true},
        {"ASCII: a comma", Text(u"hello world, it's fine"), 11, false},
        {"ASCII: the apostrophe inside a word", Text(u"hello world, it's fine"), 15, true},
        {"a letter with a combining accent: the word keeps the accent", Text(u"cafe\u0301 au lait"), 3, true},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.Name);
        View view(click.Text, QSize(600, 200));
        // The middle of the clicked character, as the view lays out its row.
        QWidget* port = view.Widget.viewport();
        // Lays the whole text out as one line in the view's font; the 600-pixel view is wide
        // enough that these short texts stay on its first row.
        QTextLayout layout(click.Text, view.Widget.font(), port);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        // x is the middle between the character's two cursor edges plus the 4-pixel offset: edges
        // at 20 and 36 give 4 + 28 = 32.
        const qreal x = 4 + (line.cursorToX(int(click.On)) + line.cursorToX(int(click.On + 1))) / 2;
        const QPoint at(qRound(x), qRound(4 + view.Widget.RowHeight() / 2));
        QMouseEvent press(QEvent::MouseButtonPress, at, port->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, port->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(port, &twice);

        // The expected word comes from ICU's boundaries rather than from the table, so the table
        // only states whether the word is longer than one unit.
        const auto [start, end] = IcuWordAround(click.Text, click.On);
        EXPECT_EQ(view.Widget.SelectedText(), click.Text.mid(start, end - start));
        EXPECT_EQ(end - start > 1, click.SeveralCharacters) << "ICU gives " << (end - start) << " units";
        // The selection's lower end, whether the caret or the anchor holds it, is the word's
        // start.
        EXPECT_EQ(std::min(view.Widget.CaretPosition(), view.Widget.AnchorPosition()), start);
    }
}

TEST(TTextView, TheCaretStepsByTheCharactersTheRowsAreFoldedBy)
{
    // Each Right steps over one character with its combining marks, the
    // rule the rows never fold inside: not by Qt's graphemes, which would
    // join a halfwidth voiced sound mark, a skin tone or a flag's two
    // letters to what comes before.
    const QString text = Text(u"\u304B\u3099\uFF76\uFF9E\U0001F44D\U0001F3FB\U0001F1EF\U0001F1F5e\u0301\u0301x");
    View view(text);
    // Stops by unit: U+304B with its combining mark ends at 2, and halfwidth U+FF76 and its
    // separate mark end at 3 and 4. The thumb and the skin tone, two units each, end at 6 and 8,
    // and the two regional indicator letters end at 10 and 12. e with two combining acutes ends at
    // 15 and x at 16.
    const qsizetype stops[] = {2, 3, 4, 6, 8, 10, 12, 15, 16};
    for (const qsizetype stop : stops) {
        view.Key(Qt::Key_Right);
        EXPECT_EQ(view.Widget.CaretPosition(), stop);
    }
    // Left walks the same stops back from the second-to-last one, and the final Left must reach 0.
    for (auto it = std::rbegin(stops) + 1; it != std::rend(stops); ++it) {
        view.Key(Qt::Key_Left);
        EXPECT_EQ(view.Widget.CaretPosition(), *it);
    }
    view.Key(Qt::Key_Left);
    EXPECT_EQ(view.Widget.CaretPosition(), 0);
}

TEST(TTextView, EndOnAFoldedRowGoesAfterItsLastCharacterAndStaysOnThatRow)
{
    constexpr qsizetype kMax = TTextRows::MaxRowUnits;
    struct Fold {
        const char* Name;
        QString Text;
    } const folds[] = {
        {"letters folded twice", QString(2 * kMax + 10, u'x')},
        {"Japanese folded", Text(u"本日の会議は東京で行います。").repeated(700)},
        // Folded after the pair: End stops after it, never between its halves.
        {"a pair at the fold, then a run of marks too long to keep whole",
         QString(kMax - 1, u'x') + Text(u"\U0001F600") + QString(2 * kMax, QChar(0x0301))},
        {"a folded line, then a short one", QString(kMax + 5, u'y') + QStringLiteral("\r\nshort")},
    };
    for (const Fold& fold : folds) {
        SCOPED_TRACE(fold.Name);
        View view(fold.Text);
        // Every case has at least two rows, whether by folding or by the CR LF.
        ASSERT_GT(view.Widget.Rows().Count(), 1);
        for (qsizetype index = 0; index < view.Widget.Rows().Count(); ++index) {
            SCOPED_TRACE(index);
            const TTextRow row = view.Widget.Rows().Row(index);
            const QString units = fold.Text.mid(row.Start, row.End - row.Start);
            // A row whose End equals Next is treated as folded: no break lies between it and the
            // next row.
            const bool folded = row.End == row.Next;
            view.Widget.SetCaretPosition(row.Start);
            view.Key(Qt::Key_End);
            EXPECT_EQ(view.Widget.CaretPosition(), row.End);
            EXPECT_EQ(view.Widget.CaretRow(), index) << "shown at the end of its row";
            if (folded) {
                EXPECT_GT(view.Widget.horizontalScrollBar()->value(), 0) << "scrolled to the row's end";
            }
            view.Key(Qt::Key_Home, Qt::ShiftModifier);
            // Shift+Home from the row's end must select exactly the row's own units, and no break.
            EXPECT_EQ(view.Widget.SelectedText(), units) << "Shift+Home after End: the whole row";
            view.Key(Qt::Key_Home);
            EXPECT_EQ(view.Widget.CaretPosition(), row.Start);
            EXPECT_EQ(view.Widget.CaretRow(), index);
            view.Key(Qt::Key_End, Qt::ShiftModifier);
            EXPECT_EQ(view.Widget.SelectedText(), units) << "Shift+End from the row's start: the whole row";
            if (folded) {
                // Right from there goes on into the next row.
                view.Key(Qt::Key_End);
                view.Key(Qt::Key_Right);
                EXPECT_GT(view.Widget.CaretPosition(), row.End);
                EXPECT_GT(view.Widget.CaretRow(), index);
            }
            // A click right of the row's last character: that row's end too.
            const int width = view.Widget.viewport()->width();
            // PointIn gives the row's y with the row on screen. The horizontal bar then goes to
            // its end and x to 2 pixels inside the right edge, which is right of the last
            // character of any row.
            QPoint beyond = view.PointIn(row.Start, row.Start, 0);
            view.Widget.horizontalScrollBar()->setValue(view.Widget.horizontalScrollBar()->maximum());
            beyond.setX(width - 2);
            view.Click(beyond);
            EXPECT_EQ(view.Widget.CaretPosition(), row.End);
            EXPECT_EQ(view.Widget.CaretRow(), index);
        }
    }
}

// The lines of the word tests and a line of one long word and "hello
// world", folded after "hel".
struct WordLine {
    const char* Name;
    QString Text;
    qsizetype From;  // the units double-clicked
    qsizetype To;
};

std::vector<WordLine> WordLines()
{
    std::vector<WordLine> lines;
    for (const WordTest::TLine& line : WordTest::kLines)
        lines.push_back({line.Name, line.Text(), 0, line.Text().size()});
    // hello is MaxRowUnits - 3, so the space sits at hello - 1 and hello + 3 is where the row
    // folds after hel. The clicks cover [hello - 1, hello + 6): the space, the five letters and
    // the following space, across two rows.
    const qsizetype hello = TTextRows::MaxRowUnits - 3;
    lines.push_back({"a word cut by a fold", QString(hello - 1, u'x') + QStringLiteral(" hello world"), hello - 1,
                     hello + 6});
    return lines;
}

TEST(TTextView, ADoubleClickAnywhereOnACharacterSelectsItsWordOfTheWholeLine)
{
    for (const WordLine& line : WordLines()) {
        SCOPED_TRACE(line.Name);
        View view(line.Text, QSize(600, 200));
        const std::vector<qsizetype> edges = WordTest::IcuBoundaries(line.Text);
        ASSERT_FALSE(edges.empty());
        // Steps over Qt's drawn characters, so each click lands on a whole cluster. Clicks at 0.25
        // and 0.75 across the cluster hit both halves, and each must select the ICU segment that
        // holds the cluster's first unit.
        for (qsizetype at = line.From; at < line.To; at = view.DrawnCharacterEnd(at)) {
            const auto [start, end] = WordTest::SegmentHolding(edges, at);
            for (const qreal fraction : {0.25, 0.75}) {
                SCOPED_TRACE(testing::Message() << "unit " << at << ", " << fraction << " across");
                view.Click(view.PointIn(at, view.DrawnCharacterEnd(at), fraction), true);
                EXPECT_EQ(view.Widget.SelectedText(), line.Text.mid(start, end - start));
                EXPECT_EQ(std::min(view.Widget.CaretPosition(), view.Widget.AnchorPosition()), start);
                EXPECT_EQ(std::max(view.Widget.CaretPosition(), view.Widget.AnchorPosition()), end);
            }
        }
    }
}

TEST(TTextView, CtrlRightAndCtrlLeftStopWhereIcuWordsStartOnEveryLine)
{
    // All the lines in one text, joined by CR LF: the stops of each line,
    // from ICU's boundaries over it, then the next line's start (or, going
    // back, the line's start, then the end of the line before).
    QStringList lines;
    for (const WordLine& line : WordLines())
        lines << line.Text;
    const QString text = lines.join(QStringLiteral("\r\n"));
    std::vector<qsizetype> forward;
    std::vector<qsizetype> backward;
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::vector<qsizetype> stops = WordTest::Stops(lines[i], WordTest::IcuBoundaries(lines[i]));
        for (const qsizetype stop : stops) {
            // Boundary 0 is skipped: on the first line the caret starts there, and for later lines
            // the line-start stop pushed below already gives it.
            if (stop > 0)
                forward.push_back(start + stop);
        }
        std::vector<qsizetype> back;
        if (i > 0)
            back.push_back(start - 2);
        for (const qsizetype stop : stops) {
            if (stop < lines[i].size())
                back.push_back(start + stop);
        }
        backward.insert(backward.end(), back.begin(), back.end());
        // The extra 2 steps over the CR LF that joins the lines.
        start += lines[i].size() + 2;
        if (i + 1 < lines.size())
            forward.push_back(start);
    }
    // Each line's stops were added in ascending order, so reversing the whole list gives them in
    // the order Ctrl+Left meets them from the text's end.
    std::reverse(backward.begin(), backward.end());
    ASSERT_GT(forward.size(), 2 * lines.size()) << "the lines have words";

    View view(text);
    const auto walk = [&](int key) {
        std::vector<qsizetype> stops;
        // The count bounds the walk; a press that leaves the caret in place ends it, as happens at
        // either end of the text.
        for (size_t i = 0; i < forward.size() + backward.size(); ++i) {
            const qsizetype before = view.Widget.CaretPosition();
            view.Key(key, Qt::ControlModifier);
            if (view.Widget.CaretPosition() == before)
                break;
            stops.push_back(view.Widget.CaretPosition());
        }
        return stops;
    };
    EXPECT_EQ(walk(Qt::Key_Right), forward);
    EXPECT_EQ(view.Widget.CaretPosition(), text.size());
    EXPECT_EQ(walk(Qt::Key_Left), backward);
    EXPECT_EQ(view.Widget.CaretPosition(), 0);
    // With Shift they select: from the start, the first word.
    view.Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    // From 0, one Shift+Ctrl+Right selects up to the first forward stop.
    EXPECT_EQ(view.Widget.SelectedText(), text.left(forward.front()));
}

TEST(TTextView, ANewTextStartsAtTheTopWithNothingSelected)
{
    View view(NumberedRows());
    // Leaves the view scrolled to the bottom with everything selected, which the new text must
    // reset.
    view.Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_GT(view.Widget.FirstVisibleRow(), 0);
    view.Widget.SetText(Text(u"short"));
    EXPECT_EQ(view.Widget.FirstVisibleRow(), 0);
    EXPECT_EQ(view.Widget.CaretPosition(), 0);
    EXPECT_FALSE(view.Widget.HasSelection());
    // A one-row text needs no vertical scrolling, so the bar's maximum is 0.
    EXPECT_EQ(view.Widget.verticalScrollBar()->maximum(), 0);
    view.Widget.Clear();
    EXPECT_TRUE(view.Widget.Text().isEmpty());
    // After Clear the view still has one empty row, as in the copy test's empty case.
    EXPECT_EQ(view.Widget.Rows().Count(), 1);
}

// Emoji come in colour from the colour emoji font, text characters from the
// text font; nothing a font has is a box.
TEST(TTextView, EmojiAreDrawnInColourAndTextInTheTextFont)
{
    // The text without focus: no caret in the drawing.
    const auto drawn = [](const QString& text, const QFont* font) {
        // Each drawing uses a fresh, unfocused view; a null font keeps the view's default font.
        TTextView view;
        if (font != nullptr)
            view.setFont(*font);
        view.resize(120, 60);
        view.show();
        view.SetText(text);
        return view.viewport()->grab().toImage();
    };
    const QFont alone = TextFontAlone(TTextView().font());
    // The drawing of MissingCharacter() is the box reference. Each emoji row is drawn in the
    // default font and in `alone`, and ExpectDrawnAsRowSays judges both drawings against that box.
    const QImage box = drawn(MissingCharacter(), nullptr);
    for (const TEmojiDrawingRow& row : EmojiDrawingRows())
        ExpectDrawnAsRowSays(row, drawn(row.Text, nullptr), drawn(row.Text, &alone), box);
}

} // namespace
