#include "mail/Mail.h"

#include "mail/MailHeader.h"

#include <gtest/gtest.h>

namespace {

RawLines Lines(std::initializer_list<const char*> lines)
{
    RawLines raw;
    for (const char* line : lines)
        raw.append(QByteArray(line));
    return raw;
}

QStringList Texts(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

TMail Make(const RawLines& lines)
{
    return TMail(lines, TMailParseOptions{}, DefaultMailCodePage, QString());
}

struct BoundaryRow {
    const char* name;
    const char* contentType;
    const char* boundary;
};

const BoundaryRow kBoundaries[] = {
    {"quoted, then a further parameter", "multipart/mixed; boundary=\"b1\"; charset=x", "b1"},
    {"upper case, space before the semicolon keeps the space", "multipart/mixed; BOUNDARY=b1 ;x=y", "b1 "},
    {"no boundary parameter", "text/plain; charset=us-ascii", ""},
    {"empty quoted value", "multipart/mixed; boundary=\"\"", ""},
    {"value runs to the end", "multipart/mixed; boundary=--=_abc", "--=_abc"},
    {"a quote ends an unquoted value", "multipart/mixed; boundary=ab\"cd", "ab"},
};

TEST(Mail, BoundaryOfTheContentType)
{
    for (const BoundaryRow& row : kBoundaries) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExtractBoundary(QString::fromLatin1(row.contentType)),
                  QString::fromLatin1(row.boundary));
    }
}

TEST(Mail, MessageWithoutEmptyLineIsAllHeaders)
{
    const TMail mail = Make(Lines({"Subject: x", "From: a@b"}));
    EXPECT_TRUE(mail.GetBody().isEmpty());
    const THeaderMap headers = mail.GetHeaders();
    ASSERT_TRUE(headers.count(QStringLiteral("SUBJECT:")));
    EXPECT_EQ(headers.at(QStringLiteral("SUBJECT:")), Texts({"x"}));
    EXPECT_EQ(headers.at(QStringLiteral("FROM:")), Texts({"a@b"}));
    // The key is there even without a Content-Type header, with no values.
    ASSERT_TRUE(headers.count(QStringLiteral("CONTENT-TYPE:")));
    EXPECT_TRUE(headers.at(QStringLiteral("CONTENT-TYPE:")).isEmpty());
    EXPECT_EQ(mail.GetBoundary(), QString());
}

struct HeaderTextRow {
    const char* name;
    RawLines lines;
    const char* text;
};

const HeaderTextRow kHeaderTexts[] = {
    {"folded subject joins with its blank", Lines({"Subject: x", " y", "", "body"}),
     "Subject: x y\r\n"},
    {"tab continuation joins with the tab", Lines({"To: a@b,", "\tc@d", "From: e@f", ""}),
     "To: a@b,\tc@d\r\nFrom: e@f\r\n"},
    {"leading continuation has nothing to join", Lines({" lone", "Subject: s", ""}),
     " lone\r\nSubject: s\r\n"},
    {"no headers at all", Lines({"", "body"}), ""},
};

TEST(Mail, HeaderTextRejoinsFoldedLines)
{
    for (const HeaderTextRow& row : kHeaderTexts) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Make(row.lines).GetHeaderText(), QString::fromLatin1(row.text));
    }
}

TEST(Mail, HeaderValueRunsValuesTogetherInAnyCase)
{
    const TMail mail = Make(Lines({"Received: one", "Received: two", "Subject: s", "", "b"}));
    EXPECT_EQ(mail.GetHeaderValue(QStringLiteral("received:")), QStringLiteral("onetwo"));
    EXPECT_EQ(mail.GetHeaderValue(QStringLiteral("X-Missing:")), QString());
    // Looking up a missing name does not create it.
    EXPECT_EQ(mail.GetHeaders().count(QStringLiteral("X-MISSING:")), 0u);
}

TEST(Mail, AddressListSplitsOutsideQuotesAndBrackets)
{
    const TMail mail = Make(Lines({"To: \"Doe, John\" <j@x>, a@b (c, d),  ,e@f", ""}));
    EXPECT_EQ(mail.GetAddressList(QStringLiteral("TO:")),
              Texts({"\"Doe, John\" <j@x>", "a@b (c, d)", "e@f"}));
}

TEST(Mail, NoAttachmentsMeansNoAttachmentKey)
{
    const TMail mail = Make(Lines({"Subject: s", "", "b"}));
    EXPECT_EQ(mail.GetHeadersWithAttachments(), mail.GetHeaders());
    EXPECT_EQ(mail.GetHeadersWithAttachments().count(AttachmentNamesKey), 0u);
}

struct EmlRow {
    const char* name;
    RawLines lines;
    QStringList body;
};

const EmlRow kEmlRows[] = {
    {"one final line break drops one empty line", Lines({"Subject: s", "", "b", ""}),
     Texts({"b"})},
    {"two final breaks leave one empty line", Lines({"Subject: s", "", "b", "", ""}),
     Texts({"b", ""})},
    {"no final break keeps every line", Lines({"Subject: s", "", "b"}), Texts({"b"})},
};

TEST(Mail, EmlMailDropsOneEmptyLastLine)
{
    for (const EmlRow& row : kEmlRows) {
        SCOPED_TRACE(row.name);
        TEMLMail mail(row.lines, TMailParseOptions{}, QString());
        EXPECT_EQ(mail.GetBody(), row.body);
        EXPECT_EQ(mail.GetFileName(), QString());
        mail.SetFileName(QStringLiteral("/m/a.eml"));
        EXPECT_EQ(mail.GetFileName(), QStringLiteral("/m/a.eml"));
    }
}

}
