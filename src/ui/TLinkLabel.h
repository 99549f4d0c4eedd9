#pragma once

#include <QLabel>

// A text that acts as a link: blue, underlined, hand cursor; a left click
// emits Clicked. The text is shown as plain text.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
