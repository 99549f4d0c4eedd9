/*
 * Tests the eml export frame, which builds file names from a pattern under one of three naming
 * types (0, 1, 2). It shows three sample names and checks its save and attachment folders. Helpers
 * read the sample list, flush pending events so a queued sample refresh runs, send a focus-out to
 * trigger a field's leave handling, and build a TExportEmlConf. Fixed tests cover the naming
 * types, the digit field, load and save, the attachment box and the folder pickers. A
 * parameterized table runs CheckInput over pattern and folder cases and checks messages, question
 * kinds, focus and the folders made.
 */
#include "ui/UnitFrameExportEml.h"

#include "ExportFrameTestSupport.h"
#include "project/TExportEmlConf.h"
#include "project/Tsequencenumber.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList Samples(const TFrameExportEml& frame)
{
    const auto* list = Child<QTreeWidget>(&frame, "ListViewEml");
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append(list->topLevelItem(i)->text(0));
    return rows;
}

// Sample refreshes are queued rather than run at once, so pending events are processed first;
// Samples alone reads the list as it stands, which the load tests use.
QStringList SamplesAfterIdle(const TFrameExportEml& frame)
{
    QCoreApplication::processEvents();
    return Samples(frame);
}

// The event is sent straight to the field without moving real focus, so leave handling, such as
// turning a letter in the digit field into 1, runs even on a hidden frame.
void LeaveField(QLineEdit* field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
}

// The attachment folder defaults to empty, which the frame shows as an unchecked box with its
// field hidden.
TExportEmlConf Settings(int nameType, const QString& format, int digit, const QString& saveDir,
                        const QString& attachedFileDir = QString())
{
    TExportEmlConf conf;
    conf.SetEmlNameType(nameType);
    conf.SetEmlFormat(format);
    conf.SetEmlDigit(digit);
    conf.SetEmlSaveDir(saveDir);
    conf.SetEmlAttachedFileDir(attachedFileDir);
    return conf;
}

class FrameExportEml : public testing::Test {
protected:
    QLineEdit* Field(const char* name) { return Child<QLineEdit>(&Frame, name); }
    QCheckBox* Box(const char* name) { return Child<QCheckBox>(&Frame, name); }

    TUiTestScope Scope;
    QTemporaryDir Dir;
    TFrameExportEml Frame;
};

// Holds what the frame should show after a naming type is chosen: the pattern written into the
// format field, the caption of the label bound to that field, the legend, and the three sample
// names.
struct TNamingLook {
    int NameType;
    const char16_t* Pattern;
    const char16_t* Caption;
    const char16_t* Legend;  // null: hidden, and the regular-expression box shown
    QStringList Samples;
};

TEST_F(FrameExportEml, EachNamingTypeReplacesThePatternAndShowsItsSamples)
{
    // The frame starts on type 0; each row is a change.
    const TNamingLook looks[] = {
        {1, u"<s>(<n>).eml", u"フォーマット(&F)", u"番号 = <n> 件名 = <s>",
         {Text(u"メールの件名.eml"), Text(u"メールの件名(1).eml"), Text(u"メールの件名(2).eml")}},
        {2, u"", u"パラメータ文字(&F)", nullptr, QStringList(3, Text(u"パラメータにマッチした文字.eml"))},
        {0, u"<n>.eml", u"フォーマット(&F)", u"番号 = <n>", {"0.eml", "1.eml", "2.eml"}},
    };
    auto* format = Field("LabeledEditEmlFormat");
    auto* legend = Child<QLabel>(&Frame, "LabelEmlFormatHint");
    for (const TNamingLook& look : looks) {
        SCOPED_TRACE(look.NameType);
        // Typing first shows that each type change replaces whatever the user typed with that
        // type's own pattern; type 2 replaces it with an empty one.
        UserTypes(format, QStringLiteral("typed<n>"));
        UserSelects(Child<QComboBox>(&Frame, "ComboBoxEmlNameType"), look.NameType);
        EXPECT_EQ(format->text(), Text(look.Pattern));
        const bool legendShown = look.Legend != nullptr;
        EXPECT_EQ(!legend->isHidden(), legendShown);
        if (legendShown) {
            EXPECT_EQ(legend->text(), Text(look.Legend));
        }
        // The regular-expression box is shown exactly when the legend is hidden, which in this
        // table is type 2 alone.
        EXPECT_EQ(!Box("CheckBoxUseParamRegexp")->isHidden(), !legendShown);
        EXPECT_EQ(SamplesAfterIdle(Frame), look.Samples);
        // The caption is found through the label's buddy, so only a label bound to the format
        // field counts.
        bool captionFound = false;
        for (const QLabel* label : Frame.findChildren<QLabel*>())
            captionFound |= label->buddy() == format && label->text() == Text(look.Caption);
        EXPECT_TRUE(captionFound);
    }
}

