/*
 * Implements the program's dialog interface in two forms. The base class's Information, Warning,
 * Error and Confirm funnel into ShowMessage. TQtDialogs shows real QMessageBox and QFileDialog
 * windows. TUnattendedDialogs writes each box as one prefixed line and answers it as if cancelled.
 * A single process-wide object lives in a static slot: Dialogs() creates a TQtDialogs there on
 * first use, and SetDialogs swaps in another object and returns the old one, which TDialogsScope
 * puts back.
 */
#include "ui/TDialogs.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

#include <cstdio>

TDialogs::~TDialogs() = default;

void TDialogs::Information(QWidget* parent, const QString& text)
{
    ShowMessage(parent, TMessageKind::Information, text, TMessageButtons::Ok);
}

void TDialogs::Warning(QWidget* parent, const QString& text)
{
    ShowMessage(parent, TMessageKind::Warning, text, TMessageButtons::Ok);
}

void TDialogs::Error(QWidget* parent, const QString& text)
{
    ShowMessage(parent, TMessageKind::Error, text, TMessageButtons::Ok);
}

bool TDialogs::Confirm(QWidget* parent, const QString& text)
{
    // No, Cancel and a closed box all give false.
    return ShowMessage(parent, TMessageKind::Confirmation, text, TMessageButtons::YesNoCancel)
        == TMessageAnswer::Yes;
}

// The base version discards the text; only TUnattendedDialogs writes notices anywhere.
void TDialogs::Notice(QWidget*, const QString&) {}

namespace {

// One line per message: a message's own line breaks would split it.
QString OneLine(QString text)
{
    // Only '\n' is replaced: "a\nb" becomes "a b".
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

TMessageAnswer TQtDialogs::ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                                       TMessageButtons buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle(QCoreApplication::applicationName());
    // Messages quote subjects, file and attachment names: a name such as
    // "<b>invoice</b>.pdf" must read as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (kind) {
    case TMessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    // An Ok box answers Ok however it was closed.
    if (buttons == TMessageButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return TMessageAnswer::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Enter picks Yes; Escape or closing the box picks Cancel.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return TMessageAnswer::Yes;
    case QMessageBox::No: return TMessageAnswer::No;
    // Cancel and any other close result fall here.
    default: return TMessageAnswer::Cancel;
    }
}

namespace {

QString RunFileDialog(QWidget* parent, const TFileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, request.Caption, request.Directory, request.Filter);
    dialog.setAcceptMode(mode);
    // Opening requires an existing file; saving accepts any name, including a new one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!request.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    // Qt's own overwrite question is suppressed exactly when the request does not ask for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.ConfirmOverwrite);
    // Rejection or an empty selection yields empty text, which callers read as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

std::unique_ptr<TDialogs>& DialogsSlot()
{
    // Function-local static: built on first call, and the held object is deleted at program end.
    static std::unique_ptr<TDialogs> slot;
    return slot;
}

} // namespace

QString TQtDialogs::GetOpenFileName(QWidget* parent, const TFileDialogRequest& request)
{
    return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

QString TQtDialogs::GetSaveFileName(QWidget* parent, const TFileDialogRequest& request)
{
    return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

QString TQtDialogs::GetExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

bool TDialogs::GetSaveTextFileName(QWidget* parent, const TFileDialogRequest& request,
                                   const QStringList&, QString& fileName, int&)
{
    // A copy, so the caller's request stays as it was; fileName takes the place of
    // request.FileName as the start. The encoding list is not shown, and encoding keeps its value.
    TFileDialogRequest started = request;
    started.FileName = fileName;
    const QString chosen = GetSaveFileName(parent, started);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TQtDialogs::GetSaveTextFileName(QWidget* parent, const TFileDialogRequest& request,
                                     const QStringList& encodings, QString& fileName, int& encoding)
{
    QFileDialog dialog(parent, request.Caption, request.Directory, request.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The platform's own picker has no place for the encoding list.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.ConfirmOverwrite);
    dialog.setSizeGripEnabled(true);
    if (!request.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    auto* list = new QComboBox(&dialog);
    list->addItems(encodings);
    // An out-of-range start such as -1, or 5 with two encodings, falls back to the first entry.
    list->setCurrentIndex(encoding >= 0 && encoding < encodings.size() ? encoding : 0);
    auto* caption = new QLabel(QStringLiteral("文字コード(&E):"), &dialog);
    caption->setBuddy(list);
    // The caption and list go in a new row below the dialog's existing rows: caption in column 0,
    // list in column 1.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(caption, row, 0);
        grid->addWidget(list, row, 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // fileName and encoding change only on acceptance; a cancel leaves both as they came in.
    fileName = dialog.selectedFiles().constFirst();
    encoding = list->currentIndex();
    return true;
}

TUnattendedDialogs::TUnattendedDialogs(std::function<void(const QString&)> write)
    : FWrite(std::move(write))
{
    // An empty write function is replaced by one that writes the line as UTF-8 plus a newline to
    // standard error and flushes, so each line appears at once.
    if (!FWrite)
        FWrite = [](const QString& line) {
            const QByteArray bytes = line.toUtf8() + '\n';
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        };
}

void TUnattendedDialogs::Write(const QString& line, bool counted)
{
    if (counted)
        ++FShown;
    // An application named "Foo" gives lines such as "foo: warning: disk full".
    FWrite(QCoreApplication::applicationName().toLower() + QStringLiteral(": ") + line);
}

void TUnattendedDialogs::Notice(QWidget*, const QString& text)
{
    Write(QStringLiteral("notice: ") + OneLine(text), false);
}

TMessageAnswer TUnattendedDialogs::ShowMessage(QWidget*, TMessageKind kind, const QString& text,
                                               TMessageButtons buttons)
{
    // The names follow TMessageKind's order, so Confirmation prints as "question".
    static const char* const KindNames[] = {"information", "warning", "error", "question"};
    Write(QLatin1String(KindNames[int(kind)]) + QStringLiteral(": ") + OneLine(text));
    // An Ok box answers Ok; a question answers Cancel, so Confirm returns false and nothing goes
    // ahead.
    return buttons == TMessageButtons::Ok ? TMessageAnswer::Ok : TMessageAnswer::Cancel;
}

QString TUnattendedDialogs::GetOpenFileName(QWidget*, const TFileDialogRequest& request)
{
    // Pickers write their caption and return empty text, the cancelled answer; each one counts in
    // Shown.
    Write(QStringLiteral("file picker: ") + request.Caption);
    return QString();
}

QString TUnattendedDialogs::GetSaveFileName(QWidget*, const TFileDialogRequest& request)
{
    Write(QStringLiteral("file picker: ") + request.Caption);
    return QString();
}

QString TUnattendedDialogs::GetExistingDirectory(QWidget*, const QString& caption, const QString&)
{
    Write(QStringLiteral("folder picker: ") + caption);
    return QString();
}

TDialogs& Dialogs()
{
    auto& slot = DialogsSlot();
    // The slot is empty until the first call or a SetDialogs; an installed null also leads to a
    // fresh TQtDialogs here.
    if (!slot)
        slot = std::make_unique<TQtDialogs>();
    return *slot;
}

std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> dialogs)
{
    // The previous object is moved out before the new one goes in; it is null if nothing was
    // installed yet.
    auto previous = std::move(DialogsSlot());
    DialogsSlot() = std::move(dialogs);
    return previous;
}
