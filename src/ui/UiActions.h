#pragma once

#include <QAction>
#include <QObject>

#include <initializer_list>
#include <utility>

// Binds each action's trigger to the window's own handler of it, so a
// window lists its commands once instead of a connect call per command.
template <typename Window>
void ConnectTriggers(Window* window,
                     std::initializer_list<std::pair<QAction*, void (Window::*)()>> bindings)
{
    for (const auto& [action, handler] : bindings)
        QObject::connect(action, &QAction::triggered, window, handler);
}