TEST_F(FrameExportEml, SamplesFollowTheDigitFieldAndARefreshIsCoalesced)
{
    auto* digit = Field("LabeledEditEmlDigit");
    // Counts rows inserted into the sample model. The digit edit and the two format edits before
    // the flush must add only three rows, proving they were merged into one refresh.
    int rowsAdded = 0;
    QObject::connect(Child<QTreeWidget>(&Frame, "ListViewEml")->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { rowsAdded += last - first + 1; });
    UserTypes(digit, QStringLiteral("3"));
    EXPECT_EQ(digit->selectedText(), QStringLiteral("3"));  // the next key replaces it
    UserTypes(Field("LabeledEditEmlFormat"), QStringLiteral("m<n>.eml"));
    UserTypes(Field("LabeledEditEmlFormat"), QStringLiteral("<n>.eml"));
    EXPECT_TRUE(Frame.SampleRefreshPending());
    // Digit 3 pads the numbers 0, 1 and 2 to three places.
    EXPECT_EQ(SamplesAfterIdle(Frame), (QStringList{"000.eml", "001.eml", "002.eml"}));
    EXPECT_EQ(rowsAdded, 3);

    // A letter counts as no digits for the samples and becomes 1 on leaving.
    UserTypes(digit, QStringLiteral("x"));
    EXPECT_EQ(SamplesAfterIdle(Frame), (QStringList{"0.eml", "1.eml", "2.eml"}));
    LeaveField(digit);
    EXPECT_EQ(digit->text(), QStringLiteral("1"));
    TExportEmlConf conf;
    Frame.SaveToConf(conf);
    // Saving after leaving stores the 1 that the leave handling wrote, not the letter.
    EXPECT_EQ(conf.GetEmlDigit(), 1);

    // Zero is kept on leaving, unlike a letter, and is saved as 0.
    UserTypes(digit, QStringLiteral("0"));
    LeaveField(digit);
    Frame.SaveToConf(conf);
    EXPECT_EQ(conf.GetEmlDigit(), 0);
}

TEST_F(FrameExportEml, DigitFieldTakesOneCharacterButKeepsALongerLoadedCount)
{
    auto* digit = Field("LabeledEditEmlDigit");
    UserTypes(digit, QStringLiteral("5"));
    // Moving to the end and inserting shows the field holds one character: the 6 is refused and 5
    // remains.
    digit->end(false);
    digit->insert(QStringLiteral("6"));
    EXPECT_EQ(digit->text(), QStringLiteral("5"));

    // A count far beyond any file name: shown and saved as loaded, the
    // samples padded only as far as a name can hold.
    Frame.LoadFromConf(Settings(0, QStringLiteral("<n>.eml"), 2000000000, QString()));
    EXPECT_EQ(digit->text(), QStringLiteral("2000000000"));
    const QStringList samples = Samples(Frame);
    ASSERT_EQ(samples.size(), 3);
    // The third sample is 2 padded only to MaxNameDigits characters, that is MaxNameDigits - 1
    // zeros followed by 2, instead of two billion places.
    EXPECT_EQ(samples[2], QString(MaxNameDigits - 1, u'0') + QStringLiteral("2.eml"));
    LeaveField(digit);
    TExportEmlConf conf;
    Frame.SaveToConf(conf);
    // Leaving the field keeps the loaded count, so the longer value is saved as loaded.
    EXPECT_EQ(conf.GetEmlDigit(), 2000000000);
}

