#pragma once

#include "ui/TBasicFrameExport.h"
#include "ui/TFrameExportFile.h"

#include <array>

// The frame of the text export (one file per mail): the EML frame's naming
// and folders with ".txt", the header lines to write and the output code
// page.
class TFrameExportText : public TFrameExportFile, public TBasicFrameExport {
    Q_OBJECT
public:
    explicit TFrameExportText(QWidget* parent = nullptr);

    // The text settings into the controls; the samples follow on the next
    // turn of the event loop.
    void LoadFromConf(const TProjectConf& project) override;
    // Naming, the output folder (made after asking when missing), then a
    // code page; an empty output folder passes only with an attachment
    // folder and consent, and then needs no code page.
    bool CheckInput() override;
    // The controls into the text settings (the Text keys), nothing else.
    void SaveToConf(TProjectConf& project) override;
    void HideFrame() override;
    void ShowFrame(QWidget* parent) override;
    void ResizeFrame() override;

    // The header rules for the user's clicks.
    void CheckBoxHeaderAllClick();
    void CheckBoxHeaderFromClick(QCheckBox* clicked);

private:
    std::array<QCheckBox*, 5> HeaderBoxes() const;
    bool AllHeadersChecked() const;

    QGroupBox* GroupBoxHeader;
    QCheckBox* CheckBoxHeaderFrom;
    QCheckBox* CheckBoxHeaderTo;
    QCheckBox* CheckBoxHeaderDate;
    QCheckBox* CheckBoxHeaderSubject;
    QCheckBox* CheckBoxHeaderOther;
    QCheckBox* CheckBoxHeaderAll;
    QLabel* Label1;
    QComboBox* ComboBoxCodePage;
};
