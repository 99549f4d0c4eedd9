#pragma once

#include "platform/Regex.h"

#include <QString>
#include <QStringList>

class TRegexUtility {
public:
    TRegexUtility() = delete;

    // Capture group 1 of the first match of Regex in S; "" when S or Regex is
    // empty, nothing matches or the pattern has no group 1. Patterns are
    // compiled once and kept for the next call. Raises Exception for an
    // invalid pattern.
    static QString GetRegexText(const QString& S, const QString& Regex,
                                QRegularExpression::PatternOptions Options = {});
    // The same with an expression compiled by the caller.
    static QString GetRegexText(const QString& S, const TRegex& Regex);
    // Groups 1..n of the first match, in group order; empty when S or Regex is
    // empty or nothing matches. Raises Exception for an invalid pattern.
    static QStringList GetRegexTextList(const QString& S, const QString& Regex);
};
