#include "UiTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every widget test needs one application object for the whole program.
class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "quorvane-ui-test";
        static char* argv[] = {name, nullptr};
        FApplication = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    }
    void TearDown() override { FApplication.reset(); }

private:
    std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] testing::Environment* const QtEnvironment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace

TMessageAnswer TScriptedDialogs::ShowMessage(QWidget*, TMessageKind kind, const QString& text,
                                             TMessageButtons buttons)
{
    Messages.push_back({kind, text, buttons});
    if (buttons == TMessageButtons::Ok)
        return TMessageAnswer::Ok;
    if (Answers.empty())
        return TMessageAnswer::Cancel;
    const TMessageAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

QString TScriptedDialogs::GetOpenFileName(QWidget*, const TFileDialogRequest&)
{
    if (FileNames.empty())
        return QString();
    QString name = FileNames.front();
    FileNames.pop_front();
    return name;
}

QString TScriptedDialogs::GetSaveFileName(QWidget* parent, const TFileDialogRequest& request)
{
    return GetOpenFileName(parent, request);
}

QString TScriptedDialogs::GetExistingDirectory(QWidget* parent, const QString&, const QString&)
{
    return GetOpenFileName(parent, TFileDialogRequest());
}

void TScriptedPump::ProcessMessages()
{
    ++Calls;
    if (OnProcess)
        OnProcess();
    QCoreApplication::processEvents();
}

void TScriptedPump::ProcessMessagesNow()
{
    ProcessMessages();
}

TUiTestScope::TUiTestScope()
    : FOldConfigHome(qgetenv("XDG_CONFIG_HOME")), FHadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", FConfigHome.path().toLocal8Bit());
    auto dialogs = std::make_unique<TScriptedDialogs>();
    FDialogs = dialogs.get();
    FOldDialogs = SetDialogs(std::move(dialogs));
    auto pump = std::make_unique<TScriptedPump>();
    FPump = pump.get();
    FOldPump = SetMessagePump(std::move(pump));
}

TUiTestScope::~TUiTestScope()
{
    SetDialogs(std::move(FOldDialogs));
    SetMessagePump(std::move(FOldPump));
    if (FHadConfigHome)
        qputenv("XDG_CONFIG_HOME", FOldConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    const QPointF local(position);
    const QPointF global(widget->mapToGlobal(position));
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void MouseClick(QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers)
{
    SendMouse(widget, QEvent::MouseButtonPress, position, Qt::LeftButton, modifiers);
    SendMouse(widget, QEvent::MouseButtonRelease, position, Qt::NoButton, modifiers);
}

void MouseDoubleClick(QWidget* widget, QPoint position)
{
    MouseClick(widget, position);
    SendMouse(widget, QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::NoModifier);
    SendMouse(widget, QEvent::MouseButtonDblClick, position, Qt::LeftButton, Qt::NoModifier);
    SendMouse(widget, QEvent::MouseButtonRelease, position, Qt::NoButton, Qt::NoModifier);
}

void KeyClick(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}
