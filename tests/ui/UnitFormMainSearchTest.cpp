// The main window's search driver, run without a display: scripted dialogs
// answer the boxes, and a scripted pump lets a test cancel or close at a
// chosen moment.
#include "ui/UnitFormMain.h"

#include "project/TProjectConf.h"
#include "project/TSearchResult.h"
#include "ui/TErrorLog.h"
#include "ui/TFindResultGrid.h"
#include "ui/TTargetGrid.h"
#include "ui/TTextView.h"
#include "ui/UnitFormErrorLog.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// "テスト" in ISO-2022-JP: ESC $ B, JIS X 0208 row 5 (katakana) 0x2546 0x2539
// 0x2548, ESC ( B.
const QByteArray TesutoJis("\x1b\x24\x42\x25\x46\x25\x39\x25\x48\x1b\x28\x42");
const QString Tesuto = QStringLiteral("\u30C6\u30B9\u30C8");

// Wraps the raw bytes as a header encoded word with Base64 encoding, so the subject line in the
// file stays 7-bit and the search must decode the charset to match Tesuto.
QByteArray EncodedWord(const QByteArray& jis)
{
    return "=?ISO-2022-JP?B?" + jis.toBase64() + "?=";
}

// Sets only subject, body and date; every other field keeps whatever TTestMail starts with.
TTestMail Mail(const QByteArray& subject, const QByteArray& body, const QByteArray& date)
{
    TTestMail mail;
    mail.Subject = subject;
    mail.Body = body;
    mail.Date = date;
    return mail;
}

// Five mails with something to find in each condition.
QList<QByteArray> FiveMails()
{
    // The only mail with attachments. Its body holds both "needle" and "files", so the keyword row
    // finds it and the row that excludes "files" drops it.
    TTestMail withFiles = Mail("files", "needle in a body with files", "Sat, 22 Nov 2014 10:00:00 +0900");
    withFiles.Attachments = {"report.pdf", "memo.txt"};
    // The expected subject lists in ConditionRows follow this order. The dates are chosen around
    // the bounds: the third mail sits at 23:30 on the 23rd, the fourth at midnight starting the
    // 24th, and the last has no date at all.
    return {
        MakeEml(Mail("alpha", "needle here", "Fri, 21 Nov 2014 08:00:00 +0900")),
        MakeEml(withFiles),
        MakeEml(Mail(EncodedWord(TesutoJis), "nothing", "Sun, 23 Nov 2014 23:30:00 +0900")),
        MakeEml(Mail("beta", "a needle too", "Mon, 24 Nov 2014 00:00:00 +0900")),
        MakeEml(Mail("gamma", "plain", "")),
    };
}

// A window on screen whose start-up handler has run.
struct Window {
    // Constructed before the body runs, so show() and processEvents() in the constructor always
    // act on a fully built form.
    TFormMain Form;
    Window()
    {
        Form.show();
        QCoreApplication::processEvents();
    }
    // Gives 0 when no run exists yet, so a test can ask before any search without checking for
    // null.
    int Hits() const
    {
        return Form.GetSearchResult() != nullptr
            ? static_cast<int>(Form.GetSearchResult()->GetResults()->size())
            : 0;
    }
    // Reads each hit's stored texts in result order, so comparing against a list also checks the
    // order of the hits.
    QStringList HitSubjects() const
    {
        QStringList subjects;
        if (Form.GetSearchResult() != nullptr)
            for (const TSearchResultData& hit : *Form.GetSearchResult()->GetResults())
                subjects << ReadHitTexts(hit).Subject;
        return subjects;
    }
    // Type code 0 is the one every test here uses for an EML folder; other codes are given
    // directly through AddTarget.
    void AddEml(const QString& folder) { Form.GetTargetGrid()->AddTarget(0, folder); }
    // All four must hold at once: a run that ends by finishing, cancelling, closing or throwing
    // has to restore every one of them.
    bool Idle() const
    {
        return !Form.IsSearching() && Form.PanelFindStatus->isHidden()
            && Form.ActionStartSearch->isEnabled() && Form.BtnStartSearch->isEnabled();
    }
};

