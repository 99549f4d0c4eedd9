// The export-progress window over a fake exporter, without a display:
// scripted dialogs answer the boxes, and a scripted pump lets a test press
// a key or close the window in the middle of the run.
#include "ui/UnitFormExportStatus.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"
#include "project/TBasicExpoter.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

namespace {

// Mails that are only their stored lines; the exporter below reads nothing.
class TLinesSource : public TBasicMailParser {
public:
    // FCount is all that GetCount reports. No stored mails exist behind it, so an index is just a
    // number the Status fixture hands out.
    explicit TLinesSource(int count) : FCount(count) {}
    int GetCount() override { return FCount; }
    // The fake exporter never parses a mail, so reaching this throws instead of returning one.
    std::unique_ptr<TBasicMail> CreateMail(int, const QString&) override
    {
        throw Exception(QStringLiteral("not read here"));
    }
    QString GetPath() const override { return QStringLiteral("/stores/Inbox"); }
    // Returns three raw lines built from the index; mail 1 gives "Subject: mail 1", an empty line
    // and "body 1", which the raw-copy test expects in 1.eml joined with CRLF. If the index is in
    // ChangedStores, it first calls RaiseStoreChanged with that store's path, and the tests expect
    // this to end the mail's export as a store-changed failure.
    RawLines GetLines(int index) override
    {
        const auto changed = ChangedStores.find(index);
        if (changed != ChangedStores.end())
            RaiseStoreChanged(changed->second, MailOfStore(index));
        return {"Subject: mail " + QByteArray::number(index), "", "body " + QByteArray::number(index)};
    }

    // Mails whose stores (the values) changed since the search.
    std::map<int, QString> ChangedStores;

private:
    int FCount;
};

// Shared record of what the fake exporter saw. Exported lists, in order, every index passed to
// ExportMail, including ones that then threw. Finished is set only by a FinishExport that did not
// throw.
struct TExporterLog {
    std::vector<int> Exported;
    bool Finished = false;
    // The test sets this field before the run; LastMailLostCharacters reads it.
    std::vector<int> LosingCharacters;  // mails whose text the code page cannot hold
};

// Exporter whose failures are scripted. An index in FFailing throws "disk full" after being
// logged. finishFails makes FinishExport throw instead of marking the log finished.
class TFakeExporter : public TBasicExpoter {
public:
    TFakeExporter(TExporterLog& log, std::vector<int> failing, bool finishFails)
        : FLog(log), FFailing(std::move(failing)), FFinishFails(finishFails)
    {
    }
    // The index is logged first, so a failing mail still shows in Exported. GetLines runs next, so
    // a changed store can raise before the scripted disk-full failure.
    void ExportMail(TBasicMailParser* parser, int index) override
    {
        FLog.Exported.push_back(index);
        parser->GetLines(index);
        if (std::find(FFailing.begin(), FFailing.end(), index) != FFailing.end())
            throw Exception(QStringLiteral("disk full"));
    }
    void FinishExport() override
    {
        if (FFinishFails)
            throw Exception(QStringLiteral("index.html cannot be written"));
        FLog.Finished = true;
    }
    // Answers for the last index in Exported, so it reflects the mail just exported. With nothing
    // exported it answers false.
    bool LastMailLostCharacters() const override
    {
        const std::vector<int>& losing = FLog.LosingCharacters;
        return !FLog.Exported.empty() && std::find(losing.begin(), losing.end(), FLog.Exported.back()) != losing.end();
    }

private:
    TExporterLog& FLog;
    std::vector<int> FFailing;
    bool FFinishFails;
};

// A window over n mails of a fake source and a fake exporter.
struct Status {
    // Source and Log are built before Form and destroyed after it. The search hits and the
    // exporter maker both point into them, so this member order must hold.
    TLinesSource Source;
    TExporterLog Log;
    TFormExportStatus Form;
    // Folders the window asked to open, recorded here in place of actually opening them.
    QStringList Opened;

