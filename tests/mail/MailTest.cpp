/*
 * Tests the mail parser end to end. Raw lines or file bytes go through EmlMail,
 * TEMLMail::FromFileBytes or TMail, and each test reads back the header map, body lines, boundary,
 * header text and attachment names. Table-driven cases run in a loop under SCOPED_TRACE, so a
 * failure names its row. The large mail table runs twice: once listing attachments only, and once
 * writing them into a temporary folder. A further test runs it again and overwrites the source
 * buffer after parsing. A shared TWarningRecorder collects header warnings, and each loop over the
 * table ends by requiring that none were raised.
 */
#include "mail/Mail.h"

#include "EmlMailSupport.h"
#include "mail/MailHeader.h"
#include "mail/MailTestSupport.h"
#include "platform/Exception.h"
#include "text/StringUtility.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Builds a mail from the given lines through EmlMail alone, for the short tests that need no
// options or attachment folder.
std::unique_ptr<TEMLMail> Make(const RawLines& lines)
{
    return EmlMail(lines);
}

// One ExtractBoundary case: the Content-Type value passed in and the exact boundary it must give
// back.
struct BoundaryRow {
    const char* name;
    const char* contentType;
    const char* boundary;
};

// The rows pin the parameter rules. The name matches in any case, and a quoted value ends at its
// closing quote. An unquoted value ends at a semicolon or a quote and keeps a blank before the
// semicolon, so "b1 ;" gives "b1 ". Leading blanks and tabs are skipped, and a missing or empty
// value gives an empty string.
const BoundaryRow kBoundaries[] = {
    {"quoted, then a further parameter", "multipart/mixed; boundary=\"b1\"; charset=x", "b1"},
    {"upper case, space before the semicolon keeps the space", "multipart/mixed; BOUNDARY=b1 ;x=y", "b1 "},
    {"no boundary parameter", "text/plain; charset=us-ascii", ""},
    {"empty quoted value", "multipart/mixed; boundary=\"\"", ""},
    {"value runs to the end", "multipart/mixed; boundary=--=_abc", "--=_abc"},
    {"a quote ends an unquoted value", "multipart/mixed; boundary=ab\"cd", "ab"},
    {"a blank left by unfolding before the value is skipped", "multipart/mixed; boundary=\t \"b1\"",
     "b1"},
};

TEST(Mail, BoundaryOfTheContentType)
{
    for (const BoundaryRow& row : kBoundaries) {
        // SCOPED_TRACE tags every failure in this iteration with the row name, since all rows
        // share the single EXPECT below.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExtractBoundary(QString::fromLatin1(row.contentType)),
                  QString::fromLatin1(row.boundary));
    }
}

TEST(Mail, MessageWithoutEmptyLineIsAllHeaders)
{
    // With no empty line to end the headers, every line is taken as a header and the body stays
    // empty.
    const std::unique_ptr<TEMLMail> mail = Make(Lines({"Subject: x", "From: a@b"}));
    EXPECT_TRUE(mail->GetBody().isEmpty());
    const THeaderMap headers = mail->GetHeaders();
    // Keys are stored upper case with their colon, and each maps to a list holding one value per
    // occurrence of the header.
    ASSERT_TRUE(headers.count(QStringLiteral("SUBJECT:")));
    EXPECT_EQ(headers.at(QStringLiteral("SUBJECT:")), Texts({u"x"}));
    EXPECT_EQ(headers.at(QStringLiteral("FROM:")), Texts({u"a@b"}));
    // The key is there even without a Content-Type header, with no values.
    ASSERT_TRUE(headers.count(QStringLiteral("CONTENT-TYPE:")));
    EXPECT_TRUE(headers.at(QStringLiteral("CONTENT-TYPE:")).isEmpty());
    // With no Content-Type there is no boundary, which comes back as a null QString.
    EXPECT_EQ(mail->GetBoundary(), QString());
}

struct HeaderTextRow {
    const char* name;
    RawLines lines;
    const char* text;
};