// Searches a folder of FiveMails() without conditions; returns the files.
QStringList SearchFiveMails(TUiTestScope& scope, Window& w)
{
    // EXPECT rather than ASSERT: a wrong count is reported, but the caller still gets the files
    // and goes on.
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    const QStringList files = WriteEmlFolder(folder, FiveMails());
    w.AddEml(folder);
    w.Form.ActionStartSearch->trigger();
    EXPECT_EQ(w.Hits(), 5);
    return files;
}

// One case of the condition table. Place is the index set on ComboBoxPlace: the rows use 2 for
// subject only and 0 for the body. Subjects is the expected hit list in folder order.
struct ConditionRow {
    const char* Name;
    QString Keyword;
    QString AnyWord;
    QString NoWord;
    int Place;
    QDate Start;  // invalid: unchecked
    QDate End;    // invalid: unchecked
    QStringList Subjects;
};

// Worked cases: "needle" is in the bodies of alpha, files and beta; excluding "files" drops the
// second mail; with subject only, no subject contains "needle", so nothing is found.
const ConditionRow ConditionRows[] = {
    {"no condition: every mail", {}, {}, {}, 0, {}, {},
     {QStringLiteral("alpha"), QStringLiteral("files"), Tesuto, QStringLiteral("beta"), QStringLiteral("gamma")}},
    {"a keyword in the body", QStringLiteral("needle"), {}, {}, 0, {}, {},
     {QStringLiteral("alpha"), QStringLiteral("files"), QStringLiteral("beta")}},
    {"the phrase is trimmed of blanks and controls", QStringLiteral(" \tneedle \r\n"), {}, {}, 0, {}, {},
     {QStringLiteral("alpha"), QStringLiteral("files"), QStringLiteral("beta")}},
    {"a Japanese keyword finds the encoded subject", Tesuto, {}, {}, 0, {}, {}, {Tesuto}},
    {"any of two words", {}, QStringLiteral("alpha gamma"), {}, 2, {}, {},
     {QStringLiteral("alpha"), QStringLiteral("gamma")}},
    {"without a word", QStringLiteral("needle"), {}, QStringLiteral("files"), 0, {}, {},
     {QStringLiteral("alpha"), QStringLiteral("beta")}},
    {"subject only does not see the body", QStringLiteral("needle"), {}, {}, 2, {}, {}, {}},
    {"the end day counts whole; no date fails a start bound", {}, {}, {}, 0, QDate(2014, 11, 22),
     QDate(2014, 11, 23), {QStringLiteral("files"), Tesuto}},
    {"only an end bound lets a mail without date pass", {}, {}, {}, 0, {}, QDate(2014, 11, 21),
     {QStringLiteral("alpha"), QStringLiteral("gamma")}},
};

} // namespace

TEST(SearchMails, AGeneratedEmlFolderFillsTheGridWithTheExactRows)
{
    // The mails carry +0900 offsets, so in Tokyo time midnight starting the 24th falls after an
    // end bound of the 23rd. In another zone the date rows could gain or lose a mail.
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    TUiTestScope scope;
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    WriteEmlFolder(folder, FiveMails());
    // Each row gets a fresh Window so no condition or run carries over; only the folder on disk is
    // shared.
    for (const ConditionRow& row : ConditionRows) {
        SCOPED_TRACE(row.Name);
        Window w;
        w.AddEml(folder);
        w.Form.EditKeyword->setText(row.Keyword);
        w.Form.EditAnyWord->setText(row.AnyWord);
        w.Form.EditNoWord->setText(row.NoWord);
        w.Form.ComboBoxPlace->setCurrentIndex(row.Place);
        // The checkbox follows the date's validity, and the picker is set only for a valid date,
        // so an unchecked bound keeps the picker's own value.
        w.Form.CheckBoxStartDate->setChecked(row.Start.isValid());
        if (row.Start.isValid())
            w.Form.DateTimePickerStart->setDate(row.Start);
        w.Form.CheckBoxEndDate->setChecked(row.End.isValid());
        if (row.End.isValid())
            w.Form.DateTimePickerEnd->setDate(row.End);

        w.Form.ActionStartSearch->trigger();

        EXPECT_EQ(w.HitSubjects(), row.Subjects);
        const int hits = static_cast<int>(row.Subjects.size());
        // The grid has one row more than there are hits, but never fewer than 2: 3 hits give 4
        // rows, and 0 hits still give 2.
        EXPECT_EQ(w.Form.GetResultGrid()->RowCount(), hits == 0 ? 2 : hits + 1);
        EXPECT_TRUE(w.Idle());
        // The result buttons appear only when something was found.
        EXPECT_EQ(w.Form.PanelResultButton->isVisible(), hits > 0);
        // One target of one, five mails of five, then the hit count, whatever the conditions
        // filtered out.
        EXPECT_EQ(w.Form.StaticTextStatus->text(),
                  QStringLiteral("変換対象( 1 / 1 ) メール数( 5 / 5 ) ヒット数 ( %1 )").arg(hits));
        // A clean search logs nothing, opens no log window and shows no message box.
        EXPECT_TRUE(TErrorLog::GetInstance().GetList().isEmpty());
        EXPECT_FALSE(w.Form.GetErrorLogForm()->isVisible());
        EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
    }
}

