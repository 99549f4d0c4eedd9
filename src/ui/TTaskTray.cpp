/*
 * Wraps QSystemTrayIcon behind the TTaskTray interface. The icon is a child of this object. A
 * double click runs the callback given to the constructor. The tool tip is kept exactly as given,
 * while the icon receives it converted to plain-text markup.
 */
#include "ui/TTaskTray.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTextDocument>

TTaskTray::~TTaskTray() = default;

TQtTaskTray::TQtTaskTray(const QIcon& icon, QMenu* menu, std::function<void()> onDoubleClick,
                         QObject* parent)
    : QObject(parent), FIcon(new QSystemTrayIcon(icon, this))
{
    FIcon->setContextMenu(menu);
    // Other activation reasons, such as a single click, are ignored, and so is a double click when
    // the callback is empty.
    connect(FIcon, &QSystemTrayIcon::activated, this,
            [handler = std::move(onDoubleClick)](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick && handler)
                    handler();
            });
}

TQtTaskTray::~TQtTaskTray() = default;

bool TQtTaskTray::IsAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TQtTaskTray::SetToolTip(const QString& text)
{
    // The raw text is stored so that GetToolTip returns what was set, not the markup.
    FToolTip = text;
    FIcon->setToolTip(PlainTextToolTip(text));
}

QString TQtTaskTray::GetToolTip() const
{
    return FToolTip;
}

void TQtTaskTray::SetVisible(bool visible)
{
    FIcon->setVisible(visible);
}

bool TQtTaskTray::IsVisible() const
{
    return FIcon->isVisible();
}

QString PlainTextToolTip(const QString& text)
{
    // Empty text is passed through unchanged, so the icon gets no tip instead of an empty block of
    // markup.
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}
