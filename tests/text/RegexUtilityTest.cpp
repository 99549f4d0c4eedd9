/*
 * Tests TRegexUtility, which returns capture group 1 of the first match (GetRegexText) or every
 * group (GetRegexTextList), and empty results when nothing matches or the group is absent. A
 * pattern may be given as text, compiled and kept by the utility, or as a TRegex compiled once by
 * the caller. An invalid pattern raises Exception.
 */
#include "text/RegexUtility.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

// A text, a pattern with its options, and the group 1 text expected from them.
struct Row {
    const char* name;
    const char* text;
    const char* pattern;
    QRegularExpression::PatternOptions options;
    const char* expected;
};

// Empty results have several causes here: no match, a match without group 1, an optional group not
// taken, and empty text or pattern. The two line-break rows differ only in
// DotMatchesEverythingOption.
const Row kRows[] = {
    {"charset parameter, quoted", "text/plain; charset=\"iso-2022-jp\"", "charset=\"?([-_\\w]+)\"?", {},
     "iso-2022-jp"},
    {"charset parameter, bare", "text/plain; charset=shift_jis; format=flowed", "charset=\"?([-_\\w]+)\"?", {},
     "shift_jis"},
    {"no group 1 even though it matches", "charset=utf-8", "charset=utf-8", {}, ""},
    {"nothing matches", "text/plain", "charset=(\\w+)", {}, ""},
    {"empty text", "", "(.*)", {}, ""},
    {"empty pattern", "abc", "", {}, ""},
    {"optional group 1 not taken", "ab", "a(x)?b", {}, ""},
    {"body parameter across lines with the single-line option", "No: start\r\n12\r\nend",
     "start(.+)end", QRegularExpression::DotMatchesEverythingOption, "\r\n12\r\n"},
    {"dot stops at a line break without it", "No: start\r\n12\r\nend", "start(.+)end", {}, ""},
    {"first match only", "id=1 id=2", "id=(\\d)", {}, "1"},
};

TEST(RegexUtility, GetRegexTextGivesGroupOne)
{
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the compiled patterns kept
        for (const auto& row : kRows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(TRegexUtility::GetRegexText(QString::fromUtf8(row.text), QString::fromUtf8(row.pattern),
                                                  row.options),
                      QString::fromUtf8(row.expected));
        }
    }
}

TEST(RegexUtility, CompiledOnceByTheCaller)
{
    const TRegex charset(QStringLiteral("charset=\"?([-_\\w]+)\"?"));
    EXPECT_EQ(TRegexUtility::GetRegexText(QStringLiteral("charset=euc-jp"), charset), QStringLiteral("euc-jp"));
    // Empty text with a compiled pattern gives empty text, as with a pattern string.
    EXPECT_EQ(TRegexUtility::GetRegexText(QString(), charset), QString());
}

TEST(RegexUtility, GetRegexTextListGivesEveryGroup)
{
    EXPECT_EQ(TRegexUtility::GetRegexTextList(QStringLiteral("2014/11/23"), QStringLiteral("(\\d+)/(\\d+)/(\\d+)")),
              QStringList({QStringLiteral("2014"), QStringLiteral("11"), QStringLiteral("23")}));
    // No match gives an empty list, not a list of empty groups.
    EXPECT_TRUE(TRegexUtility::GetRegexTextList(QStringLiteral("abc"), QStringLiteral("(\\d)")).isEmpty());
    EXPECT_TRUE(TRegexUtility::GetRegexTextList(QString(), QStringLiteral("(\\d)")).isEmpty());
    EXPECT_TRUE(TRegexUtility::GetRegexTextList(QStringLiteral("abc"), QString()).isEmpty());
}

TEST(RegexUtility, InvalidPatternRaises)
{
    // An unclosed and an unopened parenthesis both raise, in either function.
    EXPECT_THROW(TRegexUtility::GetRegexText(QStringLiteral("abc"), QStringLiteral("(a")), Exception);
    EXPECT_THROW(TRegexUtility::GetRegexTextList(QStringLiteral("abc"), QStringLiteral("a)")), Exception);
}

// More patterns than the cache keeps still give the right groups.
TEST(RegexUtility, ManyPatternsStayCorrect)
{
    // Each of the 100 patterns is new, so every group must come from its own pattern even after
    // older ones are no longer kept.
    for (int i = 0; i < 100; ++i) {
        const QString pattern = QStringLiteral("k") + QString::number(i) + QStringLiteral("=(\\w+)");
        EXPECT_EQ(TRegexUtility::GetRegexText(QStringLiteral("k") + QString::number(i) + QStringLiteral("=v"), pattern),
                  QStringLiteral("v"));
    }
}

} // namespace