// Folded lines are joined keeping the continuation's own leading blank or tab, and every header
// ends in CR LF. Reading stops at the first empty line, and a continuation with no header before
// it stands as its own line.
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
        EXPECT_EQ(Make(row.lines)->GetHeaderText(), QString::fromLatin1(row.text));
    }
}

// GetHeaderValue matches the name in any case and concatenates every value with nothing between
// them, so the two Received headers give "onetwo".
TEST(Mail, HeaderValueRunsValuesTogetherInAnyCase)
{
    const std::unique_ptr<TEMLMail> mail = Make(Lines({"Received: one", "Received: two", "Subject: s", "", "b"}));
    EXPECT_EQ(mail->GetHeaderValue(QStringLiteral("received:")), QStringLiteral("onetwo"));
    // An unknown name yields a null string.
    EXPECT_EQ(mail->GetHeaderValue(QStringLiteral("X-Missing:")), QString());
    // Looking up a missing name does not create it.
    EXPECT_EQ(mail->GetHeaders().count(QStringLiteral("X-MISSING:")), 0u);
}

TEST(Mail, AddressListSplitsOutsideQuotesAndBrackets)
{
    // Commas split the list only outside double quotes, angle brackets and parentheses. The three
    // splitting commas give four entries, each trimmed, and the blank entry is dropped, leaving
    // three addresses.
    const std::unique_ptr<TEMLMail> mail = Make(Lines({"To: \"Doe, John\" <j@x>, a@b (c, d),  ,e@f", ""}));
    EXPECT_EQ(mail->GetAddressList(QStringLiteral("TO:")),
              Texts({u"\"Doe, John\" <j@x>", u"a@b (c, d)", u"e@f"}));
}

TEST(Mail, NoAttachmentsMeansNoAttachmentKey)
{
    // Without attachments, GetHeadersWithAttachments adds no AttachmentNamesKey entry and equals
    // the plain header map.
    const std::unique_ptr<TEMLMail> mail = Make(Lines({"Subject: s", "", "b"}));
    EXPECT_EQ(mail->GetHeadersWithAttachments(), mail->GetHeaders());
    EXPECT_EQ(mail->GetHeadersWithAttachments().count(AttachmentNamesKey), 0u);
}

// Bytes of a whole .eml file as read from disk, and the body lines they must yield.
struct EmlRow {
    const char* name;
    QByteArray bytes;
    QStringList body;
};

// A single final LF or CR LF closes the last line rather than opening an empty one. A second break
// leaves exactly one empty line, and bare LF and CR LF split alike.
const EmlRow kEmlRows[] = {
    {"one final line break adds no empty line", "Subject: s\n\nb\n", Texts({u"b"})},
    {"two final breaks leave one empty line", "Subject: s\r\n\r\nb\r\n\r\n", Texts({u"b", u""})},
    {"no final break keeps every line", "Subject: s\n\nb", Texts({u"b"})},
};

TEST(Mail, EmlMailEndsItsLastLineAtTheFinalBreak)
{
    for (const EmlRow& row : kEmlRows) {
        SCOPED_TRACE(row.name);
        // FromFileBytes gets default options and an empty name, so GetFileName starts empty until
        // SetFileName stores a path.
        const std::unique_ptr<TEMLMail> mail =
            TEMLMail::FromFileBytes(row.bytes, TMailParseOptions{}, QString());
        EXPECT_EQ(mail->GetBody(), row.body);
        EXPECT_EQ(mail->GetFileName(), QString());
        mail->SetFileName(QStringLiteral("/m/a.eml"));
        EXPECT_EQ(mail->GetFileName(), QStringLiteral("/m/a.eml"));
    }
}


