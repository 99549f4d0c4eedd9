/*
 * Tests the HTML exporter. Each mail becomes a page under mail/, numbered five digits wide by its
 * position in the source, with its attachments in a folder of the same number. FinishExport then
 * writes index.html (rows by date), thread.html (replies under their parents, indented by
 * ideographic spaces), mail.css and mail.js. Mails are described by TMailSpec, turned into raw
 * lines by MailOf and served by a fake mail source, and the tests read back the written files.
 * They cover escaping of hostile mail text, Shift_JIS output with character references, replacing
 * links without writing through them, and linking 100000 references on a small stack.
 */
#include "project/THTMLExporter.h"

#include "platform/Exception.h"
#include "project/ExportTestSupport.h"
#include "project/THTMLExporter_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace ExportTest;

// Mails are written with designated initializers naming only what differs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// One mail of a test store; every text is raw header bytes.
struct TMailSpec {
    // A null Subject leaves out the Subject field. An empty but non-null one writes "Subject: "
    // with nothing after it.
    QByteArray Subject;
    QByteArray From = "Taro Yamada <taro@example.jp>";
    QByteArray Date = "Sun, 23 Nov 2014 09:05:00 +0900";
    QByteArray MessageId;
    QByteArray InReplyTo;
    QByteArray Body = "body";
    // Content-Disposition parameters naming one attachment each, for example
    // "filename=\"a.txt\"" or "filename*=UTF-8''a%20b.txt".
    std::vector<QByteArray> Attachments;
};

// Without attachments the mail is one UTF-8 text/plain part. With attachments it becomes
// multipart/mixed with boundary BND: the body comes first, then one base64 part per
// Content-Disposition parameter, each with the same content, which the tests read back as "hello".
// Date, Message-ID and In-Reply-To are written only when not empty.
RawLines MailOf(const TMailSpec& spec)
{
    QByteArray raw = "From: " + spec.From + "\nTo: Hanako <hanako@example.jp>\n";
    if (!spec.Subject.isNull())
        raw += "Subject: " + spec.Subject + "\n";
    if (!spec.Date.isEmpty())
        raw += "Date: " + spec.Date + "\n";
    if (!spec.MessageId.isEmpty())
        raw += "Message-ID: " + spec.MessageId + "\n";
    if (!spec.InReplyTo.isEmpty())
        raw += "In-Reply-To: " + spec.InReplyTo + "\n";
    if (spec.Attachments.empty())
        return MailLines(raw + "Content-Type: text/plain; charset=UTF-8\n\n" + spec.Body);
    raw += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"BND\"\n\n--BND\n"
           "Content-Type: text/plain; charset=UTF-8\n\n"
        + spec.Body + "\n";
    for (const QByteArray& name : spec.Attachments) {
        raw += "--BND\nContent-Type: application/octet-stream\nContent-Disposition: attachment; " + name
            + "\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n";
    }
    return MailLines(raw + "--BND--");
}

// Code page 65001 gives UTF-8 pages and 932 gives Shift_JIS, as the charset checks below expect.
// By default makeDir is off, so pages go straight into saveDir.
std::unique_ptr<THTMLExporter> Exporter(const QString& saveDir, quint16 codePage = 65001, bool makeDir = false)
{
    auto exporter = std::make_unique<THTMLExporter>();
    exporter->SetSaveDir(saveDir);
    exporter->SetMakeDir(makeDir);
    exporter->SetCodePage(codePage);
    return exporter;
}

// Every mail, without FinishExport.
void ExportMails(THTMLExporter& exporter, TFakeMailSource& source)
{
    // Only the mail pages and attachments exist after this; the list pages, style sheet and script
    // come from FinishExport.
    for (int i = 0; i < source.GetCount(); ++i)
        exporter.ExportMail(&source, i);
}

QString U(std::u16string_view text)
{
    return Text(text);
}

QByteArray Utf8(std::u16string_view text)
{
    return Text(text).toUtf8();
}

// ---------------------------------------------------------------------------
// The mail page
// ---------------------------------------------------------------------------

