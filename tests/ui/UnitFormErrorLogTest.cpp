/*
 * Checks the error-log window against the shared TErrorLog singleton. Each test writes the
 * singleton's message list directly, then calls ShowLog, which copies that list into the window's
 * read-only memo, and then reads the memo back. A test that filled the list clears it at the end,
 * so later tests in the same process start from an empty log. The last test shows the window and
 * closes it three ways, and expects it hidden with result 0 each time.
 */
#include "ui/UnitFormErrorLog.h"

#include "ui/TErrorLog.h"

#include "UiTestSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct ShowLogRow {
    const char* Name;
    QStringList Messages;
    QString MemoText;
};

// The rows run in order on one form, so each ShowLog must replace the memo and not append to it.
// For {"x", "x"} the memo must read "x\nx\n", not more. Every message, the last included, ends in
// a newline, and markup stays literal text.
const ShowLogRow Rows[] = {
    {"empty log", {}, QString()},
    {"each message followed by a line break",
     {QStringLiteral("ファイルを開けません。"), QStringLiteral("b")},
     QStringLiteral("ファイルを開けません。\nb\n")},
    {"two equal messages give two lines", {QStringLiteral("x"), QStringLiteral("x")}, QStringLiteral("x\nx\n")},
    {"markup is text", {QStringLiteral("<b>bold</b>")}, QStringLiteral("<b>bold</b>\n")},
};

} // namespace

TEST(TFormErrorLog, ShowLogCopiesTheLogWithTheCaretAtTheStart)
{
    TFormErrorLog form;
    for (const ShowLogRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        // The test relies on GetList() reaching the singleton's own list, so this assignment
        // replaces the log's contents.
        TErrorLog::GetInstance().GetList() = row.Messages;
        form.ShowLog();
        EXPECT_EQ(form.Memo()->toPlainText(), row.MemoText);
        // The caret must be at 0 with no selection after every show, so the window opens at the
        // first message.
        EXPECT_EQ(form.Memo()->textCursor().position(), 0);
        EXPECT_FALSE(form.Memo()->textCursor().hasSelection());
    }
    TErrorLog::GetInstance().GetList().clear();
}

TEST(TFormErrorLog, KeepsItsSnapshotUntilShownAgain)
{
    TFormErrorLog form;
    TErrorLog::GetInstance().GetList() = {QStringLiteral("first")};
    form.ShowLog();
    TErrorLog::GetInstance().GetList() = {QStringLiteral("second")};
    // The memo keeps the old text after the log changed, which shows ShowLog takes a copy and does
    // not follow the list.
    EXPECT_EQ(form.Memo()->toPlainText(), QStringLiteral("first\n"));
    form.ShowLog();
    EXPECT_EQ(form.Memo()->toPlainText(), QStringLiteral("second\n"));
    TErrorLog::GetInstance().GetList().clear();
}

TEST(TFormErrorLog, EveryWayOfClosingOnlyHides)
{
    TFormErrorLog form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("エラーログ"));
    EXPECT_TRUE(form.Memo()->isReadOnly());
    const std::pair<const char*, std::function<void()>> closers[] = {
        {"OK button", [&] { MouseClick(form.OkButton(), form.OkButton()->rect().center()); }},
        {"close box", [&] { form.close(); }},
        {"Escape", [&] { KeyClick(&form, Qt::Key_Escape); }},
    };
    for (const auto& [name, closeIt] : closers) {
        SCOPED_TRACE(name);
        form.show();
        ASSERT_TRUE(form.isVisible());
        closeIt();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), 0);
    }
}