    // Builds one search hit per mail, all on the same source, with MailIndex 0..n-1. A position in
    // the list therefore equals the mail's index, so FailedPositions can be compared with indices.
    // The maker copies failing and finishFails and reaches Log through this, so every exporter the
    // window makes writes the same log.
    Status(int n, std::vector<int> failing = {}, bool finishFails = false) : Source(n)
    {
        std::vector<TSearchResultData> hits(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            hits[size_t(i)].Parser = &Source;
            hits[size_t(i)].MailIndex = i;
        }
        Form.SetMails(hits);
        Form.SetExporterMaker([this, failing, finishFails] {
            return std::make_unique<TFakeExporter>(Log, failing, finishFails);
        });
        Form.SetFolderOpener([this](const QString& folder) { Opened << folder; });
    }
    // Shows the window and lets the run go to its end.
    void Run()
    {
        Form.show();
        // Pumps events at most 100 times, until the window reports the run finished. The extra
        // processEvents call afterwards handles work queued as the run ended, before the test
        // looks at the window.
        for (int i = 0; i < 100 && !Form.IsFinished(); ++i)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Closing information text for a run in which some mail failed for a reason other than a changed
// store. It appears alone, or after the changed-store paragraph.
const QString FailedMailsNotice = QStringLiteral(
    "エクスポートに失敗したメールがあります。\nソフトウェアの不具合の可能性があります。\n"
    "エラーが発生したメールを送っていただけますと嬉しく思います。");

// Before any run, the label reads 0 / count and the bar's maximum equals the count. ShowProgress
// takes the maximum first, so (10, 3) shows "3 / 10" and sets the bar to 3.
TEST(FormExportStatus, ShowsPositionOfMax)
{
    TUiTestScope scope;
    Status w(3);
    EXPECT_EQ(w.Form.Label1->text(), QStringLiteral("0 / 3"));
    EXPECT_EQ(w.Form.ProgressBar1->maximum(), 3);
    w.Form.ShowProgress(10, 3);
    EXPECT_EQ(w.Form.Label1->text(), QStringLiteral("3 / 10"));
    EXPECT_EQ(w.Form.ProgressBar1->value(), 3);
    EXPECT_EQ(w.Form.BitBtn1->text(), QStringLiteral("キャンセル"));
    EXPECT_TRUE(w.Form.BtnErrorMail->isHidden());
}

// A finished run leaves the window open, with the cancel label on the button replaced by a close
// label; only the click hides it. No box appears when nothing failed.
TEST(FormExportStatus, ACompleteRunSaysSoAndWaitsToBeClosed)
{
    TUiTestScope scope;
    Status w(3);
    w.Run();
    EXPECT_EQ(w.Log.Exported, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(w.Log.Finished);
    EXPECT_TRUE(w.Form.GetResult().Succeeded());
    EXPECT_EQ(w.Form.Label1->text(),
              QStringLiteral("エクスポート処理は完了しました。\n3 通をエクスポートしました（失敗 0 通）。"));
    EXPECT_EQ(w.Form.BitBtn1->text(), QStringLiteral("閉じる(&C)"));
    EXPECT_TRUE(w.Form.isVisible());
    EXPECT_TRUE(w.Form.BtnErrorMail->isHidden());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
    w.Form.BitBtn1->click();
    EXPECT_FALSE(w.Form.isVisible());
}

// Said at the end, where the window is read, without a box to answer.
TEST(FormExportStatus, TheEndSaysHowManyMailsLostCharacters)
{
    TUiTestScope scope;
    Status w(3);
    w.Log.LosingCharacters = {0, 2};
    w.Run();
    EXPECT_TRUE(w.Form.GetResult().Succeeded());
    // LostCharacterPositions collects the positions for which LastMailLostCharacters answered
    // true. The notice for those 2 mails sits between the completion line and the count line.
    EXPECT_EQ(w.Form.GetResult().LostCharacterPositions, (std::vector<int>{0, 2}));
    EXPECT_EQ(w.Form.Label1->text(), QStringLiteral("エクスポート処理は完了しました。\n") + LostCharactersNotice(2)
                                         + QStringLiteral("\n3 通をエクスポートしました（失敗 0 通）。"));
    EXPECT_TRUE(w.Form.isVisible());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

// The closing text is two to four lines of a window 369 pixels wide at
// design; the line about Shift_JIS alone wraps several times. Each row ends
// a run another way; every line of the text must be inside the window,
// above the buttons. What the text needs is measured by the font itself.
TEST(FormExportStatus, TheWholeClosingTextIsShownHoweverTheRunEnds)
{
    // Width 0 keeps the size the window opened with. Any other value resizes the window after the
    // run, so the label has to wrap the text again at the new width.
    struct Row {
        const char* Name;
        int Mails;
        std::vector<int> Failing;
        std::vector<int> Losing;
        std::deque<TMessageAnswer> Answers;
        int Width;  // 0: as the window opens
    } const rows[] = {
        {"complete, every character held", 7, {}, {}, {}, 0},
        {"complete, one mail lost characters", 7, {}, {3}, {}, 0},
        {"complete, every mail lost characters", 12, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, 0},
        {"complete with failures, lost characters", 5, {1}, {0, 2}, {TMessageAnswer::Yes}, 0},
        {"stopped after a failure", 4, {0}, {}, {TMessageAnswer::No}, 0},
        {"complete, lost characters, the window made narrow", 7, {}, {3}, {}, 240},
        {"complete, lost characters, the window made wide", 7, {}, {3}, {}, 900},
    };
    // Each row gets its own scope, so scripted answers and recorded boxes do not carry over from
    // one row to the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TUiTestScope scope;
        scope.DialogsSeen().Answers = row.Answers;
        Status w(row.Mails, row.Failing);
        w.Log.LosingCharacters = row.Losing;
        w.Run();
        ASSERT_TRUE(w.Form.IsFinished());
        if (row.Width > 0) {
            w.Form.resize(row.Width, w.Form.height());
            QCoreApplication::processEvents();
        }
        const QString text = w.Form.Label1->text();
        // The Shift_JIS line appears exactly when some mail lost characters, so the rows without
        // losses check a shorter text.
        EXPECT_EQ(text.contains(QStringLiteral("Shift_JIS")), !row.Losing.empty()) << text.toStdString();
        // Label1's contents rect is moved into the window's coordinates, so it can be compared
        // with the window rect and the button geometry.
        const QRect label = w.Form.Label1->contentsRect().translated(w.Form.Label1->geometry().topLeft());
        // The height the font needs for the text wrapped at the label's width, measured in a rect
        // so tall it never clips. The label must be at least this tall.
        const int needed = QFontMetrics(w.Form.Label1->font())
                               .boundingRect(QRect(0, 0, label.width(), 100000), Qt::TextWordWrap, text)
                               .height();
        EXPECT_GE(label.height(), needed) << text.toStdString();
        EXPECT_TRUE(w.Form.rect().contains(label)) << text.toStdString();
        EXPECT_LE(label.bottom(), w.Form.BitBtn1->geometry().top());
        EXPECT_TRUE(w.Form.rect().contains(w.Form.BitBtn1->geometry()));
    }
}

// With no mails the loop has nothing to export, but FinishExport still runs and both counts read
// 0.
TEST(FormExportStatus, AnEmptyListStillFinishes)
{
    TUiTestScope scope;
    Status w(0);
    w.Run();
    EXPECT_TRUE(w.Log.Finished);
    EXPECT_EQ(w.Form.Label1->text(),
              QStringLiteral("エクスポート処理は完了しました。\n0 通をエクスポートしました（失敗 0 通）。"));
}

// The three Yes answers go to the three per-mail questions. The fourth box is the closing
// information notice, which takes no answer.
TEST(FormExportStatus, EveryMailFailingAndAnsweredYesOffersTheRawCopies)
{
    TUiTestScope scope;
    scope.DialogsSeen().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes, TMessageAnswer::Yes};
    Status w(3, {0, 1, 2});
    w.Run();
    EXPECT_EQ(w.Form.GetResult().End, TExportEnd::Complete);
    EXPECT_EQ(w.Form.GetResult().FailedPositions, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 4u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Warning);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Buttons, TMessageButtons::YesNoCancel);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Text,
              QStringLiteral("ファイルの作成に失敗しました。\ndisk full\n\n処理を続行しますか?"));
    // The notice comes after the run instead of a question. End stays Complete because every
    // failure was answered Yes.
    EXPECT_EQ(scope.DialogsSeen().Messages[3].Kind, TMessageKind::Information);
    EXPECT_EQ(scope.DialogsSeen().Messages[3].Text, FailedMailsNotice);
    EXPECT_EQ(w.Form.Label1->text(),
              QStringLiteral("エクスポート処理は完了しました。\n0 通をエクスポートしました（失敗 3 通）。"));
    EXPECT_TRUE(w.Form.isVisible());
    // The raw-copy button appears here with failures after a completed run. The stopped run below
    // keeps it hidden.
    ASSERT_FALSE(w.Form.BtnErrorMail->isHidden());

