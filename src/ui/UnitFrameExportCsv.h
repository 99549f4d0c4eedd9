#pragma once

#include "ui/TBasicFrameExport.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The frame of the CSV export: the file, overwrite or append, its code page
// and the line break inside cells.
class TFrameExportCsv : public TExportFrame {
    Q_OBJECT
public:
    explicit TFrameExportCsv(QWidget* parent = nullptr);

    void LoadFromConf(const TProjectConf& project) override;
    // Refuses a file name of nothing but white space; the file's folder is
    // left to the export.
    bool CheckInput() override;
    void SaveToConf(TProjectConf& project) override;

    // The save picker with its encoding list; a confirmed choice fills the
    // file name and the code page. The picker starts from its own last
    // choice, not from the fields.
    void BtnCsvSelectFileClick();

private:
    QGroupBox* GroupBoxCSV;
    QLabel* LabelCsvFileName;
    QLineEdit* EditCsvFileName;
    QPushButton* BtnCsvSelectFile;
    QButtonGroup* RadioGroupCsvAppend;
    QButtonGroup* RadioGroupCsvCodePage;
    QButtonGroup* RadioGroupCsvLineFeed;
    // SaveDialogCsv's own memory between calls.
    QString FDialogFileName;
    int FDialogEncoding = 0;
};
