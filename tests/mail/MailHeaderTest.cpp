/*
 * Checks how raw header lines become decoded text: ParseHeaderBlock builds a map from upper-cased
 * keys, colon kept, to lists of unfolded, decoded and trimmed values, and ReadHeaderBlock also
 * reports where the body starts. ContentTypeToCodePage and CharsetOfContentType turn a
 * Content-Type into a code page. DecodeHeaderLineText keeps whole unfolded lines untrimmed, and
 * UnfoldedContentType with MediaTypeOfHeaders pulls out the media type. Most tests walk constant
 * tables under SCOPED_TRACE so a failure names its row. The charset scan is also held against a
 * regular expression over seeded random texts.
 */
#include "mail/MailHeader.h"

#include "EmlMailSupport.h"
#include "mail/AttachedFileParser.h"
#include "mail/Tcharnkfconv.h"
#include "mail/MailTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include <vector>

namespace {

// Japanese bytes from the JIS X 0208 code chart: 日 row 38 cell 92 (0x467C),
// 本 43/60 (0x4B5C), 語 24/76 (0x386C); Shift_JIS and EUC-JP forms derived
// by the standard transforms, UTF-8 from U+65E5 U+672C U+8A9E.
#define JIS_NIHONGO "\x1b\x24\x42" "\x46\x7c\x4b\x5c\x38\x6c" "\x1b\x28\x42"
#define SJIS_NIHONGO "\x93\xfa\x96\x7b\x8c\xea"
#define EUC_NIHONGO "\xc6\xfc\xcb\xdc\xb8\xec"
#define NIHONGO u"\u65E5\u672C\u8A9E"

using TEntries = std::vector<std::pair<QString, QStringList>>;

// Copies the map in its own iteration order, so comparing two TEntries checks the order of keys as
// well as their values; each expected list below is written in that order.
TEntries Entries(const THeaderMap& map)
{
    return TEntries(map.begin(), map.end());
}

// One header block as raw text and the keys and values ParseHeaderBlock must give for it.
struct BlockRow {
    const char* name;
    const char* raw;
    TEntries expected;
};

const BlockRow kBlocks[] = {
    {"folded subject of two encoded words joins without a blank",
     "Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=\n"
     " =?ISO-2022-JP?B?GyRCOGwbKEI=?=",
     {{"SUBJECT:", Texts({NIHONGO})}}},
    {"an encoded word split by folding is joined before decoding",
     "Subject: =?UTF-8?B?5pel5p\n"
     "\tys6Kqe?=",
     {{"SUBJECT:", Texts({NIHONGO})}}},
    {"a folded subject keeps its folding blank, tab or space",
     "Subject: a long\n"
     " subject\n"
     "\tend",
     {{"SUBJECT:", Texts({u"a long subject\tend"})}}},
    {"a folded To is one field: one trimmed value, its folding blank kept",
     "To: a@b, \n"
     "\tc@d ",
     {{"TO:", Texts({u"a@b, \tc@d"})}}},
    {"a From name folded between two encoded words joins without a blank",
     "From: =?UTF-8?B?5pel5pys?=\n"
     "\t=?UTF-8?B?6Kqe?= <a@b>",
     {{"FROM:", Texts({NIHONGO u" <a@b>"})}}},
    {"each of two folded fields of one name is a value of its own",
     "Received: from a\n"
     " by b\n"
     "Received: from c",
     {{"RECEIVED:", Texts({u"from a by b", u"from c"})}}},
    {"repeated headers keep header order",
     "Received: one\n"
     "X-Other: x\n"
     "Received: two",
     {{"RECEIVED:", Texts({u"one", u"two"})}, {"X-OTHER:", Texts({u"x"})}}},
    {"leading continuation and a line without colon go under the empty key",
     "\tleading\n"
     "no colon here\n"
     "Subject: s",
     {{"", Texts({u"leading", u"no colon here"})}, {"SUBJECT:", Texts({u"s"})}}},
    {"a blank before the colon stays in the key", "Subject : s",
     {{"SUBJECT :", Texts({u"s"})}}},
    {"8-bit Shift_JIS header decoded with the Content-Type charset",
     "Content-Type: text/plain; charset=Shift_JIS\n"
     "Subject: " SJIS_NIHONGO,
     {{"CONTENT-TYPE:", Texts({u"text/plain; charset=Shift_JIS"})},
      {"SUBJECT:", Texts({NIHONGO})}}},
    {"8-bit EUC-JP header decoded with a quoted charset",
     "Content-Type: text/plain;\n"
     " charset=\"euc-jp\"\n"
     "From: " EUC_NIHONGO " <a@b>",
     {{"CONTENT-TYPE:", Texts({u"text/plain; charset=\"euc-jp\""})},
      {"FROM:", Texts({NIHONGO u" <a@b>"})}}},
    {"raw ISO-2022-JP without any charset is detected",
     "Subject: " JIS_NIHONGO,
     {{"SUBJECT:", Texts({NIHONGO})}}},
    {"Q word with lower-case charset, an underscore becomes a space",
     "Subject: =?utf-8?q?a_b?=",
     {{"SUBJECT:", Texts({u"a b"})}}},
    {"reply prefix kept in front of a B word",
     "Subject: Re: =?UTF-8?B?5pel5pys6Kqe?=",
     {{"SUBJECT:", Texts({u"Re: " NIHONGO})}}},
    {"raw UTF-8 in front of an encoded word is read as UTF-8",
     "Subject: \xE4\xBC\x9A\xE8\xAD\xB0 =?UTF-8?B?5pel5pys6Kqe?=",
     {{"SUBJECT:", Texts({u"\u4F1A\u8B70 " NIHONGO})}}},
    {"EUC-JP encoded word",
     "Subject: =?EUC-JP?B?xvzL3Ljs?=",
     {{"SUBJECT:", Texts({NIHONGO})}}},
    {"unknown charset leaves the word as written",
     "Subject: =?x-nothing?B?QUJD?=",
     {{"SUBJECT:", Texts({u"=?x-nothing?B?QUJD?="})}}},
};

TEST(MailHeader, DecodedMapOfEachHeaderBlock)
{
    // Collects every warning from all rows; none of these blocks may raise one.
    TWarningRecorder warnings;
    for (const BlockRow& row : kBlocks) {
        SCOPED_TRACE(row.name);
        const RawLines lines = MailLines(row.raw);
        EXPECT_EQ(Entries(ParseHeaderBlock(TEmlLines(lines), warnings.Handler())), row.expected);
    }
    EXPECT_TRUE(warnings.Messages.isEmpty());
}

// A zero byte ends only the line that holds it: the value of X-Test stops at "ab" and the next
// line is still read.
TEST(MailHeader, ZeroByteCutsOnlyItsLine)
{
    // The explicit length 13 keeps the zero byte and "cd"; built from the bare literal, the array
    // would stop at the zero.
    const RawLines lines{QByteArray("X-Test: ab\0cd", 13), QByteArray("Subject: s")};
    EXPECT_EQ(Entries(ParseHeaderBlock(TEmlLines(lines), {})),
              (TEntries{{"SUBJECT:", Texts({u"s"})}, {"X-TEST:", Texts({u"ab"})}}));
}

// However many keys a block has, every line of one key (in whatever case,
// with a Shift_JIS name too) goes under that one key, in header order.
TEST(MailHeader, EveryKeyCollectsItsLinesWhateverTheirNumber)
{
    // Key counts 31, 32 and 33 sit on both sides of 32, and 200 goes far past it.
    for (const int keyCount : {1, 31, 32, 33, 200}) {
        SCOPED_TRACE(keyCount);
        RawLines lines;
        THeaderMap expected;
        // The first round writes each name as "X-Key", the second as "x-KEY", so the second
        // round's lines must join the keys of the first, giving "v0" then "v1" under each.
        for (int round = 0; round < 2; ++round) {
            for (int k = 0; k < keyCount; ++k) {
                const QByteArray name = (round == 0 ? "X-Key" : "x-KEY") + QByteArray::number(k) + ":";
                lines.append(name + " v" + QByteArray::number(round));
                expected["X-KEY" + QString::number(k) + u':'].append(QStringLiteral("v%1").arg(round));
            }
            // A key written in Shift_JIS must land under the decoded Japanese name, like any other
            // key.
            lines.append(QByteArray(SJIS_NIHONGO ":") + " j" + QByteArray::number(round));
            expected[QString::fromUtf16(NIHONGO) + u':'].append(QStringLiteral("j%1").arg(round));
        }
        EXPECT_EQ(Entries(ParseHeaderBlock(TEmlLines(lines), {})), Entries(expected));
    }
}

TEST(MailHeader, HeaderBlockEndsAtTheFirstEmptyLine)
{
    // The lines are "Subject: s", the empty line and "Body: ...", so the body starts at index 2
    // and "Body:" never becomes a key.
    const RawLines lines = MailLines("Subject: s\n\nBody: not a header\n");
    qsizetype bodyStart = -1;
    const THeaderMap map = ReadHeaderBlock(TEmlLines(lines), bodyStart, {});
    EXPECT_EQ(bodyStart, 2);
    EXPECT_EQ(Entries(map), (TEntries{{"SUBJECT:", Texts({u"s"})}}));

    // With no empty line the whole text is header, and the body start is the line count, here 2.
    const RawLines noBody = MailLines("Subject: s\nFrom: f");
    ReadHeaderBlock(TEmlLines(noBody), bodyStart, {});
    EXPECT_EQ(bodyStart, 2);
}

struct CodePageRow {
    const char* name;
    const char* contentType;
    int codePage;
};

// Each Content-Type text and the code page expected for it; 0xFFFF is what the rows with no usable
// charset expect.
const CodePageRow kCodePages[] = {
    {"EUC-JP", "text/plain; charset=EUC-JP", 20932},
    {"quoted euc-jp", "text/plain; charset=\"euc-jp\"", 20932},
    {"Shift_JIS", "text/plain; charset=Shift_JIS", 932},
    {"ISO-2022-JP", "text/plain; charset=iso-2022-jp", 50220},
    {"UTF-8 in upper case", "TEXT/PLAIN; CHARSET=UTF-8", 65001},
    {"no charset parameter", "text/plain", 0xFFFF},
    {"empty quoted charset counts as none", "text/plain; charset=\"\"", 0xFFFF},
    {"empty text", "", 0xFFFF},
    {"unknown charset: first alias anywhere, JIS inside SJIS",
     "text/plain; charset=x-zz; name=sjis.txt", 50220},
    {"unknown charset and no alias anywhere", "text/plain; charset=x-zz", 0xFFFF},
};

TEST(MailHeader, CodePageOfTheContentTypeCharset)
{
    for (const CodePageRow& row : kCodePages) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ContentTypeToCodePage(QString::fromLatin1(row.contentType)), row.codePage);
    }
}

