#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;
struct TVersionInfoBlock;

// The about window: product name, file version and legal notice read from
// the version block, and a link to the product's home page.
class TFormAboutBox : public QDialog {
    Q_OBJECT
public:
    // Reads the running executable's version block. Raises Exception
    // "バージョン情報を取得できません" when it has none.
    explicit TFormAboutBox(QWidget* parent = nullptr);
    // The same over the given block (for tests).
    TFormAboutBox(QWidget* parent, const TVersionInfoBlock* block);

    QLabel* ProductNameLabel() const { return ProductName; }
    QLabel* VersionLabel() const { return Version; }
    QLabel* CopyrightLabel() const { return Copyright; }
    TLinkLabel* UrlLabel() const { return LabelUrl; }

private:
    void LabelUrlClick();

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    TLinkLabel* LabelUrl;
    QPushButton* OKButton;
};
