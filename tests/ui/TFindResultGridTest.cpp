/*
 * Tests TFindResultGrid, the grid that shows the hits of a TSearchResult. Each test writes EML
 * files and runs a search over them, attaches the result with SetSearchResult and sizes the rows
 * with UpdateRowCount or UpdateRowsWhileSearching. It then drives the grid with the mouse, keys or
 * direct calls and reads cells back through the model. The model reads hits and their mails at
 * display time, so a changed check flag or a rewritten mail file shows without any refresh. Rows
 * given to Cell, ToggleCheck and SetCurrentCell count the header as 0, while model rows start at 0
 * with the first hit.
 */
#include "ui/TFindResultGrid.h"

#include "mail/stores/EMLParser.h"
#include "project/TSearchResult.h"
#include "ui/UiText.h"

#include "EmojiDrawingSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QBrush>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A finished run over a generated EML folder: every mail a hit.
struct FinishedRun {
    // The search under test; it is completed before any grid sees it.
    TSearchResult Result;
    FinishedRun(const QString& folder, const QList<QByteArray>& mails)
    {
        // The default TSearchMail makes every mail a hit, and SearchNext is called until HasNext
        // turns false, so Result holds one hit per mail.
        WriteEmlFolder(folder, mails);
        Result.SetSearchMail(TSearchMail());
        Result.AddParser(std::make_unique<TEMLParser>(folder, TMailParseOptions()));
        while (Result.HasNext())
            Result.SearchNext();
    }
    std::vector<bool> Checks() const
    {
        std::vector<bool> checks;
        // Reads each hit's Checked flag in hit order; the const_cast lets this const method call
        // GetResults on Result.
        for (const TSearchResultData& hit : *const_cast<TSearchResult&>(Result).GetResults())
            checks.push_back(hit.Checked);
        return checks;
    }
};

// Gives subjects s0, s1, and so on; only the mail at index 1 carries an attachment, which the
// clip-column checks depend on.
QList<QByteArray> Mails(int count)
{
    QList<QByteArray> mails;
    for (int i = 0; i < count; ++i) {
        TTestMail mail;
        mail.Subject = "s" + QByteArray::number(i);
        if (i == 1)
            mail.Attachments = {"a.pdf"};
        mails << MakeEml(mail);
    }
    return mails;
}

// A grid on screen, tall enough for a few rows.
struct Grid {
    TFindResultGrid View{QIcon()};
    // The grid is shown and events are processed so that visualRect gives real cell positions
    // before any click.
    Grid()
    {
        View.resize(600, 200);
        View.show();
        QCoreApplication::processEvents();
    }
    // Converts a grid row, with the header as 0, to model row row - 1 and returns the cell's
    // centre in viewport coordinates for the mouse helpers.
    QPoint Cell(int col, int row) const
    {
        return View.visualRect(View.model()->index(row - 1, col)).center();
    }
};

struct CheckRow {
    const char* Name;
    std::function<void(Grid&)> Act;
    std::vector<bool> Expected;
};

