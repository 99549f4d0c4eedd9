/*
 * Keeps one process-wide set of cursor hooks and hands out guards. Each guard shows a cursor
 * through the hooks when it is created and takes it back through them when its last shared
 * reference is released.
 */
#include "text/Utility.VclUtils.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

TCursorHooks& Hooks()
{
    static TCursorHooks hooks;
    return hooks;
}

class TCursorHourGlass : public ICursorHourGlass {
public:
    // Restore is captured only when Show is installed, so a guard made while no hooks are
    // installed restores nothing, even if hooks are installed later.
    explicit TCursorHourGlass(int cursor)
        : FRestore(Hooks().Show ? Hooks().Restore : std::function<void()>())
    {
        if (Hooks().Show)
            Hooks().Show(cursor);
        // Events are processed only when an application object exists; without one, the new cursor
        // is not repainted at this point.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    ~TCursorHourGlass() override
    {
        // The Restore of the hooks that showed the cursor, even when the
        // hooks changed meanwhile.
        if (FRestore)
            FRestore();
    }

private:
    std::function<void()> FRestore;
};

} // namespace

ICursorHourGlass::~ICursorHourGlass() = default;

void SetCursorHooks(TCursorHooks hooks)
{
    Hooks() = std::move(hooks);
}

std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(int cursor)
{
    return std::make_shared<TCursorHourGlass>(cursor);
}
