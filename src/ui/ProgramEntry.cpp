#include "ui/ProgramEntry.h"

#include "platform/Exception.h"
#include "ui/TDialogs.h"
#include "ui/UiHooks.h"
#include "ui/UiImages.h"
#include "ui/UnitFormMain.h"
#include "ui/WindowPlacement.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

void ShowException(std::exception_ptr error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        message = e.Message();
    } catch (...) {
        // Another kind of failure is shown as an Exception without a message.
    }
    try {
        Dialogs().Error(QApplication::activeWindow(), message);
    } catch (...) {
        // The exception display itself must never throw into the event loop.
    }
}

bool InstallJapaneseTranslation(QApplication& application)
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    application.installTranslator(translator);
    return true;
}

bool IsUnattendedPlatform(const QString& platformName)
{
    return platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal");
}

namespace {

QtMessageHandler PreviousMessageHandler = nullptr;

bool NobodyWatches()
{
    QString platform;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        platform = QGuiApplication::platformName();
    // "offscreen:fontengine=..." names the plug-in before its options.
    if (platform.isEmpty())
        platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    return IsUnattendedPlatform(platform);
}

void FilterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && NobodyWatches())
        return;
    if (PreviousMessageHandler != nullptr)
        PreviousMessageHandler(type, context, message);
}

} // namespace

void KeepQtMessagesOffStandardErrorWhenUnattended()
{
    const QtMessageHandler previous = qInstallMessageHandler(FilterQtMessage);
    if (previous != FilterQtMessage)
        PreviousMessageHandler = previous;
}

void SetUpApplication(QApplication& application)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    // The program ends when its main window closes, not when the last window
    // disappears: hiding in the task tray leaves no window on screen.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon());
    InstallJapaneseTranslation(application);
    InstallUiHooks();
    KeepWindowsOnScreens(application);
}

int RunProgram(int argc, char** argv)
{
    KeepQtMessagesOffStandardErrorWhenUnattended();
    TApplication application(argc, argv);
    SetUpApplication(application);
    try {
        // With nobody to click, a box must never stop the program: from the
        // start (an unreadable settings file) every box goes to standard error.
        const bool unattended = IsUnattendedPlatform(QGuiApplication::platformName());
        if (unattended)
            SetDialogs(std::make_unique<TUnattendedDialogs>());
        TFormMain form;
        form.SetUnattended(unattended);
        QObject::connect(&form, &TFormMain::ClosedForGood, &application, &QCoreApplication::quit);
        form.show();
        application.exec();
        return form.GetExitStatus();
    } catch (...) {
        ShowException(std::current_exception());
    }
    return 1;
}