TEST(THTMLExporter, MailPageHoldsTheTemplateTheEscapedValuesAndTheAttachmentBlock)
{
    // The mail's +0900 time only shows as 09:05 in a +0900 zone.
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    TScratchFolder out;
    // Subject "検索 <b>" in UTF-8 (E6 A4 9C E7 B4 A2).
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"),
                           {MailOf({.Subject = "=?UTF-8?B?5qSc57SiIDxiPg==?=",
                                    .Body = "line 1\n<b>100% & more</b>",
                                    .Attachments = {"filename=\"a.txt\"", "filename=\"b&c.pdf\""}})});
    auto exporter = Exporter(out.Path());
    ExportMails(*exporter, source);

    // Lines end in CRLF, including the body's newline inside pre. Links climb with "../" to the
    // lists and style sheet and jump to the mail's row through "#00000". Attachment hrefs are
    // percent-encoded ("&" becomes %26) while their text is HTML-escaped (&amp;), and the file on
    // disk keeps the name "b&c.pdf".
    const QByteArray expected = Utf8(
        u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n"
        u"<html>\r\n"
        u"<head>\r\n"
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        u"<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">\r\n"
        u"<title>\u691C\u7D22 &lt;b&gt;</title>\r\n"
        u"<link rel=stylesheet type=\"text/css\" href=\"../mail.css\">\r\n"
        u"</head>\r\n"
        u"<body>\r\n"
        u"<p class=\"button\"><a href=\"../index.html#00000\">[\u30E1\u30C3\u30BB\u30FC\u30B8\u306E\u4E00\u89A7]</a> "
        u"<a href=\"../thread.html#00000\">[\u30B9\u30EC\u30C3\u30C9\u4E00\u89A7]</a></p>\r\n"
        u"<div class=\"header\">\r\n"
        u"<p>\r\n"
        u"From: Taro Yamada &lt;taro@example.jp&gt;<br />\r\n"
        u"To: Hanako &lt;hanako@example.jp&gt;<br />\r\n"
        u"Date: 2014/11/23 09:05<br />\r\n"
        u"Subject: \u691C\u7D22 &lt;b&gt;<br />\r\n"
        u"</p>\r\n"
        u"</div>\r\n"
        u"<div class=\"body\">\r\n"
        u"<pre>line 1\r\n&lt;b&gt;100% &amp; more&lt;/b&gt;</pre>\r\n"
        u"</div>\r\n"
        u"<div style=\"background-color: #eeeeee;\"><dl><dt>\u6DFB\u4ED8\u30D5\u30A1\u30A4\u30EB</dt>"
        u"<dd><a href=\"00000/a.txt\">a.txt</a></dd><dd><a href=\"00000/b%26c.pdf\">b&amp;c.pdf</a></dd>"
        u"</dl></div>\r\n"
        u"</body>\r\n"
        u"</html>\r\n");
    EXPECT_EQ(ReadFile(out / "mail/00000.html"), expected);
    EXPECT_EQ(ReadFile(out / "mail/00000/a.txt"), "hello");
    EXPECT_EQ(ReadFile(out / "mail/00000/b&c.pdf"), "hello");
}

// The header shows what the mail has; the title, which a browser shows in
// its tab and history, says that there is no subject.
TEST(THTMLExporter, AMailWithoutSubjectDateOrAttachmentsLeavesThoseEmpty)
{
    TScratchFolder out;
    // The empty Subject is null, so there is no Subject field, and the empty Date is left out.
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {MailOf({.Subject = {}, .Date = {}})});
    auto exporter = Exporter(out.Path());
    ExportMails(*exporter, source);
    const QByteArray page = ReadFile(out / "mail/00000.html");
    // Only the title gets the placeholder; the header lines stay empty.
    EXPECT_TRUE(page.contains(Utf8(u"<title>(\u4EF6\u540D\u306A\u3057)</title>\r\n"))) << page.toStdString();
    EXPECT_TRUE(page.contains("Date: <br />\r\nSubject: <br />\r\n")) << page.toStdString();
    EXPECT_TRUE(page.endsWith("<pre>body</pre>\r\n</div>\r\n</body>\r\n</html>\r\n")) << page.toStdString();
    // A mail without attachments gets no attachment folder.
    EXPECT_FALSE(QFileInfo::exists(out / "mail/00000"));
}

// In Shift_JIS the page declares it, the Japanese text is in Shift_JIS, and
// what Shift_JIS has no code for arrives as a character reference.
TEST(THTMLExporter, AShiftJisPageWritesCharacterReferencesForWhatItCannotHold)
{
    TScratchFolder out;
    // Subject: "日本 한 😀 é?" (U+65E5 U+672C, Hangul U+D55C, U+1F600, U+00E9, and a real "?").
    const QByteArray subject = "=?UTF-8?B?" + Utf8(u"\u65E5\u672C \uD55C \U0001F600 \u00E9?").toBase64() + "?=";
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {MailOf({.Subject = subject})});
    // 932 selects Shift_JIS pages.
    auto exporter = Exporter(out.Path(), 932);
    ExportMails(*exporter, source);
    // Needed here because index.html is checked too.
    exporter->FinishExport();
    const QByteArray page = ReadFile(out / "mail/00000.html");
    EXPECT_TRUE(page.contains("charset=shift_jis\">")) << page.toStdString();
    // 日本 is 93 FA 96 7B in Shift_JIS.
    const QByteArray title = "<title>\x93\xFA\x96\x7B &#xD55C; &#x1F600; &#xE9;?</title>";
    EXPECT_TRUE(page.contains(title)) << Hex(page);
    EXPECT_TRUE(ReadFile(out / "index.html").contains("\x93\xFA\x96\x7B &#xD55C; &#x1F600; &#xE9;?</a>"));
    // The base letter and the combining mark are composed into one character before encoding, so
    // the result is a single two-byte code.
    EXPECT_EQ(HtmlExport::EncodePageText(U(u"\u304B\u3099 x"), 932), "\x82\xAA x") << "composed as the converter does";
    // In UTF-8 the Hangul syllable is encoded directly, not as a character reference.
    EXPECT_EQ(HtmlExport::EncodePageText(U(u"\uD55C"), 65001), "\xED\x95\x9C");
}

// ---------------------------------------------------------------------------
// Numbering and layout
// ---------------------------------------------------------------------------

