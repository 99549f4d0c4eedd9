#include "QuorvaneDump.h"

#include "mail/stores/BasicMailParser.h"
#include "mail/stores/ExportTarget.h"
#include "platform/Exception.h"
#include "project/TParsedMail.h"

#include <QDir>

#include <exception>
#include <optional>

namespace {

const char kUsage[] =
    "usage: quorvane-dump [--attachments DIR] TYPE PATH\n"
    "  TYPE: EML, DBX, MBOX or THUNDERBIRD\n";

// Type codes tried for a type name; codes past the last kind have no name.
constexpr int kLastTypeCode = 3;

// A JSON string (RFC 8259): UTF-8, with the quote, the backslash and every
// control character escaped; an unpaired surrogate, which has no UTF-8 form,
// is written as its \u escape so that no mail text is lost or replaced.
QByteArray Json(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += QStringView(text).sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool pairStart = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pairStart) {
            ++i;
            continue;
        }
        const bool lone = QChar::isSurrogate(u);
        if (u >= 0x20 && u != '"' && u != '\\' && !lone)
            continue;
        flush(i);
        runStart = i + 1;
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u";
            out += hex[(u >> 12) & 0xF];
            out += hex[(u >> 8) & 0xF];
            out += hex[(u >> 4) & 0xF];
            out += hex[u & 0xF];
        }
    }
    flush(text.size());
    out += '"';
    return out;
}

QByteArray Json(const QStringList& texts)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += Json(texts[i]);
    }
    out += ']';
    return out;
}

// One JSON object with its members in the order they are added.
class TJsonLine {
public:
    TJsonLine& Add(const char* key, const QByteArray& jsonValue)
    {
        FLine += FLine.isEmpty() ? "{" : ", ";
        FLine += '"';
        FLine += key;
        FLine += "\": ";
        FLine += jsonValue;
        return *this;
    }
    TJsonLine& Add(const char* key, const QString& text) { return Add(key, Json(text)); }
    TJsonLine& Add(const char* key, qint64 number) { return Add(key, QByteArray::number(number)); }
    void WriteTo(QIODevice& out) { out.write(FLine + "}\n"); }

private:
    QByteArray FLine;
};

QString MessageOf(const std::exception& e)
{
    if (const auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->Message();
    return QString::fromLocal8Bit(e.what());
}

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
        TJsonLine().Add("error", MessageOf(e)).WriteTo(out);
        return 1;
    }
    TJsonLine().Add("path", target.GetPath()).Add("type", target.GetTypeName()).Add("count", count).WriteTo(out);

    // As the search does: the count is asked again before every mail.
    for (index = 0;; ++index) {
        try {
            if (index >= source->GetCount())
                break;
        } catch (const std::exception& e) {
            TJsonLine().Add("error", MessageOf(e)).WriteTo(out);
            return 1;
        }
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
            TJsonLine().Add("index", index).Add("error", MessageOf(e)).WriteTo(out);
        }
    }
    return 0;
}
