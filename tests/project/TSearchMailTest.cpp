/*
 * Tests TSearchMail, the search conditions: all-words, any-words, no-words, a place that chooses
 * which text of a mail is searched, and optional start and end dates. Each condition is checked
 * through IsMatch and GetSearchText against a mail view that ViewOf builds from raw lines; a place
 * outside 0 to PlaceCount - 1 throws domain_error from both. Tables of rows cover case folding of
 * full-width letters and sharp s, separators inside words, the text each place yields, folded
 * encoded header fields, inclusive date bounds in a fixed time zone, copies and place names, and
 * long bodies searched a window at a time.
 */
#include "project/TSearchMail.h"

#include "TestSupport.h"
#include "project/SearchFixturesSupport.h"
#include "project/TParsedMail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace SearchFixtures;

namespace {

// DomainError means both IsMatch and GetSearchText must throw domain_error.
enum class Expect { Match, NoMatch, DomainError };

// All, Any and No go to the three word setters; an empty one sets no condition of that kind.
struct ConditionRow {
    const char* Name;
    int Place;
    QString All;
    QString Any;
    QString No;
    Expect Result;
};

// Against FullMail (subject "xABCx DEF", From Taro, To hanako, Cc jiro, body
// "Hello ＡＢＣ straße", "検索", "けんさく").
const ConditionRow conditionRows[] = {
    {"no condition at all", 0, "", "", "", Expect::Match},
    {"case folded substrings in the subject", 2, "abc def", "", "", Expect::Match},
    {"one all-word missing", 2, "abc ghi", "", "", Expect::NoMatch},
    {"all-words in another order", 2, "def xabcx", "", "", Expect::Match},
    {"any-word that does not occur", 2, "", "zzz", "", Expect::NoMatch},
    {"one of the any-words occurs", 2, "", "zzz DEF", "", Expect::Match},
    {"no-word occurs", 2, "", "", "def", Expect::NoMatch},
    {"no-word absent", 2, "", "", "zzz", Expect::Match},
    {"all and any and no together", 0, "hello", "yyy taro", "spam", Expect::Match},
    {"full-width word matches full-width text in any case", 1, Text(u"\uFF41\uFF42\uFF43"), "", "", Expect::Match},
    {"half-width word does not match full-width text", 1, "hello abc", "", "", Expect::NoMatch},
    {"sharp s matches itself", 1, Text(u"stra\u00DFe"), "", "", Expect::Match},
    {"sharp s upper-cases to itself, never to SS", 1, "STRASSE", "", "", Expect::NoMatch},
    {"kanji word", 1, Text(u"\u691C\u7D22"), "", "", Expect::Match},
    {"kanji split by a separator are two words", 1, Text(u"\u691C\u3000\u7D22"), "", "", Expect::Match},
    {"a word of one letter, in any case", 3, "Y", "", "", Expect::Match},
    {"a word of one letter that is not there", 3, "q", "", "", Expect::NoMatch},
    {"a kanji alone that is not there", 1, Text(u"\u4E00"), "", "", Expect::NoMatch},
    {"hiragana word", 1, Text(u"\u3051\u3093\u3055\u304F"), "", "", Expect::Match},
    {"katakana is not folded to hiragana", 1, Text(u"\u30B1\u30F3\u30B5\u30AF"), "", "", Expect::NoMatch},
    {"body lines joined with CR LF", 1, Text(u"'stra\u00DFe\r\n\u691C'"), "", "", Expect::Match},
    {"header and body joined with one LF", 0, "'8bit\r\n\nhello'", "", "", Expect::Match},
    {"Cc under place 0", 0, "jiro", "", "", Expect::Match},
    {"Cc not under the body", 1, "jiro", "", "", Expect::NoMatch},
    {"Cc not under the subject", 2, "jiro", "", "", Expect::NoMatch},
    {"Cc not under the sender", 3, "jiro", "", "", Expect::NoMatch},
    {"Cc not under the recipients", 4, "jiro", "", "", Expect::NoMatch},
    {"Cc under the header lines", 5, "jiro", "", "", Expect::Match},
    {"body word under place 0", 0, "hello", "", "", Expect::Match},
    {"body word under the body", 1, "hello", "", "", Expect::Match},
    {"body word not under the header lines", 5, "hello", "", "", Expect::NoMatch},
    {"sender under place 3", 3, "taro yamada", "", "", Expect::Match},
    {"recipient not under place 3", 3, "hanako", "", "", Expect::NoMatch},
    {"recipient under place 4", 4, "hanako@", "", "", Expect::Match},
    {"subject under the header lines", 5, "subject: xabcx", "", "", Expect::Match},
    {"place 6 fails", 6, "hello", "", "", Expect::DomainError},
    {"place 6 fails without any word", 6, "", "", "", Expect::DomainError},
    {"place -1 fails", -1, "", "", "zzz", Expect::DomainError},
};

} // namespace