TEST(THTMLExporter, PagesAreNumberedPerOutputFolderFromZero)
{
    TScratchFolder out;
    TFakeMailSource inbox(QStringLiteral("/stores/Inbox"),
                          {MailOf({.Subject = "a"}), MailOf({.Subject = "b"}), MailOf({.Subject = "c"})});
    TFakeMailSource sent(QStringLiteral("/stores/Sent/"), {MailOf({.Subject = "d"})});
    // makeDir is on, so each source gets a sub-folder named after its last path part ("Inbox", and
    // "Sent" despite the trailing delimiter), and numbering starts at 00000 in each.
    auto exporter = Exporter(out.Path(), 65001, true);
    ExportMails(*exporter, inbox);
    ExportMails(*exporter, sent);
    exporter->FinishExport();

    // FolderTree is keyed by path in sorted order, so the names come out in that order.
    TFiles tree = FolderTree(out.Path());
    std::vector<QString> names;
    for (const auto& [name, bytes] : tree)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<QString>{"Inbox", "Inbox/index.html", "Inbox/mail", "Inbox/mail.css",
                                           "Inbox/mail.js", "Inbox/mail/00000.html", "Inbox/mail/00001.html",
                                           "Inbox/mail/00002.html", "Inbox/thread.html", "Sent", "Sent/index.html",
                                           "Sent/mail", "Sent/mail.css", "Sent/mail.js", "Sent/mail/00000.html",
                                           "Sent/thread.html"}));
    EXPECT_TRUE(tree["Sent/mail/00000.html"].contains("<title>d</title>"));
}

TEST(THTMLExporter, AMailThatFailsLeavesAGapAndIsNotListed)
{
    TScratchFolder out;
    // The {1} list makes the mail at index 1 fail.
    TFailingMailSource source(QStringLiteral("/stores/Inbox"),
                              {MailOf({.Subject = "a"}), MailOf({.Subject = "b"}), MailOf({.Subject = "c"})}, {1});
    auto exporter = Exporter(out.Path());
    exporter->ExportMail(&source, 0);
    EXPECT_THROW(exporter->ExportMail(&source, 1), Exception);
    // Mail 2 still gets 00002, so a failed number is not reused and leaves a gap.
    exporter->ExportMail(&source, 2);
    exporter->FinishExport();
    EXPECT_TRUE(QFileInfo::exists(out / "mail/00002.html"));
    EXPECT_FALSE(QFileInfo::exists(out / "mail/00001.html"));
    const QByteArray index = ReadFile(out / "index.html");
    EXPECT_TRUE(index.contains("<tr id=\"00000\">"));
    EXPECT_FALSE(index.contains("<tr id=\"00001\">"));
    EXPECT_TRUE(index.contains("<tr id=\"00002\">"));
}

