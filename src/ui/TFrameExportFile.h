#pragma once

#include <QFrame>
#include <QTimer>

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TProjectConf;

// What tells the EML and the text frame apart in their shared controls.
struct TFileFrameTexts {
    QString Prefix;             // in control names: "Eml" gives "ComboBoxEmlNameType"
    QString Extension;          // ".eml"; the naming defaults and samples end with it
    QString GroupCaption;
    QString NameTypeHint;
    QString NameTypeLabelName;  // the few controls not named after the prefix
    QString DigitRangeLabelName;
    QString SelectDirButtonName;
    QString SelectDirTitle;     // title of the output folder picker
};

// The shared part of the two one-file-per-mail frames (EML and text): the
// naming type with its pattern or parameter, the digit count and the three
// sample names, the output folder, the sub-folder, time-stamp and regular
// expression boxes, and the optional attachment folder. Every handler meant
// for the user is bound to the user's own signal (activated, clicked,
// textEdited), so what the frame sets itself, loading above all, never
// re-runs them.
class TFrameExportFile : public QFrame {
    Q_OBJECT
public:
    // The selected naming type: 0 sequence, 1 subject, 2 parameter, -1 none.
    int NameType() const;
    const QString& Extension() const { return FTexts.Extension; }

    // Fills the sample list from the pattern and the digit field at once and
    // drops a refresh that was pending.
    void RefreshSamplesOnIdle();
    // Whether a sample refresh is pending.
    bool SampleRefreshPending() const { return FSampleTimer.isActive(); }
    // Lets the single sample column fill the list.
    void FrameResize();

    // The user's handlers, public so that what a person does can be replayed.
    void ComboBoxNameTypeChange();
    void CheckBoxAttachedFileDirClick();
    void LabeledEditDigitExit();

protected:
    TFrameExportFile(const TFileFrameTexts& texts, QWidget* parent);

    // Lays the controls out: the naming rows, the samples, the output folder,
    // then afterDir (may be null), the check boxes checks in order, then
    // beforeAttachments (may be null) and the attachment row. Then runs the
    // construction steps: one digit, naming type 0, attachment row hidden.
    void BuildFrame(QWidget* afterDir, const QList<QCheckBox*>& checks, QLayout* beforeAttachments);

    // Selects nameType (none when outside 0..2), applies its presentation,
    // then puts format, digit and folder into their fields.
    void LoadNaming(int nameType, const QString& format, int digit, const QString& saveDir);
    // A non-empty folder checks the box and fills the field; an empty one
    // clears both.
    void LoadAttachedFileDir(const QString& folder);
    // The digit field as a whole number, 1 when it is not one.
    int SavedDigit() const;
    // The field's text when the box is checked, else "".
    QString SavedAttachedFileDir() const;

    // The export settings check of fileType over frame's controls (the
    // naming, an output folder at all); a naming problem puts the focus on
    // the pattern.
    bool CheckSettings(int fileType, const std::function<void(TProjectConf&)>& save);
    enum class TFolderCheck { Refused, AttachmentsOnly, Ready };
    // After CheckSettings, the questions: consent to export attachments only
    // when no output folder is given; a missing folder is made after asking.
    TFolderCheck CheckFolders();

    // Queues one sample refresh; several requests before it runs make one.
    void HookSampleRefresh();

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TFileFrameTexts FTexts;
    QGroupBox* FGroupBox;
    QLabel* FNameTypeLabel;
    QComboBox* FNameType;
    QLabel* FFormatLabel;
    QLineEdit* FFormat;
    QLabel* FFormatHint;
    QLabel* FDigitLabel;
    QLineEdit* FDigit;
    QLabel* FDigitRange;
    QTreeWidget* FSamples;
    QLabel* FDirLabel;
    QLineEdit* FDir;
    QPushButton* FSelectDir;
    QCheckBox* FMakeDir;
    QCheckBox* FTimeStamp;
    QCheckBox* FUseParamRegexp;
    QCheckBox* FAttachedFileDirBox;
    QLabel* FAttachedFileDirLabel;
    QLineEdit* FAttachedFileDir;
    QPushButton* FAttachedFileDirButton;

private:
    void LabeledEditFormatChange();
    void LabeledEditDigitChange();
    void BtnSelectDirClick();
    void BtnAttachedFileDirClick();

    QTimer FSampleTimer;
    // The naming type whose presentation is shown.
    int FShownNameType = -1;
};