TEST_F(FrameExportEml, LoadShowsEverySettingAndSavingWritesItBackUnchanged)
{
    // The two loads cover both sides of each setting. First comes type 2 with regexp, skip and
    // time stamp on, digit 0 and an attachment folder. Then comes type 1 with twelve digits and
    // make-dir on, but no attachment folder.
    TExportEmlConf parameter = Settings(2, QStringLiteral("Order:"), 0, Dir.path(), QStringLiteral("/att"));
    parameter.SetEmlUseParamRegexp(true);
    parameter.SetEmlSkipSameMail(true);
    parameter.SetEmlTimeStamp(true);
    TExportEmlConf subject = Settings(1, QStringLiteral("<s>-<n>.eml"), 12, QString());
    subject.SetEmlMakeDir(true);
    for (const TExportEmlConf& loaded : {parameter, subject}) {
        Frame.LoadFromConf(loaded);
        // No refresh may stay pending after a load, since the samples are read right after loading
        // elsewhere.
        EXPECT_FALSE(Frame.SampleRefreshPending());
        TExportEmlConf saved;
        // The stale attachment value proves that SaveToConf overwrites it, with empty for the
        // second load.
        saved.SetEmlAttachedFileDir(QStringLiteral("stale"));
        Frame.SaveToConf(saved);
        EXPECT_EQ(saved.GetEmlNameType(), loaded.GetEmlNameType());
        EXPECT_EQ(saved.GetEmlFormat(), loaded.GetEmlFormat());
        EXPECT_EQ(saved.GetEmlDigit(), loaded.GetEmlDigit());
        EXPECT_EQ(saved.GetEmlSaveDir(), loaded.GetEmlSaveDir());
        EXPECT_EQ(saved.GetEmlMakeDir(), loaded.GetEmlMakeDir());
        EXPECT_EQ(saved.GetEmlTimeStamp(), loaded.GetEmlTimeStamp());
        EXPECT_EQ(saved.GetEmlUseParamRegexp(), loaded.GetEmlUseParamRegexp());
        EXPECT_EQ(saved.GetEmlSkipSameMail(), loaded.GetEmlSkipSameMail());
        EXPECT_EQ(saved.GetEmlAttachedFileDir(), loaded.GetEmlAttachedFileDir());
    }
    // The last one loaded has no attachment folder: box off, field hidden.
    EXPECT_FALSE(Box("CheckBoxEmlAttachedFileDir")->isChecked());
    EXPECT_TRUE(Field("EditEmlAttachedFileDir")->isHidden());

    Frame.LoadFromConf(parameter);
    EXPECT_EQ(Field("LabeledEditEmlFormat")->text(), QStringLiteral("Order:"));
    EXPECT_FALSE(Box("CheckBoxUseParamRegexp")->isHidden());
    EXPECT_TRUE(Child<QLabel>(&Frame, "LabelEmlFormatHint")->isHidden());
    EXPECT_FALSE(Field("EditEmlAttachedFileDir")->isHidden());
    // Picking the type on show again is no change; another type replaces the pattern.
    UserSelects(Child<QComboBox>(&Frame, "ComboBoxEmlNameType"), 2);
    EXPECT_EQ(Field("LabeledEditEmlFormat")->text(), QStringLiteral("Order:"));
    UserSelects(Child<QComboBox>(&Frame, "ComboBoxEmlNameType"), 0);
    EXPECT_EQ(Field("LabeledEditEmlFormat")->text(), QStringLiteral("<n>.eml"));
}

TEST_F(FrameExportEml, AttachmentBoxShowsItsFieldAndAnUncheckedBoxSavesNoFolder)
{
    auto* box = Box("CheckBoxEmlAttachedFileDir");
    // A fresh frame has no attachment folder, so its field starts hidden.
    EXPECT_TRUE(Field("EditEmlAttachedFileDir")->isHidden());
    UserClicks(box);
    EXPECT_FALSE(Field("EditEmlAttachedFileDir")->isHidden());
    EXPECT_FALSE(Child<QPushButton>(&Frame, "BtnEmlAttachedFileDir")->isHidden());
    UserTypes(Field("EditEmlAttachedFileDir"), QStringLiteral("/att"));
    // Unchecking hides the field and its button again, and saving then writes an empty folder over
    // the old value even though /att was typed.
    UserClicks(box);
    EXPECT_TRUE(Child<QPushButton>(&Frame, "BtnEmlAttachedFileDir")->isHidden());
    TExportEmlConf conf;
    conf.SetEmlAttachedFileDir(QStringLiteral("old"));
    Frame.SaveToConf(conf);
    EXPECT_EQ(conf.GetEmlAttachedFileDir(), QString());
}

