/*
 * Checks ParseKeyword against a table of phrases and the exact word list each must give. The rows
 * cover blanks, both quote marks, backslash escapes, empty input, control characters, the
 * ideographic space and non-ASCII text. Each row is checked in turn under a trace of its name, so
 * a failure names the row it came from.
 */
#include "project/ParseKeyword.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One case. Name labels the row in failure output, Phrase is the input, and Words is the expected
// list, order included. An empty list means the phrase gives no word at all.
struct Row {
    const char* Name;
    QString Phrase;
    QStringList Words;
};

} // namespace

TEST(ParseKeyword, SplitsPhrasesIntoWords)
{
    const Row rows[] = {
        {"blanks around and between words", Text(u"  abc   def  "), {Text(u"abc"), Text(u"def")}},
        {"quoted word keeps its space", Text(u"'abc def' ghi"), {Text(u"abc def"), Text(u"ghi")}},
        {"double quote works as the apostrophe does", Text(u"\"abc def\" ghi"), {Text(u"abc def"), Text(u"ghi")}},
        {"unclosed quote runs to the end", Text(u"'abc def"), {Text(u"abc def")}},
        {"closing quote ends the word without a separator", Text(u"'a b'c"), {Text(u"a b"), Text(u"c")}},
        {"quote inside an unquoted word is literal", Text(u"ab'c"), {Text(u"ab'c")}},
        {"the other quote inside a quoted word is literal", Text(u"'a\"b'"), {Text(u"a\"b")}},
        {"escaped own quote", Text(u"'a\\'b'"), {Text(u"a'b")}},
        {"escape still pending at the closing quote", Text(u"'a\\b'"), {Text(u"ab'")}},
        {"escape carries over into the next word", Text(u"abc\\ 'x y'"), {Text(u"abc"), Text(u"x y'")}},
        {"backslash that starts a word is ordinary", Text(u"\\x"), {Text(u"\\x")}},
        {"doubled backslash gives one", Text(u"a\\\\b"), {Text(u"a\\b")}},
        {"empty quotes give no word", Text(u"''"), {}},
        {"empty phrase", Text(u""), {}},
        {"controls only", Text(u"\t\r\n "), {}},
        {"ideographic space separates", Text(u"a\u3000b"), {Text(u"a"), Text(u"b")}},
        {"ideographic space inside quotes is kept", Text(u"\"a\u3000b\""), {Text(u"a\u3000b")}},
        {"ideographic space at the ends is not trimmed but gives no word", Text(u"\u3000a\u3000"), {Text(u"a")}},
        {"tab between words is an ordinary character", Text(u"a\tb"), {Text(u"a\tb")}},
        {"controls at the ends are trimmed before quoting", Text(u"\t'a '\r\n"), {Text(u"a ")}},
        {"full-width letters and kana pass unchanged", Text(u"\uFF41\uFF42 \u691C\u7D22"),
         {Text(u"\uFF41\uFF42"), Text(u"\u691C\u7D22")}},
        {"surrogate pair is kept whole", Text(u"x\U0001F600y"), {Text(u"x\U0001F600y")}},
    };
    for (const Row& row : rows) {
        // The trace lasts for one pass of the loop, so a row's name never tags the failures of a
        // later row.
        SCOPED_TRACE(row.Name);
        // EXPECT rather than ASSERT lets the remaining rows still run after a mismatch.
        EXPECT_EQ(ParseKeyword(row.Phrase), row.Words);
    }
}
