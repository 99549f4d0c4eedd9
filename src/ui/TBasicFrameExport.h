#pragma once

#include "project/ExportSettingsCheck.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class TProjectConf;

// What the export window asks of the frame of each output format. A frame
// loads every setting it owns when the window is bound to a project, and
// on OK (only the visible frame) checks its input and writes those settings
// back; nothing else of the project is touched.
class TBasicFrameExport {
public:
    virtual ~TBasicFrameExport();

    // Fills the frame's controls from project. Changes nothing in project.
    virtual void LoadFromConf(const TProjectConf& project) = 0;
    // Whether the settings can be used; talks to the user (warnings,
    // questions, creating a missing output folder) and, on false, has
    // usually moved the focus to the control at fault.
    virtual bool CheckInput() = 0;
    // Writes the frame's controls into project: exactly the keys it owns.
    virtual void SaveToConf(TProjectConf& project) = 0;
    virtual void HideFrame() = 0;
    // Puts the frame into parent, filling its client area, and shows it.
    virtual void ShowFrame(QWidget* parent) = 0;
    // Adapts the frame to a new size.
    virtual void ResizeFrame() = 0;
};

// The frames whose size needs no care (CSV, HTML, attachments only), with
// HideFrame and ShowFrame as every frame does them.
class TExportFrame : public QFrame, public TBasicFrameExport {
    Q_OBJECT
public:
    using QFrame::QFrame;

    void HideFrame() override;
    void ShowFrame(QWidget* parent) override;
    void ResizeFrame() override;
};

// HideFrame and ShowFrame as every frame does them. parent's layout (a box
// layout, made when missing) holds the frames; the hidden ones take no room.
void HideExportFrame(QWidget* frame);
void ShowExportFrame(QWidget* frame, QWidget* parent);

// A hint holds the tool tip and, after a vertical bar, the status-bar text;
// without a bar both are the same text.
void SetExportHint(QWidget* widget, const QString& hint);

// Makes folder, with every missing parent, after asking question (only Yes
// counts) when it is not an existing folder. Returns whether the folder is
// there afterwards. A failed creation is told with failure, or with the
// message of the exception raised (an empty name: "ディレクトリを作成できません").
bool MakeMissingFolder(QWidget* parent, const QString& folder, const QString& question,
                       const QString& failure);

// The folder picker of the frames: titled title, starting in field's folder
// when that names an existing folder; a chosen folder replaces field's text.
void PickFolderInto(QLineEdit* field, const QString& title);

// Lays group out to fill frame edge to edge, as every export frame shows
// its controls, and returns the grid that holds the group's controls.
QGridLayout* FillFrameWithGroup(QWidget* frame, QGroupBox* group);

// The two output code pages every frame offers, in the order the project
// stores them: "ANSI (Shift_JIS)", which is code page 932 here as on a
// Japanese Windows, and "UTF-8".
QStringList CodePageChoices();

// The output code-page list of the text and HTML frames (CodePageChoices,
// the first selected) with its caption, both made in parent.
QComboBox* MakeCodePageList(QWidget* parent, QLabel** caption);

// Whether list has a code page selected; warns and focuses list otherwise.
bool CheckCodePageSelected(QWidget* frame, QComboBox* list);

// The export settings check (ExportSettingsProblem) over what a frame's
// controls hold, which save writes into a scratch project of fileType: the
// setting at fault, after its problem was told to the user in a box over
// frame; none when they pass.
std::optional<TExportSetting> WarnExportSettingsProblem(QWidget* frame, int fileType,
                                                        const std::function<void(TProjectConf&)>& save);

// The text of a digit field as a whole number, fallback when it is not one.
int DigitFieldValue(const QString& text, int fallback);
