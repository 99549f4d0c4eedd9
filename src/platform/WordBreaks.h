#pragma once

#include <QStringView>

#include <memory>

// [Start, End): a word, run of blanks or punctuation of a line.
struct TWord {
    qsizetype Start = 0;
    qsizetype End = 0;
};

// Where words start and end as ICU's word break rules find them, with its
// dictionary for runs of Japanese (and Chinese, Thai...) text, which have no
// spaces between words: 本日の会議 is 本日 | の | 会議, not five words of
// one character each as Qt's own word boundaries give on this platform.
// The one word rule of the program: a double click selects by it, and
// Ctrl+Left and Ctrl+Right step by it.
//
// Each question takes a line without its break, whole: ICU finds a word by
// the text around it, so a line folded for the screen is asked as one.
// Positions are units of that line. Each answer is a start of a character
// (CombiningMarks) or the line's end. A question costs ICU's work over a
// few thousand units around the position; in a run of Japanese, Chinese or
// Thai with no blank or punctuation for thousands of units, up to a few
// passes over the line. One ICU iterator, made at the first
// question and used for every other; not for two threads at once. Should
// ICU fail, the character at the position stands for the word.
class TWordBreaks {
public:
    TWordBreaks();
    ~TWordBreaks();
    TWordBreaks(TWordBreaks&&) noexcept;
    TWordBreaks& operator=(TWordBreaks&&) noexcept;

    // The word, run of blanks or punctuation that unit `at` (< size)
    // belongs to: any unit of a character, a surrogate's low half or a mark
    // included, gives that character's word.
    TWord WordAt(QStringView line, qsizetype at);

    // Where Ctrl+Right and Ctrl+Left stop from the character at `at`: the
    // nearest start of a word or of a run of punctuation after (before) it,
    // a run of blanks stepped over as editors do, else the line's end
    // (start).
    qsizetype NextWordStart(QStringView line, qsizetype at);
    qsizetype PreviousWordStart(QStringView line, qsizetype at);

private:
    struct TIcu;
    // The iterator, made at the first question; null when ICU fails.
    TIcu* Icu();
    // `question` asked of ICU about the character at `start` over windows
    // of the line until the answer is the whole line's; `fallback` when
    // ICU fails.
    template <typename TQuestion>
    TWord Ask(QStringView line, qsizetype start, TWord fallback, TQuestion question);
    std::unique_ptr<TIcu> FIcu;
};
