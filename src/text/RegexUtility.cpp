#include "text/RegexUtility.h"

#include <QHash>

namespace {

// Enough for the few patterns a run uses (a charset parameter, a file-name
// parameter); a run with more starts the cache afresh rather than grow it.
constexpr qsizetype kCachedPatterns = 32;

const TRegex& Compiled(const QString& pattern, QRegularExpression::PatternOptions options)
{
    // Per thread: a search builds mails on several at once.
    thread_local QHash<QString, TRegex> cache;
    const QString key = QString::number(options.toInt()) + QLatin1Char(':') + pattern;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    TRegex compiled(pattern, options);
    if (cache.size() >= kCachedPatterns)
        cache.clear();
    return *cache.insert(key, compiled);
}

} // namespace

QString TRegexUtility::GetRegexText(const QString& S, const QString& Regex,
                                    QRegularExpression::PatternOptions Options)
{
    if (S.isEmpty() || Regex.isEmpty())
        return QString();
    return GetRegexText(S, Compiled(Regex, Options));
}

QString TRegexUtility::GetRegexText(const QString& S, const TRegex& Regex)
{
    if (S.isEmpty() || Regex.CaptureCount() < 1)
        return QString();
    const QRegularExpressionMatch match = Regex.Match(S);
    return match.hasMatch() ? match.captured(1) : QString();
}

QStringList TRegexUtility::GetRegexTextList(const QString& S, const QString& Regex)
{
    QStringList result;
    if (S.isEmpty() || Regex.isEmpty())
        return result;
    const TRegex& compiled = Compiled(Regex, {});
    const QRegularExpressionMatch match = compiled.Match(S);
    if (!match.hasMatch())
        return result;
    for (int group = 1; group <= compiled.CaptureCount(); ++group)
        result.append(match.captured(group));
    return result;
}
