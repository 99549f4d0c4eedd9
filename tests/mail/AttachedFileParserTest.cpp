/*
 * Table-driven tests check two functions. GetAttachedFileName takes the decoded values of a
 * Content-Disposition header and returns the attachment's file name. GetAttachmentName takes a
 * part's decoded header map and falls back from the disposition to the Content-Type's name
 * parameter. Each test loops over its rows under SCOPED_TRACE, so a failure names the row that
 * broke. The rows cover quoting, RFC 2231 charsets and continuations, and malformed escapes, which
 * keep the value exactly as sent after the equals sign.
 */
#include "mail/AttachedFileParser.h"
#include "mail/MailTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One case for GetAttachedFileName, whose input is the header's values as separate strings.
struct NameRow {
    const char* name;
    // Several strings stand for a folded header, whose pieces the parser must join before finding
    // parameters.
    QStringList values;  // decoded Content-Disposition values
    // An empty literal means the parser finds no name at all.
    const char16_t* expected;
};

// 日本語 is U+65E5 U+672C U+8A9E: UTF-8 E6 97 A5, E6 9C AC, E8 AA 9E; in
// ISO-2022-JP ESC $ B 46 7C 4B 5C 38 6C ESC ( B (JIS X 0208 rows 38, 43, 24).
const NameRow kNames[] = {
    {"quoted plain name", Texts({u"attachment; filename=\"x.pdf\""}), u"x.pdf"},
    {"no name at all", Texts({u"attachment"}), u""},
    {"mixed-case key, quotes and a further parameter",
     Texts({u"attachment; FileName=\"a b.doc\"; size=3"}), u"a b.doc"},
    {"plain name wins over an earlier extended one",
     Texts({u"attachment; filename*=UTF-8''%41.txt; filename=\"plain.txt\""}), u"plain.txt"},
    {"values of a folded header run together",
     Texts({u"attachment;", u"filename=\"folded.txt\""}), u"folded.txt"},
    {"RFC 2231 UTF-8 with an empty language",
     Texts({u"attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC%E8%AA%9E.txt"}),
     u"\u65E5\u672C\u8A9E.txt"},
    {"RFC 2231 charset nobody knows: one character per byte",
     Texts({u"attachment; filename*=x-unknown'en'%41%E6"}), u"A\u00E6"},
    {"RFC 2231 continuations joined, then decoded once",
     Texts({u"attachment; filename*0*=UTF-8''%E6%97%A5; filename*1*=%E6%9C%AC;",
            u" filename*2*=%E8%AA%9E.txt"}),
     u"\u65E5\u672C\u8A9E.txt"},
    {"RFC 2231 continuations in ISO-2022-JP",
     Texts({u"attachment; filename*0*=ISO-2022-JP'ja'%1B%24B%46%7C;"
            u" filename*1*=%4B%5C%38%6C%1B%28B.txt"}),
     u"\u65E5\u672C\u8A9E.txt"},
    {"plain continuations are joined without decoding",
     Texts({u"attachment; filename*0=\"very_long_\"; filename*1=\"name.txt\""}),
     u"very_long_name.txt"},
    {"a gap ends the name after piece 0",
     Texts({u"attachment; filename*0=\"first\"; filename*2=\"third\""}), u"first"},
    {"apostrophes in a plain name are left alone",
     Texts({u"attachment; filename=\"Bob's mum's.doc\""}), u"Bob's mum's.doc"},
    {"a malformed escape keeps the name as sent",
     Texts({u"attachment; filename*=UTF-8''%E6%9"}), u"UTF-8''%E6%9"},
    {"a bad hexadecimal escape keeps the name as sent",
     Texts({u"attachment; filename*=UTF-8''a%ZZb"}), u"UTF-8''a%ZZb"},
    {"a quoted name keeps its semicolon", Texts({u"attachment; filename=\"a;b.txt\"; size=1"}),
     u"a;b.txt"},
    {"quoted continuation pieces keep theirs",
     Texts({u"attachment; filename*0=\"a;\"; filename*1=\"b.txt\""}), u"a;b.txt"},
    {"an unquoted name still ends at a semicolon", Texts({u"attachment; filename=a;b.txt"}), u"a"},
    {"doubled quotes are still taken off", Texts({u"attachment; filename=\"\"x.pdf\"\""}),
     u"x.pdf"},
};

TEST(AttachedFileParser, NameOfEachDisposition)
{
    for (const NameRow& row : kNames) {
        // SCOPED_TRACE tags every failure in this iteration with the row's name, and the loop goes
        // on to the remaining rows.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetAttachedFileName(row.values), QString::fromUtf16(row.expected));
    }
}

// One case for GetAttachmentName, fed a whole header map rather than one header's values.
struct PartNameRow {
    const char* name;
    // Rows key headers in upper case with a trailing colon.
    THeaderMap headers;  // decoded headers of a part
    const char16_t* expected;
};

// A disposition filename wins over a Content-Type name. A name= counts only as a whole parameter
// name, so x-filename and myname yield an empty result.
const PartNameRow kPartNames[] = {
    {"the disposition's name first",
     {{"CONTENT-DISPOSITION:", Texts({u"attachment; filename=given.txt"})},
      {"CONTENT-TYPE:", Texts({u"text/plain; name=other.txt"})}},
     u"given.txt"},
    {"else the Content-Type's name",
     {{"CONTENT-DISPOSITION:", Texts({u"attachment"})},
      {"CONTENT-TYPE:", Texts({u"application/pdf;", u"name=\"r;1.pdf\""})}},
     u"r;1.pdf"},
    {"an RFC 2231 name in the Content-Type",
     {{"CONTENT-DISPOSITION:", Texts({u"attachment"})},
      {"CONTENT-TYPE:", Texts({u"application/pdf; name*=UTF-8''%E6%97%A5.pdf"})}},
     u"\u65E5.pdf"},
    {"name= inside another parameter's name is not the name",
     {{"CONTENT-DISPOSITION:", Texts({u"attachment"})},
      {"CONTENT-TYPE:", Texts({u"application/x-thing; x-filename=no; myname=no"})}},
     u""},
    {"no name anywhere", {{"CONTENT-TYPE:", Texts({u"image/png"})}}, u""},
};

TEST(AttachedFileParser, NameOfEachAttachmentPart)
{
    for (const PartNameRow& row : kPartNames) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetAttachmentName(row.headers), QString::fromUtf16(row.expected));
    }
}

}
