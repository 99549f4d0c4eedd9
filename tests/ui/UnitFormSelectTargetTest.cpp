// The target window, driven as a person would: the path typed into its box,
// OK and browse clicked, the pickers and boxes answered by scripted dialogs.
#include "ui/UnitFormSelectTarget.h"

#include "ui/TAppConfig.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Full warning texts, each searched for inside the single warning the refused cases expect.
const QString MissingPath = QStringLiteral("選択されたファイルの場所は存在しません。");
const QString DuplicatePath = QStringLiteral("選択されたファイルは既に登録されています。");

// A window over fresh settings, with a folder and a file on disk to point at.
struct TargetWindow {
    // Declared first so it is constructed before the members that use ConfigHome and destroyed
    // after the form. Members are built in declaration order.
    TUiTestScope Scope;
    QString Folder = Scope.ConfigHome() + QStringLiteral("/受信トレイ");
    QString File = Scope.ConfigHome() + QStringLiteral("/Inbox.DBX");
    // In-memory settings handed to the form as its history source. Tests set its lists directly
    // instead of loading the file.
    TAppConfig Settings;
    std::unique_ptr<TFormSelectTarget> Form;

    // Creates the folder and the one-byte file on disk, then opens a window that refuses no paths.
    TargetWindow()
    {
        QDir().mkpath(Folder);
        EXPECT_TRUE(WriteFile(File, "x"));
        Open({});
    }
    // A new window that refuses otherPaths, as the main window makes one.
    void Open(const QSet<QString>& otherPaths)
    {
        Form = std::make_unique<TFormSelectTarget>(nullptr, otherPaths);
        Form->SetHistory(&Settings);
        Form->SetTarget(TExportTarget());
    }
    // Sets only the edit text. OK's enabled state follows that text.
    void Type(const QString& path) { Form->ComboBoxDirectory->setEditText(path); }
    void ClickOk() { Form->BtnOk->click(); }
    // The result becomes Accepted only once OK's checks all pass.
    bool Accepted() const { return Form->result() == QDialog::Accepted; }
    QStringList Warnings() const { return Scope.DialogsSeen().Texts(); }
    // Reloads the file, so it shows what OK wrote rather than the in-memory settings.
    QStringList StoredTargetHistory() const
    {
        TAppConfig stored;
        stored.LoadSettings();
        return stored.GetTargetHistory();
    }
};

} // namespace

TEST(TFormSelectTarget, ShowsItsCaptionKindsAndADisabledOk)
{
    TargetWindow w;
    EXPECT_EQ(w.Form->windowTitle(), QStringLiteral("変換対象選択"));
    const QList<QRadioButton*> kinds = w.Form->RadioGroupType->findChildren<QRadioButton*>();
    ASSERT_EQ(kinds.size(), 4);
    EXPECT_EQ(kinds[0]->text(), QStringLiteral("(&1) EMLファイル"));
    EXPECT_EQ(kinds[3]->text(), QStringLiteral("(&4)Thunderbirdのメール"));
    EXPECT_TRUE(kinds[0]->isChecked());
    EXPECT_FALSE(w.Form->BtnOk->isEnabled());
    // Text made only of blanks keeps OK disabled. Text with any other character enables it, and OK
    // then warns about the blank.
    w.Type(QStringLiteral("   "));
    EXPECT_FALSE(w.Form->BtnOk->isEnabled());
    w.Type(QStringLiteral(" a"));
    EXPECT_TRUE(w.Form->BtnOk->isEnabled());
}

TEST(TFormSelectTarget, TheStatusBarShowsTheLongHintOfTheControlUnderTheMouse)
{
    TargetWindow w;
    // Sends the status-tip event directly, as hovering would, and checks that the window's status
    // bar shows it.
    QStatusTipEvent tip(w.Form->BtnCancel->statusTip());
    QApplication::sendEvent(w.Form->BtnCancel, &tip);
    EXPECT_EQ(w.Form->StatusBar1->currentMessage(), QStringLiteral("変更を破棄し、元の画面に戻ります。"));
    // The tooltip is a short caption, a newline, then a longer line.
    EXPECT_EQ(w.Form->BtnCancel->toolTip(), QStringLiteral("キャンセル\n変更を破棄し、前の画面に戻ります。"));
}

TEST(TFormSelectTarget, SetTargetSelectsKnownKindsAndGetTargetKeepsThePathAsTyped)
{
    TargetWindow w;
    w.Form->SetTarget(TExportTarget(2, QStringLiteral("/m")));
    EXPECT_EQ(w.Form->GetTarget().GetType(), 2);
    // A kind outside 0..3 leaves the selection alone.
    w.Form->SetTarget(TExportTarget(7, QStringLiteral("/n")));
    EXPECT_EQ(w.Form->GetTarget().GetType(), 2);
    EXPECT_EQ(w.Form->GetTarget().GetPath(), QStringLiteral("/n"));
}

