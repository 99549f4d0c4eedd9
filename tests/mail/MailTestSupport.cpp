#include "mail/MailTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList Texts(std::initializer_list<const char16_t*> texts)
{
    QStringList list;
    for (const char16_t* text : texts)
        list.append(QString::fromUtf16(text));
    return list;
}

TTestFolder::TTestFolder() = default;

std::map<QString, QByteArray> FolderContents(const QString& folder)
{
    std::map<QString, QByteArray> contents;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            contents[entry.fileName()] = "<link>";
        } else if (entry.isDir()) {
            contents[entry.fileName()] = "<dir>";
        } else {
            QFile file(entry.filePath());
            contents[entry.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>";
        }
    }
    return contents;
}

TWarningRecorder::TWarningRecorder()
{
    FPrevious = SetHeaderWarningHandler([this](const QString& message) {
        Messages.append(message);
    });
}

TWarningRecorder::~TWarningRecorder()
{
    SetHeaderWarningHandler(std::move(FPrevious));
}
