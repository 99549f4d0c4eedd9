#include "ui/UiHooks.h"

#include "text/Utility.VclUtils.h"
#include "ui/TDialogs.h"
#include "ui/TMessagePump.h"

#include <QApplication>
#include <QCursor>

void InstallUiHooks()
{
    // The busy cursor over the whole application, stacked, so that a preview
    // opened during a search restores the search's own hourglass.
    SetCursorHooks({
        [](int cursor) {
            QApplication::setOverrideCursor(
                QCursor(cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor));
        },
        [] { QApplication::restoreOverrideCursor(); },
    });
}

TMailParseOptions UiMailParseOptions()
{
    TMailParseOptions options;
    // A header that cannot be decoded is reported in a modal warning box;
    // the loop that asked for the mail waits until it is closed.
    options.HeaderWarning = [](const QString& message) {
        Dialogs().Warning(QApplication::activeWindow(), message);
    };
    // A folder of 100,000 files is listed when a search reaches it; the pump
    // keeps the window painting and the cancel button reachable meanwhile.
    options.ListingPump = [] { MessagePump().ProcessMessages(); };
    return options;
}