TEST_F(FrameExportEml, FolderPickersStartInAnExistingFolderAndFillTheField)
{
    auto& dialogs = Scope.DialogsSeen();
    // The save-folder picker is expected to start from the typed folder, which exists.
    UserTypes(Field("LabeledEditEmlDir"), Dir.path());
    dialogs.FileNames = {QStringLiteral("/chosen")};
    UserClicks(Child<QPushButton>(&Frame, "BtnEmlSelectDir"));
    EXPECT_EQ(Field("LabeledEditEmlDir")->text(), QStringLiteral("/chosen"));

    UserClicks(Box("CheckBoxEmlAttachedFileDir"));
    // The attachment picker gets a folder that does not exist and is expected to start empty; the
    // cancel leaves the typed text alone.
    UserTypes(Field("EditEmlAttachedFileDir"), Dir.path() + QStringLiteral("/missing"));
    UserClicks(Child<QPushButton>(&Frame, "BtnEmlAttachedFileDir"));  // cancelled
    EXPECT_EQ(Field("EditEmlAttachedFileDir")->text(), Dir.path() + QStringLiteral("/missing"));

    ASSERT_EQ(dialogs.Pickers.size(), 2u);
    EXPECT_EQ(dialogs.Pickers[0].Caption, Text(u"emlファイルの保存先フォルダーを選択してください。"));
    EXPECT_EQ(dialogs.Pickers[0].Start, Dir.path());
    EXPECT_EQ(dialogs.Pickers[1].Caption, Text(u"添付ファイルの保存先フォルダーを選択してください。"));
    EXPECT_EQ(dialogs.Pickers[1].Start, QString());
}

// One input check: the settings, the answers to its questions, and what the
// user sees.
struct TEmlCheck {
    const char* Name;
    int NameType;
    const char16_t* Pattern;
    // Loaded as the use-regexp setting; it matters only for type 2 rows.
    bool Regexp;
    const char* SaveDir;       // "$D" stands for the test's folder
    // Takes the same $D form as SaveDir; empty loads no attachment folder.
    const char* AttachedFileDir;
    // Queued in order for the questions CheckInput asks; a row with no questions leaves this
    // empty.
    std::vector<TMessageAnswer> Answers;
    std::vector<std::u16string> Messages;
    bool Passes;
    const char* Focus;         // "" when the focus stays on CheckBoxEmlMakeDir
    const char* MadeFolder;    // a folder the check must have made, or ""
};

// MissingFolder and AttachmentsOnly are questions answered from Answers; the other texts are
// warnings.
const std::u16string NoNumber = u"フォーマット形式に連番記号(<n>)がありません。";
const std::u16string MissingFolder = u"保存先フォルダが見つかりません。\n作成しますか？";
const std::u16string AttachmentsOnly = u"添付ファイルだけをエクスポートします。\nよろしいですか？";
const std::u16string NoFolder = u"保存先フォルダが指定されていません。";