// Japanese bytes from the JIS X 0208 code chart: 日 0x467C, 本 0x4B5C,
// 語 0x386C, の 0x244E, テ 0x2546, ス 0x2539, ト 0x2548; Shift_JIS and
// EUC-JP by the standard transforms; UTF-8 from their code points.
#define JIS_IN "\x1b\x24\x42"
#define JIS_OUT "\x1b\x28\x42"
#define JIS_TEXT JIS_IN "\x46\x7c\x4b\x5c\x38\x6c" "\x24\x4e\x25\x46\x25\x39\x25\x48" JIS_OUT
#define SJIS_TEXT "\x93\xfa\x96\x7b\x8c\xea" "\x82\xcc\x83\x65\x83\x58\x83\x67"
#define EUC_TEXT "\xc6\xfc\xcb\xdc\xb8\xec" "\xa4\xce\xa5\xc6\xa5\xb9\xa5\xc8"
#define UTF8_TEXT "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" \
                  "\xe3\x81\xae\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"
#define NIHONGO u"\u65E5\u672C\u8A9E"
// NIHONGO is the first three characters of TEXT. Rows expect it where the encoded word or
// quoted-printable bytes hold only those three characters.
#define TEXT u"\u65E5\u672C\u8A9E\u306E\u30C6\u30B9\u30C8"

// One mail checked through both parses: with attachments only listed, and with them written to a
// folder, whose contents afterwards are also checked.
struct MailRow {
    const char* name;
    const char* raw;
    QStringList subject;       // values of "SUBJECT:"
    QStringList body;
    QStringList names;         // attachment names without a folder
    QStringList writtenNames;  // attachment names with a folder
    TFiles files;              // what the folder holds afterwards
};

