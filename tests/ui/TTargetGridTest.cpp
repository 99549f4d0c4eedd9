/*
 * Tests TTargetGrid, a table that edits a TTargetList it is given by address. Each edit case
 * builds a fresh list, binds it with SetTargets and makes one grid call. It then compares the
 * list's paths and the grid's row count with the expected ones. The cases show that the edit calls
 * treat row 0 as the header and name target i as row i + 1. Other tests check the column headers,
 * the type name and path of each row, and GetOtherTargetPaths.
 */
#include "ui/TTargetGrid.h"

#include <QHeaderView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Three targets with type codes 0, 2 and 3; under the header they sit in grid rows 1 to 3, which
// the delete and replace cases count on.
TTargetList ThreeTargets()
{
    return {TExportTarget(0, QStringLiteral("/mail/a")), TExportTarget(2, QStringLiteral("/mail/b.mbox")),
            TExportTarget(3, QStringLiteral("/mail/c"))};
}

// Flattens the list to its paths, so one EXPECT compares the whole bound list with its order.
QStringList Paths(const TTargetList& targets)
{
    QStringList paths;
    for (const TExportTarget& target : targets)
        paths << target.GetPath();
    return paths;
}

// Start is a function rather than a list so that each case binds a fresh list. Edit makes exactly
// one grid call before the paths and the row count are read.
struct EditRow {
    const char* Name;
    std::function<TTargetList()> Start;
    std::function<void(TTargetGrid&)> Edit;
    QStringList ExpectedPaths;
    int ExpectedRowCount;
};

// The row count is one header row plus one row per target, and an empty list still shows one empty
// row: three targets give 4 and none give 2. Grid row r is target r - 1, so DeleteTarget(2)
// removes /mail/b.mbox, while rows 0 and 4 match no target. ReplaceTarget with row 0 or a row past
// the end appends instead of replacing.
const EditRow Rows[] = {
    {"an empty list shows the header and one empty row", [] { return TTargetList(); },
     [](TTargetGrid&) {}, {}, 2},
    {"adding appends", [] { return TTargetList(); },
     [](TTargetGrid& g) { g.AddTarget(1, QStringLiteral("/x.dbx")); }, {QStringLiteral("/x.dbx")}, 2},
    {"deleting the middle one keeps the others in order", ThreeTargets,
     [](TTargetGrid& g) { g.DeleteTarget(2); }, {QStringLiteral("/mail/a"), QStringLiteral("/mail/c")}, 3},
    {"deleting the header row does nothing", ThreeTargets, [](TTargetGrid& g) { g.DeleteTarget(0); },
     {QStringLiteral("/mail/a"), QStringLiteral("/mail/b.mbox"), QStringLiteral("/mail/c")}, 4},
    {"deleting beyond the last target does nothing", ThreeTargets,
     [](TTargetGrid& g) { g.DeleteTarget(4); },
     {QStringLiteral("/mail/a"), QStringLiteral("/mail/b.mbox"), QStringLiteral("/mail/c")}, 4},
    {"replacing a row keeps its position", ThreeTargets,
     [](TTargetGrid& g) { g.ReplaceTarget(0, QStringLiteral("/new"), 3); },
     {QStringLiteral("/mail/a"), QStringLiteral("/mail/b.mbox"), QStringLiteral("/new")}, 4},
    {"replacing row 0 appends", ThreeTargets,
     [](TTargetGrid& g) { g.ReplaceTarget(0, QStringLiteral("/new"), 0); },
     {QStringLiteral("/mail/a"), QStringLiteral("/mail/b.mbox"), QStringLiteral("/mail/c"), QStringLiteral("/new")}, 5},
    {"replacing beyond the end appends", [] { return TTargetList(); },
     [](TTargetGrid& g) { g.ReplaceTarget(0, QStringLiteral("/new"), 1); }, {QStringLiteral("/new")}, 2},
    {"clearing empties the list", ThreeTargets, [](TTargetGrid& g) { g.ClearTargets(); }, {}, 2},
    {"deleting the last target leaves one empty row", [] { return TTargetList{TExportTarget()}; },
     [](TTargetGrid& g) { g.DeleteTarget(1); }, {}, 2},
};

} // namespace

TEST(TTargetGrid, EditsTheBoundListInPlace)
{
    for (const EditRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        TTargetList targets = row.Start();
        TTargetGrid grid;
        // The grid gets the list's address, and the checks below read `targets` directly, so they
        // see the edits in the caller's list.
        grid.SetTargets(&targets);
        row.Edit(grid);
        EXPECT_EQ(Paths(targets), row.ExpectedPaths);
        EXPECT_EQ(grid.RowCount(), row.ExpectedRowCount);
    }
}

TEST(TTargetGrid, ShowsTypeNameAndPathPerRow)
{
    TTargetList targets = ThreeTargets();
    // Adds a fourth target with code 7, which the expected rows below show has no type name.
    targets.emplace_back(7, QStringLiteral("/odd"));
    TTargetGrid grid;
    grid.SetTargets(&targets);
    const QAbstractItemModel* model = grid.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("形式"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("パス"));
    const std::pair<QString, QString> expected[] = {
        {QStringLiteral("EML"), QStringLiteral("/mail/a")},
        {QStringLiteral("MBOX"), QStringLiteral("/mail/b.mbox")},
        {QStringLiteral("THUNDERBIRD"), QStringLiteral("/mail/c")},
        // A type code no reader knows has no name, and painting it must not throw.
        {QString(), QStringLiteral("/odd")},
    };
    // Model row r holds target r, while the edit calls above count the header as row 0 and name
    // target r as row r + 1.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(model->index(r, 0).data().toString(), expected[r].first) << r;
        EXPECT_EQ(model->index(r, 1).data().toString(), expected[r].second) << r;
    }
    // Column 0 takes the width the grid class publishes, and every row is 18 pixels tall.
    EXPECT_EQ(grid.columnWidth(0), TTargetGrid::TypeColumnWidth);
    EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 18);
}

TEST(TTargetGrid, OtherTargetPathsLeaveOutOnlyTheExactPath)
{
    // The three paths differ only in case or a trailing slash, so each check shows the match is
    // exact, with no folding of case or separators.
    TTargetList targets = {TExportTarget(0, QStringLiteral("/Mail")), TExportTarget(0, QStringLiteral("/mail")),
                           TExportTarget(0, QStringLiteral("/mail/"))};
    TTargetGrid grid;
    grid.SetTargets(&targets);
    struct {
        const char* Name;
        QString Path;
        QSet<QString> Expected;
    } const rows[] = {
        {"empty path: every path", QString(),
         {QStringLiteral("/Mail"), QStringLiteral("/mail"), QStringLiteral("/mail/")}},
        {"exact match only, case and separator count", QStringLiteral("/mail"),
         {QStringLiteral("/Mail"), QStringLiteral("/mail/")}},
        {"a path not listed leaves out nothing", QStringLiteral("/other"),
         {QStringLiteral("/Mail"), QStringLiteral("/mail"), QStringLiteral("/mail/")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The result is a set of every listed path except those equal to the argument. An empty or
        // unlisted path removes nothing, so all three paths come back.
        EXPECT_EQ(grid.GetOtherTargetPaths(row.Path), row.Expected);
    }
}