// The regular expression the charset scan replaces, over a lower-cased copy.
QString CharsetByRegularExpression(const QString& contentType)
{
    // A charset is "charset=", an optional quote, then a run of hyphens, underscores and word
    // characters; only the first match counts, so "charset=\"\"" gives no charset even when
    // another "charset=" follows.
    static const QRegularExpression pattern(QStringLiteral("charset=\"?([-_\\w]+)\"?"));
    QString lower = contentType;
    // Lowers each UTF-16 unit on its own, so the Kelvin sign becomes "k" before matching.
    for (QChar& c : lower)
        c = c.toLower();
    const QRegularExpressionMatch match = pattern.match(lower);
    // No match gives an empty charset, which the scan must give too.
    return match.hasMatch() ? match.captured(1) : QString();
}

TEST(MailHeader, CharsetScanGivesWhatTheRegularExpressionGave)
{
    // Hand-picked edges: an empty or unclosed quote, "charset=" repeated or run into a longer
    // name, a blank after "=", a non-ASCII letter inside the name, and the empty text.
    const char16_t* const cases[] = {
        u"text/plain; charset=ISO-2022-JP",
        u"text/plain; CHARSET=\"Shift_JIS\"; format=flowed",
        u"text/plain; charset=\"\"; charset=utf-8",
        u"text/plain; charset=\"",
        u"text/plain; charset=; charset=euc-jp",
        u"text/plain; charset=charset=utf-8",
        u"text/plain; charsetcharset=utf-8",
        u"text/plain; charset= utf-8",
        u"text/plain; charset=\"\"utf-8\"",
        u"text/plain; x-charset=us-ascii",
        u"text/plain; charset=utf\u00e9-8",
        // Lower-casing turns the Kelvin sign into "k" and a dotted capital I
        // into "i": they then count as the ASCII letters.
        u"text/plain; charset=\u212Aoi8-r",
        u"text/plain; CHARSET=\u0130so-2022-jp",
        u"text/plain; c\u0130harset=x",
        u"",
    };
    for (const char16_t* text : cases) {
        const QString contentType = QString::fromUtf16(text);
        SCOPED_TRACE(contentType.toStdString());
        EXPECT_EQ(CharsetOfContentType(contentType), CharsetByRegularExpression(contentType));
    }
    // Random texts over the characters that matter, many charset= in each.
    const char16_t alphabet[] = u"chArSET=\"-_;  a9\u212A\u0130\u00e9Z";
    // A fixed seed draws the same texts on every run, so a failure repeats.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Up to 23 pieces; each is "charset=" one time in six, else a single character from the
        // alphabet.
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i) {
            if (random() % 6 == 0)
                text += QStringLiteral("charset=");
            else
                text += QChar(alphabet[random() % (std::size(alphabet) - 1)]);
        }
        // ASSERT stops at the first text where the two differ and prints it.
        ASSERT_EQ(CharsetOfContentType(text), CharsetByRegularExpression(text)) << text.toStdString();
    }
}

