#include "project/ParseKeyword.h"

#include "platform/TrimControl.h"

namespace {

constexpr char16_t Space = u' ';
constexpr char16_t IdeographicSpace = u'\u3000';
constexpr char16_t Backslash = u'\\';

bool IsSeparator(char16_t c)
{
    return c == Space || c == IdeographicSpace;
}

bool IsQuote(char16_t c)
{
    return c == u'"' || c == u'\'';
}

} // namespace

QStringList ParseKeyword(const QString& phrase)
{
    // Only characters up to U+0020 are trimmed: an ideographic space at the
    // ends is a separator and simply yields no word.
    const QString trimmed = TrimControl(phrase);

    QStringList words;
    QString word;
    bool inWord = false;
    char16_t quote = 0;  // 0: the current word is not quoted
    // The escape survives the end of a word on purpose: the search box has
    // always behaved so, and saved projects rely on the same split.
    bool escaped = false;

    const auto endWord = [&] {
        if (!word.isEmpty())
            words.append(word);
        word.clear();
        quote = 0;
        inWord = false;
    };

    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (!inWord) {
            if (IsSeparator(c))
                continue;
            inWord = true;
            if (IsQuote(c))
                quote = c;
            else
                word.append(QChar(c));
            continue;
        }
        if (IsSeparator(c) && quote == 0) {
            endWord();
        } else if (IsSeparator(c)) {
            word.append(QChar(c));
        } else if (quote != 0 && c == quote) {
            const bool literal = escaped;
            escaped = false;
            if (literal)
                word.append(QChar(c));
            else
                endWord();
        } else if (c == Backslash) {
            if (escaped)
                word.append(QChar(c));
            escaped = !escaped;
        } else {
            word.append(QChar(c));
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}