TEST(THTMLExporter, AnEmptyOutputFolderRaisesAndWritesNothing)
{
    TScratchFolder cwd;
    const QString before = QDir::currentPath();
    // The current folder is switched to a scratch folder, so any write relative to it would show
    // up in the tree check below. /mail is checked as well.
    ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"),
                           {MailOf({.Subject = "a", .Attachments = {"filename=\"a.txt\""}})});
    auto exporter = Exporter(QString());
    try {
        exporter->ExportMail(&source, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(S(e.Message()), S(U(u"\u51FA\u529B\u5148\u30D5\u30A9\u30EB\u30C0\u304C\u6307\u5B9A\u3055\u308C\u3066"
                                      u"\u3044\u307E\u305B\u3093\u3002")));
    }
    exporter->FinishExport();
    EXPECT_TRUE(FolderTree(cwd.Path()).empty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/mail/00000.html")));
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST(THTMLExporter, AMailFolderThatCannotBeMadeRaisesTheFolderError)
{
    TScratchFolder out;
    // A plain file named "mail" blocks the mail folder. The error is the folder-creation message,
    // not a file error.
    ASSERT_TRUE(WriteFile(out / "mail", "in the way"));
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {MailOf({.Subject = "a"})});
    auto exporter = Exporter(out.Path());
    try {
        exporter->ExportMail(&source, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(U(u"\u30D5\u30A9\u30EB\u30C0\u306E\u4F5C\u6210\u306B\u5931\u6557\u3057"
                                             u"\u307E\u3057\u305F\u3002\n")))
            << S(e.Message());
    }
}

// An earlier run's page or a link in its place is replaced by a new file;
// the file the link pointed at stays as it was.
TEST(THTMLExporter, PagesReplaceWhatIsThereWithoutWritingThroughALink)
{
    TScratchFolder root;
    const QString out = root / "out/";
    ASSERT_TRUE(QDir().mkpath(out + "mail"));
    ASSERT_TRUE(WriteFile(root / "victim", "keep"));
    // Both the first page and index.html start out as links to the same outside file.
    ASSERT_TRUE(QFile::link(root / "victim", out + "mail/00000.html"));
    ASSERT_TRUE(QFile::link(root / "victim", out + "index.html"));
    ASSERT_TRUE(WriteFile(out + "mail/00001.html", "old page"));
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {MailOf({.Subject = "a"}), MailOf({.Subject = "b"})});
    auto exporter = Exporter(out);
    ExportMails(*exporter, source);
    exporter->FinishExport();
    EXPECT_EQ(ReadFile(root / "victim"), "keep");
    for (const char* name : {"mail/00000.html", "mail/00001.html", "index.html"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QFileInfo(out + name).isSymLink());
        EXPECT_TRUE(ReadFile(out + name).startsWith("<!DOCTYPE HTML"));
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(out + "mail").entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// ---------------------------------------------------------------------------
// Hostile mail text stays text
// ---------------------------------------------------------------------------

struct HostileRow {
    const char* name;
    QByteArray filename;    // Content-Disposition parameter
    QString stored;         // the attachment's file name
    QByteArray href;        // the link in the page
    QByteArray shown;       // the link text
};

// In the href, the apostrophe, plus, ampersand, percent, hash, spaces and non-ASCII UTF-8 bytes
// are percent-encoded. The link text only HTML-escapes the ampersand among these, and the stored
// file name stays as given.
const HostileRow kHostile[] = {
    {"apostrophe and plus", "filename=\"it's+1.txt\"", "it's+1.txt", "00000/it%27s%2B1.txt", "it's+1.txt"},
    {"ampersand", "filename=\"a&b&lt.txt\"", "a&b&lt.txt", "00000/a%26b%26lt.txt", "a&amp;b&amp;lt.txt"},
    {"percent escape", "filename=\"%41.txt\"", "%41.txt", "00000/%2541.txt", "%41.txt"},
    {"hash", "filename=\"#1.txt\"", "#1.txt", "00000/%231.txt", "#1.txt"},
    {"spaces", "filename=\"a  b.txt\"", "a  b.txt", "00000/a%20%20b.txt", "a  b.txt"},
    {"japanese", "filename*=UTF-8''%E6%A4%9C%E7%B4%A2.txt", QString::fromUtf8("\xE6\xA4\x9C\xE7\xB4\xA2.txt"),
     "00000/%E6%A4%9C%E7%B4%A2.txt", "\xE6\xA4\x9C\xE7\xB4\xA2.txt"},
};

TEST(THTMLExporter, HostileSubjectsSendersAndNamesComeOutInert)
{
    for (const HostileRow& row : kHostile) {
        SCOPED_TRACE(row.name);
        TScratchFolder out;
        TFakeMailSource source(
            QStringLiteral("/stores/Inbox.mbx"),
            {MailOf({.Subject = "<script>alert('s')</script> \"q\" & %41 #x",
                     .From = "\"<img src=x onerror=alert(1)>\" <evil@example.jp>",
                     .Date = "<b>not a date</b>",
                     .Body = "</pre><script>alert('b')</script>",
                     .Attachments = {row.filename}})});
        auto exporter = Exporter(out.Path());
        ExportMails(*exporter, source);
        exporter->FinishExport();

        const QByteArray page = ReadFile(out / "mail/00000.html");
        // Decoding the href must name an existing file, so the link and the file on disk agree.
        ASSERT_TRUE(QFileInfo(out.Path() + "mail/" + QUrl::fromPercentEncoding(row.href)).isFile()) << S(QDir(out / "mail/00000").entryList(QDir::Files).join(u'|'))
            << "the link leads to the attachment's file";
        EXPECT_TRUE(QFileInfo(out.Path() + "mail/00000/" + row.stored).isFile());
        EXPECT_TRUE(page.contains("<dd><a href=\"" + row.href)) << page.toStdString();
        EXPECT_TRUE(page.contains("\">" + row.shown)) << page.toStdString();
        // None of the three pages may contain a raw tag from the mail's subject, sender, date or
        // body.
        for (const QByteArray& file : {page, ReadFile(out / "index.html"), ReadFile(out / "thread.html")}) {
            EXPECT_FALSE(file.contains("<script>")) << file.toStdString();
            EXPECT_FALSE(file.contains("<img")) << file.toStdString();
            EXPECT_FALSE(file.contains("<b>")) << file.toStdString();
        }
        // The title escapes <, >, " and & but leaves the apostrophe as it is.
        EXPECT_TRUE(page.contains("<title>&lt;script&gt;alert('s')&lt;/script&gt; &quot;q&quot; &amp; %41 #x</title>"))
            << page.toStdString();
        EXPECT_TRUE(page.contains("<pre>&lt;/pre&gt;&lt;script&gt;alert('b')&lt;/script&gt;</pre>"));
        // The sender cell shows only the display name, escaped and without its quotes, not the
        // address.
        EXPECT_TRUE(ReadFile(out / "index.html").contains("<td>&lt;img src=x onerror=alert(1)&gt;</td>"));
    }
}

TEST(THTMLExporter, AttachmentBlockLeavesOutNamesWithoutAFile)
{
    // Empty names are skipped, and when no name is left the block is an empty string, with no dl
    // at all.
    EXPECT_EQ(BuildAttachmentBlock({}, QStringLiteral("00000/")), QString());
    EXPECT_EQ(BuildAttachmentBlock({QString(), QString()}, QStringLiteral("00000/")), QString());
    // The attachment writers replace quotes and angle brackets in the names
    // they make; the block does not count on it.
    EXPECT_EQ(BuildAttachmentBlock({QString(), QStringLiteral("a b.txt"), QStringLiteral("\"><script>.txt")},
                                   QStringLiteral("00007/")),
              U(u"<div style=\"background-color: #eeeeee;\"><dl><dt>\u6DFB\u4ED8\u30D5\u30A1\u30A4\u30EB</dt>"
                u"<dd><a href=\"00007/a%20b.txt\">a b.txt</a></dd>"
                u"<dd><a href=\"00007/%22%3E%3Cscript%3E.txt\">&quot;&gt;&lt;script&gt;.txt</a></dd></dl></div>\r\n"));
}

struct MessageIdRow {
    const char* name;
    QStringList values;
    QString expected;
};

// The values are joined, and the first bracketed id is taken without its brackets. A missing
// closing bracket takes the rest, a value without brackets is taken trimmed, and no values give
// "".
const MessageIdRow kMessageIds[] = {
    {"angle brackets", {"<abc.123@example.jp>"}, "abc.123@example.jp"},
    {"no brackets, blanks trimmed", {" \tabc@example.jp \r"}, "abc@example.jp"},
    {"two identifiers give the first", {"<a@x> <b@x>"}, "a@x"},
    {"text before the bracket", {"Your mail of <a@x>"}, "a@x"},
    {"no closing bracket", {"<a@x"}, "a@x"},
    {"values run together", {"<a@", " x>"}, "a@x"},
    {"no values", {}, ""},
};

TEST(THTMLExporter, ExtractMessageId)
{
    for (const MessageIdRow& row : kMessageIds) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExtractMessageId(row.values), row.expected);
    }
}

