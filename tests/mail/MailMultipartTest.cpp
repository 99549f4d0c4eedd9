/*
 * Checks how multipart mails are read: which text becomes the body under a plain or HTML
 * preference, which parts are named as attachments, and what bytes each attachment leaves in a
 * folder. Each table row's raw text is split into lines by MailLines and parsed by EmlMail twice
 * with the same options. The first parse has no folder and the second has a folder to write into,
 * so the names listed and the names written can differ only where a duplicate name gets numbered.
 * A second table builds mails nested to a chosen depth around MaxMultipartDepth and checks that
 * the outer attachment is still read however deep the inner parts go. A last test compares
 * GetBody, GetAllText and GetBodyText on one mail.
 */
#include "mail/MailMultipart.h"

#include "EmlMailSupport.h"
#include "mail/Mail.h"
#include "mail/MailTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One mail and everything expected from it under one body preference. The same raw text can appear
// in two rows with different preferences, as kMislabelledAlternative does, so the charset
// detection of each alternative is checked on its own.
struct MultipartRow {
    // Label passed to SCOPED_TRACE, so a failing expectation names the row it came from.
    const char* name;
    // The mail as LF-broken text, header first; MailLines turns it into the lines both parses
    // read.
    const char* raw;
    // Copied into TMailParseOptions::BodyPreference; the rows use only BodyPreferPlain or
    // BodyPreferHtml.
    int preference;
    // Expected GetBody result, one entry per line with its break removed. An empty list means no
    // part was taken as the body, as in the report whose first part is a delivery status. Text
    // ending in an LF gives a last empty entry, as in the row whose boundary never appears: its
    // two lines are followed by "".
    QStringList body;
    QStringList names;         // attachment names without a folder
    // Differs from names only when two attachments share a name: x.pdf listed twice becomes x.pdf
    // and x(2).pdf once files are written.
    QStringList writtenNames;  // attachment names with a folder
    // Pairs of file name and exact bytes after transfer decoding. Lines of a text attachment are
    // joined with CR LF, and the break just before the next delimiter belongs to the delimiter. So
    // notes.txt ends without a break, while fwd.eml, whose text ends in an empty line, ends in one
    // CR LF.
    TFiles files;              // what the folder holds afterwards
};

// Shift_JIS text labelled ISO-2022-JP beside UTF-8 text labelled US-ASCII,
// as some clients write them.
#define kMislabelledAlternative                              \
    "Content-Type: multipart/alternative; boundary=b\n"      \
    "\n"                                                     \
    "--b\n"                                                  \
    "Content-Type: text/plain; charset=ISO-2022-JP\n"        \
    "\n"                                                     \
    "\x93\xfa\x96\x7b\x8c\xea\n"                             \
    "--b\n"                                                  \
    "Content-Type: text/html; charset=us-ascii\n"            \
    "\n"                                                     \
    "<p>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e</p>\n"           \
    "--b--\n"