// Every case starts with all three hits checked, and Expected lists the flags of hits 1 to 3.
// Cell(0, 3) double-clicked toggles the third hit twice, first on its opening click and then on
// the double click, so it ends checked again.
const CheckRow CheckRows[] = {
    {"a click in the check column toggles that row",
     [](Grid& g) { MouseClick(g.View.viewport(), g.Cell(0, 2)); }, {true, false, true}},
    {"a click in another column only selects",
     [](Grid& g) { MouseClick(g.View.viewport(), g.Cell(3, 2)); }, {true, true, true}},
    {"a double click on any cell toggles the current row",
     [](Grid& g) { MouseDoubleClick(g.View.viewport(), g.Cell(3, 3)); }, {true, true, false}},
    {"a double click in the check column toggles twice: its first click, then the double click",
     [](Grid& g) { MouseDoubleClick(g.View.viewport(), g.Cell(0, 3)); }, {true, true, true}},
    {"Space toggles the current row",
     [](Grid& g) { g.View.SetCurrentCell(2, 1); KeyClick(&g.View, Qt::Key_Space, QStringLiteral(" ")); },
     {false, true, true}},
    {"Enter toggles the current row",
     [](Grid& g) { g.View.SetCurrentCell(2, 2); KeyClick(&g.View, Qt::Key_Return, QStringLiteral("\r")); },
     {true, false, true}},
    {"keypad Enter toggles too",
     [](Grid& g) { g.View.SetCurrentCell(2, 2); KeyClick(&g.View, Qt::Key_Enter, QStringLiteral("\r")); },
     {true, false, true}},
    {"another key does not",
     [](Grid& g) { g.View.SetCurrentCell(2, 2); KeyClick(&g.View, Qt::Key_A, QStringLiteral("a")); },
     {true, true, true}},
    {"two toggles give the check back",
     [](Grid& g) { g.View.ToggleCheck(1); g.View.ToggleCheck(1); }, {true, true, true}},
    {"the header row and rows beyond the hits are ignored",
     [](Grid& g) { g.View.ToggleCheck(0); g.View.ToggleCheck(4); g.View.ToggleCheck(-1); }, {true, true, true}},
};

} // namespace

TEST(TFindResultGrid, ChecksToggleByClickInTheCheckColumnDoubleClickEnterAndSpace)
{
    TUiTestScope scope;
    FinishedRun run(scope.ConfigHome() + QStringLiteral("/eml"), Mails(3));
    for (const CheckRow& row : CheckRows) {
        SCOPED_TRACE(row.Name);
        // The run is shared by all cases, so its checks are reset each time, and each case gets a
        // fresh grid.
        run.Result.CheckAll();
        Grid grid;
        grid.View.SetSearchResult(&run.Result);
        grid.View.UpdateRowCount();
        row.Act(grid);
        EXPECT_EQ(run.Checks(), row.Expected);
        // The model's check state for the first hit has to match the run, which shows the model
        // reads the hit itself.
        EXPECT_EQ(grid.View.model()->index(0, 0).data(Qt::CheckStateRole).toInt(),
                  row.Expected[0] ? Qt::Checked : Qt::Unchecked);
    }
}

