#include "ui/UiHooks.h"

#include "mail/MailHeader.h"
#include "ui/TDialogs.h"

#include <QApplication>

void InstallUiHooks()
{
    // A header that cannot be decoded is reported in a modal warning box;
    // the loop that asked for the mail waits until it is closed.
    SetHeaderWarningHandler([](const QString& message) {
        Dialogs().Warning(QApplication::activeWindow(), message);
    });
}
