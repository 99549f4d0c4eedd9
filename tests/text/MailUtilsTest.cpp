/*
 * Checks the mail helpers of TMailUtils through tables of named rows, each run under SCOPED_TRACE
 * so a failure names its case. Address rows feed one header text to both GetMailAddress and
 * GetMailName, so the two extractors must agree on which address a name belongs to. Date rows
 * compare through Shown, a fixed text rendering, and a null expected text marks a row that must
 * throw. Header encoding rows either compare the exact output or, where the split point matters,
 * decode every encoded word back and check its size limit.
 */
#include "text/MailUtils.h"

#include "TestSupport.h"
#include "platform/Exception.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// Renders a date with one fixed pattern so that date rows compare as plain text; nn is the minutes
// here, as the general-form row shows (10:20 renders as 10:20:00).
QString Shown(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), value);
}

// One header value with the address and the display name expected from it; an empty expected
// string means the extractor finds nothing.
struct AddressRow {
    const char* name;
    const char16_t* value;
    const char16_t* address;  // GetMailAddress
    const char16_t* display;  // GetMailName
};

// Rows cover where a name may sit (before the brackets, in quotes, in a trailing comment), which
// one wins when several could apply, and text without a valid address. When no address is found
// the name is empty too, as the last three rows show. In the two-line row the name keeps the CR
// LF, because everything before the first bracketed address counts as the name.
const AddressRow kAddresses[] = {
    {"bare address has no name", u"taro@example.jp", u"taro@example.jp", u""},
    {"address in angle brackets only", u"<taro@example.jp>", u"taro@example.jp", u""},
    {"quoted display name", u"\"Yamada Taro\" <taro@example.jp>", u"taro@example.jp", u"Yamada Taro"},
    {"plain display name", u"Taro Yamada <taro@example.jp>", u"taro@example.jp", u"Taro Yamada"},
    {"no blank before the bracket", u"Taro<taro@example.jp>", u"taro@example.jp", u"Taro"},
    {"Japanese display name",
     u"\u5C71\u7530\u592A\u90CE <yamada@example.jp>", u"yamada@example.jp", u"\u5C71\u7530\u592A\u90CE"},
    {"old comment form after the address", u"taro@example.jp (Taro Yamada)", u"taro@example.jp",
     u"Taro Yamada"},
    {"empty comment gives no name", u"taro@example.jp ()", u"taro@example.jp", u""},
    {"name before wins over a comment", u"Taro <taro@example.jp> (other)", u"taro@example.jp", u"Taro"},
    {"address twice: the name before the first one", u"Taro taro@example.jp <taro@example.jp>",
     u"taro@example.jp", u"Taro"},
    {"empty quotes give no name", u"\"\" <taro@example.jp>", u"taro@example.jp", u""},
    {"first of a list", u"A <a@example.jp>, B <b@example.jp>", u"a@example.jp", u"A"},
    {"first line without address, second with one", u"Undisclosed recipients\r\nB <b@example.jp>",
     u"b@example.jp", u"Undisclosed recipients\r\nB"},
    {"quoted local part keeps its quotes", u"\"taro.y\"@example.jp", u"\"taro.y\"@example.jp", u""},
    {"domain may end in a dot as matched", u"taro@example.", u"taro@example.", u""},
    {"domain must begin with a letter or digit", u"taro@-example.jp", u"", u""},
    {"no address at all", u"Taro Yamada", u"", u""},
    {"empty", u"", u"", u""},
};

TEST(MailUtils, AddressAndDisplayName)
{
    for (const AddressRow& row : kAddresses) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TMailUtils::GetMailAddress(Text(row.value)), Text(row.address));
        EXPECT_EQ(TMailUtils::GetMailName(Text(row.value)), Text(row.display));
    }
}

TEST(MailUtils, EveryAddressOnceInOrder)
{
    // The list starts with an address already in it: GetMailAddressAll appends to the list instead
    // of replacing it, and skips an address the list already holds.
    QStringList list{QStringLiteral("kept@example.jp")};
    TMailUtils::GetMailAddressAll(
        QStringLiteral("A <a@example.jp>, B <b@example.jp>,\r\n again <A@EXAMPLE.JP>, kept@example.jp"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept@example.jp"), QStringLiteral("a@example.jp"),
                                 QStringLiteral("b@example.jp")}));
}

// A candidate string and whether IsMailAddress must accept it as a whole.
struct IsAddressRow {
    const char* name;
    const char16_t* value;
    bool expected;
};