TEST(TFindResultGrid, SpareRowsAndAGridWithoutRunIgnoreToggling)
{
    TUiTestScope scope;
    Grid grid;
    // With no run attached, toggling does nothing; RowCount 2 is the header plus one empty row.
    grid.View.ToggleCheck(1);
    EXPECT_EQ(grid.View.RowCount(), 2);

    FinishedRun run(scope.ConfigHome() + QStringLiteral("/eml"), Mails(2));
    grid.View.SetSearchResult(&run.Result);
    // A growing grid holds rows ahead of its hits; clicking one does nothing.
    grid.View.UpdateRowsWhileSearching();
    // With two hits the growing grid jumps to 1002 rows, so rows past the hits exist.
    ASSERT_EQ(grid.View.RowCount(), 1002);
    // Cell(0, 3) is a spare row with only two hits: the click makes it current, but neither this
    // click, the double click nor Space changes any check.
    MouseClick(grid.View.viewport(), grid.Cell(0, 3));
    EXPECT_EQ(grid.View.Row(), 3);
    MouseDoubleClick(grid.View.viewport(), grid.Cell(0, 3));
    KeyClick(&grid.View, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(run.Checks(), (std::vector<bool>{true, true}));
    // A spare row has no check state and no text.
    EXPECT_FALSE(grid.View.model()->index(2, 0).data(Qt::CheckStateRole).isValid());
    EXPECT_TRUE(grid.View.model()->index(2, 3).data().toString().isEmpty());
}

TEST(TFindResultGrid, CellsReadTheHitsInPlace)
{
    // Dates are shown in local time; 2014/11/23 09:05:00 is the default test mail's date in this
    // zone.
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    TUiTestScope scope;
    FinishedRun run(scope.ConfigHome() + QStringLiteral("/eml"), Mails(2));
    Grid grid;
    grid.View.SetSearchResult(&run.Result);
    grid.View.UpdateRowCount();
    const QAbstractItemModel* model = grid.View.model();
    // Six columns: check, path, sender, subject, date and attachment clip; the first and last have
    // empty captions.
    const char* const captions[] = {"", "パス", "送信者", "件名", "受信日", ""};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(captions[c])) << c;
    EXPECT_EQ(model->index(0, 1).data().toString(), scope.ConfigHome() + QStringLiteral("/eml"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("sender@example.com"));
    EXPECT_EQ(model->index(1, 3).data().toString(), QStringLiteral("s1"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("2014/11/23 09:05:00"));
    // The clip only for the hit with an attachment.
    EXPECT_FALSE(model->index(0, 5).data(Qt::DecorationRole).isValid());
    EXPECT_TRUE(model->index(1, 5).data(Qt::DecorationRole).isValid());
    // A check mark changed through the run shows without copying anything.
    (*run.Result.GetResults())[1].Checked = false;
    EXPECT_EQ(model->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Rows default to 18 pixels high and can be resized by the user.
    EXPECT_EQ(grid.View.verticalHeader()->defaultSectionSize(), 18);
    EXPECT_EQ(grid.View.verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

TEST(TFindResultGrid, RowsGrowInBlocksDuringASearchAndFitAtTheEnd)
{
    TUiTestScope scope;
    Grid grid;
    std::vector<int> rowsSeen;
    QList<QByteArray> mails;
    const QByteArray mail = MakeEml(TTestMail());
    for (int i = 0; i < 1500; ++i)
        mails << mail;
    const QString folder = scope.ConfigHome() + QStringLiteral("/many");
    WriteEmlFolder(folder, mails);
    TSearchResult result;
    result.SetSearchMail(TSearchMail());
    result.AddParser(std::make_unique<TEMLParser>(folder, TMailParseOptions()));
    grid.View.SetSearchResult(&result);
    // Before any hit the grid has 2 rows: the header and one spare.
    grid.View.UpdateRowsWhileSearching();
    EXPECT_EQ(grid.View.RowCount(), 2);
    // As the search driver does after each hit.
    while (result.HasNext()) {
        if (result.SearchNext()) {
            grid.View.UpdateRowsWhileSearching();
            rowsSeen.push_back(grid.View.RowCount());
        }
    }
    ASSERT_EQ(rowsSeen.size(), 1500u);
    // Every hit has its row the moment it is found; rows come 1000 at a time.
    EXPECT_EQ(rowsSeen[0], 2);
    // The second hit needs grid row 2 beyond the 2 rows, so 1000 are added, giving 1002; the
    // 1002nd hit overflows again, giving 2002.
    EXPECT_EQ(rowsSeen[1], 1002);
    EXPECT_EQ(rowsSeen[1000], 1002);
    EXPECT_EQ(rowsSeen[1001], 2002);
    EXPECT_EQ(rowsSeen[1499], 2002);
    for (size_t i = 0; i < rowsSeen.size(); ++i)
        ASSERT_GE(rowsSeen[i], static_cast<int>(i) + 2) << i;
    // At the end the rows fit exactly: 1500 hits plus the header give 1501, and detaching the run
    // drops back to 2.
    grid.View.UpdateRowCount();
    EXPECT_EQ(grid.View.RowCount(), 1501);
    grid.View.SetSearchResult(nullptr);
    grid.View.UpdateRowCount();
    EXPECT_EQ(grid.View.RowCount(), 2);
}

TEST(TFindResultGrid, FitColumnWidthsSharesOnlyAWideEnoughGrid)
{
    struct Row {
        const char* Name;
        // The client width wanted, from the widths of columns 0, 4 and 5.
        std::function<int(int fixed)> Client;
    } const rows[] = {
        {"wide", [](int) { return 880; }},
        {"just wide enough", [](int fixed) { return 300 + 8 + fixed; }},
        {"461 pixels of client, whatever the font makes of the date", [](int) { return 461; }},
        {"460 pixels of client", [](int) { return 460; }},
        {"narrower than 461 pixels of client", [](int) { return 298; }},
        {"narrower than the fixed columns", [](int) { return 98; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TFindResultGrid grid{QIcon()};
        // The check, date and clip columns are kept out of the sharing; only columns 1 to 3 are
        // redistributed.
        const int fixed = grid.columnWidth(0) + grid.columnWidth(4) + grid.columnWidth(5);
        // The frame (widget width minus viewport width) is added so that the viewport gets exactly
        // the client width wanted.
        grid.resize(row.Client(fixed) + (grid.width() - grid.viewport()->width()), 200);
        grid.show();
        QCoreApplication::processEvents();
        const int before[] = {grid.columnWidth(1), grid.columnWidth(2), grid.columnWidth(3)};
        EXPECT_EQ(before[0], 134);
        EXPECT_EQ(before[1], 100);
        const int client = grid.viewport()->width();
        ASSERT_EQ(client, row.Client(fixed));
        // What remains for columns 1 to 3 after 8 pixels and the fixed columns; each gets left /
        // 3, rounded down, when the grid is wide enough.
        const int left = client - 8 - fixed;
        // The threshold counts the date column at its design width of 110.
        const bool fits = client - 8 - 25 - 110 - 18 >= 300;
        grid.FitColumnWidths();
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(grid.columnWidth(c), fits ? left / 3 : before[c - 1]) << c;
        if (fits) {
            EXPECT_LE(fixed + 3 * (left / 3), client) << "every column in view";
        }
        // The check and clip columns stay at 25 and 18 in every case.
        EXPECT_EQ(grid.columnWidth(0), 25);
        EXPECT_EQ(grid.columnWidth(5), 18);
    }
}

// The grid reads a hit's texts from its mail when it shows them: every cell
// of more rows than the run keeps texts of, scrolled up from the bottom,
// shows what the mail says.
TEST(TFindResultGrid, CellsShowTheTextsOfEachHitsMail)
{
    TUiTestScope scope;
    QList<QByteArray> mails;
    for (int i = 0; i < 600; ++i) {
        TTestMail mail;
        // Sender and subject are UTF-8 Base64 encoded words, so the grid must decode them; the
        // subject's tab is expected to come out as SingleLine renders it.
        mail.From = "=?UTF-8?B?" + QStringLiteral("送信者%1").arg(i).toUtf8().toBase64() + "?= <s@example.jp>";
        mail.Subject = "=?UTF-8?B?" + QStringLiteral("件名\t%1").arg(i).toUtf8().toBase64() + "?=";
        // Odd mails get their own hour, 10 + i % 10, while even ones keep the default date; every
        // mail with i % 7 == 3 has an attachment.
        if (i % 2 == 1)
            mail.Date = "Mon, 24 Nov 2014 " + QByteArray::number(10 + i % 10) + ":00:00 +0900";
        if (i % 7 == 3)
            mail.Attachments = {"a.pdf"};
        mails << MakeEml(mail);
    }
    FinishedRun run(scope.ConfigHome() + QStringLiteral("/eml"), mails);
    Grid grid;
    grid.View.SetSearchResult(&run.Result);
    grid.View.UpdateRowCount();
    const QAbstractItemModel* model = grid.View.model();
    ASSERT_EQ(model->rowCount(), 600);
    for (int row = 599; row >= 0; --row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model->index(row, 2).data().toString(), QStringLiteral("送信者%1 <s@example.jp>").arg(row));
        EXPECT_EQ(model->index(row, 3).data().toString(), SingleLine(QStringLiteral("件名\t%1").arg(row)));
        EXPECT_EQ(model->index(row, 4).data().toString(),
                  row % 2 == 1 ? QStringLiteral("2014/11/24 %1:00:00").arg(10 + row % 10)
                               : QStringLiteral("2014/11/23 09:05:00"));
        EXPECT_EQ(model->index(row, 5).data(Qt::DecorationRole).isValid(), row % 7 == 3);
    }
}

namespace {

// A mail whose file was replaced by another since the search: its row is a
// failed row saying why, never the other mail's texts, never blank.
TEST(TFindResultGrid, ARowWhoseMailChangedSinceTheSearchShowsWhy)
{
    TUiTestScope scope;
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    FinishedRun run(folder, Mails(3));
    // The file behind the second hit is replaced with the third mail after the search, as the row
    // 1 checks below rely on.
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/mail001.eml"), Mails(3).at(2)));
    Grid grid;
    grid.View.SetSearchResult(&run.Result);
    grid.View.UpdateRowCount();
    const QAbstractItemModel* model = grid.View.model();
    // Rows whose files did not change still show their own subjects.
    for (int row : {0, 2})
        EXPECT_EQ(model->index(row, 3).data().toString(), QStringLiteral("s%1").arg(row));
    const QString subject = model->index(1, 3).data().toString();
    EXPECT_TRUE(subject.contains(QStringLiteral("は検索で読んだ後に変更されました"))) << subject.toStdString();
    EXPECT_TRUE(subject.contains(QStringLiteral("mail001.eml"))) << subject.toStdString();
    // The failed row leaves the sender empty, puts the reason in the subject and draws it in red,
    // while a normal row sets no foreground.
    EXPECT_EQ(model->index(1, 2).data().toString(), QString());
    EXPECT_EQ(model->index(1, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(model->index(0, 3).data(Qt::ForegroundRole).isValid());
}

// Subjects with emoji: emoji come in colour from the colour emoji font, text
// characters from the text font; nothing a font has is a box.
TEST(TFindResultGrid, EmojiAreDrawnInColourAndTextInTheTextFont)
{
    TUiTestScope scope;
    // The first subject is MissingCharacter; its drawn cell, drawn[0], is the reference each emoji
    // row is compared with.
    QStringList subjects{MissingCharacter()};
    for (const TEmojiDrawingRow& row : EmojiDrawingRows())
        subjects << row.Text;
    QList<QByteArray> mails;
    for (const QString& subject : subjects) {
        TTestMail mail;
        mail.Subject = "=?UTF-8?B?" + subject.toUtf8().toBase64() + "?=";
        mails << MakeEml(mail);
    }
    FinishedRun run(scope.ConfigHome() + QStringLiteral("/eml"), mails);
    // Each subject cell as drawn, no row selected (the selection's colour).
    const auto cells = [&run, &subjects](const QFont* font) {
        Grid grid;
        if (font != nullptr)
            grid.View.setFont(*font);
        grid.View.resize(600, 40 + TGridView::DefaultRowHeight * int(subjects.size()));
        grid.View.SetSearchResult(&run.Result);
        grid.View.UpdateRowCount();
        grid.View.setCurrentIndex(QModelIndex());
        grid.View.clearSelection();
        QCoreApplication::processEvents();
        const QImage image = grid.View.viewport()->grab().toImage();
        std::vector<QImage> shown;
        for (int row = 0; row < int(subjects.size()); ++row)
            shown.push_back(image.copy(grid.View.visualRect(grid.View.model()->index(row, TFindResultModel::SubjectColumn))));
        return shown;
    };
    const std::vector<QImage> drawn = cells(nullptr);
    // A second rendering in TextFontAlone of the grid's default font, which ExpectDrawnAsRowSays
    // compares with the default rendering.
    const QFont alone = TextFontAlone(TFindResultGrid(QIcon()).font());
    const std::vector<QImage> inTextFontAlone = cells(&alone);
    // One cell per emoji row plus the MissingCharacter cell, so emoji row i is cell i + 1.
    ASSERT_EQ(drawn.size(), EmojiDrawingRows().size() + 1);
    for (size_t i = 0; i < EmojiDrawingRows().size(); ++i)
        ExpectDrawnAsRowSays(EmojiDrawingRows()[i], drawn[i + 1], inTextFontAlone[i + 1], drawn[0]);
}

} // namespace
