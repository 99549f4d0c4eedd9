/*
 * Picks the output path for each exported mail. The sequence strategy counts per folder and never
 * looks at the disk. The subject and body-parameter strategies first find a text and make it safe
 * as a file name. They then pass it to MakeUniqueFileName, which tries the base pattern and
 * otherwise numbered collision names, checking each with lstat. Counters live in the strategy
 * object and carry over between calls.
 */
#include "project/TSaveNameBase.h"

#include "project/Tsequencenumber.h"
#include "text/RegexUtility.h"
#include "text/StringUtility.h"

#include <QFile>

#include <climits>
#include <sys/stat.h>

namespace {

QString WithDelimiter(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The text a subject or a matched text gives as "<s>": characters Windows
// forbids replaced one for one, "." and ".." made full-width.
QString NameText(const QString& text)
{
    const QString safe = TFileUtils::GetUsingFileName(text);
    return safe.isEmpty() ? NoNameText : safe;
}

} // namespace

bool IsNameTaken(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString MakeUniqueFileName(const QString& folder, const QString& text, const QString& basePattern,
                           const QString& pattern, int digits, TCollisionCounters& counters)
{
    const QString dir = WithDelimiter(folder);
    // The base pattern is expanded with number 0 and one digit, so a free plain name costs no
    // counter.
    const QString first = dir + ExpandFittingNamePattern(basePattern, 0, 1, text);
    if (!IsNameTaken(first))
        return first;

    // Counters are keyed by folder exactly as passed, so "out" and "out/" count separately. A
    // text's counter is created at 1 on its first collision.
    auto& texts = counters[folder];
    auto counter = texts.find(text);
    if (counter == texts.end())
        counter = texts.emplace(text, 1).first;
    const QString collision = MakeCollisionPattern(pattern, basePattern);
    int number = counter->second;
    QString candidate;
    // Example: with candidates 1 and 2 taken, the loop returns the name for 3 and stores 4, so the
    // next collision for this text starts there.
    do {
        candidate = dir + ExpandFittingNamePattern(collision, number, digits, text);
        // At INT_MAX the loop stops without checking whether that last candidate is taken, so ++
        // never overflows.
        if (number == INT_MAX)
            break;
        ++number;
    } while (IsNameTaken(candidate));
    counter->second = number;
    return candidate;
}

QString FindParameterLiteral(const QString& parameter, const QString& body)
{
    if (parameter.isEmpty() || body.isEmpty())
        return QString();
    for (const QString& line : TUtility::SplitLine(body)) {
        if (line.startsWith(parameter))
            return line.mid(parameter.size());
    }
    return QString();
}

QString FindParameterRegex(const QString& parameter, const QString& body)
{
    QString text = TRegexUtility::GetRegexText(body, parameter, QRegularExpression::DotMatchesEverythingOption);
    // CR LF is replaced before lone CR and LF so that the pair gives one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

TSaveNameBase::~TSaveNameBase() = default;

TSaveNameSequence::TSaveNameSequence(const TSaveNameSequenceData* data) : FData(data) {}

TSaveNameSequence::~TSaveNameSequence() = default;

QString TSaveNameSequence::GetSaveName(const QString& folder, const QString&, const QString&)
{
    // try_emplace starts a new folder at 1 and leaves an existing counter as it is. The increment
    // stops at INT_MAX, so later names repeat that number.
    auto counter = FCounters.try_emplace(folder, 1).first;
    const int number = counter->second;
    if (counter->second < INT_MAX)
        ++counter->second;
    // The folder is prefixed as given, with no "/" added, so the caller's trailing "/" is required
    // here.
    return folder + ExpandNamePattern(FData->GetFormat(), number, FData->GetDigit(), QString());
}

TSaveNameSubject::TSaveNameSubject(const TSaveNameSubjectData* data) : FData(data) {}

TSaveNameSubject::~TSaveNameSubject() = default;

QString TSaveNameSubject::GetSaveName(const QString& folder, const QString& subject, const QString&)
{
    // An empty subject becomes NoNameText, so all unnamed mails in a folder share one collision
    // counter.
    return MakeUniqueFileName(folder, NameText(subject), FData->GetBaseFormat(), FData->GetFormat(), FData->GetDigit(),
                              FCounters);
}

TSaveNameMailParameter::TSaveNameMailParameter(const TSaveNameMailParameterData* data) : FData(data) {}

TSaveNameMailParameter::~TSaveNameMailParameter() = default;

QString TSaveNameMailParameter::GetSaveName(const QString& folder, const QString&, const QString& body)
{
    // Literal or regex search is chosen on every call, because the settings are read afresh each
    // time.
    const QString found = FData->GetUseRegexp() ? FindParameterRegex(FData->GetParameter(), body)
                                                : FindParameterLiteral(FData->GetParameter(), body);
    return MakeUniqueFileName(folder, NameText(found), FData->GetBaseFormat(), FData->GetFormat(),
                              FData->GetDigit(), FCounters);
}