// The whole text must be the address: a blank before or after it, a display name, a second at sign
// or a non-ASCII local part rejects it, while every symbol in the second row is allowed in the
// local part, and hyphens and digits in the domain.
const IsAddressRow kIsAddress[] = {
    {"plain", u"taro@example.jp", true},
    {"every allowed local character", u"a.b+c_d-e!#$%&*/=?^{|}~@mail-1.example.jp", true},
    {"blank before the local part", u" taro@example.jp", false},
    {"blank after the domain", u"taro@example.jp ", false},
    {"no at sign", u"taro.example.jp", false},
    {"at sign first", u"@example.jp", false},
    {"at sign last", u"taro@", false},
    {"second at sign", u"a@b@example.jp", false},
    {"display name form", u"Taro <taro@example.jp>", false},
    {"Japanese local part", u"\u305F\u308D@example.jp", false},
    {"empty", u"", false},
    {"blanks only", u"   ", false},
};

TEST(MailUtils, IsMailAddress)
{
    for (const IsAddressRow& row : kIsAddress) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TMailUtils::IsMailAddress(Text(row.value)), row.expected);
    }
}

// Offsets move each time to Tokyo's +0900: 00:00 +0000 plus nine hours gives 09:00, and 19:00
// -0500 plus fourteen hours gives 09:00 on the next day.
struct DateRow {
    const char* name;
    const char* text;
    const char* expected;  // nullptr: raises
};

// CTest runs this under TZ=Asia/Tokyo.
const DateRow kDates[] = {
    {"empty text is date 0", "", "1899/12/30 00:00:00"},
    {"zone of Japan", "Tue, 01 Jan 2013 09:00:00 +0900", "2013/01/01 09:00:00"},
    {"UTC to local time", "Tue, 01 Jan 2013 00:00:00 +0000", "2013/01/01 09:00:00"},
    {"western zone", "Mon, 31 Dec 2012 19:00:00 -0500", "2013/01/01 09:00:00"},
    {"no zone is UTC", "Tue, 01 Jan 2013 00:00:00", "2013/01/01 09:00:00"},
    {"zone only in a comment", "1 Jan 2013 09:00 (JST)", "2013/01/01 09:00:00"},
    {"general form", "2013/01/01 10:20", "2013/01/01 10:20:00"},
    {"the text 0", "0", nullptr},
    {"no date", "not a date", nullptr},
};

TEST(MailUtils, ConvertDateTime)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    for (const DateRow& row : kDates) {
        SCOPED_TRACE(row.name);
        const QString text = QString::fromLatin1(row.text);
        // Rows with an expected text compare the rendering; a row without one must throw
        // Exception.
        if (row.expected)
            EXPECT_EQ(Shown(TMailUtils::ConvertDateTime(text)), QString::fromLatin1(row.expected));
        else
            EXPECT_THROW(TMailUtils::ConvertDateTime(text), Exception);
    }
    // A null QString is treated like the empty row: the raw value is 0, the date Shown renders as
    // 1899/12/30 00:00:00.
    EXPECT_EQ(TMailUtils::ConvertDateTime(QString()).Value(), 0.0);
}

// This parser also takes a numeric month with the day first ("2 1 2013" is 2 January). An offset
// shifts the time to +0900: 09:00 -0100 is 10:00 UTC, so 19:00 local; 09:00 +0100 is 08:00 UTC, so
// 17:00. Unlike ConvertDateTime, empty text throws here, and an offset whose digits do not convert
// is ignored.
const DateRow kRfc2822Dates[] = {
    {"Internet date first", "Tue, 01 Jan 2013 00:00:00 +0000", "2013/01/01 09:00:00"},
    {"numeric month, zone of Japan", "1 1 2013 09:00:00 +0900", "2013/01/01 09:00:00"},
    {"numeric month, western zone moves to UTC+9", "1 1 2013 09:00:00 -0100", "2013/01/01 19:00:00"},
    {"numeric month, eastern zone", "Tue, 1 1 2013 09:00:00 +0100", "2013/01/01 17:00:00"},
    {"zone digits that do not convert: no shift", "1 1 2013 09:00:00 +09xx", "2013/01/01 09:00:00"},
    {"no zone: no shift", "2 1 2013 09:00:00", "2013/01/02 09:00:00"},
    {"empty", "", nullptr},
    {"no date", "garbage in", nullptr},
};

