/*
 * Implements the test doubles and helpers: dialogs that record each request and answer from
 * queues, a counting message pump, and a scope that swaps both in and isolates the settings
 * folder. The scope also runs a timer that answers modal windows from inside their own event loop.
 * Further helpers deliver mouse, key and drop input synchronously and build EML mail files. A
 * gtest global environment creates the single QApplication before any test runs and destroys it
 * after the last.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QDropEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every widget test needs one application object for the whole program.
class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // exists.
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

// The environment is registered during static initialisation, so it is in place before the tests
// start; gtest takes ownership of the object.
[[maybe_unused]] testing::Environment* const QtEnvironment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace

TMessageAnswer TScriptedDialogs::ShowMessage(QWidget*, TMessageKind kind, const QString& text,
                                             TMessageButtons buttons)
{
    Messages.push_back({kind, text, buttons});
    // Every box is recorded first, whatever its buttons. Boxes with only an OK button answer Ok
    // without using up a scripted answer.
    if (buttons == TMessageButtons::Ok)
        return TMessageAnswer::Ok;
    if (Answers.empty())
        return TMessageAnswer::Cancel;
    const TMessageAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

QStringList TScriptedDialogs::Texts() const
{
    QStringList texts;
    for (const TRecordedMessage& message : Messages)
        texts << message.Text;
    return texts;
}

QString TScriptedDialogs::GetOpenFileName(QWidget*, const TFileDialogRequest& request)
{
    Requests.push_back(request);
    // An empty queue answers with an empty name; GetSaveTextFileName below treats that as a
    // cancelled picker.
    if (FileNames.empty())
        return QString();
    QString name = FileNames.front();
    FileNames.pop_front();
    return name;
}

QString TScriptedDialogs::GetSaveFileName(QWidget* parent, const TFileDialogRequest& request)
{
    // Save pickers share the FileNames queue and the Requests list with open pickers, so a test
    // scripts both kinds in one order.
    return GetOpenFileName(parent, request);
}

QString TScriptedDialogs::GetExistingDirectory(QWidget* parent, const QString& caption,
                                               const QString& directory)
{
    // A folder picker is recorded twice: in Pickers with no file request, and in Requests through
    // GetOpenFileName.
    Pickers.push_back({caption, directory, {}, {}, -1});
    TFileDialogRequest request;
    request.Caption = caption;
    request.Directory = directory;
    return GetOpenFileName(parent, request);
}

bool TScriptedDialogs::GetSaveTextFileName(QWidget* parent, const TFileDialogRequest& request,
                                           const QStringList& encodings, QString& fileName, int& encoding)
{
    Pickers.push_back({request.Caption, fileName, request, encodings, encoding});
    const QString chosen = GetOpenFileName(parent, request);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    // With no scripted encoding the caller's choice is kept. On cancel, neither fileName nor
    // encoding is touched.
    if (!Encodings.empty()) {
        encoding = Encodings.front();
        Encodings.pop_front();
    }
    return true;
}

void TScriptedPump::ProcessMessages()
{
    // Calls is counted before the hook runs, so a hook that reads Calls sees this call included.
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
    // Settings are now written under the scope's temporary folder. The raw pointers stay valid
    // only while the scripted objects remain installed, because SetDialogs and SetMessagePump take
    // ownership and hand back the previous objects.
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
    // The timer is reset first so AnswerModal cannot fire while the previous dialogs and pump are
    // put back. FConfigHome is removed only after this body, once the variable no longer points at
    // it.
    FModalTimer.reset();
    SetDialogs(std::move(FOldDialogs));
    SetMessagePump(std::move(FOldPump));
    if (FHadConfigHome)
        qputenv("XDG_CONFIG_HOME", FOldConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

void TUiTestScope::OnModal(std::function<void(QWidget*)> handler)
{
    FModalHandlers.push_back(std::move(handler));
    // One timer serves every queued handler and fires every millisecond. Because a modal exec runs
    // its own event loop, the timeout is delivered inside it.
    if (FModalTimer)
        return;
    FModalTimer = std::make_unique<QTimer>();
    FModalTimer->setInterval(1);
    QObject::connect(FModalTimer.get(), &QTimer::timeout, [this] { AnswerModal(); });
    FModalTimer->start();
}

void TUiTestScope::AnswerModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr)
        return;
    // inherits matches the class and its subclasses by meta-object name, so windows passed to
    // LetModalRun are skipped on every tick.
    for (const char* className : FRunningModals)
        if (modal->inherits(className))
            return;
    if (FModalHandlers.empty()) {
        ADD_FAILURE() << "a modal window opened that the test did not expect: "
                      << modal->windowTitle().toStdString();
        modal->close();
        return;
    }
    // The handler is removed before it runs, so a handler that spins the event loop and causes
    // another tick sees the queue already advanced.
    const std::function<void(QWidget*)> handler = std::move(FModalHandlers.front());
    FModalHandlers.pop_front();
    handler(modal);
}

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    const QPointF local(position);
    const QPointF global(widget->mapToGlobal(position));
    // The local position doubles as the scene position. The changed button is always the left one,
    // while buttons gives the state after the event: LeftButton on press, NoButton on release.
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

QByteArray MakeEml(const TTestMail& mail)
{
    QByteArray text;
    text += "From: " + mail.From + "\r\n";
    text += "To: " + mail.To + "\r\n";
    text += "Subject: " + mail.Subject + "\r\n";
    if (!mail.Date.isEmpty())
        text += "Date: " + mail.Date + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    const QByteArray textType = "text/plain; charset=" + mail.Charset;
    if (mail.Attachments.isEmpty()) {
        text += "Content-Type: " + textType + "\r\n\r\n" + mail.Body + "\r\n";
        return text;
    }
    // The boundary is fixed, so a body containing it would break the parts. Each attachment
    // carries the same base64 payload; only its name differs.
    const QByteArray boundary = "=_boundary_0001";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\nContent-Type: " + textType + "\r\n\r\n" + mail.Body + "\r\n";
    for (const QByteArray& name : mail.Attachments) {
        text += "--" + boundary + "\r\n";
        text += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        text += "Content-Transfer-Encoding: base64\r\n";
        text += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        text += QByteArray("attached bytes").toBase64() + "\r\n";
    }
    text += "--" + boundary + "--\r\n";
    return text;
}

QStringList WriteEmlFolder(const QString& folder, const QList<QByteArray>& mails)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (qsizetype i = 0; i < mails.size(); ++i) {
        // Names are zero-padded to three digits: index 7 gives mail007.eml and index 1000 gives
        // mail1000.eml, since padding never truncates.
        const QString path = folder + QStringLiteral("/mail%1.eml").arg(i, 3, 10, QLatin1Char('0'));
        QFile file(path);
        // A file that cannot be opened is left unwritten, but its path is still returned.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(mails.at(i));
        paths << path;
    }
    return paths;
}

void Drop(QWidget* widget, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // Both events are sent directly, so the drop arrives even if the widget ignores the drag
    // enter. The mime data can live on the stack because sendEvent is synchronous.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
}
