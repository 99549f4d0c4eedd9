/*
 * Test helpers for the export frame. The User* functions drive controls through the same calls and
 * signals a person's input produces. The project helpers load and save project files through
 * TProjectConf and TMemIniFile. ChangedKeys diffs two saved files key by key. Together they let a
 * test write HandWrittenProject's bytes, load them, change controls, save, and compare the files.
 */
#include "ExportFrameTestSupport.h"

#include "platform/TMemIniFile.h"
#include "project/TProjectConf.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

void UserSelects(QComboBox* list, int position)
{
    // setCurrentIndex alone does not emit activated, which only a user's choice sends, so it is
    // emitted by hand afterwards for handlers tied to it.
    list->setCurrentIndex(position);
    emit list->activated(position);
}

void UserTypes(QLineEdit* field, const QString& text)
{
    // Selecting all first makes insert replace the whole text instead of adding at the cursor.
    field->selectAll();
    // insert() goes the way of typed text: the validator and textEdited.
    field->insert(text);
}

void UserClicks(QAbstractButton* button)
{
    // click() runs the full press and release, toggling a checkable box and emitting clicked.
    button->click();
}

std::vector<std::u16string> MessageTexts(const TScriptedDialogs& dialogs)
{
    std::vector<std::u16string> texts;
    for (const TRecordedMessage& message : dialogs.Messages)
        texts.push_back(message.Text.toStdU16String());
    return texts;
}

QString FocusedName(const QWidget* window)
{
    const QWidget* focused = window->focusWidget();
    return focused == nullptr ? QStringLiteral("<none>") : focused->objectName();
}

QString InFolder(const char* text, const QString& folder)
{
    // Every occurrence is replaced: "$D/a;$D/b" with folder /tmp/x gives "/tmp/x/a;/tmp/x/b".
    return QString::fromUtf8(text).replace(QStringLiteral("$D"), folder);
}

QByteArray HandWrittenProject(const QString& folder)
{
    QByteArray text =
        "[TARGET]\r\nSIZE=1\r\nTYPE_0=0\r\nPATH_0=$D/mail\r\n\r\n"
        "[KEYWORD]\r\nKEYWORD=invoice\r\nANYWORD=\r\nNOWORD=spam\r\nPLACE=0\r\n"
        "START_DATE_ENABLED=0\r\nSTART_DATE=2014/01/01\r\nEND_DATE_ENABLED=1\r\nEND_DATE=2014/12/31\r\n\r\n"
        "[EXPORT]\r\nFileType=3\r\n"
        "EmlNameType=1\r\nEmlFormat=<s>(<n>).eml\r\nEmlDigit=12\r\nEmlSaveDir=$D/eml\r\nEmlMakeDir=1\r\n"
        "EmlTimeStamp=0\r\nEmlUseParamRegexp=0\r\nEmlSkipSameMail=1\r\nEmlAttachedFileDir=$D/eml-files\r\n"
        "TextNameType=2\r\nTextFormat=Order:\r\nTextDigit=3\r\nTextSaveDir=$D/text\r\nTextMakeDir=0\r\n"
        "TextTimeStamp=1\r\nTextHeaderFrom=1\r\nTextHeaderTo=0\r\nTextHeaderDate=1\r\nTextHeaderSubject=1\r\n"
        "TextHeaderOther=0\r\nTextCodePage=0\r\nTextParamRegex=0\r\nTextAttachedFileDir=\r\n"
        "ExportCsvFileName=$D/out.csv\r\nExportCsvAppend=1\r\nExportCsvCodepage=1\r\nExportCsvLineFeed=1\r\n"
        "HtmlSaveDir=$D/html\r\nHtmlMakeDir=1\r\nHtmlCodePage=1\r\nExportAttachedFileOnly=$D/only\r\n\r\n"
        "[AUTOEXEC]\r\nAutoExec=0\r\n\r\n";
    return text.replace("$D", folder.toUtf8());
}

TProjectConf LoadProjectFile(const QString& path)
{
    TProjectConf project;
    std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
    project.LoadProject(*ini);
    project.SetProjectFileName(path);
    return project;
}

void SaveProjectFile(const TProjectConf& project, const QString& path)
{
    std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
    // Clear drops what was read from the existing file, so keys the project no longer writes do
    // not survive; UpdateFile then writes the result.
    ini->Clear();
    project.SaveProject(*ini);
    ini->UpdateFile();
}

TKeyChanges ChangedKeys(const QString& before, const QString& after)
{
    const TMemIniFile a(before);
    const TMemIniFile b(after);
    const QString none = QStringLiteral("<none>");
    QSet<QString> sections;
    // Sections from both files are pooled in a set, so each one is visited once even when both
    // files have it.
    for (const QString& section : a.ReadSections() + b.ReadSections())
        sections.insert(section);
    TKeyChanges changes;
    for (const QString& section : sections) {
        // A key present in both files is compared twice; the second pass stores the same pair
        // again, leaving the map unchanged.
        for (const QString& key : a.ReadSection(section) + b.ReadSection(section)) {
            const QString va = a.ValueExists(section, key) ? a.ReadString(section, key, QString()) : none;
            const QString vb = b.ValueExists(section, key) ? b.ReadString(section, key, QString()) : none;
            if (va != vb)
                changes[section + u'/' + key] = {va, vb};
        }
    }
    return changes;
}