TEST(TSearchMail, WordsAndPlaces)
{
    // One view serves every row, since the conditions only read it.
    const auto view = ViewOf(FullMail());
    for (const ConditionRow& row : conditionRows) {
        SCOPED_TRACE(row.Name);
        TSearchMail conditions;
        conditions.SetKeyword(row.All);
        conditions.SetAnyWord(row.Any);
        conditions.SetNoWord(row.No);
        conditions.SetPlace(row.Place);
        // The message is compared exactly, spelling included.
        if (row.Result == Expect::DomainError) {
            try {
                conditions.IsMatch(*view);
                ADD_FAILURE() << "no exception";
            } catch (const std::domain_error& e) {
                EXPECT_STREQ(e.what(), "SearchPlage is out of range.");
            }
            // Checks that the place check is not left to IsMatch alone.
            EXPECT_THROW(conditions.GetSearchText(*view), std::domain_error);
            continue;
        }
        EXPECT_EQ(conditions.IsMatch(*view), row.Result == Expect::Match);
    }
}

namespace {

// Places lists every place that finds the word: always 0, the field's own place, and 5.
struct FoldedRow {
    const char* Name;
    const char* Field;  // raw header lines of one field, folded with "\n"
    const char16_t* Word;
    std::initializer_list<int> Places;  // the places that find it
};

// A long Japanese name or subject is written as encoded words on folded
// lines by every mail program: 会議 / の資料, 太郎 / 送信者, 宛先 / 太郎.
const FoldedRow foldedRows[] = {
    {"subject of UTF-8 B words on two lines",
     "Subject: =?UTF-8?B?5Lya6K2w?=\n =?UTF-8?B?44Gu6LOH5paZ?=", u"\u4F1A\u8B70\u306E\u8CC7\u6599",
     {0, 2, 5}},
    {"subject of ISO-2022-JP B words folded with a tab",
     "Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=\n\t=?ISO-2022-JP?B?GyRCJE47cU5BGyhC?=",
     u"\u4F1A\u8B70\u306E\u8CC7\u6599", {0, 2, 5}},
    {"subject of a UTF-8 Q word and an ISO-2022-JP word",
     "Subject: =?utf-8?q?=E4=BC=9A=E8=AD=B0?=\n =?iso-2022-jp?B?GyRCJE47cU5BGyhC?=",
     u"\u4F1A\u8B70\u306E\u8CC7\u6599", {0, 2, 5}},
    {"sender name of two words on two lines",
     "From: =?UTF-8?B?5aSq6YOO?=\n =?ISO-2022-JP?B?GyRCQXc/LjxUGyhC?= <taro@example.jp>",
     u"\u592A\u90CE\u9001\u4FE1\u8005", {0, 3, 5}},
    {"recipient name of two words on two lines",
     "To: =?ISO-2022-JP?B?GyRCMDhAaBsoQg==?=\n =?UTF-8?B?5aSq6YOO?= <a@example.jp>",
     u"\u5B9B\u5148\u592A\u90CE", {0, 4, 5}},
};

} // namespace

TEST(TSearchMail, FoldedFieldsAreFoundAsTheyRead)
{
    for (const FoldedRow& row : foldedRows) {
        // The Date line comes first, then the field's lines split at "\n", then a blank line and a
        // body.
        RawLines lines{QByteArray("Date: Sat, 1 Mar 2014 12:00:00 +0900")};
        lines += QByteArray(row.Field).split('\n');
        lines += RawLines{QByteArray(), QByteArray("body")};
        const auto view = ViewOf(lines);
        // The word has no space, so it is found only if the two encoded words are decoded and
        // joined without the folding white space between them, also under place 5.
        for (int place = 0; place < TSearchMail::PlaceCount; ++place) {
            SCOPED_TRACE(std::string(row.Name) + ", place " + std::to_string(place));
            TSearchMail conditions;
            conditions.SetKeyword(Text(row.Word));
            conditions.SetPlace(place);
            const bool found = std::find(row.Places.begin(), row.Places.end(), place) != row.Places.end();
            EXPECT_EQ(conditions.IsMatch(*view), found);
        }
    }
}

