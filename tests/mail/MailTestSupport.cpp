/*
 * Helpers for the mail tests: Texts turns UTF-16 literals into a QStringList, and TWarningRecorder
 * appends each header warning to Messages.
 */
#include "mail/MailTestSupport.h"

QStringList Texts(std::initializer_list<const char16_t*> texts)
{
    QStringList list;
    for (const char16_t* text : texts)
        list.append(QString::fromUtf16(text));
    return list;
}

TTestFolder::TTestFolder() = default;

THeaderWarningHandler TWarningRecorder::Handler()
{
    return [this](const QString& message) { Messages.append(message); };
}

TMailParseOptions TWarningRecorder::Options()
{
    TMailParseOptions options;
    options.HeaderWarning = Handler();
    return options;
}