TEST(SearchMails, TheFirstHitIsPreviewedAfterTheSearch)
{
    TUiTestScope scope;
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    WriteEmlFolder(folder, FiveMails());
    Window w;
    w.AddEml(folder);
    // Only the second mail has "files" in its subject or body, so exactly one hit comes back and
    // it is previewed.
    w.Form.EditKeyword->setText(QStringLiteral("files"));
    w.Form.ActionStartSearch->trigger();
    ASSERT_EQ(w.Hits(), 1);
    EXPECT_TRUE(w.Form.PanelMailHeader->isVisible());
    // The header box holds the sender and recipient on one line and the subject on the next.
    EXPECT_EQ(w.Form.MemoHeader->toPlainText(),
              QStringLiteral("送信者: sender@example.com 宛先: recipient@example.com\n件名: files"));
    EXPECT_EQ(w.Form.MemoMailBody->Text(), QStringLiteral("needle in a body with files"));
    ASSERT_FALSE(w.Form.ListViewAttachedFile->isHidden());
    ASSERT_EQ(w.Form.ListViewAttachedFile->count(), 2);
    EXPECT_EQ(w.Form.ListViewAttachedFile->item(0)->text(), QStringLiteral("report.pdf"));
    EXPECT_EQ(w.Form.ListViewAttachedFile->item(1)->text(), QStringLiteral("memo.txt"));
    // Each attachment entry carries an icon, not just its name.
    EXPECT_FALSE(w.Form.ListViewAttachedFile->item(0)->icon().isNull());
}

TEST(SearchMails, CancelDuringTheSecondTargetKeepsTheHitsFoundSoFar)
{
    TUiTestScope scope;
    // Three folders of 3, 4 and 2 mails, so the status line names both the target and the mail
    // within it.
    const QString a = scope.ConfigHome() + QStringLiteral("/a");
    const QString b = scope.ConfigHome() + QStringLiteral("/b");
    const QString c = scope.ConfigHome() + QStringLiteral("/c");
    const QByteArray mail = MakeEml(TTestMail());
    WriteEmlFolder(a, {mail, mail, mail});
    WriteEmlFolder(b, {mail, mail, mail, mail});
    WriteEmlFolder(c, {mail, mail});
    Window w;
    w.AddEml(a);
    w.AddEml(b);
    w.AddEml(c);
    // Cancels once the second target is at its second mail. The hits kept are 3 from the first
    // folder and 2 from the second, which makes 5.
    scope.Pump().OnProcess = [&] {
        if (w.Form.StaticTextStatus->text().startsWith(QStringLiteral("変換対象( 2 / 3 ) メール数( 2 / 4 )")))
            w.Form.ActionExportCancel->trigger();
    };
    // SearchMails reports a cancelled run with false.
    EXPECT_FALSE(w.Form.SearchMails());
    // Cleared before the next search: that run passes the same status text and would cancel itself
    // again.
    scope.Pump().OnProcess = nullptr;
    EXPECT_EQ(w.Hits(), 5);
    // Five hits give 6 grid rows, by the hits-plus-one rule.
    EXPECT_EQ(w.Form.GetResultGrid()->RowCount(), 6);
    EXPECT_TRUE(w.Idle());
    EXPECT_TRUE(w.Form.PanelResultButton->isVisible());
    // The status stays frozen at the moment of the cancel.
    EXPECT_EQ(w.Form.StaticTextStatus->text(), QStringLiteral("変換対象( 2 / 3 ) メール数( 2 / 4 ) ヒット数 ( 5 )"));

    // The next search starts with the flag cleared and reads everything.
    EXPECT_TRUE(w.Form.SearchMails());
    // 3 + 4 + 2 mails, with no conditions set.
    EXPECT_EQ(w.Hits(), 9);
}

