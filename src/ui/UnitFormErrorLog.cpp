/*
 * A non-modal window that shows a snapshot of the error log singleton's messages, one per line, in
 * a read-only memo that does not wrap lines. ShowLog refreshes the snapshot. Every way of closing
 * the window (OK through close(), the close box through closeEvent, Escape through reject) ends in
 * hide(), so the same instance can be shown again.
 */
#include "ui/UnitFormErrorLog.h"

#include "ui/TErrorLog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormErrorLog::TFormErrorLog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("エラーログ"));
    setModal(false);
    resize(480, 320);

    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("以下のエラーが発生しました。"), this);
    layout->addWidget(Label1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1, 1);

    auto* panel2 = new QHBoxLayout;
    panel2->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setDefault(true);
    panel2->addWidget(BtnOK);
    layout->addLayout(panel2);

    connect(BtnOK, &QPushButton::clicked, this, &TFormErrorLog::BtnOKClick);
}

void TFormErrorLog::ShowLog()
{
    QString text;
    // A line break follows every message, the last one included: two messages "a" and "b" give
    // "a\nb\n".
    for (const QString& line : TErrorLog::GetInstance().GetList()) {
        text += line;
        text += QLatin1Char('\n');
    }
    Memo1->setPlainText(text);
    // Setting the text leaves the caret at the end, so it is moved back to make the first message
    // visible.
    Memo1->moveCursor(QTextCursor::Start);
}

void TFormErrorLog::BtnOKClick()
{
    close();
}

void TFormErrorLog::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the widget from closing; hiding it keeps the instance and its memo
    // alive for the next ShowLog.
    event->ignore();
    hide();
}

void TFormErrorLog::reject()
{
    hide();
}
