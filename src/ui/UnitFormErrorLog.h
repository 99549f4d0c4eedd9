#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The window that shows the error log after a search. The main window
// creates it once, hidden, and only shows and hides it from then on.
class TFormErrorLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormErrorLog(QWidget* parent = nullptr);

    // Copies the log's messages into the memo, each followed by a line break,
    // and puts the caret at the start. The memo keeps this snapshot until the
    // next call.
    void ShowLog();

    QPlainTextEdit* Memo() const { return Memo1; }
    QPushButton* OkButton() const { return BtnOK; }

protected:
    // Any close (OK, close box, Escape) only hides the window.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BtnOKClick();

    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QPushButton* BtnOK;
};
