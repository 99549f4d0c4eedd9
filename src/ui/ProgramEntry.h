#pragma once

#include <QApplication>

#include <exception>

// The application object. No exception may cross Qt's event loop: one that
// escapes an event handler is caught here and shown in the application's
// exception display (see ShowException).
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's exception display: an error box with the message of an
// Exception; any other kind is shown as an Exception with an empty message.
void ShowException(std::exception_ptr error);

// Loads Qt's own Japanese texts (はい, いいえ, キャンセル on standard buttons) and makes
// Japanese the default locale. Returns whether the translation was found.
bool InstallJapaneseTranslation(QApplication& application);

// Whether windows on this Qt platform plug-in are seen by nobody
// ("offscreen", "minimal"): automatic runs must then never wait for a click.
bool IsUnattendedPlatform(const QString& platformName);

// Keeps Qt's own messages (a platform plug-in's "This plugin does not
// support raise()", "XDG_RUNTIME_DIR not set") off standard error while
// nobody watches, where the program's own boxes are what a caller reads.
// The platform is the application's once there is one, before that the one
// QT_QPA_PLATFORM names. Fatal messages always pass. Call before the
// application object exists, so that what its construction says is caught.
void KeepQtMessagesOffStandardErrorWhenUnattended();

// Everything the program sets up on its application object before the main
// window exists: title "Quorvane", icon, Japanese texts, the lower layers'
// hooks, and ending with the main window rather than the last window.
void SetUpApplication(QApplication& application);

// The program: application object, title "Quorvane", the main window, the
// message loop. Returns the exit status.
int RunProgram(int argc, char** argv);
