#pragma once

// The busy cursor. The window toolkit is not linked here: the user interface
// installs two hooks (SetCursorHooks) that show and take back an application
// cursor; without them the guard only marks where busy work starts and ends.

#include <functional>
#include <memory>

constexpr int crDefault = 0;
constexpr int crHourGlass = -11;

// Released (last reference gone) = the cursor shown before returns.
class ICursorHourGlass {
public:
    virtual ~ICursorHourGlass();
};

struct TCursorHooks {
    // Shows cursor over the whole application, stacked over the one before
    // (e.g. QGuiApplication::setOverrideCursor).
    std::function<void(int cursor)> Show;
    // Takes back the cursor the matching Show put up.
    std::function<void()> Restore;
};

// Installs the hooks (user-interface thread only); empty hooks uninstall.
void SetCursorHooks(TCursorHooks hooks);

// Shows cursor, lets the event loop repaint (user input stays queued for the
// caller's own loop: QEventLoop::ExcludeUserInputEvents) and returns the
// guard; keep it for as long as the cursor should show.
std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(int cursor);
