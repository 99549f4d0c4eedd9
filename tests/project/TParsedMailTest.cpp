/*
 * Checks TParsedMail, a read-only view over a mail it owns. Each test builds a mail, either from
 * raw text through EmlMail or from a hand-made TBasicMail subclass, and wraps it in a view. It
 * then compares the view's header values, formatted date, body, header lines and attachment names
 * as std::string through S. The table test walks kViews with the time zone set to Tokyo, so a UTC
 * date comes out nine hours later. Counting and flag-setting subclasses show that the view fetches
 * headers and body once and keeps them, and deletes the mail when it goes. They also show that a
 * mail of another class, or a null mail, gives an empty view.
 */
#include "project/TParsedMail.h"

#include "EmlMailSupport.h"
#include "mail/Mail.h"
#include "project/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using ExportTest::S;

namespace {

// Turns the raw text into mail lines with MailLines and builds the mail from them with EmlMail;
// the view under test then takes ownership of the result.
std::unique_ptr<TBasicMail> MailOf(const char* text)
{
    return EmlMail(MailLines(text));
}

// One expectation row: a raw mail and every value the view must give for it. An empty date string
// marks a mail with no usable date, for which GetDate must also be exactly 0.
struct ViewRow {
    const char* name;
    const char* mail;  // raw lines separated by "\n"
    const char* subject;
    const char* from;
    const char* to;
    const char* messageId;
    const char* date;  // FormatDate("yyyy/mm/dd hh:nn:ss"), CTest runs under TZ=Asia/Tokyo
    // Body lines joined by CR LF with no break after the last line, so an empty last line shows up
    // as a final "\r\n", as the last row of kViews expects.
    const char* body;
    // Headers as GetHeaderLines gives them: each line ends in CR LF, and a folded header comes
    // back on one line.
    const char* headerLines;
};

// Worked dates in Tokyo: 00:00 +0000 is 09:00; a +0900 date keeps its clock time; "2 Jan 2013
// 01:00" has no zone, is taken as UTC and shows 10:00. "Date: 0" and free text give no date. Two
// To headers are joined with one blank.
const ViewRow kViews[] = {
    {"whole mail in UTC",
     "From: \"Taro\" <taro@example.jp>\nTo: a@example.jp\nSubject: hello\n"
     "Message-ID: <1@example.jp>\nDate: Tue, 01 Jan 2013 00:00:00 +0000\n\nline 1\nline 2",
     "hello", "\"Taro\" <taro@example.jp>", "a@example.jp", "<1@example.jp>", "2013/01/01 09:00:00",
     "line 1\r\nline 2",
     "From: \"Taro\" <taro@example.jp>\r\nTo: a@example.jp\r\nSubject: hello\r\n"
     "Message-ID: <1@example.jp>\r\nDate: Tue, 01 Jan 2013 00:00:00 +0000\r\n"},
    {"two To headers joined with one space", "To: a@example.jp\nTo: b@example.jp\n\nx", "", "",
     "a@example.jp b@example.jp", "", "", "x", "To: a@example.jp\r\nTo: b@example.jp\r\n"},
    {"date with a zone of Japan and a comment", "Date: Wed, 02 Jan 2013 10:20:30 +0900 (JST)\n\n", "", "",
     "", "", "2013/01/02 10:20:30", "", "Date: Wed, 02 Jan 2013 10:20:30 +0900 (JST)\r\n"},
    {"date without a zone is UTC", "Date: 2 Jan 2013 01:00\n\n", "", "", "", "", "2013/01/02 10:00:00", "",
     "Date: 2 Jan 2013 01:00\r\n"},
    {"date in the general form", "Date: 2013/01/02 10:20\n\n", "", "", "", "", "2013/01/02 10:20:00", "",
     "Date: 2013/01/02 10:20\r\n"},
    {"no Date header: no usable date", "Subject: s\n\nbody", "s", "", "", "", "", "body",
     "Subject: s\r\n"},
    {"Date 0: no usable date", "Date: 0\n\nbody", "", "", "", "", "", "body", "Date: 0\r\n"},
    {"Date that is no date at all", "Date: sometime last week\n\nbody", "", "", "", "", "", "body",
     "Date: sometime last week\r\n"},
    {"folded subject: only the line break goes, in the header lines too", "Subject: first\n second\n\nb", "first second", "", "",
     "", "", "b", "Subject: first second\r\n"},
    {"no body lines give an empty body", "Subject: only\n", "only", "", "", "", "", "",
     "Subject: only\r\n"},
    {"empty last body line is kept, nothing after it", "Subject: s\n\nb\n", "s", "", "", "", "", "b\r\n",
     "Subject: s\r\n"},
};

TEST(TParsedMail, JoinedHeadersDateAndTexts)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    for (const ViewRow& row : kViews) {
        SCOPED_TRACE(row.name);
        // Each row parses its own mail, and the view takes ownership of it.
        const TParsedMail view(MailOf(row.mail));
        EXPECT_EQ(S(view.GetSubject()), row.subject);
        EXPECT_EQ(S(view.GetFrom()), row.from);
        EXPECT_EQ(S(view.GetTo()), row.to);
        EXPECT_EQ(S(view.GetMessageId()), row.messageId);
        // FormatDate gives an empty string when the mail has no usable date, which is what the
        // rows with an empty date expect.
        EXPECT_EQ(S(view.FormatDate(QStringLiteral("yyyy/mm/dd hh:nn:ss"))), row.date);
        // The raw date agrees with the formatted one: 0.0 exactly when nothing parsed, and
        // non-zero whenever a formatted date was expected.
        if (*row.date == '\0')
            EXPECT_EQ(view.GetDate().Value(), 0.0);
        else
            EXPECT_NE(view.GetDate().Value(), 0.0);
        EXPECT_EQ(S(view.GetBody()), row.body);
        EXPECT_EQ(S(view.GetHeaderLines()), row.headerLines);
        // Asked again, the same answers.
        EXPECT_EQ(S(view.GetSubject()), row.subject);
        EXPECT_EQ(S(view.FormatDate(QStringLiteral("yyyy/mm/dd hh:nn:ss"))), row.date);
    }
}