// Notable rows: upper-case <N> is not the number token, and a bracket is an error only when Regexp
// is set. An empty save folder with an attachment folder asks whether to export attachments alone,
// and Yes passes. A missing folder is made with every parent on Yes, while Cancel fails and moves
// focus to the folder field.
const TEmlCheck EmlChecks[] = {
    {"SequenceWithoutNumber", 0, u"mail.eml", false, "$D", "", {}, {NoNumber}, false, "LabeledEditEmlFormat", ""},
    {"SubjectWithoutNumber", 1, u"<s>.eml", false, "$D", "", {}, {NoNumber}, false, "LabeledEditEmlFormat", ""},
    {"UpperCaseTokenIsNoNumber", 0, u"<N>.eml", false, "$D", "", {}, {NoNumber}, false, "LabeledEditEmlFormat", ""},
    {"EmptyParameter", 2, u"", false, "$D", "", {}, {u"パラメータ文字が入力されていません。"}, false,
     "LabeledEditEmlFormat", ""},
    {"BrokenRegularExpression", 2, u"(Order", true, "$D", "", {}, {u"正規表現に間違いがあります。"}, false,
     "LabeledEditEmlFormat", ""},
    {"BracketInALiteralParameter", 2, u"(Order", false, "$D", "", {}, {}, true, "", ""},
    {"NoFolderAtAll", 0, u"<n>.eml", false, "", "", {}, {NoFolder}, false, "", ""},
    {"AttachmentsOnlyDeclined", 0, u"<n>.eml", false, "", "$D/att", {TMessageAnswer::No}, {AttachmentsOnly},
     false, "", ""},
    {"AttachmentsOnlyAccepted", 0, u"<n>.eml", false, "", "$D/att", {TMessageAnswer::Yes}, {AttachmentsOnly},
     true, "", ""},
    {"ExistingFolder", 1, u"<s>(<n>).eml", false, "$D", "$D/att", {}, {}, true, "", ""},
    {"MissingFolderDeclined", 0, u"<n>.eml", false, "$D/new", "", {TMessageAnswer::Cancel}, {MissingFolder}, false,
     "LabeledEditEmlDir", ""},
    {"MissingFolderMadeWithParents", 0, u"<n>.eml", false, "$D/a/b/c", "", {TMessageAnswer::Yes}, {MissingFolder},
     true, "", "$D/a/b/c"},
    {"FolderBelowAFile", 0, u"<n>.eml", false, "$D/file/sub", "", {TMessageAnswer::Yes},
     {MissingFolder, u"保存先フォルダの作成に失敗しました。"}, false, "LabeledEditEmlDir", ""},
};

class FrameExportEmlCheck : public FrameExportEml, public testing::WithParamInterface<TEmlCheck> {};

TEST_P(FrameExportEmlCheck, ToldAndFocusedAsExpected)
{
    const TEmlCheck& row = GetParam();
    const auto path = [&](const char* text) { return InFolder(text, Dir.path()); };
    // The plain file lets FolderBelowAFile fail when it tries to make a folder beneath it.
    ASSERT_TRUE(WriteFile(Dir.path() + QStringLiteral("/file"), "x"));
    // Digit is fixed at 1 for every row, so rows differ only in naming type, pattern, regexp and
    // the two folders.
    TExportEmlConf conf = Settings(row.NameType, Text(row.Pattern), 1, path(row.SaveDir), path(row.AttachedFileDir));
    conf.SetEmlUseParamRegexp(row.Regexp);
    Frame.LoadFromConf(conf);
    Frame.show();
    // Focus starts on the make-dir box so each row shows whether CheckInput moves it to the field
    // at fault.
    Box("CheckBoxEmlMakeDir")->setFocus();
    auto& dialogs = Scope.DialogsSeen();
    dialogs.Answers.assign(row.Answers.begin(), row.Answers.end());

    EXPECT_EQ(Frame.CheckInput(), row.Passes);
    EXPECT_EQ(MessageTexts(dialogs), row.Messages);
    // Every message with Yes/No/Cancel buttons must be a confirmation, and every other message a
    // warning.
    for (const TRecordedMessage& message : dialogs.Messages) {
        const bool question = message.Buttons == TMessageButtons::YesNoCancel;
        EXPECT_EQ(message.Kind, question ? TMessageKind::Confirmation : TMessageKind::Warning);
    }
    EXPECT_EQ(FocusedName(&Frame), QString::fromUtf8(*row.Focus ? row.Focus : "CheckBoxEmlMakeDir"));
    if (*row.MadeFolder) {
        EXPECT_TRUE(QFileInfo(path(row.MadeFolder)).isDir());
    }
    // Neither the attachment folder nor a declined folder is made here.
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + QStringLiteral("/att")));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + QStringLiteral("/new")));
}

INSTANTIATE_TEST_SUITE_P(Checks, FrameExportEmlCheck, testing::ValuesIn(EmlChecks),
                         [](const testing::TestParamInfo<TEmlCheck>& info) { return std::string(info.param.Name); });

} // namespace