TEST(TSearchMail, DateBoundsAreInclusive)
{
    // The zone holds for this test's scope; another zone would shift every bound below.
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    const auto dated = ViewOf(FullMail());
    const auto undated = ViewOf(MailWithoutDate());
    const TDateTime mailDate = dated->GetDate();
    ASSERT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", mailDate), "2014/11/23 09:05:00.000");

    struct Row {
        const char* Name;
        bool StartOn;
        TDateTime Start;
        bool EndOn;
        TDateTime End;
        bool Dated;     // FullMail, else MailWithoutDate
        bool Expected;
    };
    // Midnight at the start of the mail's day.
    const TDateTime day = TDateTime::EncodeDate(2014, 11, 23);
    // An undated mail counts as day 0: a 2014 start refuses it, a 2014 end alone admits it, a
    // start at day 0 admits it because bounds are inclusive, and an end at -1.0 refuses it;
    // disabled bounds are ignored even when the start lies after the end.
    const Row rows[] = {
        {"start equal to the mail's date", true, mailDate, false, TDateTime(), true, true},
        {"end equal to the mail's date", false, TDateTime(), true, mailDate, true, true},
        {"start one millisecond later", true, At(2014, 11, 23, 9, 5, 0, 1), false, TDateTime(), true, false},
        {"end one millisecond earlier", false, TDateTime(), true, At(2014, 11, 23, 9, 4, 59, 999), true, false},
        {"start at midnight of its day", true, day, false, TDateTime(), true, true},
        {"end at the end of the day before", false, TDateTime(), true, At(2014, 11, 22, 23, 59, 59, 999), true, false},
        {"both bounds around it", true, day, true, At(2014, 11, 23, 23, 59, 59, 999), true, true},
        {"bounds set but disabled", false, At(2015, 1, 1, 0, 0, 0), false, At(2013, 1, 1, 0, 0, 0), true, true},
        {"no date against a start bound", true, TDateTime::EncodeDate(2014, 1, 1), false, TDateTime(), false, false},
        {"no date against an end bound alone", false, TDateTime(), true, TDateTime::EncodeDate(2014, 1, 1), false, true},
        {"no date is day 0, inside a start bound at day 0", true, TDateTime(), false, TDateTime(), false, true},
        {"no date against an end bound before day 0", false, TDateTime(), true, TDateTime(-1.0), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TSearchMail conditions;
        conditions.SetStartDate(row.StartOn, row.Start);
        conditions.SetEndDate(row.EndOn, row.End);
        EXPECT_EQ(conditions.IsMatch(row.Dated ? *dated : *undated), row.Expected);
    }
}

TEST(TSearchMail, SearchTextOfEachPlace)
{
    const auto view = ViewOf(FullMail());
    // The header text ends with CR LF, and place 0 adds one LF before the body.
    const QString header = view->GetHeaderLines();
    const QString body = view->GetBody();
    ASSERT_TRUE(header.endsWith("\r\n"));
    // Indexed by place: 0 header, LF and body; 1 body; 2 subject; 3 From; 4 To; 5 header lines.
    const QString expected[] = {header + u'\n' + body, body, view->GetSubject(), view->GetFrom(), view->GetTo(), header};
    for (int place = 0; place < TSearchMail::PlaceCount; ++place) {
        SCOPED_TRACE(place);
        TSearchMail conditions;
        conditions.SetPlace(place);
        EXPECT_EQ(conditions.GetSearchText(*view), expected[place]);
    }
    // The subject comes back in its own case; folding happens only when matching.
    EXPECT_EQ(expected[2], "xABCx DEF");
}

TEST(TSearchMail, DefaultsCopiesAndPlaceNames)
{
    // Place 0, no words and no dates: both the dated and the undated mail match.
    TSearchMail conditions;
    EXPECT_EQ(conditions.GetPlace(), 0);
    EXPECT_TRUE(conditions.GetKeywords().isEmpty());
    EXPECT_TRUE(conditions.IsMatch(*ViewOf(FullMail())));
    EXPECT_TRUE(conditions.IsMatch(*ViewOf(MailWithoutDate())));

    // The quotes make "a b" one word, so the keywords are "a b" and "c".
    conditions.SetKeyword("'a b' c");
    // Changing the copy leaves the original's words as they were.
    TSearchMail copy(conditions);
    copy.SetKeyword("zzz");
    EXPECT_EQ(conditions.GetKeywords(), (QStringList{"a b", "c"}));
    EXPECT_EQ(copy.GetKeywords(), QStringList{"zzz"});
    TSearchMail assigned;
    // The assignment is taken before the copy gains its no-word, so only the copy refuses a mail
    // saying hello.
    assigned = copy;
    copy.SetNoWord("hello");
    EXPECT_TRUE(assigned.IsMatch(*ViewOf(SimpleMail("zzz", "hello"))));
    EXPECT_FALSE(copy.IsMatch(*ViewOf(SimpleMail("zzz", "hello"))));

    // The names come in place order, one for each of the PlaceCount places.
    const std::vector<QString> names = TSearchMail::GetPlaceNames();
    const std::vector<QString> expectedNames = {Text(u"本文＋ヘッダ"), Text(u"本文のみ"), Text(u"件名のみ"),
                                                Text(u"送信者のみ"), Text(u"宛先のみ"), Text(u"ヘッダのみ")};
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(int(names.size()), TSearchMail::PlaceCount);
}

// The search leaves U+3000..U+9FFF as they are instead of asking the case
// table of each: the table must say the same for every one of them.
TEST(TSearchMail, CaselessRangeIsItsOwnUpperCase)
{
    // Covers 0x3000 to 0x9FFF, stopping with the first code unit that changes.
    for (char32_t u = 0x3000; u < 0xA000; ++u)
        ASSERT_EQ(QChar(char16_t(u)).toUpper().unicode(), char16_t(u)) << std::hex << unsigned(u);
}

// A long text is upper-cased and searched a window at a time: a word is
// found wherever it stands, across the edge of one window and the next
// too, and a no-word there still refuses the mail. The body is one line of
// 200,000 letters with the word written in mixed case at the place given.
TEST(TSearchMail, WordsAcrossTheWindowsOfALongBodyAreFound)
{
    struct Row {
        const char* Name;
        qsizetype At;  // where the word starts in the body
    };
    // Windows are 65536 units: the word ends at 65535, starts at 65531 or 65535 across the edge,
    // starts at 65536, spans the second edge at 131069, or ends the body at 199994.
    const Row rows[] = {
        {"at the very start", 0},
        {"ends at the first window's edge", 65536 - 6},
        {"one unit over the first edge", 65536 - 5},
        {"all but one unit over the first edge", 65536 - 1},
        {"starts at the first edge", 65536},
        {"over the second edge", 2 * 65536 - 3},
        {"ends the body", 200000 - 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Every other unit is 'x', so only the placed word can match.
        QByteArray body(200000, 'x');
        body.replace(row.At, 6, "NeeDle");
        const auto view = ViewOf({"Subject: long", "", body});
        TSearchMail all;
        all.SetPlace(TSearchMail::PlaceBody);
        all.SetKeyword(QStringLiteral("needle"));
        EXPECT_TRUE(all.IsMatch(*view));
        TSearchMail any;
        any.SetPlace(TSearchMail::PlaceHeaderAndBody);
        any.SetAnyWord(QStringLiteral("absent NEEDLE"));
        EXPECT_TRUE(any.IsMatch(*view));
        TSearchMail none;
        none.SetPlace(TSearchMail::PlaceBody);
        // "x" occurs everywhere, so only the no-word can refuse the mail.
        none.SetKeyword(QStringLiteral("x"));
        none.SetNoWord(QStringLiteral("needle"));
        EXPECT_FALSE(none.IsMatch(*view));
        TSearchMail missing;
        missing.SetPlace(TSearchMail::PlaceBody);
        // The unit after the word is always 'x' or the end, so "needles" must find nothing at any
        // edge.
        missing.SetKeyword(QStringLiteral("needles"));
        EXPECT_FALSE(missing.IsMatch(*view));
    }
}