// ---------------------------------------------------------------------------
// The list pages
// ---------------------------------------------------------------------------

// The rows of a list page as "number|subject cell" in page order.
std::vector<QString> RowsOf(const QByteArray& page)
{
    // Finds each row by `<tr id="` and takes the number up to the next quote. It then skips to the
    // subject cell, the second link of the row, and takes its text up to `</a>`. For example, the
    // row for mail/00001.html with text "earlier" gives "00001|earlier".
    std::vector<QString> rows;
    const QString text = QString::fromUtf8(page);
    qsizetype at = 0;
    while ((at = text.indexOf(QStringLiteral("<tr id=\""), at)) >= 0) {
        // Skips the 8 characters of `<tr id="`.
        at += 8;
        const QString number = text.mid(at, text.indexOf(u'"', at) - at);
        const qsizetype cell = text.indexOf(QStringLiteral("</a></td><td><a href=\""), at);
        // Searching from a little past the cell's start finds the `">` that closes the subject
        // link's opening tag.
        const qsizetype start = text.indexOf(QStringLiteral("\">"), cell + 20) + 2;
        rows.push_back(number + u'|' + text.mid(start, text.indexOf(QStringLiteral("</a>"), start) - start));
    }
    return rows;
}

TEST(THTMLExporter, ListPagesHaveTheHeadRowsAndEnd)
{
    // The mails' +0900 times only show as written in a +0900 zone.
    const ScopedTimeZone tokyo("Asia/Tokyo");  // the dates expected are Tokyo's
    TScratchFolder out;
    // The first mail is dated a day after the default date of the second, so index.html lists
    // 00001 first. There are no replies, so thread.html has the same rows.
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"),
                           {MailOf({.Subject = "later", .Date = "Mon, 24 Nov 2014 10:00:00 +0900"}),
                            MailOf({.Subject = "earlier", .From = "bare@example.jp"})});
    auto exporter = Exporter(out.Path());
    ExportMails(*exporter, source);
    exporter->FinishExport();
    const QByteArray head = Utf8(
        u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n"
        u"<html>\r\n"
        u"<head>\r\n"
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        u"<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">\r\n"
        u"<title>Quorvane</title>\r\n"
        u"<link rel=stylesheet type=\"text/css\" href=\"./mail.css\">\r\n"
        u"<script type=\"text/javascript\" src=\"./mail.js\"></script>\r\n"
        u"</head>\r\n"
        u"<body>\r\n"
        u"<p class=\"button\"><a href=\"index.html\">[\u30E1\u30C3\u30BB\u30FC\u30B8\u306E\u4E00\u89A7]</a> "
        u"<a href=\"thread.html\">[\u30B9\u30EC\u30C3\u30C9\u4E00\u89A7]</a></p>\r\n"
        u"<table border=\"0\">\r\n"
        u"<thead><tr><th class=\"nocase\">\u9001\u4FE1\u65E5</th><th class=\"nocase\">\u4EF6\u540D</th>"
        u"<th class=\"nocase\">\u9001\u4FE1\u8005</th></tr></thead><tbody>\r\n");
    const QByteArray rows =
        "<tr id=\"00001\"><td><a href=\"mail/00001.html\">2014/11/23 09:05</a></td><td><a "
        "href=\"mail/00001.html\">earlier</a></td><td>bare@example.jp</td></tr>\r\n"
        "<tr id=\"00000\"><td><a href=\"mail/00000.html\">2014/11/24 10:00</a></td><td><a "
        "href=\"mail/00000.html\">later</a></td><td>Taro Yamada</td></tr>\r\n";
    const QByteArray end = "</tbody></table>\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(ReadFile(out / "index.html"), head + rows + end);
    EXPECT_EQ(ReadFile(out / "thread.html"), head + rows + end);
    EXPECT_EQ(ReadFile(out / "mail.css"), "th { background-color: #ddddff; }\r\n"
                                          "td { background-color: #eeeeee; }\r\n"
                                          ".button { background-color: #ccccff; }\r\n"
                                          ".header { background-color: #eeeeee; }\r\n"
                                          "a { text-decoration: none; }\r\n");
    const QByteArray script = ReadFile(out / "mail.js");
    EXPECT_EQ(script, HtmlExport::SortingScript());
    // Every byte of the script must be a newline or printable ASCII.
    for (char c : script)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "the script stays ASCII";
}

// Whether text shows anything: a character other than the blanks and
// controls up to U+0020 and the ideographic space.
bool Visible(const QString& text)
{
    for (const QChar c : text) {
        // Returns at the first character above U+0020 that is not the ideographic space U+3000.
        if (c.unicode() > 0x20 && c.unicode() != 0x3000)
            return true;
    }
    return false;
}