TEST(TFormSelectTarget, OkAcceptsOnlyAStorableExistingPathNotListedYet)
{
    using PathOf = std::function<QString(const TargetWindow&)>;
    const PathOf folder = [](const TargetWindow& w) { return w.Folder; };
    struct Row {
        const char* Name;
        PathOf Path;
        // A null function means the window refuses no other path.
        PathOf Other;     // the path of another target, or none
        QString Warning;  // a word of the warning; empty: accepted
    };
    const Row rows[] = {
        {"an existing folder", folder, {}, {}},
        {"an existing file, whatever the kind", [](const TargetWindow& w) { return w.File; }, {}, {}},
        {"a path that names nothing", [](const TargetWindow& w) { return w.Folder + QStringLiteral("/none"); },
         {}, MissingPath},
        {"the path of another target", folder, folder, DuplicatePath},
        {"another target's path in other letter case", folder,
         [](const TargetWindow& w) { return w.Folder.toUpper(); }, {}},
        {"a line feed in the path", [](const TargetWindow& w) { return w.Folder + QStringLiteral("\n/x"); }, {},
         QStringLiteral("改行")},
        {"a carriage return at the end", [](const TargetWindow& w) { return w.Folder + QStringLiteral("\r"); },
         {}, QStringLiteral("改行")},
        {"a blank before the path", [](const TargetWindow& w) { return QStringLiteral(" ") + w.Folder; }, {},
         QStringLiteral("空白")},
        {"a blank after the path", [](const TargetWindow& w) { return w.Folder + QStringLiteral(" "); }, {},
         QStringLiteral("空白")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TargetWindow w;
        // Reopens the window so it refuses the row's other path.
        if (row.Other)
            w.Open({row.Other(w)});
        const QString path = row.Path(w);
        w.Type(path);
        w.ClickOk();
        if (row.Warning.isEmpty()) {
            EXPECT_TRUE(w.Accepted());
            EXPECT_TRUE(w.Warnings().isEmpty()) << w.Warnings().join(u'|').toStdString();
            // An accepted path is stored exactly as typed and is the only history entry.
            EXPECT_EQ(w.StoredTargetHistory(), QStringList{path});
            EXPECT_EQ(w.Form->GetTarget().GetPath(), path);
            continue;
        }
        EXPECT_FALSE(w.Accepted());
        ASSERT_EQ(w.Warnings().size(), 1);
        // Each refusal shows one warning that contains the row's word.
        EXPECT_TRUE(w.Warnings()[0].contains(row.Warning)) << w.Warnings()[0].toStdString();
        EXPECT_EQ(w.Scope.DialogsSeen().Messages[0].Kind, TMessageKind::Warning);
        // Nothing refused reaches the history or the settings file.
        EXPECT_TRUE(w.Settings.GetTargetHistory().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(TAppConfig::GetSettingsFileName()));
    }
}

TEST(TFormSelectTarget, OkAddsToWhatTheSettingsFileHoldsNow)
{
    TargetWindow w;
    // A stale in-memory history. OK must not write this copy back.
    w.Settings.GetTargetHistory() = {QStringLiteral("/stale")};
    // Written by another window after this one listed its history.
    TAppConfig other;
    other.SetInTasktray(true);
    other.AddTargetHistory(QStringLiteral("/other"));
    other.AddHistory(QStringLiteral("/p.qvn"));
    other.SaveSettings();

    w.Type(w.Folder);
    w.ClickOk();
    ASSERT_TRUE(w.Accepted());
    TAppConfig stored;
    stored.LoadSettings();
    // The new path comes first, ahead of the file's entry. "/stale" is gone because OK adds to the
    // file's current contents.
    EXPECT_EQ(stored.GetTargetHistory(), (QStringList{w.Folder, QStringLiteral("/other")}));
    EXPECT_EQ(stored.GetHistory(), QStringList{QStringLiteral("/p.qvn")});
    EXPECT_TRUE(stored.GetInTasktray());
}

TEST(TFormSelectTarget, AFailedSettingsWriteIsReportedAndTheWindowStaysOpen)
{
    TargetWindow w;
    // A folder where the settings file should be: it can be neither read nor replaced.
    QDir().mkpath(TAppConfig::GetSettingsFileName());
    w.Type(w.Folder);
    w.ClickOk();
    // On a failed save the window stays open, unaccepted, with one warning.
    EXPECT_FALSE(w.Accepted());
    ASSERT_EQ(w.Warnings().size(), 1);
    EXPECT_FALSE(w.Warnings()[0].isEmpty());
}

TEST(TFormSelectTarget, TheHistoryFillsTheListWithoutChangingThePath)
{
    TargetWindow w;
    w.Settings.GetTargetHistory() = {QStringLiteral("/newest"), QStringLiteral("/older")};
    w.Form->SetPath(QStringLiteral("/typed"));
    // Filling the list after the path is set keeps the typed text in the box.
    w.Form->SetHistory(&w.Settings);
    ASSERT_EQ(w.Form->ComboBoxDirectory->count(), 2);
    EXPECT_EQ(w.Form->ComboBoxDirectory->itemText(0), QStringLiteral("/newest"));
    EXPECT_EQ(w.Form->ComboBoxDirectory->currentText(), QStringLiteral("/typed"));
}

TEST(TFormSelectTarget, BrowseStartsWhereTheSelectedKindLives)
{
    TUiTestScope scope;
    const QString home = scope.ConfigHome() + QStringLiteral("/home");
    const QString mailFolder = home + QStringLiteral("/.thunderbird/abc.default/Mail");
    QDir().mkpath(mailFolder);
    // A profile list whose single profile is relative to the Thunderbird folder under the fake
    // home.
    ASSERT_TRUE(WriteFile(home + QStringLiteral("/.thunderbird/profiles.ini"),
                          "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=abc.default\r\n"));
    // Points HOME at the test folder, so the Thunderbird kind finds this profile.
    ScopedEnvironment homeEnv("HOME", home.toLocal8Bit());
    const QString folder = scope.ConfigHome() + QStringLiteral("/eml");
    QDir().mkpath(folder);
    const QString dbx = scope.ConfigHome() + QStringLiteral("/Inbox.DbX");
    const QString mbox = scope.ConfigHome() + QStringLiteral("/Inbox");
    ASSERT_TRUE(WriteFile(dbx, "x"));
    ASSERT_TRUE(WriteFile(mbox, "x"));

    struct Row {
        const char* Name;
        int Kind;
        QString Path;
        QString Caption, Directory, FileName;
    } const rows[] = {
        {"EML: the folder picker in the folder typed", 0, folder,
         QStringLiteral("メールをコピーしたフォルダを指定してください。"), folder, {}},
        {"EML: no start for a path that is no folder", 0, mbox,
         QStringLiteral("メールをコピーしたフォルダを指定してください。"), {}, {}},
        {"DBX: the .dbx file typed, any letter case", 1, dbx, {}, scope.ConfigHome(), dbx},
        {"DBX: another file starts in the store folder (none here)", 1, mbox, {}, {}, {}},
        {"mbox: the file typed", 2, mbox, {}, scope.ConfigHome(), mbox},
        {"mbox: nothing typed, no start", 2, {}, {}, {}, {}},
        {"Thunderbird: the first profile's Mail folder", 3, folder, {}, mailFolder, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Clears the requests so each row sees only its own single picker call.
        scope.DialogsSeen().Requests.clear();
        TFormSelectTarget form(nullptr, {});
        form.SetTarget(TExportTarget(row.Kind, row.Path));
        // Scripts the picker's answer, so every row ends with "/chosen" in the box and OK enabled.
        scope.DialogsSeen().FileNames = {QStringLiteral("/chosen")};
        form.BtnSelectFile->click();
        ASSERT_EQ(scope.DialogsSeen().Requests.size(), 1u);
        const TFileDialogRequest& request = scope.DialogsSeen().Requests[0];
        EXPECT_EQ(request.Caption, row.Caption);
        EXPECT_EQ(request.Directory, row.Directory);
        EXPECT_EQ(request.FileName, row.FileName);
        EXPECT_EQ(form.ComboBoxDirectory->currentText(), QStringLiteral("/chosen"));
        EXPECT_TRUE(form.BtnOk->isEnabled());
    }
}

TEST(TFormSelectTarget, ACancelledBrowseChangesNothing)
{
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        TUiTestScope scope;
        TFormSelectTarget form(nullptr, {});
        form.SetTarget(TExportTarget(kind, QStringLiteral("/typed")));
        // No answer is scripted here, which the test treats as a cancelled picker. The typed path
        // must stay, for every kind.
        form.BtnSelectFile->click();
        EXPECT_EQ(form.ComboBoxDirectory->currentText(), QStringLiteral("/typed"));
    }
}