// The rows cover charsets (declared, detected when none or a 7-bit one is declared, kept as
// declared when 8-bit), transfer encodings, folded subjects, single-part and multipart
// attachments, and attachment name decoding. An empty list means no subject, body or names are
// expected.
const MailRow kMails[] = {
    {"ISO-2022-JP subject and body with charset",
     "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\n"
     "Content-Type: text/plain; charset=ISO-2022-JP\n"
     "\n"
     JIS_TEXT "\n"
     "second line",
     Texts({NIHONGO}), Texts({TEXT, u"second line"}), {}, {}, {}},
    {"Shift_JIS 8-bit subject and body with charset",
     "Subject: " SJIS_TEXT "\n"
     "Content-Type: text/plain; charset=\"Shift_JIS\"\n"
     "\n"
     SJIS_TEXT,
     Texts({TEXT}), Texts({TEXT}), {}, {}, {}},
    {"raw UTF-8 subject and body without any charset",
     "Subject: " UTF8_TEXT "\n"
     "\n"
     UTF8_TEXT,
     Texts({TEXT}), Texts({TEXT}), {}, {}, {}},
    {"EUC-JP encoded-word subject and body with charset",
     "Subject: =?EUC-JP?B?xvzL3Ljs?=\n"
     "Content-Type: text/plain; charset=euc-jp\n"
     "\n"
     EUC_TEXT,
     Texts({NIHONGO}), Texts({TEXT}), {}, {}, {}},
    {"UTF-8 body without a charset is detected",
     "Subject: plain\n"
     "\n"
     UTF8_TEXT UTF8_TEXT "\n"
     "ascii line",
     Texts({u"plain"}), Texts({TEXT TEXT, u"ascii line"}), {}, {}, {}},
    {"Shift_JIS body without a charset is detected once for all lines",
     "Subject: plain\n"
     "\n"
     "first line is ascii\n"
     SJIS_TEXT SJIS_TEXT,
     Texts({u"plain"}), Texts({u"first line is ascii", TEXT TEXT}), {}, {}, {}},
    {"ISO-2022-JP body without a charset is detected",
     "Subject: plain\n"
     "Content-Type: text/plain\n"
     "\n"
     JIS_TEXT,
     Texts({u"plain"}), Texts({TEXT}), {}, {}, {}},
    // Some clients label Shift_JIS or UTF-8 text ISO-2022-JP or US-ASCII:
    // 8-bit bytes cannot be in a 7-bit charset, so they are detected.
    {"Shift_JIS subject and body labelled ISO-2022-JP are detected",
     "Subject: " SJIS_TEXT "\n"
     "Content-Type: text/plain; charset=ISO-2022-JP\n"
     "\n"
     "ascii first\n"
     SJIS_TEXT,
     Texts({TEXT}), Texts({u"ascii first", TEXT}), {}, {}, {}},
    {"UTF-8 body labelled US-ASCII is detected",
     "Content-Type: text/plain; charset=us-ascii\n"
     "\n"
     UTF8_TEXT,
     {}, Texts({TEXT}), {}, {}, {}},
    {"base64 Shift_JIS body labelled ISO-2022-JP is detected",
     "Content-Type: text/plain; charset=iso-2022-jp\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "k/qWe4zqgsyDZYNYg2cNCg==",
     {}, Texts({TEXT}), {}, {}, {}},
    {"quoted-printable UTF-8 body labelled ISO-2022-JP is detected",
     "Content-Type: text/plain; charset=iso-2022-jp\n"
     "Content-Transfer-Encoding: quoted-printable\n"
     "\n"
     "=E6=97=A5=E6=9C=AC=E8=AA=9E",
     {}, Texts({NIHONGO}), {}, {}, {}},
    {"a declared 8-bit charset stays as declared, even over UTF-8 bytes",
     "Content-Type: text/plain; charset=iso-8859-1\n"
     "\n"
     "caf\xC3\xA9",
     {}, Texts({u"caf\u00C3\u00A9"}), {}, {}, {}},
    {"base64 ISO-2022-JP body, one line per decoded line",
     "Content-Type: text/plain; charset=iso-2022-jp\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "GyRCRnxLXDhsJE4lRiU5JUgbKEINCmxpbmUy\n"
     "DQo=",
     {}, Texts({TEXT, u"line2"}), {}, {}, {}},
    {"quoted-printable UTF-8 body across soft breaks",
     "Content-Type: text/plain; charset=utf-8\n"
     "Content-Transfer-Encoding: quoted-printable\n"
     "\n"
     "=E6=97=A5=E6=9C=AC=E8=AA=9E =\n"
     "=E6=97=A5=E6=9C=AC=E8=AA=9E long line\n"
     "next",
     {}, Texts({NIHONGO u" " NIHONGO u" long line", u"next"}), {}, {}, {}},
    {"text/x-custom counts as text",
     "Content-Type: text/x-custom\n"
     "\n"
     "custom text",
     {}, Texts({u"custom text"}), {}, {}, {}},
    {"single image without disposition: no name, no body",
     "Content-Type: image/png\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "UE5HLWJ5dGVzAAEC/w==",
     {}, {}, {}, {}, {}},
    {"single attachment named by an ISO-2022-JP encoded word",
     "Content-Type: application/pdf\n"
     "Content-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment;\n"
     " filename=\"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhCLnBkZg==?=\"\n"
     "\n"
     "JVBERi0x\n"
     "LjQgdGlueQ==",
     {}, {}, Texts({NIHONGO u".pdf"}), Texts({NIHONGO u".pdf"}),
     {{QString::fromUtf16(NIHONGO u".pdf"), "%PDF-1.4 tiny"}}},
    {"single uuencoded attachment",
     "Content-Type: application/octet-stream\n"
     "Content-Transfer-Encoding: x-uuencode\n"
     "Content-Disposition: attachment; filename=a.txt\n"
     "\n"
     "begin 644 a.txt\n"
     "#86)C\n"
     "`\n"
     "end",
     {}, {}, Texts({u"a.txt"}), Texts({u"a.txt"}), {{"a.txt", "abc"}}},
    {"attachments in every naming form, two with one name, empty and hostile",
     "Content-Type: multipart/mixed; boundary=\"=_b\"\n"
     "\n"
     "--=_b\n"
     "Content-Type: text/plain; charset=us-ascii\n"
     "\n"
     "see attached\n"
     "--=_b\n"
     "Content-Type: application/octet-stream\n"
     "Content-Disposition: attachment;\n"
     " filename*0*=ISO-2022-JP''%1B%24B%46%7C%4B%5C;\n"
     " filename*1*=%38%6C%1B%28B.txt\n"
     "\n"
     "rfc2231\n"
     "--=_b\n"
     "Content-Type: application/octet-stream\n"
     "Content-Disposition: attachment; filename=\"=?UTF-8?B?5pel5pys6Kqe?=.txt\"\n"
     "\n"
     "encoded word\n"
     "--=_b\n"
     "Content-Type: application/octet-stream\n"
     "Content-Disposition: attachment; filename=\"\"\n"
     "\n"
     "no name\n"
     "--=_b\n"
     "Content-Type: application/octet-stream\n"
     "Content-Disposition: attachment; filename=\"../../.bashrc\"\n"
     "\n"
     "hostile\n"
     "--=_b--",
     {}, Texts({u"see attached"}),
     // A part without a name is not listed; written, it gets a numbered one.
     Texts({NIHONGO u".txt", NIHONGO u".txt", u"../../.bashrc"}),
     Texts({NIHONGO u".txt", NIHONGO u"(2).txt", u"(2)", u".bashrc"}),
     {{QString::fromUtf16(NIHONGO u".txt"), "rfc2231"},
      {QString::fromUtf16(NIHONGO u"(2).txt"), "encoded word"},
      {"(2)", "no name"},
      {".bashrc", "hostile"}}},
    // é is U+00E9, UTF-8 C3 A9 (RFC 3629), which EUC-JP also reads.
    {"raw UTF-8 subject the detection cannot decide",
     "Subject: Caf\xc3\xa9\n"
     "\n"
     "body",
     Texts({u"Caf\u00E9"}), Texts({u"body"}), {}, {}, {}},
    {"raw UTF-8 subject in a mail of a single-byte charset",
     "Subject: " UTF8_TEXT "\n"
     "Content-Type: text/plain; charset=iso-8859-1\n"
     "\n"
     "caf\xe9",
     Texts({TEXT}), Texts({u"caf\u00E9"}), {}, {}, {}},
    {"folded subject keeps its blank before an encoded word",
     "Subject: Re: TEST\n"
     " =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n"
     "\n"
     "body",
     Texts({u"Re: TEST \u30C6\u30B9\u30C8"}), Texts({u"body"}), {}, {}, {}},
    {"headers of a UTF-16 mail are not read as UTF-16",
     "Subject: plain\n"
     "Content-Type: text/plain; charset=utf-16\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     // UTF-16LE with its mark: FF FE, then "hi" as 68 00 69 00.
     "//5oAGkA",
     Texts({u"plain"}), Texts({u"hi"}), {}, {}, {}},
    {"single attachment named only by its Content-Type",
     "Content-Type: application/pdf; name=\"x.pdf\"\n"
     "Content-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment\n"
     "\n"
     "JVBERi0xLjQgdGlueQ==",
     {}, {}, Texts({u"x.pdf"}), Texts({u"x.pdf"}), {{"x.pdf", "%PDF-1.4 tiny"}}},
    {"only a text media type makes a single part text",
     "Content-Type: application/octet-stream; x-note=\"text/plain\"\n"
     "Content-Disposition: attachment; filename=\"t.bin\"\n"
     "\n"
     "raw",
     {}, {}, Texts({u"t.bin"}), Texts({u"t.bin"}), {{"t.bin", "raw"}}},
};

