#pragma once

#include "ui/TDialogs.h"
#include "ui/TMessagePump.h"
#include "ui/TTaskTray.h"

#include <QPoint>
#include <QTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// One message box a test saw.
struct TRecordedMessage {
    TMessageKind Kind;
    QString Text;
    TMessageButtons Buttons;
};

// Dialogs that answer from a script instead of a person and record every box.
class TScriptedDialogs : public TDialogs {
public:
    TMessageAnswer ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                               TMessageButtons buttons) override;
    QString GetOpenFileName(QWidget* parent, const TFileDialogRequest& request) override;
    QString GetSaveFileName(QWidget* parent, const TFileDialogRequest& request) override;
    QString GetExistingDirectory(QWidget* parent, const QString& caption,
                                 const QString& directory) override;

    std::vector<TRecordedMessage> Messages;
    // Answers to questions, first first; Cancel when the script has run out.
    std::deque<TMessageAnswer> Answers;
    std::deque<QString> FileNames;
    // What each file or folder picker was asked for, in order (a folder
    // picker's caption and folder as Caption and Directory).
    std::vector<TFileDialogRequest> Requests;
    // The texts of the messages seen, in order.
    QStringList Texts() const;

    // Pickers with a title and a start (folder pickers, the encoding save
    // picker), as asked; the encoding picker answers from FileNames (empty
    // or run out: cancelled) and Encodings.
    struct TPickerRequest {
        QString Caption;
        QString Start;
        TFileDialogRequest File;
        QStringList Encodings;
        int Encoding = -1;
    };
    bool GetSaveTextFileName(QWidget* parent, const TFileDialogRequest& request,
                             const QStringList& encodings, QString& fileName, int& encoding) override;
    std::vector<TPickerRequest> Pickers;
    std::deque<int> Encodings;
};

// A pump that processes events on every call and runs a test's hook first,
// so a test can press "cancel" or close the window at a chosen moment.
class TScriptedPump : public TMessagePump {
public:
    void ProcessMessages() override;
    void ProcessMessagesNow() override;

    int Calls = 0;
    std::function<void()> OnProcess;
};

// A notification area that exists (or not) without a desktop.
class TFakeTaskTray : public TTaskTray {
public:
    explicit TFakeTaskTray(bool available) : Available(available) {}
    bool IsAvailable() const override { return Available; }
    void SetToolTip(const QString& text) override { ToolTip = text; }
    QString GetToolTip() const override { return ToolTip; }
    void SetVisible(bool visible) override { Visible = visible; }
    bool IsVisible() const override { return Visible; }

    bool Available;
    bool Visible = false;
    QString ToolTip;
};

class QWidget;
class QTimer;

// Input as a person gives it, delivered synchronously (no Qt Test library).
void MouseClick(QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseDoubleClick(QWidget* widget, QPoint position);
void KeyClick(QWidget* widget, int key, const QString& text = QString());
// Drops local files on widget as the desktop would (drag enter, then drop).
void Drop(QWidget* widget, const QStringList& paths);

// A small mail in its stored form, CR LF line ends. Subject and body are
// bytes as stored (already encoded by the caller); every attachment name
// becomes a base64 part of a multipart/mixed mail.
struct TTestMail {
    QByteArray From = "sender@example.com";
    QByteArray To = "recipient@example.com";
    QByteArray Subject = "subject";
    QByteArray Date = "Sun, 23 Nov 2014 09:05:00 +0900";
    QByteArray Body = "body";
    QByteArray Charset = "ISO-2022-JP";
    QList<QByteArray> Attachments;
};
QByteArray MakeEml(const TTestMail& mail);
// Writes mails as folder/mailNNN.eml (NNN from 000) and returns the paths.
QStringList WriteEmlFolder(const QString& folder, const QList<QByteArray>& mails);

// Installs scripted dialogs and pump for one test and puts the previous ones
// back afterwards; points the settings folder at a fresh temporary folder.
class TUiTestScope {
public:
    TUiTestScope();
    ~TUiTestScope();

    TScriptedDialogs& DialogsSeen() const { return *FDialogs; }
    TScriptedPump& Pump() { return *FPump; }
    QString ConfigHome() const { return FConfigHome.path(); }

    // Answers the next modal window (a QDialog run with exec) from inside its
    // own event loop, as a person would: handlers run in order, one per
    // modal window that is up. A modal window with no handler left fails
    // the test and is closed, so that nothing waits for a person.
    void OnModal(std::function<void(QWidget*)> handler);
    // Handlers not yet run.
    size_t PendingModals() const { return FModalHandlers.size(); }
    // Modal windows of this class (and its subclasses) are left alone: they
    // close by themselves or the test closes them (a progress window that
    // runs for a while).
    void LetModalRun(const char* className) { FRunningModals << className; }

private:
    void AnswerModal();

    std::deque<std::function<void(QWidget*)>> FModalHandlers;
    QList<const char*> FRunningModals;
    std::unique_ptr<QTimer> FModalTimer;
    QTemporaryDir FConfigHome;
    QByteArray FOldConfigHome;
    bool FHadConfigHome;
    TScriptedDialogs* FDialogs;
    TScriptedPump* FPump;
    std::unique_ptr<TDialogs> FOldDialogs;
    std::unique_ptr<TMessagePump> FOldPump;
};
