#pragma once

#include "ui/TBasicFrameExport.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The frame of the attachments-only export: the folder the attachments go to.
class TFrameExportAttachedFile : public TExportFrame {
    Q_OBJECT
public:
    explicit TFrameExportAttachedFile(QWidget* parent = nullptr);

    void LoadFromConf(const TProjectConf& project) override;
    // The folder must be given and exist or be made after asking; no control
    // takes the focus.
    bool CheckInput() override;
    void SaveToConf(TProjectConf& project) override;

    void BtnTextAttachedFileDirClick();

private:
    QGroupBox* GroupBox1;
    QLabel* LabelTextAttachedFileDir;
    QLineEdit* EditTextAttachedFileDir;
    QPushButton* BtnTextAttachedFileDir;
};
