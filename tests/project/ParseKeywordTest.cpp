#include "project/ParseKeyword.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* Name;
    QString Phrase;
    QStringList Words;
};

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(ParseKeyword, SplitsPhrasesIntoWords)
{
    const Row rows[] = {
        {"blanks around and between words", S(u"  abc   def  "), {S(u"abc"), S(u"def")}},
        {"quoted word keeps its space", S(u"'abc def' ghi"), {S(u"abc def"), S(u"ghi")}},
        {"double quote works as the apostrophe does", S(u"\"abc def\" ghi"), {S(u"abc def"), S(u"ghi")}},
        {"unclosed quote runs to the end", S(u"'abc def"), {S(u"abc def")}},
        {"closing quote ends the word without a separator", S(u"'a b'c"), {S(u"a b"), S(u"c")}},
        {"quote inside an unquoted word is literal", S(u"ab'c"), {S(u"ab'c")}},
        {"the other quote inside a quoted word is literal", S(u"'a\"b'"), {S(u"a\"b")}},
        {"escaped own quote", S(u"'a\\'b'"), {S(u"a'b")}},
        {"escape still pending at the closing quote", S(u"'a\\b'"), {S(u"ab'")}},
        {"escape carries over into the next word", S(u"abc\\ 'x y'"), {S(u"abc"), S(u"x y'")}},
        {"backslash that starts a word is ordinary", S(u"\\x"), {S(u"\\x")}},
        {"doubled backslash gives one", S(u"a\\\\b"), {S(u"a\\b")}},
        {"empty quotes give no word", S(u"''"), {}},
        {"empty phrase", S(u""), {}},
        {"controls only", S(u"\t\r\n "), {}},
        {"ideographic space separates", S(u"a\u3000b"), {S(u"a"), S(u"b")}},
        {"ideographic space inside quotes is kept", S(u"\"a\u3000b\""), {S(u"a\u3000b")}},
        {"ideographic space at the ends is not trimmed but gives no word", S(u"\u3000a\u3000"), {S(u"a")}},
        {"tab between words is an ordinary character", S(u"a\tb"), {S(u"a\tb")}},
        {"controls at the ends are trimmed before quoting", S(u"\t'a '\r\n"), {S(u"a ")}},
        {"full-width letters and kana pass unchanged", S(u"\uFF41\uFF42 \u691C\u7D22"), {S(u"\uFF41\uFF42"), S(u"\u691C\u7D22")}},
        {"surrogate pair is kept whole", S(u"x\U0001F600y"), {S(u"x\U0001F600y")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ParseKeyword(row.Phrase), row.Words);
    }
}