// The texts of the links to each mail page of a list page, by page link.
std::map<QString, std::vector<QString>> LinkTextsOf(const QByteArray& page)
{
    std::map<QString, std::vector<QString>> texts;
    const QString text = QString::fromUtf8(page);
    const QString open = QStringLiteral("<a href=\"mail/");
    for (qsizetype at = 0; (at = text.indexOf(open, at)) >= 0;) {
        const qsizetype hrefEnd = text.indexOf(QStringLiteral("\">"), at);
        const qsizetype close = text.indexOf(QStringLiteral("</a>"), hrefEnd);
        // The key is the href value after `<a href="` (9 characters), such as "mail/00000.html".
        // The date and subject links of a row share a key, so each key collects both texts.
        texts[text.mid(at + 9, hrefEnd - at - 9)].push_back(text.mid(hrefEnd + 2, close - hrefEnd - 2));
        at = close;
    }
    return texts;
}

struct NoSubjectRow {
    const char* name;
    QByteArray subject;  // raw header value; null: no Subject field
    bool dated;
    QString shown;       // the subject cell of index.html and the page's title
};

// The placeholder text a page title and subject cell show when the subject has nothing visible.
const QString kNoSubject = QString::fromUtf8("(\xE4\xBB\xB6\xE5\x90\x8D\xE3\x81\xAA\xE3\x81\x97)");

// Blanks are those the program trims everywhere: up to U+0020 and the
// ideographic space, which shows nothing either.
const NoSubjectRow kNoSubjectRows[] = {
    {"no subject field, no date", QByteArray(), false, kNoSubject},
    {"an empty subject, dated", "", true, kNoSubject},
    {"blanks", "   ", false, kNoSubject},
    {"an ideographic space", "=?UTF-8?B?44CA?=", false, kNoSubject},
    {"a tab, blanks and ideographic spaces", "=?UTF-8?Q?_=09=E3=80=80_=E3=80=80?=", true, kNoSubject},
    {"a subject without a date", "x", false, "x"},
    {"a subject after an ideographic space, shown as it is", "=?UTF-8?Q?=E3=80=80y?=", true,
     QString::fromUtf8("\xE3\x80\x80y")},
};

// Every mail page is reached from both lists through a link with text to
// click, whatever the mail lacks; a reply without a subject keeps its indent.
TEST(THTMLExporter, EveryMailIsReachedFromBothListsThroughALinkWithText)
{
    TScratchFolder out;
    std::vector<RawLines> mails;
    for (const NoSubjectRow& row : kNoSubjectRows) {
        TMailSpec spec;
        spec.Subject = row.subject;
        // Clears the default date only for rows marked undated.
        spec.Date = row.dated ? spec.Date : QByteArray();
        mails.push_back(MailOf(spec));
    }
    // A reply without subject or date to a parent without a subject.
    mails.push_back(MailOf({.Subject = {}, .Date = {}, .InReplyTo = "<parent@x>"}));
    mails.push_back(MailOf({.Subject = "", .Date = "Mon, 01 Dec 2014 09:00:00 +0900", .MessageId = "<parent@x>"}));
    TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), mails);
    auto exporter = Exporter(out.Path());
    ExportMails(*exporter, source);
    exporter->FinishExport();

    const QStringList pages = QDir(out / "mail").entryList({"*.html"}, QDir::Files, QDir::Name);
    // One page for every mail, including those without a subject or date.
    ASSERT_EQ(pages.size(), qsizetype(mails.size()));
    for (const char* list : {"index.html", "thread.html"}) {
        SCOPED_TRACE(list);
        const auto links = LinkTextsOf(ReadFile(out / list));
        for (const QString& page : pages) {
            SCOPED_TRACE(S(page));
            const auto found = links.find(QStringLiteral("mail/") + page);
            ASSERT_NE(found, links.end());
            // At least one of the texts of a page's links must show something, so every page can
            // be clicked.
            EXPECT_TRUE(std::any_of(found->second.begin(), found->second.end(), Visible));
        }
    }
    const std::vector<QString> index = RowsOf(ReadFile(out / "index.html"));
    for (size_t i = 0; i < std::size(kNoSubjectRows); ++i) {
        const NoSubjectRow& row = kNoSubjectRows[i];
        SCOPED_TRACE(row.name);
        // A mail's page number is its index in the source, five digits wide.
        const QString number = QString::asprintf("%05d", int(i));
        EXPECT_NE(std::find(index.begin(), index.end(), number + u'|' + row.shown), index.end());
        const QByteArray page = ReadFile(out / ("mail/" + number + ".html"));
        EXPECT_TRUE(page.contains("<title>" + row.shown.toUtf8() + "</title>")) << page.toStdString();
    }
    const std::vector<QString> thread = RowsOf(ReadFile(out / "thread.html"));
    const auto parent = std::find(thread.begin(), thread.end(), "00008|" + kNoSubject);
    ASSERT_NE(parent, thread.end());
    ASSERT_NE(parent + 1, thread.end());
    EXPECT_EQ(parent[1], "00007|" + QString(QChar(0x3000)) + kNoSubject);
}

