/*
 * Tests the message boxes, file pickers and unattended output behind TDialogs. Each TQtDialogs
 * test queues a zero-delay timer and then calls a blocking dialog method. The timer fires inside
 * that dialog's modal event loop, finds the open widget through activeModalWidget, checks it and
 * closes it, so the call returns with the answer under test. The inspected flag shows the timer
 * really ran, because ASSERT_NE inside a lambda only leaves the lambda. Confirm is tested through
 * a stub subclass that shows nothing, and TUnattendedDialogs through the lines it hands its
 * callback and its Shown count.
 */
#include "ui/TDialogs.h"

#include "ui/ProgramEntry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One message-box case: the kind and buttons passed to ShowMessage, the button the timer presses,
// and the icon and answer that press must produce.
struct BoxRow {
    const char* Name;
    TMessageKind Kind;
    TMessageButtons Buttons;
    QMessageBox::StandardButton Press;  // NoButton: close the box with Escape
    QMessageBox::Icon Icon;
    TMessageAnswer Expected;
};

// The confirmation rows cover each of the three buttons plus Escape, and Escape is expected to
// give the same Cancel answer as the Cancel button.
const BoxRow Rows[] = {
    {"information with OK", TMessageKind::Information, TMessageButtons::Ok, QMessageBox::Ok,
     QMessageBox::Information, TMessageAnswer::Ok},
    {"warning with OK", TMessageKind::Warning, TMessageButtons::Ok, QMessageBox::Ok,
     QMessageBox::Warning, TMessageAnswer::Ok},
    {"error with OK", TMessageKind::Error, TMessageButtons::Ok, QMessageBox::Ok,
     QMessageBox::Critical, TMessageAnswer::Ok},
    {"question answered Yes", TMessageKind::Confirmation, TMessageButtons::YesNoCancel,
     QMessageBox::Yes, QMessageBox::Question, TMessageAnswer::Yes},
    {"question answered No", TMessageKind::Confirmation, TMessageButtons::YesNoCancel,
     QMessageBox::No, QMessageBox::Question, TMessageAnswer::No},
    {"question cancelled", TMessageKind::Confirmation, TMessageButtons::YesNoCancel,
     QMessageBox::Cancel, QMessageBox::Question, TMessageAnswer::Cancel},
    {"question closed with Escape", TMessageKind::Confirmation, TMessageButtons::YesNoCancel,
     QMessageBox::NoButton, QMessageBox::Question, TMessageAnswer::Cancel},
};

// Text quoting an attachment name that looks like markup.
const QString MarkupText = QStringLiteral("<b>請求書</b>.pdf & <i>x</i>");

} // namespace

TEST(TQtDialogs, BoxesShowPlainTextAndReportTheButtonPressed)
{
    // Set before the box is built, since every box is expected to carry the application name as
    // its window title.
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    TQtDialogs dialogs;
    for (const BoxRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        bool inspected = false;
        // The lambda captures by reference; ShowMessage does not return until the lambda has
        // closed the box, so row and inspected are still alive when it runs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspected = true;
            // MarkupText holds tags and an ampersand, so only plain-text format shows it literally
            // and returns it unchanged from text().
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->text(), MarkupText);
            EXPECT_EQ(box->icon(), row.Icon);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Quorvane"));
            // NoButton stands for Escape: reject() closes the box the way Escape does, without
            // going through any button.
            if (row.Press == QMessageBox::NoButton)
                box->reject();
            else
                box->button(row.Press)->click();
        });
        EXPECT_EQ(dialogs.ShowMessage(nullptr, row.Kind, MarkupText, row.Buttons), row.Expected);
        EXPECT_TRUE(inspected);
    }
}

TEST(TQtDialogs, StandardButtonsReadJapaneseOnceTheTranslationIsLoaded)
{
    // The translation is installed on the running application before the box exists, so the
    // standard buttons take translated captions; startsWith lets text follow the word.
    ASSERT_TRUE(InstallJapaneseTranslation(*qApp));
    TQtDialogs dialogs;
    QStringList captions;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The captions are collected in the order Yes, No, Cancel, which is the order of the
        // indexes checked below.
        for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            captions << box->button(button)->text();
        box->reject();
    });
    dialogs.ShowMessage(nullptr, TMessageKind::Confirmation, QStringLiteral("?"),
                        TMessageButtons::YesNoCancel);
    // Guards the indexing below and shows that the timer found the box.
    ASSERT_EQ(captions.size(), 3);
    EXPECT_TRUE(captions[0].startsWith(QStringLiteral("はい"))) << captions[0].toStdString();
    EXPECT_TRUE(captions[1].startsWith(QStringLiteral("いいえ"))) << captions[1].toStdString();
    EXPECT_TRUE(captions[2].startsWith(QStringLiteral("キャンセル"))) << captions[2].toStdString();
}