TEST(MailUtils, ConvertDateTimeRfc2822)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    for (const DateRow& row : kRfc2822Dates) {
        SCOPED_TRACE(row.name);
        const QString text = QString::fromLatin1(row.text);
        if (row.expected) {
            EXPECT_EQ(Shown(TMailUtils::ConvertDateTime_RFC2822(text)), QString::fromLatin1(row.expected));
            continue;
        }
        // EXPECT_THROW cannot look at the message, so the exception is caught by hand to compare
        // it: the code E0313, the rejected text in double quotes, then a fixed suffix.
        try {
            (void)TMailUtils::ConvertDateTime_RFC2822(text);
            // Reached only when the call returns normally; an exception of another type escapes
            // the loop and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("E0313:\"") + text +
                                       QString::fromUtf16(u"\" \u306F\u65E5\u4ED8\u307E\u305F\u306F"
                                                          u"\u6642\u523B\u3067\u306F\u3042\u308A\u307E\u305B\u3093"));
        }
    }
}

TEST(MailUtils, DateToStrRfc2822AlwaysNamesJapan)
{
    struct Row {
        const char* name;
        TDateTime value;
        const char* expected;
    };
    // Every row shows the day unpadded, the time with two digits per field and the +0900 (JST)
    // suffix; date 0 falls on Saturday 30 Dec 1899.
    const Row rows[] = {
        {"a Tuesday, unpadded day", TDateTime::Encode({2013, 1, 1, 9, 5, 7, 0}),
         "Tue, 1 Jan 2013 09:05:07 +0900 (JST)"},
        {"a Sunday in November", TDateTime::Encode({2014, 11, 23, 23, 59, 59, 0}),
         "Sun, 23 Nov 2014 23:59:59 +0900 (JST)"},
        {"a Saturday, date 0", TDateTime(0), "Sat, 30 Dec 1899 00:00:00 +0900 (JST)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TMailUtils::DateToStrRFC2822(row.value), QString::fromLatin1(row.expected));
    }
}

TEST(MailUtils, MappingFixesOfJisText)
{
    // WAVE DASH (JIS X 0208 1-33) against FULLWIDTH TILDE (its CP932 form).
    EXPECT_EQ(TMailUtils::ToBodyStringArray({Text(u"a\u301Cb"), Text(u"\u2212")}),
              (QStringList{Text(u"a\uFF5Eb"), Text(u"\uFF0D")}));
    // ConvertJis maps the other way, from the CP932 forms back to the JIS ones, so it undoes what
    // ToBodyStringArray did above.
    EXPECT_EQ(TMailUtils::ConvertJis(Text(u"\uFF5E\uFF0D")), Text(u"\u301C\u2212"));
    // ConvertCharSet applies the JIS mapping for code page 50220 only; with 932 the full-width
    // tilde is kept.
    EXPECT_EQ(TMailUtils::ConvertCharSet(Text(u"\uFF5E"), 50220), Text(u"\u301C"));
    EXPECT_EQ(TMailUtils::ConvertCharSet(Text(u"\uFF5E"), 932), Text(u"\uFF5E"));
}

struct EncodeRow {
    const char* name;
    QString text;
    quint16 codePage;
    const char* expected;  // nullptr: checked by decoding (see below)
};

// Text of letters, digits and the symbols in the second row comes back unchanged; one blank forces
// encoding. U+3042 is three UTF-8 bytes: nineteen make 57 bytes, exactly 76 base64 characters,
// while twenty need 80, so a second word starts. Each emoji is four bytes, so fourteen fit a word
// (56 bytes, 76 characters). The emoji row builds 30 single units and replaces each, because
// QString(n, QChar) repeats only one unit.
const EncodeRow kEncodes[] = {
    {"empty", QString(), 65001, ""},
    {"header-safe text unchanged", QStringLiteral("Re_Subject-1=?"), 65001, "Re_Subject-1=?"},
    {"a blank makes it encoded", QStringLiteral("Hello World"), 65001, "=?UTF-8?B?SGVsbG8gV29ybGQ=?="},
    // テスト as ISO-2022-JP bytes 1B 24 42 25 46 25 39 25 48 1B 28 42.
    {"Japanese in ISO-2022-JP", Text(u"\u30C6\u30B9\u30C8"), 50220, "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="},
    {"nineteen kana fill one word", QString(19, QChar(0x3042)), 65001, nullptr},
    {"the twentieth starts a word of its own", QString(20, QChar(0x3042)), 65001, nullptr},
    {"long mixed text", QString(40, QChar(0x3042)) + QStringLiteral(" and more text"), 65001, nullptr},
    {"surrogate pairs are never split", QString(30, QChar(0xD83D)).replace(QChar(0xD83D), Text(u"\U0001F600")),
     65001, nullptr},
};

// The words of an encoded header: each "=?UTF-8?B?...?=" with at most 76
// characters of base64, the second and later after CR LF and a space.
QStringList EncodedWords(const QString& encoded)
{
    // Splitting on CR LF gives one entry per word; every later entry must begin with the single
    // blank of a folded line, which is removed so that each entry starts with =?.
    QStringList words = encoded.split(QStringLiteral("\r\n"));
    for (int i = 1; i < words.size(); ++i) {
        EXPECT_TRUE(words[i].startsWith(u' ')) << "word " << i;
        words[i].remove(0, 1);
    }
    return words;
}

TEST(MailUtils, B64HeaderEncode)
{
    for (const EncodeRow& row : kEncodes) {
        SCOPED_TRACE(row.name);
        const QString encoded = TMailUtils::B64HeaderEncode(row.text, row.codePage);
        if (row.expected) {
            EXPECT_EQ(encoded, QString::fromLatin1(row.expected));
            continue;
        }
        QString decoded;
        const QStringList words = EncodedWords(encoded);
        for (const QString& word : words) {
            // ASSERT ends the test at a malformed word, since the slicing below assumes the prefix
            // and suffix are there.
            ASSERT_TRUE(word.startsWith(QStringLiteral("=?UTF-8?B?")) && word.endsWith(QStringLiteral("?=")))
                << word.toStdString();
            // Skips the ten characters of =?UTF-8?B? and drops the two of ?=, leaving the base64
            // payload.
            const QString base64 = word.sliced(10, word.size() - 12);
            EXPECT_LE(base64.size(), 76);
            // Every word decodes on its own: nothing split inside a character.
            const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
            const QString text = QString::fromUtf8(bytes);
            // A word cut inside a UTF-8 sequence decodes to replacement characters and re-encodes
            // to different bytes, so either check catches a split character.
            EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << word.toStdString();
            EXPECT_EQ(text.toUtf8(), bytes);
            decoded += text;
        }
        // Joined in order, the words must give back the whole input.
        EXPECT_EQ(decoded, row.text);
        // A word holds as many characters as fit: joining two neighbours
        // would go past one line.
        for (int i = 0; i + 1 < words.size(); ++i) {
            const QString next = QString::fromUtf8(
                QByteArray::fromBase64(words[i + 1].sliced(10, words[i + 1].size() - 12).toLatin1()));
            const QString first = QString::fromUtf8(
                QByteArray::fromBase64(words[i].sliced(10, words[i].size() - 12).toLatin1()));
            // Adds the next whole character, two units when it is a surrogate pair, so the check
            // measures what the encoder could have put into the earlier word.
            const qsizetype step = next[0].isHighSurrogate() ? 2 : 1;
            EXPECT_GT((first + next.left(step)).toUtf8().toBase64().size(), 76);
        }
    }
    // Pins the 19/20 boundary directly: twenty kana must make exactly two words.
    EXPECT_EQ(EncodedWords(TMailUtils::B64HeaderEncode(QString(20, QChar(0x3042)), 65001)).size(), 2);
}

TEST(MailUtils, GenerateMessageId)
{
    struct Row {
        const char* name;
        const char* address;
        int sequence;
        const char* expected;
    };
    // The date gives the first seventeen digits, year to second and then the milliseconds padded
    // to three digits (6 becomes 006).
    const TDateTime when = TDateTime::Encode({2013, 1, 2, 3, 4, 5, 6});
    // The sequence is upper-case hexadecimal padded to four digits (10 gives 000A, 0x12345 keeps
    // all five); the part after it is the same for the bare address and the display-name form, so
    // only the address is used.
    const Row rows[] = {
        {"four hexadecimal digits at least", "taro@example.jp", 10,
         "<20130102030405006.000A.dGFybw==@example.jp>"},
        {"more digits when needed", "taro@example.jp", 0x12345, "<20130102030405006.12345.dGFybw==@example.jp>"},
        {"address inside a display name", "Taro <taro@example.jp>", 0,
         "<20130102030405006.0000.dGFybw==@example.jp>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TMailUtils::GenerateMessageId(QString::fromLatin1(row.address), row.sequence, when),
                  QString::fromLatin1(row.expected));
    }
}

}