TEST(SearchMails, ClosingTheWindowStopsTheSearchAndKeepsTheRunUntilTheLoopReturns)
{
    TUiTestScope scope;
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    const QByteArray mail = MakeEml(TTestMail());
    // Four mails. With one reader thread they are read one by one, so the status can be matched
    // mail by mail.
    const QStringList files = WriteEmlFolder(folder, {mail, mail, mail, mail});
    Window w;
    // Mails are removed while the search reads: one thread reads them in turn.
    w.Form.SetSearchThreads(1);
    w.AddEml(folder);
    int closed = 0;
    QObject::connect(&w.Form, &TFormMain::ClosedForGood, [&closed] { ++closed; });
    // The hook may run several times while the same status text is shown. The isVisible check
    // makes close() happen only once, and removing an already-missing file has no further effect.
    scope.Pump().OnProcess = [&] {
        const QString status = w.Form.StaticTextStatus->text();
        // The second mail fails (logged), then the window is closed.
        if (status.contains(QStringLiteral("メール数( 1 / 4 )")))
            QFile::remove(files.at(1));
        if (status.contains(QStringLiteral("メール数( 3 / 4 )")) && w.Form.isVisible())
            w.Form.close();
    };
    w.Form.ActionStartSearch->trigger();
    scope.Pump().OnProcess = nullptr;
    // ClosedForGood fires exactly once, even though the close came in the middle of a running
    // search.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(w.Form.isVisible());
    EXPECT_TRUE(w.Form.IsCancelRequested());
    ASSERT_NE(w.Form.GetSearchResult(), nullptr);
    // The first and third mails were read. The second was removed before it was read, and the
    // fourth was never reached because of the close.
    EXPECT_EQ(w.Hits(), 2);
    // The one log entry is the removed second mail.
    EXPECT_EQ(TErrorLog::GetInstance().GetList().size(), 1);
    EXPECT_TRUE(w.Idle());
    // Nothing more pops up once the window is closed.
    EXPECT_FALSE(w.Form.GetErrorLogForm()->isVisible());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(SearchMails, AFailingTargetAndAFailingMailAreLoggedAndTheSearchGoesOn)
{
    TUiTestScope scope;
    const QString a = scope.ConfigHome() + QStringLiteral("/a");
    const QString c = scope.ConfigHome() + QStringLiteral("/c");
    const QByteArray mail = MakeEml(TTestMail());
    // Folder a holds 2 readable mails, then comes a missing .dbx target, and folder c holds 3
    // mails of which the last vanishes mid-run.
    WriteEmlFolder(a, {mail, mail});
    const QStringList cFiles = WriteEmlFolder(c, {mail, mail, mail});
    Window w;
    // A mail is removed while the search reads: one thread reads them in turn.
    w.Form.SetSearchThreads(1);
    w.AddEml(a);
    // Type code 1 with a path that does not exist: this target fails as a whole, and the search
    // moves on to c.
    w.Form.GetTargetGrid()->AddTarget(1, scope.ConfigHome() + QStringLiteral("/missing.dbx"));
    w.AddEml(c);
    // The third mail of the last folder disappears after the listing.
    scope.Pump().OnProcess = [&] {
        if (w.Form.StaticTextStatus->text().startsWith(QStringLiteral("変換対象( 3 / 3 ) メール数( 1 / 3 )")))
            QFile::remove(cFiles.at(2));
    };
    w.Form.ActionStartSearch->trigger();
    scope.Pump().OnProcess = nullptr;

    // 2 mails from a plus the first two of c; the missing target and the removed mail add none.
    EXPECT_EQ(w.Hits(), 4);
    EXPECT_TRUE(w.Idle());
    const QStringList log = TErrorLog::GetInstance().GetList();
    // One entry for the failing target and one for the failing mail.
    ASSERT_EQ(log.size(), 2);
    EXPECT_FALSE(log.at(0).isEmpty());
    EXPECT_FALSE(log.at(1).isEmpty());
    EXPECT_TRUE(w.Form.GetErrorLogForm()->isVisible());
    // The log window lists every entry followed by a line break.
    EXPECT_EQ(w.Form.GetErrorLogForm()->Memo()->toPlainText(), log.at(0) + QLatin1Char('\n') + log.at(1) + QLatin1Char('\n'));

    // A later search without failures empties the log and leaves the open
    // window with its old text.
    QFile::remove(cFiles.at(0));
    QFile::remove(cFiles.at(1));
    // After this, with c's files gone as well, the run meets no failing file.
    w.Form.GetTargetGrid()->DeleteTarget(2);
    w.Form.ActionStartSearch->trigger();
    // The log list is emptied at the start of each search.
    EXPECT_TRUE(TErrorLog::GetInstance().GetList().isEmpty());
    // The open window is not refreshed from the now empty list.
    EXPECT_EQ(w.Form.GetErrorLogForm()->Memo()->toPlainText(), log.at(0) + QLatin1Char('\n') + log.at(1) + QLatin1Char('\n'));
}

TEST(SearchMails, AnExceptionThatEscapesLeavesTheWindowIdleAndIsShown)
{
    TUiTestScope scope;
    const QString a = scope.ConfigHome() + QStringLiteral("/a");
    WriteEmlFolder(a, {MakeEml(TTestMail())});
    Window w;
    w.AddEml(a);
    // A type code no reader knows: making its reader raises.
    w.Form.GetTargetGrid()->AddTarget(9, a);
    w.Form.ActionStartSearch->trigger();
    EXPECT_TRUE(w.Idle());
    EXPECT_EQ(w.Hits(), 1);
    EXPECT_TRUE(w.Form.PanelResultButton->isVisible());
    // The escaped exception is shown as one Information message, not as a log entry.
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Information);
    // Every search command works again.
    for (QAction* action : {w.Form.ActionStartSearch, w.Form.ActionStartSearchAndExport, w.Form.ActionFileNew,
                            w.Form.ActionFileOpen, w.Form.ActionAddTarget, w.Form.ActionUpdateTarget,
                            w.Form.ActionDeleteTarget})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
}

