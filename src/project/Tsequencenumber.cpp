#include "project/Tsequencenumber.h"

#include "text/StringUtility.h"

#include <QStringList>

#include <algorithm>

QString FormatNameNumber(int number, int digits)
{
    digits = std::clamp(digits, 0, MaxNameDigits);
    // As printf's "%*.*d": the precision pads the digits, the sign stays in front.
    const qint64 value = number;
    QString text = QString::number(value < 0 ? -value : value).rightJustified(digits, u'0');
    if (value < 0)
        text.prepend(u'-');
    return text;
}

QString ExpandNamePattern(const QString& pattern, int number, int digits, const QString& text)
{
    QString name = pattern;
    if (name.contains(NumberToken))
        name.replace(NumberToken, FormatNameNumber(number, digits));
    // replace() never rescans what it inserted, so the text is taken as it is.
    name.replace(TextToken, text);
    return name;
}

QString ExpandFittingNamePattern(const QString& pattern, int number, int digits, const QString& text)
{
    QString name = pattern;
    if (name.contains(NumberToken))
        name.replace(NumberToken, FormatNameNumber(number, digits));
    if (!name.contains(TextToken))
        return name;

    // Linux refuses a component longer than 255 bytes where Windows allowed
    // 255 UTF-16 units, so about 85 Japanese characters are all that fit:
    // the text gives way, the numbers and the extension around it stay.
    qsizetype budget = MaxNameBytes;
    const qsizetype tokenBytes = TextToken.size();
    for (const QString& component : name.split(u'/')) {
        const qsizetype count = component.count(TextToken);
        if (count == 0)
            continue;
        const qsizetype fixed = TFileUtils::FileNameBytes(component) - count * tokenBytes;
        budget = std::min(budget, std::max<qsizetype>(0, (MaxNameBytes - fixed) / count));
    }
    QString fitted = text;
    if (TFileUtils::FileNameBytes(text) > budget)
        fitted = TFileUtils::CutFileNameToBytes(text, budget);
    name.replace(TextToken, fitted);
    return name;
}

QString InsertCollisionNumber(const QString& basePattern)
{
    const qsizetype dot = basePattern.lastIndexOf(u'.');
    if (dot < 0 || dot < basePattern.lastIndexOf(u'/'))
        return basePattern + CollisionSuffix;
    QString pattern = basePattern;
    return pattern.insert(dot, CollisionSuffix);
}

QString MakeCollisionPattern(const QString& pattern, const QString& basePattern)
{
    if (pattern.contains(NumberToken))
        return pattern;
    return InsertCollisionNumber(basePattern);
}