// Quoted parts of the pattern are copied as written, so '/' and ':' appear literally. 00:05 UTC
// formats as 09:05 in Tokyo.
TEST(TParsedMail, QuotedPatternLettersOfTheHtmlPages)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    const TParsedMail view(MailOf("Date: Tue, 01 Jan 2013 00:05:00 +0000\n\n"));
    EXPECT_EQ(S(view.FormatDate(QStringLiteral("yyyy'/'mm'/'dd hh':'nn"))), "2013/01/01 09:05");
}

TEST(TParsedMail, HeaderTextRejoinsFoldedLines)
{
    // A folded Subject comes back as one line in the header text. The line break of the fold is
    // removed and the leading blank stays as the separator, giving "x y".
    const TParsedMail view(MailOf("Subject: x\n y\nTo: a@example.jp\n\nbody"));
    EXPECT_EQ(S(view.GetHeaderText()), "Subject: x y\r\nTo: a@example.jp\r\n");
    // Encoded words on adjacent folded lines join as the subject does: the
    // text export writes this text.
    const TParsedMail folded(MailOf("Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=\n"
                                    " =?UTF-8?B?44Gu6LOH5paZ?=\n"
                                    "From: =?UTF-8?B?5aSq6YOO?=\n"
                                    "\t=?UTF-8?B?5aSq6YOO?= <t@example.jp>\n\nbody"));
    // Encoded words on adjacent folded lines are joined with no blank between them, even when
    // their charsets differ. This holds both in the header text and in GetFrom.
    EXPECT_EQ(S(folded.GetHeaderText()), "Subject: \u4F1A\u8B70\u306E\u8CC7\u6599\r\n"
                                         "From: \u592A\u90CE\u592A\u90CE <t@example.jp>\r\n");
    EXPECT_EQ(S(folded.GetFrom()), "\u592A\u90CE\u592A\u90CE <t@example.jp>");
}

TEST(TParsedMail, AttachmentNamesInDocumentOrder)
{
    const TParsedMail view(MailOf(
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\ntext\n--b\n"
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"one.bin\"\n\nx\n"
        "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"two.bin\"\n\n"
        "y\n--b--"));
    // Attachment names keep the order of the parts in the mail, and the body holds only the
    // text/plain part's text.
    EXPECT_EQ(view.GetAttachmentNames(), (QStringList{QStringLiteral("one.bin"), QStringLiteral("two.bin")}));
    EXPECT_EQ(S(view.GetBody()), "text");
}

// A TMail whose header map is set by the test, counting how often the map
// and the body are asked for.
class TCountingMail : public TMail {
public:
    // Starts from an empty TMail and sets its header map and body directly. This lets a test hand
    // in values that parsed text would not produce, such as one key holding two values. The
    // counters are references, so the caller's ints must outlive this mail.
    TCountingMail(THeaderMap headers, int& headerCalls, int& bodyCalls)
        : TMail(TMailLines(), TMailParseOptions{}, DefaultMailCodePage, QString()), FHeaderCalls(headerCalls),
          FBodyCalls(bodyCalls)
    {
        Headers = std::move(headers);
        Body.AppendLine(u"a");
        Body.AppendLine(u"b");
    }
    // Each of the four accessors increments its counter before delegating to TMail. The count
    // therefore covers every way the view may ask for headers or body.
    THeaderMap GetHeaders() const override
    {
        ++FHeaderCalls;
        return TMail::GetHeaders();
    }
    const THeaderMap& GetHeaderMap() const override
    {
        ++FHeaderCalls;
        return TMail::GetHeaderMap();
    }
    QStringList GetBody() const override
    {
        ++FBodyCalls;
        return TMail::GetBody();
    }
    QString GetBodyText() const override
    {
        ++FBodyCalls;
        return TMail::GetBodyText();
    }

private:
    // Shared with the test body; both header accessors add to the first counter and both body
    // accessors to the second.
    int& FHeaderCalls;
    int& FBodyCalls;
};

