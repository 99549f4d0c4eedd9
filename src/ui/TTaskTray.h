#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

// The notification-area icon that stands for the hidden main window.
class TTaskTray {
public:
    virtual ~TTaskTray();
    // Whether the desktop offers a notification area right now; without one a
    // window hidden "in the tray" could never be brought back.
    virtual bool IsAvailable() const = 0;
    // The hint, shown as plain text (it carries the project's file name).
    virtual void SetToolTip(const QString& text) = 0;
    virtual QString GetToolTip() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
};

// QSystemTrayIcon with the given pop-up menu (not owned); a double click calls
// onDoubleClick.
class TQtTaskTray : public QObject, public TTaskTray {
    Q_OBJECT
public:
    TQtTaskTray(const QIcon& icon, QMenu* menu, std::function<void()> onDoubleClick,
                QObject* parent = nullptr);
    ~TQtTaskTray() override;

    bool IsAvailable() const override;
    void SetToolTip(const QString& text) override;
    QString GetToolTip() const override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;

private:
    QSystemTrayIcon* FIcon;
    QString FToolTip;
};

// Qt shows a tool tip as rich text when it merely looks like markup; this
// returns markup that displays text exactly as written.
QString PlainTextToolTip(const QString& text);