TEST(SearchMails, APlaceOutsideTheListIsLoggedOnceAndNoMailIsRead)
{
    TUiTestScope scope;
    const QString a = scope.ConfigHome() + QStringLiteral("/a");
    const QString b = scope.ConfigHome() + QStringLiteral("/b");
    const QByteArray mail = MakeEml(TTestMail());
    WriteEmlFolder(a, {mail, mail, mail});
    WriteEmlFolder(b, {mail, mail});
    Window w;
    w.AddEml(a);
    w.AddEml(b);
    // What an edited project file with PLACE=9 leaves in the list.
    w.Form.ComboBoxPlace->setCurrentIndex(-1);
    // Still reported as a finished run, though no mail of the two folders is read.
    EXPECT_TRUE(w.Form.SearchMails());
    // Logged exactly once for the whole search, not once per target.
    EXPECT_EQ(TErrorLog::GetInstance().GetList(), QStringList{QStringLiteral("SearchPlage is out of range.")});
    EXPECT_EQ(w.Hits(), 0);
    EXPECT_EQ(w.Form.GetResultGrid()->RowCount(), 2);
    EXPECT_TRUE(w.Idle());
    EXPECT_FALSE(w.Form.PanelResultButton->isVisible());
}

TEST(SearchMails, WithoutTargetsTheCommandOnlySaysSo)
{
    TUiTestScope scope;
    Window w;
    // The log is filled beforehand to show that this command does not open the log window even
    // when old entries exist.
    TErrorLog::GetInstance().GetList() = {QStringLiteral("old")};
    EXPECT_EQ(w.Form.GetNoTargetMessage(), QStringLiteral("変換対象がありません。"));
    w.Form.ActionStartSearch->trigger();
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Text, QStringLiteral("変換対象がありません。"));
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Information);
    // No run is created when there is no target.
    EXPECT_EQ(w.Form.GetSearchResult(), nullptr);
    EXPECT_FALSE(w.Form.GetErrorLogForm()->isVisible());
    // TErrorLog is a single shared instance, so the planted entry is removed before later tests
    // read it.
    TErrorLog::GetInstance().GetList().clear();
}