TEST(THTMLExporter, ASecondRunListsOnlyItsPagesAndKeepsTheStyleSheetAndScript)
{
    TScratchFolder out;
    TFakeMailSource first(QStringLiteral("/stores/Inbox.mbx"), {MailOf({.Subject = "a"}), MailOf({.Subject = "b"})});
    auto exporter = Exporter(out.Path());
    ExportMails(*exporter, first);
    exporter->FinishExport();
    ASSERT_TRUE(WriteFile(out / "mail.css", "mine"));
    ASSERT_TRUE(WriteFile(out / "mail.js", "mine too"));

    TFakeMailSource second(QStringLiteral("/stores/Inbox.mbx"), {MailOf({.Subject = "c"})});
    // A new exporter for the same folder. The lists hold only this run's mails, while page 00001
    // from the first run stays on disk.
    exporter = Exporter(out.Path());
    ExportMails(*exporter, second);
    exporter->FinishExport();
    EXPECT_EQ(RowsOf(ReadFile(out / "index.html")), (std::vector<QString>{"00000|c"}));
    EXPECT_EQ(RowsOf(ReadFile(out / "thread.html")), (std::vector<QString>{"00000|c"}));
    EXPECT_TRUE(ReadFile(out / "mail/00001.html").contains("<title>b</title>"));
    // An existing style sheet and script are left as they are, not overwritten.
    EXPECT_EQ(ReadFile(out / "mail.css"), "mine");
    EXPECT_EQ(ReadFile(out / "mail.js"), "mine too");
}

// Mails of one folder, each "subject:day:message-id:in-reply-to" (day of
// November 2014, 0 for no date).
struct ThreadRow {
    const char* name;
    std::vector<TMailSpec> mails;
    std::vector<QString> index;   // number|subject cell of index.html
    std::vector<QString> thread;  // the same of thread.html
};

// Day 0 leaves out Date, and an empty id or reply id leaves out that field. Ids are wrapped in
// angle brackets.
TMailSpec Node(const char* subject, int day, const char* id, const char* inReplyTo = "")
{
    TMailSpec spec;
    spec.Subject = subject;
    spec.Date = day ? "Sat, " + QByteArray::number(day) + " Nov 2014 12:00:00 +0900" : QByteArray();
    spec.MessageId = *id ? "<" + QByteArray(id) + ">" : QByteArray();
    spec.InReplyTo = *inReplyTo ? "<" + QByteArray(inReplyTo) + ">" : QByteArray();
    return spec;
}

// One ideographic space per level of reply depth on the thread page.
const QString I1 = QString(QChar(0x3000));
const QString I2 = I1 + I1;

// index.html orders rows by date, with undated mails first. thread.html orders roots by date and
// puts replies under their parent, siblings by date. A parent that is not in the folder, or a mail
// that replies to itself, leaves a root. A reply to an id that two pages share goes under the
// earlier-dated one, and in the mutual pair A ends up under B, each listed once.
const std::vector<ThreadRow> kThreads = {
    {"a chain", {Node("A", 1, "a"), Node("B", 2, "b", "a"), Node("C", 3, "c", "b")},
     {"00000|A", "00001|B", "00002|C"}, {"00000|A", "00001|" + I1 + "B", "00002|" + I2 + "C"}},
    {"a reply older than its parent", {Node("P", 5, "p"), Node("R", 2, "r", "p")},
     {"00001|R", "00000|P"}, {"00000|P", "00001|" + I1 + "R"}},
    {"a parent outside the folder", {Node("R", 2, "r", "elsewhere")}, {"00000|R"}, {"00000|R"}},
    {"two pages with one id: the first in date order", {Node("X2", 3, "x"), Node("X1", 2, "x"), Node("R", 4, "r", "x")},
     {"00001|X1", "00000|X2", "00002|R"}, {"00001|X1", "00002|" + I1 + "R", "00000|X2"}},
    {"mutual replies", {Node("A", 1, "a", "b"), Node("B", 2, "b", "a")}, {"00000|A", "00001|B"},
     {"00001|B", "00000|" + I1 + "A"}},
    {"a mail replying to itself", {Node("S", 1, "s", "s")}, {"00000|S"}, {"00000|S"}},
    {"mails without a date first", {Node("D", 3, "d"), Node("N", 0, "n")}, {"00001|N", "00000|D"},
     {"00001|N", "00000|D"}},
    {"siblings in date order", {Node("P", 1, "p"), Node("S2", 3, "s2", "p"), Node("S1", 2, "s1", "p")},
     {"00000|P", "00002|S1", "00001|S2"}, {"00000|P", "00002|" + I1 + "S1", "00001|" + I1 + "S2"}},
};

TEST(THTMLExporter, ThreadPageArrangesRepliesUnderTheirParents)
{
    for (const ThreadRow& row : kThreads) {
        SCOPED_TRACE(row.name);
        TScratchFolder out;
        std::vector<RawLines> mails;
        for (const TMailSpec& spec : row.mails)
            mails.push_back(MailOf(spec));
        TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), mails);
        auto exporter = Exporter(out.Path());
        ExportMails(*exporter, source);
        exporter->FinishExport();
        EXPECT_EQ(RowsOf(ReadFile(out / "index.html")), row.index);
        EXPECT_EQ(RowsOf(ReadFile(out / "thread.html")), row.thread);
    }
}

// ---------------------------------------------------------------------------
// Large threads: linear time, no recursion
// ---------------------------------------------------------------------------

constexpr int kLarge = 100000;

