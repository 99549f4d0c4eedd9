/*
 * Tests the CSV writer from outside. TCsvUtility turns cells into text, and TCsvSaveFile opens,
 * writes, closes and backs up files. Text cases are gtest parameter tables compared as units,
 * while file cases each build their own QTemporaryDir and check raw hex bytes or a listing of the
 * whole folder. Written files are read back through ReadCsvBytes, so the check does not rely on
 * the writer's own logic. The file tests follow the order Open, Write, Close, and several show
 * that a refused Open leaves Write failing and the disk untouched.
 */
#include "text/CSV.h"

#include "TestSupport.h"
#include "text/CsvTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_view_literals;
using CsvTest::ReadCsvBytes;
using TCsvUtility::TCellQuotation;

namespace {

// Lf and CrLf are passed as the linefeed argument, which sets how breaks inside cells are written;
// Utf8Mark holds the UTF-8 byte order mark bytes.
const QString Lf = QStringLiteral("\n");
const QString CrLf = QStringLiteral("\r\n");
const QByteArray Utf8Mark("\xEF\xBB\xBF");

// ---------------------------------------------------------------------------
// One row as text
// ---------------------------------------------------------------------------

struct RowCase {
    // Becomes the gtest case name through the lambda closing the instantiation, so it must hold
    // only letters, digits and underscores.
    const char* name;
    TStringDynArray cells;
    // Every line break inside a cell is rewritten to this, whatever form it had.
    QString linefeed;
    TCellQuotation quotation;
    // The row text with no row ending, since RowToText returns one row without its terminator.
    QString expected;
};

class RowToTextTest : public testing::TestWithParam<RowCase> {};

TEST_P(RowToTextTest, JoinsCleansAndQuotes)
{
    const RowCase& row = GetParam();
    EXPECT_EQ(Units(TCsvUtility::RowToText(row.cells, row.linefeed, row.quotation)), Units(row.expected));
}

// Non-ASCII text on its own must not trigger quoting under cqDefault.
const QString kNihongo = Text(u"日本語");

// Traced examples: "a\rb\nc" with CrLf turns each break into "\r\n" and is quoted because it holds
// breaks. A row of one empty cell is quoted under cqDefault and cqAll so that it cannot be
// mistaken for an empty line, but it stays empty under cqBlank and cqNone. A row with no cells is
// empty in every mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowToTextTest,
    testing::Values(
        RowCase{"comma_is_quoted", {"a,b", "c"}, Lf, TCellQuotation::cqDefault, "\"a,b\",c"},
        RowCase{"quote_is_doubled_inside_quotes", {"say \"hi\""}, Lf, TCellQuotation::cqDefault,
                "\"say \"\"hi\"\"\""},
        RowCase{"lone_blank_is_quoted", {" "}, Lf, TCellQuotation::cqDefault, "\" \""},
        RowCase{"leading_blank_is_quoted", {" x", "y"}, Lf, TCellQuotation::cqDefault, "\" x\",y"},
        RowCase{"control_character_is_quoted", {Text(u"a\u0001b")}, Lf, TCellQuotation::cqDefault,
                Text(u"\"a\u0001b\"")},
        RowCase{"crlf_kept_as_crlf", {"a\r\nb"}, CrLf, TCellQuotation::cqDefault, "\"a\r\nb\""},
        RowCase{"crlf_becomes_lf", {"a\r\nb"}, Lf, TCellQuotation::cqDefault, "\"a\nb\""},
        RowCase{"lone_cr_becomes_the_linefeed", {"a\rb\nc"}, CrLf, TCellQuotation::cqDefault,
                "\"a\r\nb\r\nc\""},
        RowCase{"nul_disappears", {Text(u"a\0b"sv), Text(u"\0"sv)}, Lf, TCellQuotation::cqDefault, "ab,"},
        RowCase{"japanese_stays_bare", {kNihongo, "x"}, Lf, TCellQuotation::cqDefault, kNihongo + ",x"},
        RowCase{"empty_cells_bare", {"", "a", ""}, Lf, TCellQuotation::cqDefault, ",a,"},
        RowCase{"one_empty_cell_default", {""}, Lf, TCellQuotation::cqDefault, "\"\""},
        RowCase{"one_empty_cell_all", {""}, Lf, TCellQuotation::cqAll, "\"\""},
        RowCase{"one_empty_cell_blank", {""}, Lf, TCellQuotation::cqBlank, ""},
        RowCase{"one_empty_cell_none", {""}, Lf, TCellQuotation::cqNone, ""},
        RowCase{"all_quotes_every_cell", {"a", "", "b\"c"}, Lf, TCellQuotation::cqAll, "\"a\",\"\",\"b\"\"c\""},
        RowCase{"blank_leaves_empty_cells_bare", {"a", "", "b"}, Lf, TCellQuotation::cqBlank, "\"a\",,\"b\""},
        RowCase{"none_quotes_nothing", {"a,b", "c\"d"}, Lf, TCellQuotation::cqNone, "a,b,c\"d"},
        RowCase{"no_cells_default", {}, Lf, TCellQuotation::cqDefault, ""},
        RowCase{"no_cells_all", {}, Lf, TCellQuotation::cqAll, ""}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(TCsvUtility, CsvToTextEndsEveryRowWithCrLf)
{
    // The linefeed argument serves both as the row ending and for breaks inside a cell, so "c\nd"
    // becomes "\"c\r\nd\"\r\n".
    EXPECT_EQ(TCsvUtility::CsvToText({{"a", "b"}, {"c\nd"}}, CrLf), QStringLiteral("a,b\r\n\"c\r\nd\"\r\n"));
}

// ---------------------------------------------------------------------------
// Files read back by an independent reader
// ---------------------------------------------------------------------------

// The cells after cleaning: no NUL, every line break as linefeed.
QString Cleaned(QString cell, const QString& linefeed)
{
    // Builds the text a reader should see for a cell that the writer has cleaned; it mirrors the
    // rules RowToText is tested for above.
    cell.remove(QChar(u'\0'));
    // CRLF must be folded first; if lone CRs were replaced first, "\r\n" would turn into "\n\n"
    // and yield two breaks.
    cell.replace(CrLf, Lf).replace(u'\r', u'\n');
    // For example, "line1\r\nline2" with CrLf becomes "line1\nline2" and then "line1\r\nline2"
    // again.
    return cell.replace(Lf, linefeed);
}

// Each cell hits a different rule: separator, quotes, each kind of break, an embedded NUL, leading
// blanks, an empty cell, a lone quote, and non-ASCII text that both code pages must carry.
const TStringDynArray kHostile = {
    "a,b",
    "say \"hi\"",
    "line1\r\nline2",
    "cr\ronly",
    "lf\nonly",
    Text(u"nul\0inside"sv),
    "  leading blanks",
    "",
    "\"",
    Text(u"日本語、「全角」～①"),
    Text(u"ﾊﾝｶｸ"),
};

TEST(TCsvSaveFile, HostileCellsReadBackInBothCodePagesAndLinefeeds)
{
    // Code page 0 writes the CP932 bytes shown in the next test, and 65001 writes UTF-8 with the
    // mark; the reader is told which one to expect.
    for (quint16 codePage : {quint16(0), quint16(65001)}) {
        for (const QString& linefeed : {Lf, CrLf}) {
            SCOPED_TRACE(testing::Message() << codePage << (linefeed == Lf ? " LF" : " CRLF"));
            QTemporaryDir dir;
            const QString path = dir.filePath("out.csv");
            TCsvSaveFile file(path, linefeed, codePage, TCellQuotation::cqDefault);
            ASSERT_TRUE(file.Open(true));
            ASSERT_TRUE(file.Write(TStringDynArray{"first"}));
            ASSERT_TRUE(file.Write(kHostile));
            // A last row made of one empty cell must come back as a row, not be lost as a blank
            // line.
            ASSERT_TRUE(file.Write(TStringDynArray{""}));
            ASSERT_TRUE(file.Close());

            const CsvTest::TReadBack back = ReadCsvBytes(ReadFile(path), codePage == 65001);
            // The reader's error is compared as std::string so that a failure prints its message.
            ASSERT_EQ(back.error.toStdString(), "");
            QStringList expected;
            for (const QString& cell : kHostile)
                expected.append(Cleaned(cell, linefeed));
            // Exactly three rows means the final row ending does not produce an extra empty row.
            ASSERT_EQ(back.rows.size(), 3u);
            EXPECT_EQ(back.rows[0], QStringList{"first"});
            EXPECT_EQ(back.rows[1], expected);
            EXPECT_EQ(back.rows[2], QStringList{""});
        }
    }
}

// Hand-written bytes: the mark and the code page of the first bytes.
TEST(TCsvSaveFile, NewFileStartsWithTheMarkOfItsCodePage)
{
    // Rows end in CRLF even though the file was given Lf. In files, the linefeed argument governs
    // only breaks inside cells, and the append cases show the same thing.
    const struct {
        quint16 codePage;
        QByteArray expected;
    } rows[] = {
        // U+65E5 U+672C in CP932 are 93 FA 96 7B, in UTF-8 E6 97 A5 E6 9C AC.
        {0, "\x93\xFA\x96\x7B\r\n"},
        {65001, "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.codePage);
        QTemporaryDir dir;
        TCsvSaveFile file(dir.filePath("a.csv"), Lf, row.codePage, TCellQuotation::cqDefault);
        ASSERT_TRUE(file.Open(true));
        EXPECT_TRUE(file.IsNewFile());
        ASSERT_TRUE(file.Write(TStringDynArray{Text(u"日本")}));
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(Hex(ReadFile(dir.filePath("a.csv"))), Hex(row.expected));
    }
}

struct AppendCase {
    const char* name;
    quint16 codePage;
    QByteArray before;
    bool opens;
    bool isNew;
    // opens is the expected result of Open(false); isNew is the expected result of IsNewFile after
    // it.
    QByteArray after;  // after writing the row "x" (when it opens)
};

class AppendTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendTest, OpensAtTheEndOfAnExistingFile)
{
    const AppendCase& row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("a.csv");
    ASSERT_TRUE(WriteFile(path, row.before));
    TCsvSaveFile file(path, Lf, row.codePage, TCellQuotation::cqDefault);
    ASSERT_EQ(file.Open(false), row.opens) << file.ErrorText().toStdString();
    // On a refusal, a reason must be given, Write must fail too, and the existing bytes must be
    // left exactly as they were.
    if (!row.opens) {
        EXPECT_FALSE(file.ErrorText().isEmpty());
        EXPECT_FALSE(file.Write(TStringDynArray{"x"}));
        EXPECT_EQ(Hex(ReadFile(path)), Hex(row.before));
        return;
    }
    EXPECT_EQ(file.IsNewFile(), row.isNew);
    ASSERT_TRUE(file.Write(TStringDynArray{"x"}));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Hex(ReadFile(path)), Hex(row.after));
}

// Traced rules: an empty file counts as new but gets no mark, and a file holding only the mark
// counts as new. A last row without a break gets CRLF before "x", while an existing LF ending is
// kept. A mark that does not match the code page, or a missing UTF-8 mark, makes Open refuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendTest,
    testing::Values(
        AppendCase{"non_empty_gets_no_mark", 65001, Utf8Mark + "a\r\n", true, false, Utf8Mark + "a\r\nx\r\n"},
        AppendCase{"cp932_rows_appended", 0, "a\r\n", true, false, "a\r\nx\r\n"},
        AppendCase{"empty_file_stays_new_without_mark", 65001, "", true, true, "x\r\n"},
        AppendCase{"only_the_mark_is_new", 65001, Utf8Mark, true, true, Utf8Mark + "x\r\n"},
        AppendCase{"last_row_without_break_is_not_glued", 0, "a,b", true, false, "a,b\r\nx\r\n"},
        AppendCase{"last_row_ending_in_lf_kept", 0, "a\n", true, false, "a\nx\r\n"},
        AppendCase{"cp932_refuses_a_utf8_file", 0, Utf8Mark + "a\r\n", false, false, {}},
        AppendCase{"utf8_refuses_a_file_without_mark", 65001, "\x93\xFA\r\n", false, false, {}},
        AppendCase{"cp932_refuses_a_utf16_file", 0, Bytes("\xFF\xFE" "a\0"sv), false, false, {}}),
    [](const testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

// Open(false) with no file falls back to creating one, and Close alone writes the UTF-8 mark even
// when no rows were written.
TEST(TCsvSaveFile, OpenFalseWithoutAFileCreatesANewOne)
{
    QTemporaryDir dir;
    TCsvSaveFile file(dir.filePath("a.csv"), Lf, 65001, TCellQuotation::cqDefault);
    ASSERT_TRUE(file.Open(false));
    EXPECT_TRUE(file.IsNewFile());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(dir.filePath("a.csv")), Utf8Mark);
}

// Open(true) does not touch the named file until Close. The listing afterwards shows that no side
// file is left behind.
TEST(TCsvSaveFile, ANewFileReplacesTheOldOneOnlyWhenClosed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.csv");
    ASSERT_TRUE(WriteFile(path, "old\r\n"));
    TCsvSaveFile file(path, Lf, 0, TCellQuotation::cqDefault);
    ASSERT_TRUE(file.Open(true));
    ASSERT_TRUE(file.Write(TStringDynArray{"new"}));
    EXPECT_EQ(ReadFile(path), "old\r\n");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(FolderContents(dir.path()), (TFiles{{"a.csv", "new\r\n"}}));
}

// Only these four combinations are pinned: all false and all true give true, and a false in only
// the first or only the last flag gives false.
TEST(TCsvSaveFile, WriteFirstLineAndRows)
{
    EXPECT_TRUE(TCsvSaveFile::WriteFirstLine(false, false, false));
    EXPECT_TRUE(TCsvSaveFile::WriteFirstLine(true, true, true));
    EXPECT_FALSE(TCsvSaveFile::WriteFirstLine(true, true, false));
    EXPECT_FALSE(TCsvSaveFile::WriteFirstLine(false, true, true));

    // The header only into a new file: two runs give it once.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.csv");
    // The header row goes only into a new file, so the second run appends just "c,d".
    ASSERT_TRUE(TCsvUtility::SaveToFile(path, {{"h1", "h2"}, {"a", "b"}}, Lf, false));
    ASSERT_TRUE(TCsvUtility::SaveToFile(path, {{"h1", "h2"}, {"c", "d"}}, Lf, false));
    EXPECT_EQ(ReadFile(path), "h1,h2\r\na,b\r\nc,d\r\n");
}

// ---------------------------------------------------------------------------
// Failures are reported, never success
// ---------------------------------------------------------------------------

TEST(TCsvSaveFile, OpenFailuresReturnFalseWithAReason)
{
    // Each path fails in a different way: a missing parent, a parent that is a plain file, a
    // folder, a FIFO, and an empty path.
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("plain"), "plain"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    const QString paths[] = {dir.filePath("missing/a.csv"), dir.filePath("plain/a.csv"), dir.filePath("folder"),
                             dir.filePath("pipe"), QString()};
    for (const QString& path : paths) {
        for (bool isNew : {true, false}) {
            SCOPED_TRACE(path.toStdString() + (isNew ? " new" : " append"));
            TCsvSaveFile file(path, Lf, 0, TCellQuotation::cqDefault);
            // Both modes must refuse and give a reason. Write must then fail, and Close still
            // returns true because nothing is open.
            EXPECT_FALSE(file.Open(isNew));
            EXPECT_FALSE(file.ErrorText().isEmpty());
            EXPECT_FALSE(file.Write(TStringDynArray{"x"}));
            EXPECT_TRUE(file.Close());
        }
    }
    // Nothing left beside them; the pipe is not read, it would block.
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // The exact listing shows that no temporary or partial file was left beside the entries.
    EXPECT_EQ(QDir(dir.path()).entryList(all, QDir::Name), (QStringList{"folder", "pipe", "plain"}));
    // The FIFO must still be a FIFO and must not have been replaced by a regular file.
    EXPECT_FALSE(QFileInfo(dir.filePath("pipe")).isFile());
    EXPECT_EQ(ReadFile(dir.filePath("plain")), "plain");
}

TEST(TCsvSaveFile, AUsersLinkLeadsToItsFileAndALinkSwappedInDuringTheRunGetsNothing)
{
    // The user's own link (made before the run) is followed as any program
    // follows it; a link put at the name while the file is open is not.
    const struct {
        const char* name;
        bool isNew;
        // Before the run: "linked.csv" -> this target (relative), or none.
        const char* link;
        // Swapped in while open: "linked.csv" moved to "moved.csv" and a
        // link to "victim.csv" put in its place.
        bool swap;
        // The expected folder listing, in which "<link>" entries stand for the link itself rather
        // than for its target's content.
        TFiles after;
        // Else Close leaves the name as it is and says why.
        bool closed = true;
    } rows[] = {
        {"append through the user's link adds to the file it names", false, "mine.csv", false,
         {{"linked.csv", "<link>"}, {"mine.csv", "kept\r\nnew\r\n"}, {"victim.csv", "victim\r\n"}}},
        {"overwrite through the user's link replaces the file it names", true, "mine.csv", false,
         {{"linked.csv", "<link>"}, {"mine.csv", "new\r\n"}, {"victim.csv", "victim\r\n"}}},
        {"a link into a sub-folder leads there", false, "sub/../mine.csv", false,
         {{"linked.csv", "<link>"}, {"mine.csv", "kept\r\nnew\r\n"}, {"victim.csv", "victim\r\n"}}},
        {"a link to a file not made yet makes that file", true, "fresh.csv", false,
         {{"fresh.csv", "new\r\n"}, {"linked.csv", "<link>"}, {"mine.csv", "kept\r\n"},
          {"victim.csv", "victim\r\n"}}},
        {"append: a link swapped in during the run gets nothing, the open file the rows", false, nullptr, true,
         {{"linked.csv", "<link>"}, {"mine.csv", "kept\r\n"}, {"moved.csv", "old\r\nnew\r\n"},
          {"victim.csv", "victim\r\n"}}},
        {"overwrite: a link swapped in during the run is kept, its file untouched, nothing written", true, nullptr,
         true,
         {{"linked.csv", "<link>"}, {"mine.csv", "kept\r\n"}, {"moved.csv", "old\r\n"},
          {"victim.csv", "victim\r\n"}},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        // sub exists only so that "sub/../mine.csv" resolves. It is removed before the listing,
        // and that removal succeeds only if nothing was written into it.
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
        ASSERT_TRUE(WriteFile(dir.filePath("mine.csv"), "kept\r\n"));
        ASSERT_TRUE(WriteFile(dir.filePath("victim.csv"), "victim\r\n"));
        const QString linked = dir.filePath("linked.csv");
        if (row.link) {
            // Link targets are relative, so they resolve inside the temporary folder.
            ASSERT_EQ(::symlink(row.link, QFile::encodeName(linked).constData()), 0);
        } else {
            ASSERT_TRUE(WriteFile(linked, "old\r\n"));
        }
        TCsvSaveFile file(linked, Lf, 0, TCellQuotation::cqDefault);
        ASSERT_TRUE(file.Open(row.isNew)) << file.ErrorText().toStdString();
        // The swap happens after Open and before Write. On append the row goes to the already open
        // file, now named moved.csv. On overwrite, Close sees that the name no longer refers to
        // what it opened, so it leaves the link in place and returns false.
        if (row.swap) {
            ASSERT_TRUE(QFile::rename(linked, dir.filePath("moved.csv")));
            ASSERT_EQ(::symlink("victim.csv", QFile::encodeName(linked).constData()), 0);
        }
        EXPECT_TRUE(file.Write(TStringDynArray{"new"}));
        EXPECT_EQ(file.Close(), row.closed);
        // The fixed phrase must appear in ErrorText exactly when Close fails, and at no other
        // time.
        EXPECT_EQ(file.ErrorText().contains(QStringLiteral("置き換えられたか削除された")), !row.closed)
            << file.ErrorText().toStdString();
        ASSERT_TRUE(QDir(dir.path()).rmdir("sub"));
        EXPECT_EQ(FolderContents(dir.path()), row.after);
    }
}

TEST(TCsvSaveFile, RefusalsAreToldInOurOwnWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // Two links that point at each other form a loop that can never resolve to a file.
    ASSERT_EQ(::symlink("b.csv", QFile::encodeName(dir.filePath("a.csv")).constData()), 0);
    ASSERT_EQ(::symlink("a.csv", QFile::encodeName(dir.filePath("b.csv")).constData()), 0);
    ASSERT_EQ(::symlink("folder", QFile::encodeName(dir.filePath("to-folder.csv")).constData()), 0);
    const struct {
        const char* name;
        const char* path;
        QString reason;
    } rows[] = {
        {"two links naming each other", "a.csv", Text(u"リンクが循環しているか多すぎるため、ファイルの場所を決められません。")},
        {"a link to a folder", "to-folder.csv", Text(u"ファイルではなくフォルダを指しているため、書き込めません。")},
        {"a folder", "folder", Text(u"ファイルではなくフォルダを指しているため、書き込めません。")},
    };
    for (const auto& row : rows) {
        for (bool isNew : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (isNew ? ", new" : ", append"));
            TCsvSaveFile file(dir.filePath(row.path), Lf, 0, TCellQuotation::cqDefault);
            EXPECT_FALSE(file.Open(isNew));
            // The whole reason text is compared, and a link to a folder must give the same reason
            // as a folder itself.
            EXPECT_EQ(Units(file.ErrorText()), Units(row.reason));
        }
    }
}

TEST(TCsvSaveFile, ASecondWriterOfTheSameFileIsRefusedUntilTheFirstCloses)
{
    for (bool exists : {false, true}) {
        for (bool isNew : {true, false}) {
            SCOPED_TRACE(std::string(exists ? "a file" : "no file") + (isNew ? ", new" : ", append"));
            QTemporaryDir dir;
            const QString path = dir.filePath("a.csv");
            if (exists) {
                ASSERT_TRUE(WriteFile(path, "old\r\n"));
            }
            TCsvSaveFile first(path, Lf, 0, TCellQuotation::cqDefault);
            ASSERT_TRUE(first.Open(isNew));
            for (bool secondIsNew : {true, false}) {
                TCsvSaveFile second(path, Lf, 0, TCellQuotation::cqDefault);
                // While the first writer is open, any second writer is refused in either mode,
                // whether or not the file already existed, and reports IsBusy.
                EXPECT_FALSE(second.Open(secondIsNew));
                EXPECT_TRUE(second.IsBusy());
            }
            ASSERT_TRUE(first.Write(TStringDynArray{"first"}));
            ASSERT_TRUE(first.Close());
            TCsvSaveFile third(path, Lf, 0, TCellQuotation::cqDefault);
            // Once the first writer has closed, the lock is gone and an append succeeds.
            ASSERT_TRUE(third.Open(false));
            EXPECT_FALSE(third.IsBusy());
            ASSERT_TRUE(third.Write(TStringDynArray{"third"}));
            ASSERT_TRUE(third.Close());
            // The old content survives only when the file existed and the first writer appended
            // rather than replaced it.
            const QByteArray before = exists && !isNew ? "old\r\n" : "";
            EXPECT_EQ(FolderContents(dir.path()), (TFiles{{"a.csv", before + "first\r\nthird\r\n"}}));
        }
    }
}

TEST(TCsvSaveFile, AFullDiskCutsTheFailedRowAndKeepsAnOldFile)
{
    // Each row is 40 bytes plus CRLF, so 42 on disk. Under the limit of 60, "old\r\n" plus one row
    // makes 47 and fits, while a second row would pass the limit.
    const QByteArray row(40, 'x');
    const struct {
        const char* name;
        QByteArray before;  // "-" for no file
        bool isNew;
        bool closes;
        QByteArray after;
    } rows[] = {
        {"append keeps the rows that fit, no half row", "old\r\n", false, true, "old\r\n" + row + "\r\n"},
        {"a new file over an old one keeps the old one", "old\r\n", true, false, "old\r\n"},
        {"a new file without an old one keeps the rows that fit", "-", true, true, row + "\r\n"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.csv");
        if (c.before != "-") {
            ASSERT_TRUE(WriteFile(path, c.before));
        }
        TCsvSaveFile file(path, Lf, 0, TCellQuotation::cqDefault);
        {
            // The limit is scoped to this block, so it is lifted before the folder is read back.
            TFileSizeLimit limit(60);
            ASSERT_TRUE(file.Open(c.isNew));
            EXPECT_TRUE(file.Write(TStringDynArray{QString::fromLatin1(row)}));
            EXPECT_FALSE(file.Write(TStringDynArray{QString::fromLatin1(row)}));
            EXPECT_FALSE(file.ErrorText().isEmpty());
            // When a new file fails while replacing an old one, the replacement is abandoned and
            // Close reports false. Without an old file, the rows that fit are kept and Close
            // succeeds.
            EXPECT_EQ(file.Close(), c.closes);
        }
        EXPECT_EQ(FolderContents(dir.path()), (TFiles{{"a.csv", c.after}}));
    }
}

TEST(TCsvSaveFile, Backup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.b.csv");
    TCsvSaveFile file(path, Lf, 0, TCellQuotation::cqDefault);
    // Backing up a file that does not exist succeeds and creates nothing.
    EXPECT_TRUE(file.Backup());
    EXPECT_TRUE(FolderContents(dir.path()).empty());
    ASSERT_TRUE(WriteFile(path, "one"));
    ASSERT_TRUE(WriteFile(dir.filePath("a.b.bak"), "older"));
    EXPECT_TRUE(file.Backup());
    // Only the last extension is replaced, so "a.b.csv" becomes "a.b.bak". An older backup is
    // overwritten, and the original is kept.
    EXPECT_EQ(FolderContents(dir.path()), (TFiles{{"a.b.csv", "one"}, {"a.b.bak", "one"}}));
}

} // namespace
