// Emoji in colour where the program draws mail text through Qt's own
// widgets: the header box (a plain text editor) and a grid cell with
// emoji, which the grid's delegate draws itself.
#include "ui/EmojiFont.h"

#include "ui/TGridView.h"

#include "EmojiDrawingSupport.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QImage Drawn(QWidget& widget)
{
    widget.show();
    QCoreApplication::processEvents();
    return widget.grab().toImage();
}

TEST(EmojiFont, TheHeaderBoxDrawsEmojiInColourAndTextInTheTextFont)
{
    const auto drawn = [](const QString& text, const QFont* font) {
        QPlainTextEdit box;
        if (font != nullptr)
            box.setFont(*font);
        box.setReadOnly(true);
        box.setLineWrapMode(QPlainTextEdit::NoWrap);
        EmojiFont::ColourEmojiIn(box.document());
        box.resize(120, 60);
        box.setPlainText(text);
        return Drawn(box);
    };
    const QFont alone = TextFontAlone(QPlainTextEdit().font());
    const QImage box = drawn(MissingCharacter(), nullptr);
    for (const TEmojiDrawingRow& row : EmojiDrawingRows())
        ExpectDrawnAsRowSays(row, drawn(row.Text, nullptr), drawn(row.Text, &alone), box);
}

// A grid of one column, shortened in the middle, one cell per text.
struct OneColumnGrid {
    QStandardItemModel Model;
    TGridView View;
    explicit OneColumnGrid(const QStringList& texts, int width)
    {
        for (const QString& text : texts)
            Model.appendRow(new QStandardItem(text));
        View.setModel(&Model);
        View.setItemDelegate(new TGridCellDelegate({0}, &View));
        View.setColumnWidth(0, width);
        View.resize(width + 40, 40 + TGridView::DefaultRowHeight * int(texts.size()));
        // No current cell: neither a selection's colour nor a focus frame.
        View.setFocusPolicy(Qt::NoFocus);
        View.setCurrentIndex(QModelIndex());
    }
    QImage Cell(const QImage& image, int row) const { return image.copy(View.visualRect(Model.index(row, 0))); }
    QImage Drawn()
    {
        View.show();
        // Away from where the pointer stands, which would mark a cell.
        View.move(400, 400);
        QCoreApplication::processEvents();
        return View.viewport()->grab().toImage();
    }
};

// How many pixels of each column of the cell differ from its background,
// the grid's lines left out.
std::vector<int> InkPerColumn(const QImage& cell)
{
    const QRgb background = cell.pixel(cell.width() / 2, cell.height() / 2 + 1);
    std::vector<int> columns(size_t(cell.width()), 0);
    for (int y = 1; y < cell.height() - 1; ++y)
        for (int x = 0; x < cell.width() - 1; ++x)
            columns[size_t(x)] += cell.pixel(x, y) != background ? 1 : 0;
    return columns;
}

// The delegate draws a text with emoji itself: its text starts where the
// style puts a text without them, and the ellipsis leaves room for the
// emoji at both ends of a shortened text.
TEST(EmojiFont, AGridCellWithEmojiIsPlacedAndShortenedAsTheStyleDoes)
{
    const QString emoji = QStringLiteral(u"\U0001F600");
    OneColumnGrid grid({QStringLiteral("Abc"), QStringLiteral("Abc") + emoji, emoji,
                        emoji + QString(200, u'x') + emoji},
                       100);
    const QImage image = grid.Drawn();
    const std::vector<int> plain = InkPerColumn(grid.Cell(image, 0));
    const std::vector<int> withEmoji = InkPerColumn(grid.Cell(image, 1));
    const auto end = std::find_if(plain.rbegin(), plain.rend(), [](int ink) { return ink > 0; }).base();
    ASSERT_NE(end, plain.begin());
    // A line that holds an emoji is as high as the emoji font's line (as a
    // line with any fallback font is), so the same columns, maybe not rows.
    EXPECT_EQ(std::vector<int>(withEmoji.begin(), withEmoji.begin() + (end - plain.begin())),
              std::vector<int>(plain.begin(), end))
        << "Abc drawn in the same columns";

    const int lone = ColourPixels(grid.Cell(image, 2));
    ASSERT_GT(lone, 10);
    const QImage shortened = grid.Cell(image, 3);
    const int half = shortened.width() / 2;
    EXPECT_GE(ColourPixels(shortened.copy(0, 0, half, shortened.height())), lone) << "the first emoji whole";
    EXPECT_GE(ColourPixels(shortened.copy(half, 0, shortened.width() - half, shortened.height())), lone)
        << "the last emoji whole, not cut off at the cell's edge";
}

} // namespace