// Builds kLarge references without parsing mails. Reference i gets its five-digit number, a
// date-like text with that number appended so no two are equal, the message id from messageId (the
// number itself by default), and the In-Reply-To from inReplyTo(i).
THTMLExporter::TRefList LargeRefs(const std::function<QString(int)>& inReplyTo,
                                  const std::function<QString(const QString& number)>& messageId =
                                      [](const QString& number) { return number; })
{
    THTMLExporter::TRefList refs;
    refs.reserve(kLarge);
    for (int i = 0; i < kLarge; ++i) {
        const QString number = QString::asprintf("%05d", i);
        refs.push_back(std::make_unique<THTMLExporter::THtmlFileRef>(
            QString::asprintf("2014/11/%02d %02d:%02d", 1 + i / 10000, (i / 60) % 24, i % 60) + number, number,
            QStringLiteral("s@example.jp"), QStringLiteral("mail/") + number + QStringLiteral(".html"), number,
            messageId(number), inReplyTo(i)));
    }
    return refs;
}

// Runs work on a thread with a small stack, so that any recursion over the
// depth of a tree would crash the test instead of passing by luck.
void OnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    // The task is copied to the heap and owned by the new thread, which frees it after running.
    // pthread_join keeps everything the work captured alive until it is done.
    auto* task = new std::function<void()>(work);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(argument));
                      (*owned)();
                      return nullptr;
                  },
                  task),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(THTMLExporter, AChainOf100000RepliesLinksAndWritesWithoutRecursion)
{
    size_t roots = 0;
    std::vector<QString> rows;
    // Linking, writing the rows and freeing the chain all run on the small stack.
    OnSmallStack([&] {
        THTMLExporter::TRefList refs =
            LargeRefs([](int i) { return i ? QString::asprintf("%05d", i - 1) : QString(); });
        HtmlExport::SortByDate(refs);
        refs = HtmlExport::LinkReplies(std::move(refs));
        roots = refs.size();
        HtmlExport::WriteThreadRows(refs, [&](const QString& row) {
            // Only the first 40 rows and the last row are kept as text; the others are kept as
            // empty strings, so the count stays exact while memory stays small.
            if (rows.size() < 40 || rows.size() == kLarge - 1)
                rows.push_back(row);
            else
                rows.push_back(QString());
        });
        // Clearing here frees the deep chain on the small stack too.
        refs.clear();  // frees the chain
    });
    ASSERT_EQ(roots, 1u);
    ASSERT_EQ(rows.size(), size_t(kLarge));
    const QString capped(HtmlExport::MaxThreadIndent, QChar(0x3000));
    EXPECT_TRUE(rows[0].contains(QStringLiteral("\">00000</a>")));
    // Row 3 is three replies deep, so it has three ideographic spaces. The last row's indent stops
    // at MaxThreadIndent.
    EXPECT_TRUE(rows[3].contains(QStringLiteral("\">") + QString(3, QChar(0x3000)) + QStringLiteral("00003</a>")));
    EXPECT_TRUE(rows[kLarge - 1].startsWith(QStringLiteral("<tr id=\"99999\">")));
    EXPECT_TRUE(rows[kLarge - 1].contains(QStringLiteral("\">") + capped + QStringLiteral("99999</a>")));
}

TEST(THTMLExporter, UnrelatedAndCrossLinkedMailsLinkInLinearTime)
{
    struct Case {
        const char* name;
        std::function<QString(int)> inReplyTo;
        size_t roots;
    };
    // Unrelated mails and replies to ids that no mail has each stay roots. In the backward chain,
    // mail 99999 answers an id no mail has, so it alone is a root.
    const Case cases[] = {
        {"unrelated", [](int) { return QString(); }, size_t(kLarge)},
        {"replies to missing parents", [](int i) { return QStringLiteral("missing") + QString::number(i); },
         size_t(kLarge)},
        {"every mail answers the first", [](int i) { return i ? QStringLiteral("00000") : QString(); }, 1u},
        // Each mail answers the next one: every one attaches below a later one.
        {"backward chain", [](int i) { return QString::asprintf("%05d", i + 1); }, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t roots = 0;
        size_t rows = 0;
        OnSmallStack([&] {
            THTMLExporter::TRefList refs = LargeRefs(c.inReplyTo);
            refs = HtmlExport::LinkReplies(std::move(refs));
            roots = refs.size();
            HtmlExport::WriteThreadRows(refs, [&](const QString&) { ++rows; });
        });
        EXPECT_EQ(roots, c.roots);
        EXPECT_EQ(rows, size_t(kLarge));
    }
}

// Every mail carries one id and answers it: each one hangs below the next,
// and finding the first page outside its own tree must not rescan the tree.
TEST(THTMLExporter, ManyPagesSharingOneIdLinkWithoutRescanning)
{
    size_t roots = 0;
    size_t rows = 0;
    OnSmallStack([&] {
        // Every reference has the id "same" and replies to "same", yet the result is a single root
        // holding all 100000 rows.
        THTMLExporter::TRefList refs = LargeRefs([](int) { return QStringLiteral("same"); },
                                                 [](const QString&) { return QStringLiteral("same"); });
        refs = HtmlExport::LinkReplies(std::move(refs));
        roots = refs.size();
        HtmlExport::WriteThreadRows(refs, [&](const QString&) { ++rows; });
    });
    EXPECT_EQ(roots, 1u);
    EXPECT_EQ(rows, size_t(kLarge));
}

} // namespace
