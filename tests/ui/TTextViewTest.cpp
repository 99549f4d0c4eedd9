// The mail preview's text view as a person uses it: selecting with the keys
// and the mouse, copying, scrolling to the end of a long text.
#include "ui/TTextView.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtMath>

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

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
    QString Copied()
    {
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
        if (!row.Text.isEmpty()) {
            EXPECT_EQ(view.Copied(), row.Copied);
        }
    }
}

TEST(TTextView, ShiftWithTheMovementKeysSelects)
{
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
        QMouseEvent event(type, at, port->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, modifiers);
        QApplication::sendEvent(port, &event);
    };
    // Left of the first row's text, then into the middle of the last row's end.
    send(QEvent::MouseButtonPress, QPoint(1, 4 + rowHeight / 2), Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, QPoint(300, 4 + rowHeight + rowHeight / 2), Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, QPoint(300, 4 + rowHeight + rowHeight / 2), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(view.Widget.SelectedText(), Text(u"alpha\nbeta"));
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
             for (int i = 0; i < 200; ++i)
                 v.Key(Qt::Key_PageDown);
         }},
        {"the wheel", [](View& v) {
             for (int i = 0; i < 400; ++i) {
                 const QPointF at(50, 50);
                 QWheelEvent wheel(at, v.Widget.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(v.Widget.viewport(), &wheel);
             }
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        View view(NumberedRows());
        ASSERT_EQ(view.Widget.Rows().Count(), 1001);
        EXPECT_TRUE(view.RowInked(0));
        way.Scroll(view);
        QCoreApplication::processEvents();
        const qsizetype first = view.Widget.FirstVisibleRow();
        const qsizetype shown = view.Widget.VisibleRowCount();
        EXPECT_EQ(view.Widget.verticalScrollBar()->value(), view.Widget.verticalScrollBar()->maximum());
        EXPECT_EQ(first + shown, 1001) << "the last row is the last one that fits";
        EXPECT_TRUE(view.RowInked(int(1000 - first)));
        EXPECT_FALSE(view.RowInked(int(1001 - first))) << "nothing drawn below the last row";
    }
}

TEST(TTextView, ANewTextStartsAtTheTopWithNothingSelected)
{
    View view(NumberedRows());
    view.Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_GT(view.Widget.FirstVisibleRow(), 0);
    view.Widget.SetText(Text(u"short"));
    EXPECT_EQ(view.Widget.FirstVisibleRow(), 0);
    EXPECT_EQ(view.Widget.CaretPosition(), 0);
    EXPECT_FALSE(view.Widget.HasSelection());
    EXPECT_EQ(view.Widget.verticalScrollBar()->maximum(), 0);
    view.Widget.Clear();
    EXPECT_TRUE(view.Widget.Text().isEmpty());
    EXPECT_EQ(view.Widget.Rows().Count(), 1);
}

} // namespace
