#pragma once

#include "mail/stores/ExportTarget.h"

#include <QDialog>
#include <QSet>
#include <QString>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class TAppConfig;

// The modal window in which the user adds or edits one conversion target:
// the kind of mail store and its path. OK requires a path that exists and
// that no other target of the project has (exact, case-sensitive), records
// it in the recent-target list of the settings file and closes.
class TFormSelectTarget : public QDialog {
    Q_OBJECT
public:
    // otherPaths: the paths of every other target of the project; OK refuses them.
    TFormSelectTarget(QWidget* owner, const QSet<QString>& otherPaths);

    // Borrows the main window's settings (must outlive this window) and
    // lists its recent target paths, newest first, under the path box.
    void SetHistory(TAppConfig* settings);
    // Selects the target's type (a type outside 0..3 leaves the selection
    // alone) and shows its path.
    void SetTarget(const TExportTarget& target);
    void SetTargetType(int type);
    // Puts a path into the path box.
    void SetPath(const QString& path);
    // The selected type and the path exactly as typed.
    TExportTarget GetTarget() const;

    // Enables OK exactly when the path, trimmed, is not empty.
    void EditDirectoryChange();
    // Browses for a folder or a file, by the selected kind.
    void BtnSelectFileClick();
    // Checks the path, records it and closes with OK; otherwise warns and stays open.
    void BtnOkClick();

    QGroupBox* RadioGroupType = nullptr;
    QComboBox* ComboBoxDirectory = nullptr;
    QPushButton* BtnSelectFile = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;
    QStatusBar* StatusBar1 = nullptr;

protected:
    // Shows the long part of the hint under the mouse in the status bar.
    bool event(QEvent* event) override;

private:
    int SelectedType() const;
    // The file to start the open-file dialog with, or the folder to start
    // in, for the file kinds.
    void BrowseFile(const QString& startFile, const QString& startFolder, const QString& filter);
    // Records path in the settings file; reports a failure and returns false.
    bool RecordHistory(const QString& path);

    QButtonGroup* FTypeButtons = nullptr;
    QSet<QString> FOtherPaths;
    TAppConfig* FSettings = nullptr;
};