    w.Form.BtnErrorMail->click();
    ASSERT_EQ(w.Opened.size(), 1);
    const QString folder = w.Opened.front();
    // Each failed mail is written as <index>.eml from its raw lines. 1.eml holds the three lines
    // of mail 1, each ending in CRLF.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"0.eml", "1.eml", "2.eml"}));
    EXPECT_EQ(ReadFile(folder + "1.eml"), QByteArray("Subject: mail 1\r\n\r\nbody 1\r\n"));
    // Every click makes a new folder; the button stays.
    w.Form.BtnErrorMail->click();
    ASSERT_EQ(w.Opened.size(), 2);
    EXPECT_NE(w.Opened[1], folder);
    EXPECT_FALSE(w.Form.BtnErrorMail->isHidden());
    // The folders are real directories on disk, so the test removes them itself.
    for (const QString& opened : w.Opened)
        QDir(opened).removeRecursively();
}

// A store rewritten after the search fails many of its hits for one known
// reason: asked once for each store, the closing box names the cause and
// says to search again (the software-fault text only for the other
// failure), the window's last line has the counts, and the raw copies say
// which mails could not be copied instead of opening a folder without them.
TEST(FormExportStatus, AChangedStoreIsAskedAboutOnceAndNamedAtTheEnd)
{
    // Three Yes answers: one for Inbox's first failure, one for Sent's first failure, and one for
    // mail 7's disk-full failure. Later failures from a store already answered ask nothing.
    TUiTestScope scope;
    scope.DialogsSeen().Answers = {TMessageAnswer::Yes, TMessageAnswer::Yes, TMessageAnswer::Yes};
    Status w(8, {7});
    const QString inbox = QStringLiteral("/stores/Inbox");
    const QString sent = QStringLiteral("/stores/Sent");
    // Mails 1, 2 and 4 use Inbox and mails 3 and 5 use Sent. A store's question quotes the
    // one-based position of its first failing mail: 2 for index 1, and 4 for index 3.
    w.Source.ChangedStores = {{1, inbox}, {2, inbox}, {3, sent}, {4, inbox}, {5, sent}};
    w.Run();

    EXPECT_EQ(w.Form.GetResult().End, TExportEnd::Complete);
    // Six failures: five from changed stores and mail 7 from the exporter. Only mails 0 and 6
    // succeed, which gives the 2 of 8 in the count line.
    EXPECT_EQ(w.Form.GetResult().FailedPositions, (std::vector<int>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(w.Form.GetResult().StoreChangedPositions, (std::vector<int>{1, 2, 3, 4, 5}));
    const QStringList seen = scope.DialogsSeen().Texts();
    ASSERT_EQ(seen.size(), 4);
    const QString goOn = QStringLiteral("\n\n続行すると、この変換対象のほかのメールが同じ理由で失敗しても、もう尋ねません。"
                                        "\n処理を続行しますか?");
    EXPECT_EQ(seen[0], QStringLiteral("メールをエクスポートできませんでした。\n「/stores/Inbox」は検索で読んだ後に変更されました"
                                      "（2 通目のメール）。もう一度検索すると、今の内容で読み込みます。")
                           + goOn);
    EXPECT_EQ(seen[1], QStringLiteral("メールをエクスポートできませんでした。\n「/stores/Sent」は検索で読んだ後に変更されました"
                                      "（4 通目のメール）。もう一度検索すると、今の内容で読み込みます。")
                           + goOn);
    EXPECT_EQ(seen[2], QStringLiteral("ファイルの作成に失敗しました。\ndisk full\n\n処理を続行しますか?"));
    EXPECT_EQ(scope.DialogsSeen().Messages[3].Kind, TMessageKind::Information);
    // The closing box counts the store-changed failures and lists each changed store once. It adds
    // the failed-mail notice only because mail 7 failed for another reason.
    EXPECT_EQ(seen[3], QStringLiteral("5 通のメールは、検索で読んだ後に変換対象が変更されたため、エクスポートできませんでした。\n"
                                      "「/stores/Inbox」\n「/stores/Sent」\nもう一度検索すると、今の内容で読み込みます。\n\n")
                           + FailedMailsNotice);
    EXPECT_EQ(w.Form.Label1->text(),
              QStringLiteral("エクスポート処理は完了しました。\n2 通をエクスポートしました（失敗 6 通）。"));

    // Only mail 7 can be copied; the others are named.
    w.Form.BtnErrorMail->click();
    ASSERT_EQ(w.Opened.size(), 1);
    EXPECT_EQ(QDir(w.Opened.front()).entryList(QDir::Files), QStringList{"7.eml"});
    QDir(w.Opened.front()).removeRecursively();
    const QStringList after = scope.DialogsSeen().Texts();
    // The copy adds a fifth box that names each of the 5 store-changed mails, while the folder
    // holds only 7.eml.
    ASSERT_EQ(after.size(), 5);
    EXPECT_TRUE(after[4].startsWith(QStringLiteral("次のメールは、検索で読んだ後に変換対象が変更されたため、コピーできませんでした。\n")))
        << after[4].toStdString();
    EXPECT_EQ(after[4].count(QStringLiteral("は検索で読んだ後に変更されました")), 5);
}

// Every failure from changed stores: no software-fault text, and the raw
// copies open no empty folder.
TEST(FormExportStatus, OnlyChangedStoresSayNothingOfAFaultAndOpenNoEmptyFolder)
{
    // One Yes answers the single Inbox question. Mail 2 then fails for the same store without
    // asking, so the second box is the closing one.
    TUiTestScope scope;
    scope.DialogsSeen().Answers = {TMessageAnswer::Yes};
    Status w(3);
    w.Source.ChangedStores = {{0, QStringLiteral("/stores/Inbox")}, {2, QStringLiteral("/stores/Inbox")}};
    w.Run();
    const QStringList seen = scope.DialogsSeen().Texts();
    ASSERT_EQ(seen.size(), 2);
    // With no other failure, the closing box ends after the store paragraph and has no failed-mail
    // notice.
    EXPECT_EQ(seen[1], QStringLiteral("2 通のメールは、検索で読んだ後に変換対象が変更されたため、エクスポートできませんでした。\n"
                                      "「/stores/Inbox」\nもう一度検索すると、今の内容で読み込みます。"));
    EXPECT_EQ(w.Form.Label1->text(),
              QStringLiteral("エクスポート処理は完了しました。\n1 通をエクスポートしました（失敗 2 通）。"));
    // Every failed mail here is store-changed, so the click writes nothing, opens no folder and
    // leaves GetDumpFolder empty. It only shows the box naming the mails that could not be copied.
    w.Form.BtnErrorMail->click();
    EXPECT_TRUE(w.Opened.isEmpty());
    EXPECT_EQ(w.Form.GetDumpFolder(), QString());
    ASSERT_EQ(scope.DialogsSeen().Texts().size(), 3);
    EXPECT_TRUE(scope.DialogsSeen().Texts()[2].contains(QStringLiteral("コピーできませんでした")));
}

// Answering No to the first failure ends the run at once. Mail 0 is the only one handed to the
// exporter, FinishExport never runs, and the label has only the count line, with no completion
// line.
TEST(FormExportStatus, AFailureAnsweredNoStopsTheRunAndTheWindowStays)
{
    TUiTestScope scope;
    scope.DialogsSeen().Answers = {TMessageAnswer::No};
    Status w(3, {0});
    w.Run();
    EXPECT_EQ(w.Form.GetResult().End, TExportEnd::Stopped);
    EXPECT_EQ(w.Log.Exported, (std::vector<int>{0}));
    EXPECT_FALSE(w.Log.Finished);
    EXPECT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(w.Form.Label1->text(), QStringLiteral("0 通をエクスポートしました（失敗 1 通）。"));
    // A stopped run offers no raw copies, even though a mail failed.
    EXPECT_TRUE(w.Form.BtnErrorMail->isHidden());
    EXPECT_EQ(w.Form.BitBtn1->text(), QStringLiteral("閉じる(&C)"));
    EXPECT_TRUE(w.Form.isVisible());
}

// With auto close, the closing notice is still shown before the window hides. Succeeded is false
// here because one mail failed.
TEST(FormExportStatus, AutoCloseWithFailuresShowsTheNoticeThenCloses)
{
    TUiTestScope scope;
    scope.DialogsSeen().Answers = {TMessageAnswer::Yes};
    Status w(2, {1});
    w.Form.SetAutoClose(true);
    w.Run();
    EXPECT_EQ(scope.DialogsSeen().Texts().back(), FailedMailsNotice);
    EXPECT_FALSE(w.Form.isVisible());
    EXPECT_FALSE(w.Form.GetResult().Succeeded());
}

// A FinishExport that throws ends the run as Failed, with one error box holding the exception's
// text. Auto close does not hide the window in this case, and the label is not the bare completion
// sentence.
TEST(FormExportStatus, AFailedFinishIsShownAndTheWindowStays)
{
    TUiTestScope scope;
    Status w(2, {}, true);
    w.Form.SetAutoClose(true);
    w.Run();
    EXPECT_EQ(w.Form.GetResult().End, TExportEnd::Failed);
    ASSERT_EQ(scope.DialogsSeen().Messages.size(), 1u);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Kind, TMessageKind::Error);
    EXPECT_EQ(scope.DialogsSeen().Messages[0].Text, QStringLiteral("index.html cannot be written"));
    EXPECT_TRUE(w.Form.isVisible());
    EXPECT_EQ(w.Form.BitBtn1->text(), QStringLiteral("閉じる(&C)"));
    EXPECT_NE(w.Form.Label1->text(), QStringLiteral("エクスポート処理は完了しました。"));
}

// Unlike the stopped run that was answered No and stays open, unattended mode closes the window
// whatever the ending.
TEST(FormExportStatus, UnattendedTheWindowClosesHoweverTheRunEnds)
{
    TUiTestScope scope;
    Status w(3, {1});  // the question gets Cancel: the run stops
    w.Form.SetUnattended(true);
    w.Run();
    EXPECT_EQ(w.Form.GetResult().End, TExportEnd::Stopped);
    EXPECT_FALSE(w.Form.isVisible());
}

// Escape, the cancel button and the close box during mail 2 of 4: mail 2 is
// still exported, the flag stops the run before mail 3, and the window
// closes only once the loop has returned.
struct CancelRow {
    const char* Name;
    // Asks the running window to cancel in one particular way.
    std::function<void(TFormExportStatus&)> Press;
};

const CancelRow CancelRows[] = {
    {"Escape", [](TFormExportStatus& form) { KeyClick(&form, Qt::Key_Escape); }},
    {"CancelButton", [](TFormExportStatus& form) { form.BitBtn1->click(); }},
    {"CloseBox", [](TFormExportStatus& form) { form.close(); }},
};

// Empty fixture, so TEST_P can take each CancelRow as its parameter.
class FormExportStatusCancel : public testing::TestWithParam<CancelRow> {};

TEST_P(FormExportStatusCancel, StopsBeforeTheNextMailAndClosesAfterTheLoop)
{
    TUiTestScope scope;
    Status w(4);
    bool visibleAfterPress = false;
    // The hook runs each time the window pumps events during the run. Once the bar reaches 2 it
    // presses, and IsCancelRequested keeps later pumps from pressing again.
    scope.Pump().OnProcess = [&] {
        if (w.Form.ProgressBar1->value() == 2 && !w.Form.IsCancelRequested()) {
            GetParam().Press(w.Form);
            // Read right after the press, to prove the press itself did not close the window.
            visibleAfterPress = w.Form.isVisible();
        }
    };
    w.Run();
    EXPECT_TRUE(visibleAfterPress);
    EXPECT_EQ(w.Form.GetResult().End, TExportEnd::Cancelled);
    // Only mails 0 and 1 reached the exporter and FinishExport was skipped. No box asks to confirm
    // the cancel.
    EXPECT_EQ(w.Log.Exported, (std::vector<int>{0, 1}));
    EXPECT_FALSE(w.Log.Finished);
    EXPECT_FALSE(w.Form.isVisible());
    EXPECT_TRUE(scope.DialogsSeen().Messages.empty());
}

// Names each instance after its row's Name, so a failure says which way of cancelling broke.
INSTANTIATE_TEST_SUITE_P(Presses, FormExportStatusCancel, testing::ValuesIn(CancelRows),
                         [](const testing::TestParamInfo<CancelRow>& info) { return std::string(info.param.Name); });

// A press once the bar shows 3 of 3 comes after the last mail, so nothing is left to stop. The run
// completes, FinishExport runs, and the press only closes the window.
TEST(FormExportStatus, ACancelDuringTheLastMailCompletesTheRunThenCloses)
{
    TUiTestScope scope;
    Status w(3);
    scope.Pump().OnProcess = [&] {
        if (w.Form.ProgressBar1->value() == 3)
            w.Form.BitBtn1->click();
    };
    w.Run();
    EXPECT_EQ(w.Form.GetResult().End, TExportEnd::Complete);
    EXPECT_TRUE(w.Log.Finished);
    EXPECT_EQ(w.Form.Label1->text(),
              QStringLiteral("エクスポート処理は完了しました。\n3 通をエクスポートしました（失敗 0 通）。"));
    EXPECT_FALSE(w.Form.isVisible());
}

} // namespace