// Each row is parsed once without a folder, where attachments are only named, and once with a
// fresh folder, where they are written and may be renamed. The body must match both times.
TEST(Mail, DecodedHeadersBodyAndAttachmentsOfEachMail)
{
    TWarningRecorder warnings;
    for (const MailRow& row : kMails) {
        SCOPED_TRACE(row.name);
        const RawLines lines = MailLines(row.raw);

        const std::unique_ptr<TEMLMail> listed = EmlMail(lines, warnings.Options());
        const THeaderMap headers = listed->GetHeaders();
        const auto subject = headers.find(QStringLiteral("SUBJECT:"));
        // A missing SUBJECT: key compares as an empty list, so rows without a subject need no
        // special case.
        EXPECT_EQ(subject == headers.end() ? QStringList() : subject->second, row.subject);
        EXPECT_EQ(listed->GetBody(), row.body);
        EXPECT_EQ(listed->GetAttachmentNames(), row.names);

        // A new folder per row keeps names numbered in one row from colliding with files of
        // another.
        TTestFolder folder;
        const std::unique_ptr<TEMLMail> written = EmlMail(lines, warnings.Options(), folder.Path());
        EXPECT_EQ(written->GetBody(), row.body);
        EXPECT_EQ(written->GetAttachmentNames(), row.writtenNames);
        EXPECT_EQ(FolderContents(folder.Path()), row.files);
        // The attachment names also show in the header map on request.
        const THeaderMap withNames = written->GetHeadersWithAttachments();
        const auto names = withNames.find(AttachmentNamesKey);
        EXPECT_EQ(names == withNames.end() ? QStringList() : names->second, row.writtenNames);
    }
    // The recorder outlives every mail built in the loop, so a header warning from any row fails
    // here.
    EXPECT_TRUE(warnings.Messages.isEmpty());
}


