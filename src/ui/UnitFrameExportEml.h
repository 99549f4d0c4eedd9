#pragma once

#include "ui/TFrameExportFile.h"

class TExportEmlConf;

// The frame of the EML export (one file per mail): the naming, output and
// attachment folders and the EML-only box that skips a Message-ID already
// written. The export window reaches it through TFrameExportEmlEx.
class TFrameExportEml : public TFrameExportFile {
    Q_OBJECT
public:
    explicit TFrameExportEml(QWidget* parent = nullptr);

    // The nine EML settings into the controls; the samples are shown at once.
    void LoadFromConf(const TExportEmlConf& conf);
    // The controls into the nine EML settings, nothing else.
    void SaveToConf(TExportEmlConf& conf) const;
    // Naming, then the output folder (made after asking when missing); an
    // empty output folder passes only with an attachment folder and consent.
    bool CheckInput();
    void HideFrame();
    void ShowFrame(QWidget* parent);

private:
    QCheckBox* CheckBoxEmlSkipSameMail;
};
