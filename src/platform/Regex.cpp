/*
 * Prepends "(*ANY)" to the pattern, turns a failed compile into an Exception and optimizes a valid
 * expression at once.
 */
#include "platform/Regex.h"

#include "platform/Exception.h"

namespace {

const QString kAnyNewline = QStringLiteral("(*ANY)");

} // namespace

TRegex::TRegex(const QString& Pattern, QRegularExpression::PatternOptions Options)
    : FExpression(kAnyNewline + Pattern, Options)
{
    if (!FExpression.isValid()) {
        // The offset the user sees counts in the pattern as typed.
        const qsizetype offset = qMax<qsizetype>(0, FExpression.patternErrorOffset() - kAnyNewline.size());
        throw Exception(QStringLiteral("正規表現のエラー (位置 ") + QString::number(offset) + QStringLiteral("): ")
                        + FExpression.errorString());
    }
    FExpression.optimize();
}