TEST(MailHeader, HeaderLinesAreDecodedFieldByFieldUntrimmed)
{
    // The blank after the encoded word and the tab of the fold stay in the line, giving "Subject:
    // 日本語 \tnext"; the empty line ends the header, so "Body: no" is absent.
    const RawLines lines = MailLines("Subject: =?UTF-8?B?5pel5pys6Kqe?= \n"
                                     "\tnext\n"
                                     "\n"
                                     "Body: no");
    EXPECT_EQ(DecodeHeaderLineText(TEmlLines(lines), 0xFFFF).Lines(),
              Texts({u"Subject: " NIHONGO u" \tnext"}));
}

// A raw block and the whole header lines, one per field, that DecodeHeaderLineText must give.
struct HeaderLinesRow {
    const char* name;
    const char* raw;
    std::vector<const char16_t*> expected;
};

// Long Japanese subjects are folded between encoded words by every mail
// program; the header lines must read as the subject does.
const HeaderLinesRow kHeaderLines[] = {
    {"ISO-2022-JP words on two lines",
     "Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=\n"
     " =?ISO-2022-JP?B?GyRCOGwbKEI=?=\n"
     "To: a@b",
     {u"Subject: " NIHONGO, u"To: a@b"}},
    {"UTF-8 words on three lines folded with tabs",
     "Subject: =?UTF-8?B?5pel?=\n"
     "\t=?UTF-8?B?5pys?=\n"
     "\t=?UTF-8?B?6Kqe?=",
     {u"Subject: " NIHONGO}},
    {"a continuation line that opens the block is a field of its own",
     " lead\n"
     "\tmore\n"
     "X: y",
     {u" lead\tmore", u"X: y"}},
};