TEST(TParsedMail, TwoSubjectValuesRunTogetherAndAnswersAreKept)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    int headerCalls = 0;
    int bodyCalls = 0;
    THeaderMap headers;
    // Two values under each key. Subject values are joined with nothing between them ("onetwo"),
    // and To values are joined with one blank. The two Date pieces still parse as one date, 09:00
    // in Tokyo.
    headers[QStringLiteral("SUBJECT:")] = {QStringLiteral("one"), QStringLiteral("two")};
    headers[QStringLiteral("TO:")] = {QStringLiteral("a@example.jp"), QStringLiteral("b@example.jp")};
    headers[QStringLiteral("DATE:")] = {QStringLiteral("Tue, 01 Jan 2013"), QStringLiteral("00:00:00 +0000")};
    const TParsedMail view(std::make_unique<TCountingMail>(headers, headerCalls, bodyCalls));
    EXPECT_EQ(S(view.GetSubject()), "onetwo");
    EXPECT_EQ(S(view.GetTo()), "a@example.jp b@example.jp");
    EXPECT_EQ(S(view.FormatDate(QStringLiteral("yyyy/mm/dd hh:nn:ss"))), "2013/01/01 09:00:00");
    EXPECT_EQ(S(view.GetFrom()), "");
    EXPECT_EQ(S(view.GetMessageId()), "");
    EXPECT_EQ(S(view.GetSubject()), "onetwo");
    (void)view.GetDate();
    // Seven header questions reached the mail only once, so the view fetched the header map a
    // single time and answered the rest from what it kept.
    EXPECT_EQ(headerCalls, 1);
    EXPECT_EQ(S(view.GetBody()), "a\r\nb");
    EXPECT_EQ(S(view.GetBody()), "a\r\nb");
    // The body is likewise fetched once, and the joined text is reused for the second call.
    EXPECT_EQ(bodyCalls, 1);
}

// A mail of another class than TMail, telling when it is deleted.
class TOtherMail : public TBasicMail {
public:
    // Offers a subject, a date, a body and an attachment name, all of which the view must not
    // show. The flag tells the test when the view deletes the mail.
    explicit TOtherMail(bool& deleted) : FDeleted(deleted) {}
    // Sets the caller's flag, so that bool must outlive this mail.
    ~TOtherMail() override { FDeleted = true; }
    THeaderMap GetHeaders() const override
    {
        THeaderMap headers;
        headers[QStringLiteral("SUBJECT:")] = {QStringLiteral("hidden")};
        headers[QStringLiteral("DATE:")] = {QStringLiteral("Tue, 01 Jan 2013 00:00:00 +0000")};
        return headers;
    }
    QStringList GetBody() const override { return {QStringLiteral("hidden")}; }
    QString GetBoundary() const override { return QString(); }
    QStringList GetAttachmentNames() const override { return {QStringLiteral("hidden.bin")}; }

private:
    bool& FDeleted;
};

TEST(TParsedMail, MailOfAnotherClassGivesAnEmptyViewAndIsDeleted)
{
    bool deleted = false;
    {
        const TParsedMail view(std::make_unique<TOtherMail>(deleted));
        EXPECT_EQ(S(view.GetSubject()), "");
        EXPECT_EQ(S(view.GetFrom()), "");
        EXPECT_EQ(S(view.GetTo()), "");
        EXPECT_EQ(S(view.GetMessageId()), "");
        EXPECT_EQ(S(view.GetHeaderLines()), "");
        EXPECT_EQ(S(view.GetHeaderText()), "");
        EXPECT_EQ(S(view.GetBody()), "");
        EXPECT_TRUE(view.GetAttachmentNames().isEmpty());
        EXPECT_EQ(view.GetDate().Value(), 0.0);
        EXPECT_EQ(S(view.FormatDate(QStringLiteral("yyyy"))), "");
        // The mail is still alive while the view that owns it exists.
        EXPECT_FALSE(deleted);
    }
    // Leaving the block destroys the view, which deletes the mail it was given.
    EXPECT_TRUE(deleted);
}

TEST(TParsedMail, NullMailGivesAnEmptyView)
{
    // A null mail is accepted; the getters fall back to empty text and a zero date.
    const TParsedMail view(nullptr);
    EXPECT_EQ(S(view.GetSubject()), "");
    EXPECT_EQ(S(view.GetBody()), "");
    EXPECT_EQ(view.GetDate().Value(), 0.0);
}

}
