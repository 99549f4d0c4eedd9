#pragma once

#include <QRegularExpression>
#include <QString>

// A regular expression compiled once (PCRE2), with "(*ANY)" put in front of
// the pattern so that any line break (CR, LF, CRLF and the Unicode ones) ends
// a line for "^", "$" and a dot, as mail text breaks lines every way.
// Copies share the compiled pattern.
class TRegex {
public:
    // Raises Exception with the compiler's message and the offset in Pattern
    // when Pattern is not a valid expression.
    explicit TRegex(const QString& Pattern, QRegularExpression::PatternOptions Options = {});

    QRegularExpressionMatch Match(const QString& Subject) const { return FExpression.match(Subject); }
    QRegularExpressionMatchIterator GlobalMatch(const QString& Subject) const
    {
        return FExpression.globalMatch(Subject);
    }
    // Number of capture groups of the pattern.
    int CaptureCount() const { return FExpression.captureCount(); }
    const QRegularExpression& Expression() const { return FExpression; }

private:
    QRegularExpression FExpression;
};