TEST(SearchMails, CommandsThatWouldChangeTheRunOrTargetsAreDeadWhileItRuns)
{
    TUiTestScope scope;
    const QString a = scope.ConfigHome() + QStringLiteral("/a");
    const QByteArray mail = MakeEml(TTestMail());
    WriteEmlFolder(a, {mail, mail, mail});
    Window w;
    w.AddEml(a);
    QAction* const blocked[] = {w.Form.ActionStartSearch, w.Form.ActionStartSearchAndExport, w.Form.ActionFileNew,
                                w.Form.ActionFileOpen,    w.Form.ActionAddTarget,            w.Form.ActionUpdateTarget,
                                w.Form.ActionDeleteTarget};
    int checks = 0;
    // The first run seen while searching; every later hook call must still see this same object.
    TSearchResult* run = nullptr;
    // Runs only while the search is in progress; pump calls before or after the search are
    // ignored.
    scope.Pump().OnProcess = [&] {
        if (!w.Form.IsSearching())
            return;
        ++checks;
        for (QAction* action : blocked)
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        EXPECT_FALSE(w.Form.BtnStartSearch->isEnabled());
        // The panel shows from the first target on.
        if (w.Form.StaticTextStatus->text().startsWith(QStringLiteral("変換対象( 1 / 1 )"))) {
            EXPECT_TRUE(w.Form.PanelFindStatus->isVisible());
        }
        EXPECT_FALSE(w.Form.PanelResultButton->isVisible());
        // F5 and the menu item do nothing: the run stays the one being filled.
        if (run == nullptr)
            run = w.Form.GetSearchResult();
        // Triggering start again during the run must neither replace the run nor end it.
        w.Form.ActionStartSearch->trigger();
        EXPECT_EQ(w.Form.GetSearchResult(), run);
        EXPECT_TRUE(w.Form.IsSearching());
    };
    w.Form.ActionStartSearch->trigger();
    scope.Pump().OnProcess = nullptr;
    // The hook saw the running state more than three times, so the checks covered several moments
    // of the run.
    EXPECT_GT(checks, 3);
    EXPECT_EQ(w.Hits(), 3);
    // All blocked commands come back once the run is over.
    for (QAction* action : blocked)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
}

TEST(SearchMails, ANewSearchReplacesTheRunAndItsPreview)
{
    TUiTestScope scope;
    Window w;
    SearchFiveMails(scope, w);
    w.Form.EditKeyword->setText(QStringLiteral("no such word"));
    w.Form.ActionStartSearch->trigger();
    // Zero hits still leave 2 grid rows, as in the condition table.
    EXPECT_EQ(w.Hits(), 0);
    EXPECT_EQ(w.Form.GetResultGrid()->RowCount(), 2);
    // The grid shows the new run, not the previous five-hit run.
    EXPECT_EQ(w.Form.GetResultGrid()->GetSearchResult(), w.Form.GetSearchResult());
    // With no hit the preview is cleared: no header panel, no body text and no result buttons.
    EXPECT_FALSE(w.Form.PanelMailHeader->isVisible());
    EXPECT_TRUE(w.Form.MemoMailBody->Text().isEmpty());
    EXPECT_FALSE(w.Form.PanelResultButton->isVisible());
}

TEST(MailPreview, FollowsTheCurrentRowAndListsAttachmentsOnlyWhenThereAreAny)
{
    TUiTestScope scope;
    Window w;
    SearchFiveMails(scope, w);
    TFindResultGrid* grid = w.Form.GetResultGrid();
    struct Step {
        const char* Name;
        std::function<void()> Move;
        QString Subject;
        // Grid rows count a header row: grid row 2 is the second hit, while model row 0 is the
        // first.
        QStringList Attachments;  // empty: the list is hidden
    } const steps[] = {
        {"row 2 has two attachments", [&] { grid->SetCurrentCell(2, 2); }, QStringLiteral("files"),
         {QStringLiteral("report.pdf"), QStringLiteral("memo.txt")}},
        {"the key Down moves on and the list hides", [&] { KeyClick(grid, Qt::Key_Down); }, Tesuto, {}},
        {"a click on another row", [&] { MouseClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 3)).center()); },
         QStringLiteral("alpha"), {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Move();
        EXPECT_TRUE(w.Form.PanelMailHeader->isVisible());
        EXPECT_TRUE(w.Form.MemoHeader->toPlainText().endsWith(QStringLiteral("件名: ") + step.Subject));
        EXPECT_EQ(w.Form.ListViewAttachedFile->isHidden(), step.Attachments.isEmpty());
        QStringList shown;
        for (int i = 0; i < w.Form.ListViewAttachedFile->count(); ++i)
            shown << w.Form.ListViewAttachedFile->item(i)->text();
        EXPECT_EQ(shown, step.Attachments);
        // Each new preview puts the caret back at the start of the body.
        EXPECT_EQ(w.Form.MemoMailBody->CaretPosition(), 0);
    }
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

