/*
 * Parses the command line, opens a mail store through the parser that TExportTarget creates, and
 * writes one JSON line about the store to out, then one line per mail. Wrong arguments print the
 * usage text and return 2. A store that cannot be opened or counted writes an error line and
 * returns 1. A mail that fails gets its own error line, and the loop goes on to the next mail. The
 * warning callback reads the loop's index through a reference, so the parser must not outlive that
 * variable.
 */
#include "QuorvaneDump.h"

#include "JsonLines.h"

#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/TParsedMail.h"
#include "project/TSearchDriver.h"

#include <QDir>

#include <exception>
#include <optional>

namespace {

const char kUsage[] =
    "usage: quorvane-dump [--attachments DIR] TYPE PATH\n"
    "  TYPE: EML, DBX, MBOX or THUNDERBIRD\n";

// Type codes tried for a type name; codes past the last kind have no name.
constexpr int kLastTypeCode = 3;

// Tries codes 0 through kLastTypeCode and returns the first one whose type name matches without
// regard to case. For example, "mbox" finds the code named "MBOX", and an unknown name gives
// nullopt.
std::optional<int> TypeCodeOf(const QString& name)
{
    for (int code = 0; code <= kLastTypeCode; ++code) {
        if (TExportTarget(code, QString()).GetTypeName().compare(name, Qt::CaseInsensitive) == 0)
            return code;
    }
    return std::nullopt;
}

int Usage(QIODevice& err)
{
    err.write(kUsage);
    return 2;
}

// Header-decoding warnings go to err, naming the mail being read.
TMailParseOptions WarningsTo(QIODevice& err, const int& index)
{
    TMailParseOptions options;
    // The lambda holds references to err and index, so each warning shows the index as it is at
    // that moment: -1 while the parser opens, and the mail's own index inside the loop.
    options.HeaderWarning = [&err, &index](const QString& message) {
        err.write("warning: mail " + QByteArray::number(index) + ": " + message.toUtf8() + '\n');
    };
    return options;
}

} // namespace

int RunQuorvaneDump(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    QStringList rest = arguments;
    QString attachmentRoot;
    if (!rest.isEmpty() && rest.first() == QLatin1String("--attachments")) {
        if (rest.size() < 2 || rest[1].isEmpty())
            return Usage(err);
        attachmentRoot = rest[1];
        rest = rest.mid(2);
    }
    if (rest.size() != 2)
        return Usage(err);
    const std::optional<int> type = TypeCodeOf(rest[0]);
    if (!type)
        return Usage(err);
    const TExportTarget target(*type, rest[1]);

    int index = -1;
    std::unique_ptr<TBasicMailParser> source;
    int count = 0;
    try {
        source = target.CreateParser(WarningsTo(err, index));
        count = source->GetCount();
    } catch (const std::exception& e) {
        TJsonLine().Add("error", FailureText(e)).WriteTo(out);
        return 1;
    }
    TJsonLine().Add("path", target.GetPath()).Add("type", target.GetTypeName()).Add("count", count).WriteTo(out);

    // As the search does: the count is asked again before every mail.
    for (index = 0;; ++index) {
        try {
            if (index >= source->GetCount())
                break;
        } catch (const std::exception& e) {
            TJsonLine().Add("error", FailureText(e)).WriteTo(out);
            return 1;
        }
        // With root "att" and index 5 the folder is "att/5/". Without --attachments it stays
        // empty.
        const QString folder =
            attachmentRoot.isEmpty() ? QString() : QDir(attachmentRoot).filePath(QString::number(index)) + u'/';
        try {
            const TParsedMail view(source->CreateMail(index, folder));
            TJsonLine()
                .Add("index", index)
                .Add("subject", view.GetSubject())
                .Add("from", view.GetFrom())
                .Add("to", view.GetTo())
                .Add("message_id", view.GetMessageId())
                .Add("date", view.FormatDate(QStringLiteral("yyyy/mm/dd hh:nn:ss")))
                .Add("attachments", Json(view.GetAttachmentNames()))
                .Add("body", view.GetBody())
                .WriteTo(out);
        } catch (const std::exception& e) {
            // Only this mail is reported and the loop continues. Only a failing count ends the run
            // with 1.
            TJsonLine().Add("index", index).Add("error", FailureText(e)).WriteTo(out);
        }
    }
    return 0;
}