TEST(Dialogs, ConfirmCountsOnlyYesAsConsent)
{
    // Fixed returns a preset answer without showing anything, so only Confirm's mapping from
    // answer to consent is under test; the file-picker overrides just return empty strings and are
    // not used here.
    struct Fixed : TDialogs {
        TMessageAnswer Answer;
        explicit Fixed(TMessageAnswer a) : Answer(a) {}
        TMessageAnswer ShowMessage(QWidget*, TMessageKind, const QString&, TMessageButtons) override
        {
            return Answer;
        }
        QString GetOpenFileName(QWidget*, const TFileDialogRequest&) override { return {}; }
        QString GetSaveFileName(QWidget*, const TFileDialogRequest&) override { return {}; }
        QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    };
    // Only Yes gives consent; Ok gives false even though it is the accepting button of an OK box.
    const std::pair<TMessageAnswer, bool> rows[] = {{TMessageAnswer::Yes, true},
                                                    {TMessageAnswer::No, false},
                                                    {TMessageAnswer::Cancel, false},
                                                    {TMessageAnswer::Ok, false}};
    for (const auto& [answer, consent] : rows) {
        Fixed dialogs(answer);
        EXPECT_EQ(dialogs.Confirm(nullptr, QStringLiteral("?")), consent);
    }
}

namespace {

// The encoding list added to the save picker, told from the picker's own lists by its items.
QComboBox* EncodingList(QWidget* picker, const QStringList& encodings)
{
    // Each combo box's full item list is compared, in order, with the encodings; the first exact
    // match is returned, and nullptr means none matched, which the caller asserts against.
    for (QComboBox* list : picker->findChildren<QComboBox*>()) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        if (items == encodings)
            return list;
    }
    return nullptr;
}

} // namespace

TEST(TQtDialogs, SaveTextPickerOffersTheEncodingsAndReportsTheChoice)
{
    QTemporaryDir dir;
    const QStringList encodings = {QStringLiteral("ANSI"), QStringLiteral("UTF-8")};
    TFileDialogRequest request;
    request.Directory = dir.path();
    request.Filter = QStringLiteral("CSVファイル(*.CSV *.csv);;すべてのファイル(*)");
    request.DefaultSuffix = QStringLiteral("CSV");
    TQtDialogs dialogs;
    // The test runs once cancelled and once accepted, each time starting from last.CSV and
    // encoding 0, so the in/out arguments can be checked as unchanged after a cancel.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        QString fileName = dir.path() + QStringLiteral("/last.CSV");
        int encoding = 0;
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            QComboBox* list = EncodingList(picker, encodings);
            ASSERT_NE(list, nullptr);
            inspected = true;
            // The list opens at index 0, and encoding was passed in as 0.
            EXPECT_EQ(list->currentIndex(), 0);
            list->setCurrentIndex(1);
            // The chosen name has no extension, so on accept DefaultSuffix CSV has to be added to
            // it, giving the name checked below.
            picker->selectFile(dir.path() + QStringLiteral("/受信トレイ"));
            if (confirm)
                static_cast<QDialog*>(picker)->accept();
            else
                picker->reject();
        });
        // Returns whether the user accepted; only then are fileName and encoding replaced by the
        // picked name and list index.
        EXPECT_EQ(dialogs.GetSaveTextFileName(nullptr, request, encodings, fileName, encoding), confirm);
        EXPECT_TRUE(inspected);
        EXPECT_EQ(fileName, dir.path() + (confirm ? QStringLiteral("/受信トレイ.CSV") : QStringLiteral("/last.CSV")));
        EXPECT_EQ(encoding, confirm ? 1 : 0);
    }
}

// Nobody watching: each box is one counted line; a notice is a line too, but
// nobody had to read it, so it does not count.
TEST(UnattendedDialogs, BoxesAreCountedLinesAndNoticesAreNot)
{
    QStringList lines;
    TUnattendedDialogs dialogs([&lines](const QString& line) { lines << line; });
    // The newline in each text becomes a space in its line; the notice leaves Shown at 0, while
    // the warning raises it to 1.
    dialogs.Notice(nullptr, QStringLiteral("2 通\nUTF-8"));
    EXPECT_EQ(dialogs.Shown(), 0);
    dialogs.Warning(nullptr, QStringLiteral("a\nb"));
    EXPECT_EQ(dialogs.Shown(), 1);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("quorvane: notice: 2 通 UTF-8"), QStringLiteral("quorvane: warning: a b")}));
}
