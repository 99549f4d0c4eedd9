#include "mail/stores/ThunderbirdParser.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Follows the lines of one message as the scan hands them over, keeping only
// what the deleted flag needs: whether a line begins "X-Mozilla-Status:",
// how long it is (the value starts at its 19th byte) and its last byte.
class TDeletedMessageFilter final : public TMboxMessageFilter {
public:
    void AddLineBytes(const char* data, qsizetype size) override
    {
        for (qsizetype i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\r')
                continue;
            if (FLength < kStatus.size())
                FPrefix = FPrefix && c == kStatus[FLength];
            if (FLength < kValueStart)
                ++FLength;
            FLast = c;
        }
    }

    void EndLine() override
    {
        if (!FFound && FPrefix && FLength >= kStatus.size()) {
            FFound = true;
            // The value is read as hexadecimal, each byte shifting what came
            // before by four bits, so bit 0x0008 is bit 3 of the last digit;
            // a last byte that is no digit adds nothing.
            FDeleted = FLength >= kValueStart && DeletedDigit(FLast);
        }
        FPrefix = true;
        FLength = 0;
        FLast = 0;
    }

    bool Keep() override { return !(FFound && FDeleted); }

    void Clear() override
    {
        FFound = false;
        FDeleted = false;
    }

private:
    static constexpr QByteArrayView kStatus = "X-Mozilla-Status:";
    // "X-Mozilla-Status:" and the one byte after it (normally a blank).
    static constexpr qsizetype kValueStart = 19;

    static bool DeletedDigit(char c)
    {
        return c == '8' || c == '9' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // The line in progress.
    bool FPrefix = true;
    qsizetype FLength = 0; // bytes other than CR, counted up to kValueStart
    char FLast = 0;
    // The message's first status line.
    bool FFound = false;
    bool FDeleted = false;
};

} // namespace

TThunderbirdParser::TThunderbirdParser(const QString& path, TMailParseOptions options)
    : TMBOXParser(path, options)
{
}

TThunderbirdParser::~TThunderbirdParser() = default;

std::unique_ptr<TMboxMessageFilter> TThunderbirdParser::CreateMessageFilter()
{
    return std::make_unique<TDeletedMessageFilter>();
}

QString GetThunderbirdMailFolder()
{
    const QString base = QDir::homePath() + QStringLiteral("/.thunderbird/");
    const QString list = base + QStringLiteral("profiles.ini");
    if (!QFileInfo(list).isFile())
        return QString();
    QString profile;
    try {
        const TMemIniFile ini(list);
        profile = ini.ReadString(QStringLiteral("Profile0"), QStringLiteral("Path"), QString());
    } catch (const Exception&) {
        // An unreadable list is one more way of having no profile.
        return QString();
    }
    if (profile.isEmpty())
        return QString();
    if (!profile.endsWith(QLatin1Char('/')))
        profile += QLatin1Char('/');
    const QString candidate = base + profile + QStringLiteral("Mail");
    return QFileInfo(candidate).isDir() ? candidate : QString();
}
