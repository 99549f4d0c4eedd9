#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// The kinds of message box the program shows: results, refusals and caught
// exceptions are information; input checks and unreadable files are
// warnings; the application's exception display is an error; questions are
// confirmations.
enum class TMessageKind { Information, Warning, Error, Confirmation };
enum class TMessageButtons { Ok, YesNoCancel };
enum class TMessageAnswer { Ok, Yes, No, Cancel };

// What a file picker is asked for. Filter uses Qt's syntax
// ("設定ファイル (*.qvn);;すべてのファイル (*)").
struct TFileDialogRequest {
    QString Caption;
    QString Directory;
    QString FileName;
    QString Filter;
    QString DefaultSuffix;
    bool ConfirmOverwrite = true;
};

// Every message box and file picker of the program goes through one object
// of this interface, so that tests can answer them without a person.
// Texts are always shown as plain text: they quote file and attachment names.
class TDialogs {
public:
    virtual ~TDialogs();

    // Shows a modal box; returns the button chosen (Ok for an Ok box; closing a
    // question box without choosing answers Cancel).
    virtual TMessageAnswer ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                                       TMessageButtons buttons) = 0;
    // Return the chosen path, or an empty text when the user cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const TFileDialogRequest& request) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const TFileDialogRequest& request) = 0;
    virtual QString GetExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& directory) = 0;

    void Information(QWidget* parent, const QString& text);
    void Warning(QWidget* parent, const QString& text);
    void Error(QWidget* parent, const QString& text);
    // A Yes/No/Cancel question; only Yes counts as consent.
    bool Confirm(QWidget* parent, const QString& text);
    // Something worth knowing that a window already shows and nobody has to
    // answer; only where nobody watches does it go anywhere (nothing here).
    virtual void Notice(QWidget* parent, const QString& text);

    // A save picker with a list of encodings. fileName and encoding (a list
    // position) start the picker and, when the user confirms, receive the
    // choice; the result says whether the user confirmed. Without an own
    // implementation it asks GetSaveFileName and keeps encoding.
    virtual bool GetSaveTextFileName(QWidget* parent, const TFileDialogRequest& request,
                                     const QStringList& encodings, QString& fileName, int& encoding);
};

// The real boxes and pickers (QMessageBox, QFileDialog), titled with the
// application's name.
class TQtDialogs : public TDialogs {
public:
    TMessageAnswer ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                               TMessageButtons buttons) override;
    QString GetOpenFileName(QWidget* parent, const TFileDialogRequest& request) override;
    QString GetSaveFileName(QWidget* parent, const TFileDialogRequest& request) override;
    QString GetExistingDirectory(QWidget* parent, const QString& caption,
                                 const QString& directory) override;

    bool GetSaveTextFileName(QWidget* parent, const TFileDialogRequest& request,
                             const QStringList& encodings, QString& fileName, int& encoding) override;
};

// The boxes of a run that nobody watches (no display): each one is written,
// with its kind, to write (standard error by default) instead of waiting for
// a click; questions get Cancel, so nothing goes ahead without consent, and
// pickers are cancelled. Shown() counts what a person would have had to see.
class TUnattendedDialogs : public TDialogs {
public:
    explicit TUnattendedDialogs(std::function<void(const QString&)> write = {});

    TMessageAnswer ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                               TMessageButtons buttons) override;
    QString GetOpenFileName(QWidget* parent, const TFileDialogRequest& request) override;
    QString GetSaveFileName(QWidget* parent, const TFileDialogRequest& request) override;
    QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory) override;
    // One line "notice: ...", which is not counted in Shown: nobody had to read it.
    void Notice(QWidget* parent, const QString& text) override;

    int Shown() const { return FShown; }

private:
    void Write(const QString& line, bool counted = true);

    std::function<void(const QString&)> FWrite;
    int FShown = 0;
};

// The process-wide dialogs object; a TQtDialogs until replaced.
TDialogs& Dialogs();
// Installs a new dialogs object and hands the previous one back to the caller.
std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> dialogs);

// Installs dialogs while alive and puts the previous ones back however the
// scope ends.
class TDialogsScope {
public:
    explicit TDialogsScope(std::unique_ptr<TDialogs> dialogs) : FPrevious(SetDialogs(std::move(dialogs))) {}
    ~TDialogsScope() { SetDialogs(std::move(FPrevious)); }
    TDialogsScope(const TDialogsScope&) = delete;
    TDialogsScope& operator=(const TDialogsScope&) = delete;

private:
    std::unique_ptr<TDialogs> FPrevious;
};