TEST(MailPreview, ShowsTheBodysLinesAndCopiesThemWithLfBreaks)
{
    // A lone CR in an EML file stays in its line and breaks it on screen;
    // the body's last line has no break after it.
    TUiTestScope scope;
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    // CRLF, a lone CR, then an empty line: first, second, third, an empty row and last make 5 rows
    // on screen.
    WriteEmlFolder(folder, {MakeEml(Mail("lines", "first\r\nsecond\rthird\r\n\r\nlast", "Sat, 22 Nov 2014 10:00:00 +0900"))});
    Window w;
    w.AddEml(folder);
    w.Form.ActionStartSearch->trigger();
    ASSERT_EQ(w.Hits(), 1);
    TTextView* body = w.Form.MemoMailBody;
    EXPECT_EQ(body->Rows().Count(), 5);
    EXPECT_EQ(body->CaretPosition(), 0);
    body->setFocus();
    QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
    // Every break comes out as LF, the lone CR included, and no break follows the last line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first\nsecond\nthird\n\nlast"));
}

TEST(MailPreview, AMailThatCanNoLongerBeReadWarnsAndKeepsTheStoredData)
{
    TUiTestScope scope;
    Window w;
    const QStringList files = SearchFiveMails(scope, w);
    // Removes the file behind the second hit after the search has read it.
    QFile::remove(files.at(1));
    // Column 3, row 2: the second hit, the same mail as model row 1 checked below.
    w.Form.GetResultGrid()->SetCurrentCell(3, 2);
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Warning);
    EXPECT_TRUE(scope.DialogsSeen().Messages[0].Text.startsWith(QStringLiteral("エラーが発生しました。\n")));
    // The warning carries more than its fixed first line.
    EXPECT_GT(scope.DialogsSeen().Messages[0].Text.size(), QStringLiteral("エラーが発生しました。\n").size());
    // Header and attachments come from the data stored at search time; only the body, which needs
    // the file, stays empty.
    EXPECT_TRUE(w.Form.MemoHeader->toPlainText().endsWith(QStringLiteral("件名: files")));
    EXPECT_EQ(w.Form.ListViewAttachedFile->count(), 2);
    EXPECT_TRUE(w.Form.MemoMailBody->Text().isEmpty());
    // In our words, naming the file and what to do; never the system's
    // English. The row, read by the grid before, is now shown failed.
    const QString warning = scope.DialogsSeen().Messages[0].Text;
    EXPECT_TRUE(warning.contains(QStringLiteral("は検索で読んだ後になくなりました"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QFileInfo(files.at(1)).fileName())) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("もう一度検索すると"))) << warning.toStdString();
    EXPECT_FALSE(warning.contains(QStringLiteral("No such file"))) << warning.toStdString();
    const QAbstractItemModel* model = w.Form.GetResultGrid()->model();
    const QModelIndex subject = model->index(1, TFindResultModel::SubjectColumn);
    // The tooltip is the warning without its first line.
    EXPECT_EQ(model->data(subject, Qt::ToolTipRole).toString(), warning.mid(QStringLiteral("エラーが発生しました。\n").size()));
    // The failed row's subject is drawn in red.
    EXPECT_EQ(model->data(subject, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
}

TEST(ResultCommands, SelectAllAndSelectNoneSetEveryCheck)
{
    TUiTestScope scope;
    Window w;
    // Without a run both do nothing.
    w.Form.ActionResultSelectAll->trigger();
    w.Form.ActionResultSelectNo->trigger();
    SearchFiveMails(scope, w);
    auto checked = [&] {
        int n = 0;
        for (const TSearchResultData& hit : *w.Form.GetSearchResult()->GetResults())
            n += hit.Checked ? 1 : 0;
        return n;
    };
    // A search leaves every hit checked.
    EXPECT_EQ(checked(), 5);
    w.Form.ActionResultSelectNo->trigger();
    EXPECT_EQ(checked(), 0);
    // Toggles a single row, so exactly one hit is checked.
    w.Form.GetResultGrid()->ToggleCheck(2);
    EXPECT_EQ(checked(), 1);
    w.Form.ActionResultSelectAll->trigger();
    EXPECT_EQ(checked(), 5);
}

TEST(MailPreview, AtTheDefaultSizeEveryColumnAndTheSubjectLineAreInView)
{
    TUiTestScope scope;
    Window w;
    // The layout checks below hold for this default size.
    ASSERT_EQ(w.Form.size(), QSize(764, 508));
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    TTestMail mail = Mail(EncodedWord(TesutoJis), "body", "Sun, 23 Nov 2014 09:05:00 +0900");
    // A sender line far wider than the box: it brings a horizontal scroll bar.
    mail.From = QByteArray(300, 'x') + "@example.com";
    mail.Attachments = {"a.pdf"};
    WriteEmlFolder(folder, {MakeEml(mail)});
    w.AddEml(folder);
    w.Form.ActionStartSearch->trigger();
    ASSERT_EQ(w.Hits(), 1);
    QCoreApplication::processEvents();

    TFindResultGrid* grid = w.Form.GetResultGrid();
    int right = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        right += grid->columnWidth(c);
    // The sum of all column widths must fit the viewport, so the last column is not cut.
    EXPECT_LE(right, grid->viewport()->width()) << "the clip column is cut off";
    const QString date = grid->model()->index(0, 4).data().toString();
    // The date column is at least as wide as the text of the date it shows.
    EXPECT_GE(grid->columnWidth(4), grid->fontMetrics().horizontalAdvance(date));

    QPlainTextEdit* header = w.Form.MemoHeader;
    ASSERT_TRUE(header->isVisible());
    QTextCursor end = header->textCursor();
    end.movePosition(QTextCursor::End);
    // The end of the text, the subject line, must lie inside the viewport above the horizontal
    // scroll bar.
    EXPECT_LE(header->cursorRect(end).bottom(), header->viewport()->height())
        << "the subject line is hidden under the scroll bar";
}

TEST(MailPreview, TheLastRowStaysInViewWhenItsAttachmentListShortensTheGrid)
{
    // Ctrl+End previews the last hit; its attachment list takes room from
    // the grid, which must still show the row it selected.
    TUiTestScope scope;
    Window w;
    QList<QByteArray> mails;
    // 60 plain mails plus the last, which has 12 attachments, make 61 hits.
    for (int i = 0; i < 60; ++i)
        mails << MakeEml(Mail("plain " + QByteArray::number(i), "body", "Sun, 23 Nov 2014 09:05:00 +0900"));
    TTestMail last = Mail("last", "body", "Sun, 23 Nov 2014 09:05:00 +0900");
    for (int i = 0; i < 12; ++i)
        last.Attachments << "attachment-with-a-long-name-" + QByteArray::number(i) + ".pdf";
    mails << MakeEml(last);
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    WriteEmlFolder(folder, mails);
    w.AddEml(folder);
    w.Form.ActionStartSearch->trigger();
    ASSERT_EQ(w.Hits(), 61);
    QCoreApplication::processEvents();
    TFindResultGrid* grid = w.Form.GetResultGrid();
    const int heightBefore = grid->viewport()->height();

    grid->setFocus();
    // The press and release are sent directly, and posted events are then flushed so the preview
    // and the relayout take effect before measuring.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(grid, &release);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Grid row 61 is the 61st hit, because grid rows count the header row.
    ASSERT_EQ(grid->Row(), 61);
    ASSERT_TRUE(w.Form.ListViewAttachedFile->isVisible());
    // The attachment list must really shrink the grid, or the test below proves nothing.
    EXPECT_LT(grid->viewport()->height(), heightBefore) << "the fixture no longer shortens the grid";
    const QRect row = grid->visualRect(grid->currentIndex());
    EXPECT_GE(row.top(), 0);
    // The selected row lies fully inside the smaller viewport.
    EXPECT_LE(row.bottom(), grid->viewport()->height());
}