// Rows cover several areas: the body choice in alternative, mixed, related, signed, digest and
// report structures; padded and look-alike delimiter lines; missing, cut or doubled headers;
// charset detection for mislabelled text; quoted-printable and base64 decoding; and attachment
// naming from Content-Disposition or Content-Type. Each row is checked in
// BodyNamesAndFilesOfEachMail for both the listed and the written parse.
const MultipartRow kRows[] = {
    {"alternative: plain preferred by default",
     "Content-Type: multipart/alternative; boundary=\"b1\"\n"
     "\n"
     "--b1\n"
     "Content-Type: text/plain\n"
     "\n"
     "plain text\n"
     "--b1\n"
     "Content-Type: text/html\n"
     "\n"
     "<p>html</p>\n"
     "--b1--\n",
     BodyPreferPlain, Texts({u"plain text"}), {}, {}, {}},
    {"alternative: html preferred when asked",
     "Content-Type: multipart/alternative; boundary=\"b1\"\n"
     "\n"
     "--b1\n"
     "Content-Type: text/plain\n"
     "\n"
     "plain text\n"
     "--b1\n"
     "Content-Type: text/html\n"
     "\n"
     "<p>html</p>\n"
     "<p>two</p>\n"
     "--b1--\n",
     BodyPreferHtml, Texts({u"<p>html</p>", u"<p>two</p>"}), {}, {}, {}},
    {"mixed: body from the nested alternative, the pdf attached",
     "Content-Type: multipart/mixed; boundary=outer\n"
     "\n"
     "preamble\n"
     "--outer\n"
     "Content-Type: multipart/alternative; boundary=inner\n"
     "\n"
     "--inner\n"
     "Content-Type: text/plain\n"
     "\n"
     "inner plain\n"
     "--inner\n"
     "Content-Type: text/html\n"
     "\n"
     "<b>inner</b>\n"
     "--inner--\n"
     "\n"
     "--outer\n"
     "Content-Type: application/pdf\n"
     "Content-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment; filename=\"x.pdf\"\n"
     "\n"
     "JVBERi0xLjQgdGlueQ==\n"
     "--outer--\n"
     "epilogue is never read\n",
     BodyPreferPlain, Texts({u"inner plain"}), Texts({u"x.pdf"}), Texts({u"x.pdf"}),
     {{"x.pdf", "%PDF-1.4 tiny"}}},
    {"mixed: an inline text part is the body, an attached one is not",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "This is a multi-part message.\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: inline\n"
     "\n"
     "inline text\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: attachment; filename=notes.txt\n"
     "\n"
     "note one\n"
     "\n"
     "note two\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"inline text"}), Texts({u"notes.txt"}),
     Texts({u"notes.txt"}), {{"notes.txt", "note one\r\n\r\nnote two"}}},
    {"an attached message keeps its empty lines",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "\n"
     "forwarded below\n"
     "--b\n"
     "Content-Type: message/rfc822\n"
     "Content-Disposition: attachment; filename=fwd.eml\n"
     "\n"
     "Subject: inner\n"
     "\n"
     "inner body\n"
     "\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"forwarded below"}), Texts({u"fwd.eml"}), Texts({u"fwd.eml"}),
     {{"fwd.eml", "Subject: inner\r\n\r\ninner body\r\n"}}},
    {"quoted-printable attachment is decoded",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/csv\n"
     "Content-Transfer-Encoding: quoted-printable\n"
     "Content-Disposition: attachment; filename=t.csv\n"
     "\n"
     "a=3Db,=\n"
     "c\n"
     "--b--\n",
     BodyPreferPlain, {}, Texts({u"t.csv"}), Texts({u"t.csv"}), {{"t.csv", "a=b,c"}}},
    {"three levels: attachment inside related inside alternative is written",
     "Content-Type: multipart/mixed; boundary=L1\n"
     "\n"
     "--L1\n"
     "Content-Type: multipart/alternative; boundary=L2\n"
     "\n"
     "--L2\n"
     "Content-Type: text/plain\n"
     "\n"
     "level two plain\n"
     "--L2\n"
     "Content-Type: multipart/related; boundary=L3\n"
     "\n"
     "--L3\n"
     "Content-Type: text/html\n"
     "\n"
     "<img src=cid:p>\n"
     "--L3\n"
     "Content-Type: image/png\n"
     "Content-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment; filename=p.png\n"
     "\n"
     "UE5HLWJ5dGVzAAEC/w==\n"
     "--L3--\n"
     "--L2--\n"
     "--L1--\n",
     // The html found inside the nested list wins over the plain part met
     // before it at the level above.
     BodyPreferPlain, Texts({u"<img src=cid:p>"}), Texts({u"p.png"}), Texts({u"p.png"}),
     {{"p.png", QByteArray("PNG-bytes\x00\x01\x02\xff", 13)}}},
    {"nested mixed and signed are read: the outer text met first stays the body, the attachment is named",
     "Content-Type: multipart/mixed; boundary=o\n"
     "\n"
     "--o\n"
     "Content-Type: text/plain\n"
     "\n"
     "outer text\n"
     "--o\n"
     "Content-Type: multipart/mixed; boundary=m\n"
     "\n"
     "--m\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: attachment; filename=hidden.txt\n"
     "\n"
     "hidden\n"
     "--m--\n"
     "--o\n"
     "Content-Type: multipart/signed; boundary=s\n"
     "\n"
     "--s\n"
     "Content-Type: text/plain\n"
     "\n"
     "signed text\n"
     "--s--\n"
     "--o--\n",
     BodyPreferPlain, Texts({u"outer text"}), Texts({u"hidden.txt"}), Texts({u"hidden.txt"}),
     {{"hidden.txt", "hidden"}}},
    {"RFC 8621 section 4.1.4: the text before a forwarded structure is the body",
     "Content-Type: multipart/mixed; boundary=\"1\"\n"
     "\n"
     "--1\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: inline\n"
     "\n"
     "A\n"
     "--1\n"
     "Content-Type: multipart/mixed; boundary=\"2\"\n"
     "\n"
     "--2\n"
     "Content-Type: multipart/alternative; boundary=\"3\"\n"
     "\n"
     "--3\n"
     "Content-Type: multipart/mixed; boundary=\"4\"\n"
     "\n"
     "--4\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: inline\n"
     "\n"
     "B\n"
     "--4\n"
     "Content-Type: image/jpeg\n"
     "Content-Disposition: inline\n"
     "\n"
     "C\n"
     "--4\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: inline\n"
     "\n"
     "D\n"
     "--4--\n"
     "--3\n"
     "Content-Type: multipart/related; boundary=\"5\"\n"
     "\n"
     "--5\n"
     "Content-Type: text/html\n"
     "\n"
     "E\n"
     "--5\n"
     "Content-Type: image/jpeg\n"
     "\n"
     "F\n"
     "--5--\n"
     "--3--\n"
     "--2\n"
     "Content-Type: image/jpeg\n"
     "Content-Disposition: attachment; filename=G.jpg\n"
     "\n"
     "G\n"
     "--2\n"
     "Content-Type: application/x-excel\n"
     "\n"
     "H\n"
     "--2\n"
     "Content-Type: message/rfc822\n"
     "\n"
     "J\n"
     "--2--\n"
     "--1\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: inline\n"
     "\n"
     "K\n"
     "--1--\n",
     BodyPreferPlain, Texts({u"A"}), Texts({u"G.jpg"}), Texts({u"G.jpg"}), {{"G.jpg", "G"}}},
    {"a signed structure before any text is where the body is",
     "Content-Type: multipart/mixed; boundary=o\n"
     "\n"
     "--o\n"
     "Content-Type: multipart/signed; boundary=s\n"
     "\n"
     "--s\n"
     "Content-Type: text/plain\n"
     "\n"
     "signed text\n"
     "--s\n"
     "Content-Type: application/pgp-signature\n"
     "\n"
     "sig\n"
     "--s--\n"
     "--o\n"
     "Content-Type: text/plain\n"
     "\n"
     "footer\n"
     "--o--\n",
     BodyPreferPlain, Texts({u"signed text"}), {}, {}, {}},
    {"a delimiter with a trailing space is a delimiter (RFC 2046 transport padding)",
     "Content-Type: multipart/alternative; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "\n"
     "first\n"
     "--b \n"
     "still first\n"
     "--b\n"
     "Content-Type: text/html\n"
     "\n"
     "<i>second</i>\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"first"}), {}, {}, {}},
    {"a delimiter followed by other text is text of its part",
     "Content-Type: multipart/alternative; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "\n"
     "first\n"
     "--b x\n"
     "--b-- x\n"
     "still first\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"first", u"--b x", u"--b-- x", u"still first"}), {}, {}, {}},
    {"padded delimiters of a nested structure: blanks and tabs, closing ones too",
     "Content-Type: multipart/mixed; boundary=o\n"
     "\n"
     "preamble\n"
     "--o \t \n"
     "Content-Type: multipart/alternative; boundary=i\n"
     "\n"
     "--i\t\n"
     "Content-Type: text/plain\n"
     "\n"
     "nested text\n"
     "--i--  \n"
     "--o  \n"
     "Content-Type: application/pdf\n"
     "Content-Disposition: attachment; filename=a.pdf\n"
     "\n"
     "pdf\n"
     "--o--\t\n"
     "after the end\n",
     BodyPreferPlain, Texts({u"nested text"}), Texts({u"a.pdf"}), Texts({u"a.pdf"}), {{"a.pdf", "pdf"}}},
    {"digest: parts without Content-Type are mails, never the body (RFC 2046 section 5.1.5)",
     "Content-Type: multipart/digest; boundary=d\n"
     "\n"
     "This digest holds two mails\n"
     "--d\n"
     "\n"
     "From: a@example.jp\n"
     "Subject: first\n"
     "\n"
     "first body\n"
     "--d\n"
     "\n"
     "From: b@example.jp\n"
     "\n"
     "second body\n"
     "--d--\n",
     BodyPreferPlain, Texts({u"This digest holds two mails"}), {}, {}, {}},
    {"digest: a part typed text/plain is still the body",
     "Content-Type: Multipart/Digest;\n"
     "\tboundary=\"d\"\n"
     "\n"
     "--d\n"
     "Content-Type: text/plain\n"
     "\n"
     "table of contents\n"
     "--d\n"
     "\n"
     "Subject: digested\n"
     "\n"
     "digested body\n"
     "--d--\n",
     BodyPreferPlain, Texts({u"table of contents"}), {}, {}, {}},
    {"outside a digest a part without Content-Type is plain text",
     "Content-Type: multipart/mixed; boundary=d\n"
     "\n"
     "--d\n"
     "\n"
     "untyped text\n"
     "--d--\n",
     BodyPreferPlain, Texts({u"untyped text"}), {}, {}, {}},
    {"a part labelled ISO-2022-JP holding Shift_JIS text is detected",
     kMislabelledAlternative,
     BodyPreferPlain, Texts({u"\u65E5\u672C\u8A9E"}), {}, {}, {}},
    {"a part labelled US-ASCII holding UTF-8 text is detected",
     kMislabelledAlternative,
     BodyPreferHtml, Texts({u"<p>\u65E5\u672C\u8A9E</p>"}), {}, {}, {}},
    {"a preamble labelled ISO-2022-JP holding Shift_JIS text is detected",
     "Content-Type: multipart/mixed; boundary=b; charset=iso-2022-jp\n"
     "\n"
     "\x93\xfa\x96\x7b\x8c\xea\n"
     "--b\n"
     "Content-Type: application/pdf\n"
     "Content-Disposition: attachment; filename=a.pdf\n"
     "\n"
     "pdf\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"\u65E5\u672C\u8A9E"}), Texts({u"a.pdf"}), Texts({u"a.pdf"}),
     {{"a.pdf", "pdf"}}},
    {"report: the first part whatever the others hold",
     "Content-Type: multipart/report; report-type=delivery-status; boundary=r\n"
     "\n"
     "--r\n"
     "Content-Type: text/plain\n"
     "\n"
     "delivery failed\n"
     "--r\n"
     "Content-Type: message/delivery-status\n"
     "\n"
     "Status: 5.0.0\n"
     "--r--\n",
     BodyPreferPlain, Texts({u"delivery failed"}), {}, {}, {}},
    {"report whose first part is not text has an empty body",
     "Content-Type: multipart/report; boundary=r\n"
     "\n"
     "preamble\n"
     "--r\n"
     "Content-Type: message/delivery-status\n"
     "\n"
     "Status: 5.0.0\n"
     "--r\n"
     "Content-Type: text/plain\n"
     "\n"
     "later text\n"
     "--r--\n",
     BodyPreferPlain, {}, {}, {}, {}},
    {"a boundary without delimiter lines: every body line is body",
     "Content-Type: multipart/mixed; boundary=none\n"
     "\n"
     "line one\n"
     "line two\n",
     BodyPreferPlain, Texts({u"line one", u"line two", u""}), {}, {}, {}},
    {"two attachments with one name: the second is numbered",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "\n"
     "see files\n"
     "--b\n"
     "Content-Type: application/pdf\n"
     "Content-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment; filename=x.pdf\n"
     "\n"
     "JVBERi0xLjQgdGlueQ==\n"
     "--b\n"
     "Content-Type: application/pdf\n"
     "Content-Disposition: attachment; filename=x.pdf\n"
     "\n"
     "second copy\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"see files"}), Texts({u"x.pdf", u"x.pdf"}),
     Texts({u"x.pdf", u"x(2).pdf"}), {{"x.pdf", "%PDF-1.4 tiny"}, {"x(2).pdf", "second copy"}}},
    {"a header block cut by the next delimiter: the next part is still read",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/html\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "\n"
     "the real text\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"the real text"}), {}, {}, {}},
    {"nested alternative without its close delimiter keeps the outer attachment",
     "Content-Type: multipart/mixed; boundary=outer\n"
     "\n"
     "--outer\n"
     "Content-Type: multipart/alternative; boundary=inner\n"
     "\n"
     "--inner\n"
     "Content-Type: text/plain\n"
     "\n"
     "inner text\n"
     "--outer\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: attachment; filename=kept.txt\n"
     "\n"
     "kept\n"
     "--outer--\n",
     BodyPreferPlain, Texts({u"inner text"}), Texts({u"kept.txt"}), Texts({u"kept.txt"}),
     {{"kept.txt", "kept"}}},
    {"base64 text part with 76-character lines decodes as one stream",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain; charset=us-ascii\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "bGluZSBvbmUgb2YgYSBiYXNlNjQgYm9keSB0aGF0IGlzIGxvbmcgZW5vdWdoIHRvIHdyYXAgYXQg\n"
     "NzYNCmxpbmUgdHdvDQo=\n"
     "--b--\n",
     BodyPreferPlain,
     Texts({u"line one of a base64 body that is long enough to wrap at 76", u"line two"}), {}, {},
     {}},
    {"a report nested in a mixed mail is searched like the mail's own parts",
     "Content-Type: multipart/mixed; boundary=m\n"
     "\n"
     "--m\n"
     "Content-Type: multipart/report; report-type=delivery-status; boundary=r\n"
     "\n"
     "--r\n"
     "Content-Type: message/delivery-status\n"
     "\n"
     "Status: 5.0.0\n"
     "--r\n"
     "Content-Type: text/plain\n"
     "\n"
     "notice\n"
     "--r--\n"
     "--m--\n",
     BodyPreferPlain, Texts({u"notice"}), {}, {}, {}},
    {"an inline text part with a file name is the body",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain; charset=us-ascii\n"
     "Content-Disposition: inline; filename=\"note.txt\"\n"
     "\n"
     "shown inline\n"
     "--b\n"
     "Content-Type: image/png\n"
     "Content-Disposition: inline; filename=\"pic.png\"\n"
     "\n"
     "not an attachment\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"shown inline"}), {}, {}, {}},
    {"signed mail: the text inside the nested mixed, its attachment and the signature",
     "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; boundary=sig\n"
     "\n"
     "--sig\n"
     "Content-Type: multipart/mixed; boundary=mix\n"
     "\n"
     "--mix\n"
     "Content-Type: text/plain\n"
     "\n"
     "signed body\n"
     "--mix\n"
     "Content-Type: application/pdf\n"
     "Content-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment; filename=doc.pdf\n"
     "\n"
     "JVBERi0xLjQgdGlueQ==\n"
     "--mix--\n"
     "\n"
     "--sig\n"
     "Content-Type: application/pgp-signature; name=signature.asc\n"
     "Content-Disposition: attachment; filename=signature.asc\n"
     "\n"
     "-----BEGIN PGP SIGNATURE-----\n"
     "--sig--\n",
     BodyPreferPlain, Texts({u"signed body"}), Texts({u"doc.pdf", u"signature.asc"}),
     Texts({u"doc.pdf", u"signature.asc"}),
     {{"doc.pdf", "%PDF-1.4 tiny"}, {"signature.asc", "-----BEGIN PGP SIGNATURE-----"}}},
    {"a part without Content-Type is plain text and the body",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "preamble\n"
     "--b\n"
     "Content-Transfer-Encoding: 7bit\n"
     "\n"
     "untyped text\n"
     "--b\n"
     "Content-Type: application/octet-stream\n"
     "Content-Disposition: attachment; filename=a.bin\n"
     "\n"
     "bytes\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"untyped text"}), Texts({u"a.bin"}), Texts({u"a.bin"}),
     {{"a.bin", "bytes"}}},
    {"a part with no header lines at all is plain text",
     "Content-Type: multipart/alternative; boundary=b\n"
     "\n"
     "--b\n"
     "\n"
     "no headers\n"
     "--b\n"
     "Content-Type: text/html\n"
     "\n"
     "<p>html</p>\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"no headers"}), {}, {}, {}},
    {"related with type=\"text/html\" is a multipart, not text",
     "Content-Type: multipart/mixed; boundary=mix\n"
     "\n"
     "--mix\n"
     "Content-Type: multipart/related;\n"
     "\ttype=\"text/html\";\n"
     "\tboundary=\"=====================_1==.REL\"\n"
     "\n"
     "--=====================_1==.REL\n"
     "Content-Type: text/html; charset=us-ascii\n"
     "\n"
     "<b>html</b>\n"
     "--=====================_1==.REL\n"
     "Content-Type: image/gif\n"
     "Content-ID: <1>\n"
     "\n"
     "GIF89a\n"
     "--=====================_1==.REL--\n"
     "\n"
     "--mix\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: attachment; filename=a.txt\n"
     "\n"
     "attached\n"
     "--mix--\n",
     BodyPreferPlain, Texts({u"<b>html</b>"}), Texts({u"a.txt"}), Texts({u"a.txt"}),
     {{"a.txt", "attached"}}},
    {"two Content-Type fields: the first decides, the boundary ends at its field",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: multipart/alternative; boundary=alt\n"
     "Content-Type: text/plain\n"
     "\n"
     "--alt\n"
     "Content-Type: text/plain\n"
     "\n"
     "inner plain\n"
     "--alt--\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"inner plain"}), {}, {}, {}},
    {"an invalid quoted-printable escape stays as written",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain; charset=us-ascii\n"
     "Content-Transfer-Encoding: quoted-printable\n"
     "\n"
     "price=free, x=3D1 =\n"
     "and a=b=\n"
     "\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"price=free, x=1 and a=b"}), {}, {}, {}},
    {"a boundary folded inside its quotes keeps the blank",
     "Content-Type: multipart/alternative; boundary=\"=_alternative\n"
     " 0032E2B0_=\"\n"
     "\n"
     "--=_alternative 0032E2B0_=\n"
     "Content-Type: text/plain\n"
     "\n"
     "notes text\n"
     "--=_alternative 0032E2B0_=--\n",
     BodyPreferPlain, Texts({u"notes text"}), {}, {}, {}},
    {"a UTF-16 part leaves the header blocks alone",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain; charset=utf-16\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     // UTF-16LE with its mark: FF FE, then "hi" as 68 00 69 00.
     "//5oAGkA\n"
     "--b\n"
     "Content-Type: application/octet-stream; charset=utf-16\n"
     "Content-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment; filename=\"wide.txt\"\n"
     "\n"
     "//5oAGkA\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"hi"}), Texts({u"wide.txt"}), Texts({u"wide.txt"}),
     {{"wide.txt", QByteArray("\xff\xfeh\0i\0", 6)}}},
    {"an attachment named only by its Content-Type, encoded word decoded",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "\n"
     "see files\n"
     "--b\n"
     "Content-Type: application/pdf; name=\"report.pdf\"\n"
     "Content-Disposition: attachment\n"
     "\n"
     "one\n"
     "--b\n"
     "Content-Type: application/pdf;\n"
     " name=\"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhCLnBkZg==?=\"\n"
     "Content-Disposition: attachment; size=3\n"
     "\n"
     "two\n"
     "--b\n"
     "Content-Type: text/plain; name=\"ignored.txt\"\n"
     "Content-Disposition: attachment; filename=\"given.txt\"\n"
     "\n"
     "three\n"
     "--b--\n",
     BodyPreferPlain, Texts({u"see files"}),
     Texts({u"report.pdf", u"\u65E5\u672C\u8A9E.pdf", u"given.txt"}),
     Texts({u"report.pdf", u"\u65E5\u672C\u8A9E.pdf", u"given.txt"}),
     {{"report.pdf", "one"}, {QString::fromUtf16(u"\u65E5\u672C\u8A9E.pdf"), "two"},
      {"given.txt", "three"}}},
    {"a quoted file name keeps its semicolon",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "--b\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: attachment; filename=\"a;b.txt\"; size=1\n"
     "\n"
     "x\n"
     "--b--\n",
     BodyPreferPlain, {}, Texts({u"a;b.txt"}), Texts({u"a;b.txt"}), {{"a;b.txt", "x"}}},
};

// Parsing without a folder and with one must agree on the body, since writing files only adds
// where each attachment goes. The two name lists are checked apart because writing numbers
// duplicate names.
TEST(MailMultipart, BodyNamesAndFilesOfEachMail)
{
    for (const MultipartRow& row : kRows) {
        // Every expectation inside this iteration is reported with the row's name.
        SCOPED_TRACE(row.name);
        // The lines are made once and both parses read them, so any difference between the two
        // results comes from the target folder alone.
        const RawLines lines = MailLines(row.raw);
        TMailParseOptions options;
        // Only the body preference changes between rows; every other option keeps its default.
        options.BodyPreference = row.preference;

        // No target is given here, so the names are those the parts declare and nothing is
        // compared on disk.
        const std::unique_ptr<TEMLMail> listed = EmlMail(lines, options);
        EXPECT_EQ(listed->GetBody(), row.body);
        // Names appear in the order their parts stand in the mail, and duplicates are not yet
        // numbered.
        EXPECT_EQ(listed->GetAttachmentNames(), row.names);

        // Declared inside the loop, one folder object per row, so the contents compared below are
        // the files of this row's parse.
        TTestFolder folder;
        // Attachments go into a subfolder of the test folder; FolderContents later reads that same
        // path.
        const QString target = folder.Sub(QStringLiteral("attachments"));
        // Same lines and options as above, now with a place to write; this is the parse whose
        // names may be numbered.
        const std::unique_ptr<TEMLMail> written = EmlMail(lines, options, target);
        EXPECT_EQ(written->GetBody(), row.body);
        // Here a duplicate carries its numbered name, the same one its file has in the folder.
        EXPECT_EQ(written->GetAttachmentNames(), row.writtenNames);
        // Rows with no attachment expect an empty set, so a text part written out by mistake would
        // show here.
        EXPECT_EQ(FolderContents(target), row.files);
    }
}

// A mixed mail whose first part nests `levels` alternatives, the innermost
// holding "deep", followed by an attachment of the outer level.
RawLines NestedMail(int levels)
{
    // Built by hand so the depth is exact. With levels 2, the mixed boundary b0 opens an
    // alternative with boundary b1, whose delimiter opens one with b2, whose delimiter opens the
    // text part holding deep. Boundary bN is the one the Nth nested multipart uses, so every
    // delimiter written matches the structure just opened.
    QByteArray raw = "Content-Type: multipart/mixed; boundary=b0\n\n";
    // Each pass writes the delimiter of the current level and a part that is itself an alternative
    // one level down.
    for (int level = 0; level < levels; ++level) {
        raw += "--b" + QByteArray::number(level) + "\n";
        raw += "Content-Type: multipart/alternative; boundary=b" + QByteArray::number(level + 1)
            + "\n\n";
    }
    // The innermost delimiter uses boundary b(levels), the last one the loop opened.
    raw += "--b" + QByteArray::number(levels) + "\nContent-Type: text/plain\n\ndeep\n";
    // Closing delimiters run innermost first, from b(levels) down to b1; b0 stays open for the
    // attachment.
    for (int level = levels; level > 0; --level)
        raw += "--b" + QByteArray::number(level) + "--\n";
    // The attachment sits at the outer level after every nested close, so finding it shows the
    // parse came back out of the nesting.
    raw += "--b0\nContent-Type: text/plain\nContent-Disposition: attachment; filename=after.txt\n"
           "\nafter\n--b0--\n";
    // Split by the same helper as the table rows, so both tests feed EmlMail lines of one form.
    return MailLines(raw);
}

// One nesting depth and the body expected at it.
struct DepthRow {
    const char* name;
    // Count of alternatives under the outer mixed; the mail holds levels + 1 multiparts in all.
    int levels;
    // Empty where the innermost text lies past the depth limit and is not read as the body.
    QStringList body;
};

// With MaxMultipartDepth - 1 levels, the outer mixed brings the multipart count to
// MaxMultipartDepth, and deep is still found. Six levels past the limit and 5000 levels both
// expect no body. The 5000 row needs the parse to come back from a very deep mail with the outer
// attachment still read.
const DepthRow kDepths[] = {
    {"just inside the limit the innermost text is the body", MaxMultipartDepth - 1,
     Texts({u"deep"})},
    {"beyond the limit the deep parts are skipped", MaxMultipartDepth + 6, {}},
    {"far beyond the limit nothing overflows", 5000, {}},
};

// For each depth the body depends on the limit, while the outer attachment and its file do not.
TEST(MailMultipart, NestingDepthIsLimited)
{
    // Each row builds its own mail, so one depth's result cannot carry into the next.
    for (const DepthRow& row : kDepths) {
        SCOPED_TRACE(row.name);
        // The test folder's own path is the target here, with no subfolder.
        TTestFolder folder;
        // Default options, so the body preference is whatever TMailParseOptions starts with.
        const std::unique_ptr<TEMLMail> mail = EmlMail(NestedMail(row.levels), TMailParseOptions{},
                                                       folder.Path());
        EXPECT_EQ(mail->GetBody(), row.body);
        // Whatever happened inside, the outer level reads on to its attachment.
        EXPECT_EQ(mail->GetAttachmentNames(), Texts({u"after.txt"}));
        // The folder holds after.txt alone with its bytes, whatever depth the row chose.
        EXPECT_EQ(FolderContents(folder.Path()), (TFiles{{"after.txt", "after"}}));
    }
}

// One mixed mail holds a preamble, a plain text part, an inline text part and an attached text
// part, and shows how the three body getters differ.
TEST(MailMultipart, AllTextAddsInlineTextParts)
{
    // No target folder is passed. The close delimiter is the mail's last text, with no LF after
    // it.
    const std::unique_ptr<TEMLMail> mail = EmlMail(MailLines("Content-Type: multipart/mixed; boundary=b\n"
                                                             "\n"
                                                             "preamble\n"
                                                             "--b\n"
                                                             "Content-Type: text/plain\n"
                                                             "\n"
                                                             "main\n"
                                                             "--b\n"
                                                             "Content-Type: text/plain\n"
                                                             "Content-Disposition: inline\n"
                                                             "\n"
                                                             "inline one\n"
                                                             "--b\n"
                                                             "Content-Type: text/plain\n"
                                                             "Content-Disposition: attachment; filename=a.txt\n"
                                                             "\n"
                                                             "attached\n"
                                                             "--b--"));
    // Only the first text part is the body; the preamble and the later text parts are left out of
    // it.
    EXPECT_EQ(mail->GetBody(), Texts({u"main"}));
    // GetAllText adds the inline part after the body but leaves out the part marked as an
    // attachment.
    EXPECT_EQ(mail->GetAllText(), Texts({u"main", u"inline one"}));
    // GetBodyText gives the body as one string; with a single line there is no separator in it.
    EXPECT_EQ(mail->GetBodyText(), QStringLiteral("main"));
}

}