// Readers hand a mail lines that view their own buffer and free it once the
// mail is built: a mail that kept a line would then read freed bytes. The
// buffer is overwritten instead, so a kept line shows as changed text.
TEST(Mail, KeepsNothingOfItsLines)
{
    TWarningRecorder warnings;
    for (const MailRow& row : kMails) {
        SCOPED_TRACE(row.name);
        // buffer is what the viewed lines point into; owned is a separate copy whose lines build
        // the reference mail.
        QByteArray buffer(row.raw);
        const QByteArray owned(row.raw);
        TMailLines ownedLines;
        ownedLines.Split(owned);
        const TMail expected(ownedLines, warnings.Options(), DefaultMailCodePage, QString());

        TTestFolder folder;
        TMailLines viewed;
        viewed.Split(buffer);
        const TMail listed(viewed, warnings.Options(), DefaultMailCodePage, QString());
        // Both mails are built before the overwrite, so attachments are already written when the
        // buffer changes.
        const TMail written(viewed, warnings.Options(), DefaultMailCodePage, folder.Path());
        // After this, any text a mail still reads from the buffer shows as X's and no longer
        // matches expected.
        buffer.fill('X');

        EXPECT_EQ(listed.GetHeaders(), expected.GetHeaders());
        EXPECT_EQ(listed.GetBody(), expected.GetBody());
        EXPECT_EQ(listed.GetBoundary(), expected.GetBoundary());
        EXPECT_EQ(listed.GetHeaderLines(), expected.GetHeaderLines());
        EXPECT_EQ(listed.GetHeaderText(), expected.GetHeaderText());
        EXPECT_EQ(listed.GetAllText(), expected.GetAllText());
        EXPECT_EQ(listed.GetAttachmentNames(), row.names);
        EXPECT_EQ(written.GetBody(), expected.GetBody());
        EXPECT_EQ(written.GetAttachmentNames(), row.writtenNames);
        EXPECT_EQ(FolderContents(folder.Path()), row.files);
    }
    EXPECT_TRUE(warnings.Messages.isEmpty());
}

TEST(Mail, SinglePartListsTheNameActuallyCreated)
{
    // A single-part mail whose only content is one named attachment.
    const RawLines lines = MailLines("Content-Type: application/pdf\n"
                                     "Content-Transfer-Encoding: base64\n"
                                     "Content-Disposition: attachment; filename=x.pdf\n"
                                     "\n"
                                     "JVBERi0xLjQgdGlueQ==");
    TTestFolder folder;
    QStringList names;
    // Parsing the same mail twice into one folder makes the second write collide with x.pdf.
    for (int i = 0; i < 2; ++i) {
        const std::unique_ptr<TEMLMail> mail = EmlMail(lines, TMailParseOptions{}, folder.Path());
        // A lone attachment part leaves no body text.
        EXPECT_TRUE(mail->GetBody().isEmpty());
        names += mail->GetAttachmentNames();
    }
    // GetAttachmentNames reports the name actually created, x(2).pdf, not the one in the header.
    EXPECT_EQ(names, Texts({u"x.pdf", u"x(2).pdf"}));
    EXPECT_EQ(FolderContents(folder.Path()),
              (TFiles{{"x.pdf", "%PDF-1.4 tiny"}, {"x(2).pdf", "%PDF-1.4 tiny"}}));
}

