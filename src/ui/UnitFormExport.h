#pragma once

#include "ui/TBasicFrameExport.h"
#include "ui/UnitFrameExportEml.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;

// The EML frame as the export window sees it: each operation forwards to
// the frame's own.
class TFrameExportEmlEx : public TFrameExportEml, public TBasicFrameExport {
    Q_OBJECT
public:
    explicit TFrameExportEmlEx(QWidget* parent = nullptr);

    void LoadFromConf(const TProjectConf& project) override;
    bool CheckInput() override;
    void SaveToConf(TProjectConf& project) override;
    void HideFrame() override;
    void ShowFrame(QWidget* parent) override;
    void ResizeFrame() override;
};

// The modal window in which the user picks the export format and sets its
// options, shown before every export. It works on the main window's project
// itself: the frames load from it when bound, and OK writes back only the
// visible frame's settings and the file type. Cancel writes nothing.
class TFormExport : public QDialog {
    Q_OBJECT
public:
    explicit TFormExport(QWidget* owner = nullptr);

    // Binds project (borrowed; it outlives the window), selects its file type
    // and loads every frame from it.
    void SetProjectConf(TProjectConf* project);
    TProjectConf* GetProjectConf() const { return FProjectConf; }

    // The frame of a list position (0 EML ... 4 attachments only).
    TBasicFrameExport* Frame(int position) const { return FFrames.at(std::size_t(position)); }
    QComboBox* FileTypeList() const { return ComboBoxFileType; }
    QPushButton* OkButton() const { return BtnOk; }
    QPushButton* CancelButton() const { return BtnCancel; }

    // Shows the frame of the selected format and hides the others.
    void ComboBoxFileTypeChange();
    // Checks the visible frame; when it agrees, writes the file type and that
    // frame's settings and closes with OK.
    void BtnOkClick();

protected:
    bool event(QEvent* event) override;

private:
    void BtnHelpClick();

    QWidget* PanelTop;
    QLabel* Label1;
    QComboBox* ComboBoxFileType;
    QFrame* PanelFrame;
    QWidget* PanelButtom;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;
    QStatusBar* StatusBar1;

    TProjectConf* FProjectConf = nullptr;
    std::vector<TBasicFrameExport*> FFrames;
};

// The checks of the frame of project's file type, run without questions for
// an automatic run (settings the user confirmed when the auto-run file was
// made): a missing output folder is made and every question is taken as
// consent; no box is shown. Returns "" when the settings can be used, else
// the texts of the checks that refused them. Changes nothing in project.
QString CheckExportSettingsWithoutQuestions(const TProjectConf& project, QWidget* owner);
