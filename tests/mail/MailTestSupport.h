#pragma once

#include "TestSupport.h"
#include "mail/BasicMail.h"
#include "mail/MailHeader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <map>

// Texts from UTF-16 literals (u"..."), so expected Japanese stays readable as
// \u escapes of code points.
QStringList Texts(std::initializer_list<const char16_t*> texts);

// A fresh folder for attachments, removed at the end of the test.
class TTestFolder {
public:
    TTestFolder();
    QString Path() const { return FDir.path(); }
    // A sub-folder path that does not exist yet.
    QString Sub(const QString& name) const { return FDir.path() + u'/' + name; }

private:
    QTemporaryDir FDir;
};

// Records what the header parser would show in its warning box, for the
// mails built with Options() or parsed with Handler(). Outlives them.
class TWarningRecorder {
public:
    THeaderWarningHandler Handler();
    TMailParseOptions Options();
    QStringList Messages;
};
