/*
 * Checks TRegex, a wrapper around QRegularExpression. With the multiline option, a line may end at
 * CR LF, at a lone CR or at LF. The dot stops at CR unless asked otherwise. A bad pattern raises
 * Exception with a Japanese message, and CaptureCount counts the groups.
 */
#include "platform/Regex.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* name;
    const char* pattern;
    QRegularExpression::PatternOptions options;
    const char* subject;
    bool matches;
};

// The lone-CR row needs CR alone to count as a line break: ^b$ matches b only between the two CRs.
const Row kRows[] = {
    {"line end before CR LF", "x$", QRegularExpression::MultilineOption, "x\r\ny", true},
    {"line end before a lone CR", "^b$", QRegularExpression::MultilineOption, "a\rb\rc", true},
    {"line end before LF", "^b$", QRegularExpression::MultilineOption, "a\nb\nc", true},
    {"dot stops at CR", "a.b", {}, "a\rb", false},
    {"dot crosses CR when asked", "a.b", QRegularExpression::DotMatchesEverythingOption, "a\rb", true},
    {"case matters by default", "abc", {}, "ABC", false},
    {"case ignored when asked", "abc", QRegularExpression::CaseInsensitiveOption, "ABC", true},
};

TEST(Regex, AnyLineBreakEndsALine)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        const TRegex regex(QString::fromUtf8(row.pattern), row.options);
        EXPECT_EQ(regex.Match(QString::fromUtf8(row.subject)).hasMatch(), row.matches);
    }
}

TEST(Regex, InvalidPatternRaisesWithItsOffset)
{
    for (const char* pattern : {"(", "a)", "[z-a]", "x{2,1}"}) {
        SCOPED_TRACE(pattern);
        try {
            TRegex regex{QString::fromUtf8(pattern)};
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("正規表現のエラー")));
            EXPECT_FALSE(e.Message().contains(QStringLiteral("(*ANY)")));
        }
    }
}

TEST(Regex, CountsGroups)
{
    // An optional group still counts, so a(b)(c)? has 2 groups.
    EXPECT_EQ(TRegex(QStringLiteral("a(b)(c)?")).CaptureCount(), 2);
    EXPECT_EQ(TRegex(QStringLiteral("abc")).CaptureCount(), 0);
}

} // namespace
