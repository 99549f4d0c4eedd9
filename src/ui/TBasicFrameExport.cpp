/*
 * Shared helpers for the export window's format frames. ShowExportFrame and HideExportFrame place
 * each frame in its host widget's box layout and show or hide it there. The other helpers cover
 * hint texts, asking before creating an output folder, picking a folder into a field, building the
 * code-page list, and reading whole numbers from digit fields. WarnExportSettingsProblem runs the
 * project's export settings check over a scratch project filled by a frame. Every question and
 * warning goes through Dialogs(), so whatever dialogs object is installed answers them.
 */
#include "ui/TBasicFrameExport.h"

#include "platform/Exception.h"
#include "project/TProjectConf.h"
#include "ui/TDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

TBasicFrameExport::~TBasicFrameExport() = default;

void TExportFrame::HideFrame()
{
    HideExportFrame(this);
}

void TExportFrame::ShowFrame(QWidget* parent)
{
    ShowExportFrame(this, parent);
}

void TExportFrame::ResizeFrame()
{
}

void HideExportFrame(QWidget* frame)
{
    frame->hide();
}

void ShowExportFrame(QWidget* frame, QWidget* parent)
{
    // Reparenting is skipped when frame already belongs to parent; either way, the show() at the
    // end makes the frame visible again.
    if (frame->parentWidget() != parent)
        frame->setParent(parent);
    auto* layout = qobject_cast<QBoxLayout*>(parent->layout());
    // A missing layout is made as a zero-margin, zero-spacing column, so the frame fills parent's
    // client area and hidden siblings take no room.
    if (layout == nullptr) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Adding is skipped when the frame is already in the layout, so showing the same frame again
    // never puts it in twice.
    if (layout->indexOf(frame) < 0)
        layout->addWidget(frame);
    frame->show();
}

void SetExportHint(QWidget* widget, const QString& hint)
{
    // Only the first bar splits: "a|b|c" gives tool tip "a" and status text "b|c"; "a" alone gives
    // "a" for both.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

namespace {

// Makes folder with every missing parent; false when that failed. An empty
// name is no folder at all and raises, as the platform's folder maker does.
bool ForceFolder(const QString& folder)
{
    if (folder.isEmpty())
        throw Exception(QStringLiteral("ディレクトリを作成できません"));
    // A true from mkpath is checked again with isDir, so success means a folder really stands at
    // that name.
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

} // namespace

bool MakeMissingFolder(QWidget* parent, const QString& folder, const QString& question,
                       const QString& failure)
{
    // An existing folder is accepted without asking anything.
    if (QFileInfo(folder).isDir())
        return true;
    // Confirm is true only for Yes; No, Cancel or an unattended run return false, and nothing is
    // created.
    if (!Dialogs().Confirm(parent, question))
        return false;
    // The exception an empty name raises is shown as a warning and turned into false instead of
    // leaving this function.
    try {
        if (ForceFolder(folder))
            return true;
        Dialogs().Warning(parent, failure);
    } catch (const Exception& e) {
        Dialogs().Warning(parent, e.Message());
    }
    return false;
}

void PickFolderInto(QLineEdit* field, const QString& title)
{
    const QString current = field->text();
    // A text that is not an existing folder gives an empty start, leaving the start folder to the
    // picker.
    const QString start = QFileInfo(current).isDir() ? current : QString();
    const QString chosen = Dialogs().GetExistingDirectory(field->window(), title, start);
    // A cancelled picker returns empty text, so the field keeps what it had.
    if (!chosen.isEmpty())
        field->setText(chosen);
}

QGridLayout* FillFrameWithGroup(QWidget* frame, QGroupBox* group)
{
    // The outer column has no margins, so the group reaches the frame's edges; the grid returned
    // becomes the group's own layout.
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(group);
    return new QGridLayout(group);
}

QStringList CodePageChoices()
{
    return {QStringLiteral("ANSI (Shift_JIS)"), QStringLiteral("UTF-8")};
}

QComboBox* MakeCodePageList(QWidget* parent, QLabel** caption)
{
    *caption = new QLabel(QStringLiteral("出力するファイルの文字コード(&C)"), parent);
    (*caption)->setObjectName(QStringLiteral("Label1"));
    (*caption)->setTextFormat(Qt::PlainText);
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("ComboBoxCodePage"));
    list->addItems(CodePageChoices());
    // Index 0 is the first entry of CodePageChoices, the ANSI one.
    list->setCurrentIndex(0);
    // Both halves of the hint are the same text, so tool tip and status text match.
    SetExportHint(list, QStringLiteral("出力するファイルの文字コードを指定します。|出力するファイルの文字コードを指定します。"));
    (*caption)->setBuddy(list);
    return list;
}

bool CheckCodePageSelected(QWidget* frame, QComboBox* list)
{
    // currentIndex is -1 only when nothing is selected, for example in an empty list.
    if (list->currentIndex() >= 0)
        return true;
    Dialogs().Warning(frame, QStringLiteral("出力するファイルの文字コードが選択されていません。"));
    list->setFocus();
    return false;
}

std::optional<TExportSetting> WarnExportSettingsProblem(QWidget* frame, int fileType,
                                                        const std::function<void(TProjectConf&)>& save)
{
    // The check runs on a scratch project: the real project is untouched here, and save writes
    // only the frame's current controls into the copy.
    TProjectConf scratch;
    scratch.SetFileType(fileType);
    save(scratch);
    const std::optional<TExportSettingsProblem> problem = ExportSettingsProblem(scratch);
    if (!problem)
        return std::nullopt;
    Dialogs().Warning(frame, problem->Message);
    // Hands back which setting failed, after its message was shown over frame.
    return problem->Setting;
}

int DigitFieldValue(const QString& text, int fallback)
{
    bool ok = false;
    // Base 10: "12" gives 12, while "", "1a" or a number beyond int range set ok to false and give
    // fallback.
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}
