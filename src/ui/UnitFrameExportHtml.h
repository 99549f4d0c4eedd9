#pragma once

#include "ui/TBasicFrameExport.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The frame of the HTML export: the output folder, a sub-folder per source
// and the code page of the pages.
class TFrameExportHtml : public TExportFrame {
    Q_OBJECT
public:
    explicit TFrameExportHtml(QWidget* parent = nullptr);

    void LoadFromConf(const TProjectConf& project) override;
    // The output folder must exist or be made after asking (an empty field
    // cannot be made); then a code page must be selected.
    bool CheckInput() override;
    void SaveToConf(TProjectConf& project) override;

    void BtnHtmlDirClick();

private:
    QGroupBox* GroupBoxHtml;
    QLabel* LabelHtmlDir;
    QLineEdit* LabeledEditHtmlDir;
    QPushButton* BtnHtmlDir;
    QCheckBox* CheckBoxHtmlMakeDir;
    QLabel* Label1;
    QComboBox* ComboBoxCodePage;
};