TEST(MailHeader, FoldedFieldsAreOneHeaderLine)
{
    for (const HeaderLinesRow& row : kHeaderLines) {
        SCOPED_TRACE(row.name);
        QStringList expected;
        for (const char16_t* line : row.expected)
            expected.append(QString::fromUtf16(line));
        // Each field comes out as one line with its fold joined; encoded words split across folds
        // join with no blank between them.
        EXPECT_EQ(DecodeHeaderLineText(TEmlLines(MailLines(row.raw)), 0xFFFF).Lines(), expected);
    }
}

// Raw header text, the unfolded Content-Type expected from it, and its lower-cased media type.
struct UnfoldRow {
    const char* name;
    const char* raw;
    const char* contentType;
    const char16_t* mediaType;
};

const UnfoldRow kUnfolds[] = {
    {"a fold keeps its blank, the ends are trimmed",
     "Content-Type: multipart/mixed; boundary=\"a\n"
     " b\" \n"
     "Subject: s",
     "multipart/mixed; boundary=\"a b\"", u"multipart/mixed"},
    {"two fields are joined by a semicolon",
     "content-type: Multipart/Alternative; boundary=x\n"
     "X-Other: y\n"
     "Content-Type: text/plain",
     "Multipart/Alternative; boundary=x;text/plain", u"multipart/alternative"},
    {"the media type may start on a continuation line",
     "Content-Type:\n"
     "\ttext/html;charset=utf-8",
     "text/html;charset=utf-8", u"text/html"},
    {"a blank before the colon is another header", "Content-Type : text/plain", "", u""},
    {"a parameter never decides the media type",
     "Content-Type: multipart/related (comment); type=\"text/html\"",
     "multipart/related (comment); type=\"text/html\"", u"multipart/related"},
    {"a quoted media type loses its quotes", "Content-Type: \"Text/Plain\"; charset=x",
     "\"Text/Plain\"; charset=x", u"text/plain"},
    {"no Content-Type", "Subject: s", "", u""},
};

