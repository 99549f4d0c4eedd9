#pragma once

#include <QStringView>

// Where words start and end as ICU's word break rules find them, with its
// dictionary for runs of Japanese (and Chinese, Thai...) text, which have no
// spaces between words: 本日の会議 is 本日 | の | 会議, not five words of
// one character each as Qt's own word boundaries give on this platform.
namespace WordBreaks {

// [Start, End): the word, run of blanks or punctuation that unit `at`
// belongs to. Each edge is a start of a character (CombiningMarks) or the
// text's end. Should ICU fail, the character at `at` alone.
struct TWord {
    qsizetype Start = 0;
    qsizetype End = 0;
};
TWord WordAt(QStringView text, qsizetype at);

} // namespace WordBreaks