// UTF-16 text sent as 8-bit or binary: readers split it at every CR and LF
// byte, inside characters ("上" U+4E0A holds a LF byte). The EML reader
// splits at LF and CR LF; the mbox reader splits at CR, LF and CR LF. The
// text must come back whole either way, in either byte order.
struct WideRow {
    const char* name;
    const char* charset;
    bool bigEndian;
    bool multipart;
    const char16_t* text;
    QStringList body;
};

const WideRow kWideRows[] = {
    {"UTF-16LE, CR LF and an empty line", "utf-16le", false, false,
     u"\u65E5\u672C\u8A9E\r\n\u4E0A\r\n\r\nend\r\n", Texts({NIHONGO, u"\u4E0A", u"", u"end"})},
    {"UTF-16BE, CR LF and an empty line", "utf-16be", true, false,
     u"\u65E5\u672C\u8A9E\r\n\u4E0A\r\n\r\nend\r\n", Texts({NIHONGO, u"\u4E0A", u"", u"end"})},
    {"UTF-16LE, LF only", "utf-16le", false, false, u"\u65E5\u672C\u8A9E\n\u4E0A\nend",
     Texts({NIHONGO, u"\u4E0A", u"end"})},
    {"UTF-16BE part of a multipart mail", "utf-16be", true, true,
     u"\u65E5\u672C\u8A9E\r\n\u4E0A\r\n\r\nend\r\n", Texts({NIHONGO, u"\u4E0A", u"", u"end"})},
    {"UTF-16LE part of a multipart mail, text ending without a break", "utf-16le", false, true,
     u"\u65E5\u672C\u8A9E\r\nend", Texts({NIHONGO, u"end"})},
};

TEST(Mail, WideTextIsDecodedWholeBeforeItIsSplit)
{
    for (const WideRow& row : kWideRows) {
        const QString text = QString::fromUtf16(row.text);
        QByteArray wide;
        // Each UTF-16 unit becomes two bytes in the row's byte order, with no byte-order mark. A
        // CR or LF unit thus puts a 0x0D or 0x0A byte beside a zero byte, and so can other
        // characters.
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            wide += row.bigEndian ? high : low;
            wide += row.bigEndian ? low : high;
        }
        // The binary transfer encoding passes the bytes unchanged, so the decoder must rejoin the
        // pieces the line split made.
        const QByteArray type = QByteArray("Content-Type: text/plain; charset=") + row.charset + "\r\n"
            + "Content-Transfer-Encoding: binary\r\n\r\n";
        QByteArray mail;
        // The multipart form adds CR LF before the closing boundary. That break belongs to the
        // boundary, so the last row, whose text has no final break, still ends at "end".
        if (row.multipart)
            mail = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n" + type + wide
                + "\r\n--b--\r\n";
        else
            mail = type + wide;
        for (const bool eml : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (eml ? ", EML reader" : ", mbox reader"));
            TMailLines lines;
            // Lf models the EML reader and CrOrLf the mbox reader; the body must come out the same
            // with either.
            lines.Split(mail, eml ? TextLines::TBreaks::Lf : TextLines::TBreaks::CrOrLf);
            EXPECT_EQ(TMail(lines, TMailParseOptions{}, DefaultMailCodePage, QString()).GetBody(),
                      row.body);
        }
    }
}

// A folder path below a regular file cannot be created, so building the mail must throw Exception
// rather than skip the attachment.
TEST(Mail, AttachmentFolderThatCannotBeMadeFailsTheMail)
{
    TTestFolder folder;
    const QString blocker = folder.Sub(QStringLiteral("file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const RawLines lines = MailLines("Content-Type: application/pdf\n"
                                     "Content-Disposition: attachment; filename=x.pdf\n"
                                     "\n"
                                     "data");
    EXPECT_THROW(EmlMail(lines, TMailParseOptions{}, blocker + QStringLiteral("/sub")), Exception);
}

}