TEST(MailHeader, ContentTypeUnfoldedAndItsMediaType)
{
    for (const UnfoldRow& row : kUnfolds) {
        SCOPED_TRACE(row.name);
        // "Content-Type: in/body" after the empty line sits in the body; every row expects it to
        // be ignored, although UnfoldedContentType is given the whole range of lines.
        const RawLines lines = MailLines(QByteArray(row.raw) + "\n\nContent-Type: in/body");
        EXPECT_EQ(UnfoldedContentType(TEmlLines(lines), 0, lines.size()),
                  QString::fromLatin1(row.contentType));
        // indexOf finds the first empty line, so ParseHeaderBlock reads only the header block.
        EXPECT_EQ(MediaTypeOfHeaders(ParseHeaderBlock(TEmlLines(lines), 0, lines.indexOf(QByteArray()), {})),
                  QString::fromUtf16(row.mediaType));
    }
}

}

// One table of charset labels for bodies, encoded words (B and Q) and RFC
// 2231 names: UTF-16 and UTF-32 without a mark are big-endian (RFC 2781),
// ISO-10646-UCS-2 is UTF-16BE and ISO-10646-UCS-4 UTF-32BE; "unicode" is
// Windows' name of UTF-16LE. The bytes are written here from the code
// points; a Q word spells every byte, =0D and =0A included.
TEST(MailHeader, WideLabelsMeanOneThingEverywhere)
{
    // Each label, the code page expected for it, and the unit size and byte order used to write
    // the text in that label's encoding.
    static const struct {
        const char* Label;
        int CodePage;
        int Unit;
        bool BigEndian;
    } rows[] = {
        {"UTF-16", 1201, 2, true},          {"utf-16le", 1200, 2, false},
        {"UTF-16BE", 1201, 2, true},        {"ISO-10646-UCS-2", 1201, 2, true},
        {"csUnicode", 1201, 2, true},       {"ucs-2", 1201, 2, true},
        {"unicode", 1200, 2, false},        {"utf-32", 12001, 4, true},
        {"UTF-32LE", 12000, 4, false},      {"utf-32be", 12001, 4, true},
        {"ISO-10646-UCS-4", 12001, 4, true}, {"ucs-4", 12001, 4, true},
    };
    // 名 is 54 0D in UTF-16BE, 」 30 0D, 上 4E 0A.
    const QString text = QString::fromUtf16(u"T\u540D\u300D\u4E0A");
    // Each row writes the same text as bytes, encodes it three ways, and checks that the body
    // charset, B and Q words, and an RFC 2231 file name all read it alike.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        QByteArray bytes;
        // Every character here fits in one 16-bit unit, so UCS-2 and UTF-16 write the same bytes.
        for (const char32_t c : text.toUcs4()) {
            for (int k = 0; k < row.Unit; ++k)
                bytes += char((c >> (8 * (row.BigEndian ? row.Unit - 1 - k : k))) & 0xFF);
        }
        QByteArray q;
        QByteArray percent;
        for (const char c : bytes) {
            // 13 prints as "d", is padded to "0d", then upper-cased to "0D", so each byte is
            // always two capital hex digits.
            const QByteArray hex = QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
            q += "=" + hex;
            percent += "%" + hex;
        }
        const QByteArray label(row.Label);
        EXPECT_EQ(ContentTypeToCodePage(QStringLiteral("text/plain; charset=\"%1\"").arg(QLatin1StringView(label))),
                  row.CodePage);
        // 50220 is only the fall-back code page: the label inside the word must decide how its
        // bytes are read.
        EXPECT_EQ(TCharNkfConv::DecodeHeader("=?" + label + "?B?" + bytes.toBase64() + "?=", 50220), text);
        // A lower-case "q" checks that the encoding letter is read in any case; the word spells
        // every byte, =0D and =0A included.
        EXPECT_EQ(TCharNkfConv::DecodeHeader("=?" + label + "?q?" + q + "?=", 50220), text);
        // The filename* form is the label, an empty language between two quotes, then the bytes
        // percent-encoded.
        EXPECT_EQ(GetAttachedFileName({QStringLiteral("attachment; filename*=") + QLatin1StringView(label)
                                       + QStringLiteral("''") + QLatin1StringView(percent)}),
                  text);
    }
    // The example of the report: 名 as a Q word.
    EXPECT_EQ(TCharNkfConv::DecodeHeader("=?utf-16be?Q?=54=0D?=", 50220), QString::fromUtf16(u"\u540D"));
}
