#include "ui/TDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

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
    return ShowMessage(parent, TMessageKind::Confirmation, text, TMessageButtons::YesNoCancel)
        == TMessageAnswer::Yes;
}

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
    if (buttons == TMessageButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return TMessageAnswer::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return TMessageAnswer::Yes;
    case QMessageBox::No: return TMessageAnswer::No;
    default: return TMessageAnswer::Cancel;
    }
}

namespace {

QString RunFileDialog(QWidget* parent, const TFileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, request.Caption, request.Directory, request.Filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!request.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.ConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

std::unique_ptr<TDialogs>& DialogsSlot()
{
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

TDialogs& Dialogs()
{
    auto& slot = DialogsSlot();
    if (!slot)
        slot = std::make_unique<TQtDialogs>();
    return *slot;
}

std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> dialogs)
{
    auto previous = std::move(DialogsSlot());
    DialogsSlot() = std::move(dialogs);
    return previous;
}
