#include "mail/MailBody.h"

#include "EmlMailSupport.h"
#include "mail/Tcharnkfconv.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Random text over the characters that decide where lines break, long
// enough for breaks on both sides of the blocks a scan reads at once.
QString RandomText(std::mt19937& random)
{
    static const char16_t units[] = u"ab\r\n\r\n \u3042";
    QString text;
    for (int n = int(random() % 40); n > 0; --n)
        text += QChar(units[random() % (std::size(units) - 1)]);
    return text;
}

// The lines of text as a plain loop over its units finds them: CR LF, a
// lone CR or a lone LF ends a line; a final break gives no empty line.
QStringList LinesByUnitLoop(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') {
            line += text[i];
            continue;
        }
        lines.append(line);
        line.clear();
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

}

// The body held as one text gives the lines the list of lines gave: split
// at CR LF, CR or LF, joined as the list joined with CR LF, lines holding a
// CR or LF of their own kept whole.
TEST(TLineText, HoldsTheLinesAListHeld)
{
    std::mt19937 random(3);
    for (int round = 0; round < 5000; ++round) {
        TLineText body;
        QStringList expected;
        for (int added = int(random() % 4); added > 0; --added) {
            const QString text = RandomText(random);
            switch (random() % 3) {
            case 0:
                body.AppendSplit(text);
                expected += LinesByUnitLoop(text);
                break;
            case 1:
                // A line decoded on its own may hold breaks (UTF-16, UTF-7).
                body.AppendLine(text);
                expected.append(text);
                break;
            default: {
                TLineText part;
                part.AppendSplit(text);
                part.AppendLine(text);
                body.Append(part);
                expected += LinesByUnitLoop(text);
                expected.append(text);
            }
            }
        }
        ASSERT_EQ(body.Lines(), expected);
        ASSERT_EQ(body.Text(), expected.join(QStringLiteral("\r\n")));
        ASSERT_EQ(body.IsEmpty(), expected.isEmpty());
    }
}

// A line that reads as Latin-1 is widened straight into the body; the path it
// replaces converted every line on its own. Both over lines of every kind,
// in the code pages mail declares and those it must not shortcut.
TEST(TLineText, DecodedLinesAreTheConvertedLines)
{
    const int codePages[] = {-1, 0xFFFF, 932, 20932, 51932, 50220, 50221, 50222, 65001, 20127,
                             1252, 28591, 1200, 1201, 12000, 12001, 65000, 0, 437, 936};
    const char fragments[] = "ab Z09=?+-~\\\t:\x1B$B\x0E\x0F\x80\xA4\xA2\x82\xA0\r";
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        QByteArray line;
        for (int n = int(random() % 20); n > 0; --n)
            line += fragments[random() % (sizeof fragments - 1)];
        if (random() % 2)
            line = "plain ascii text, (" + QByteArray::number(round) + ") ~ \\ + done";
        for (const int codePage : codePages) {
            TLineText shortcut;
            shortcut.AppendDecodedLine(line, codePage);
            TCharNkfConv::SetShortcuts(false);
            TLineText full;
            full.AppendDecodedLine(line, codePage);
            TCharNkfConv::SetShortcuts(true);
            TLineText converted;
            converted.AppendLine(TCharNkfConv::ConvertToUnicode(line, codePage));
            ASSERT_EQ(shortcut.Text(), converted.Text()) << codePage << " " << line.toHex(' ').toStdString();
            ASSERT_EQ(full.Text(), converted.Text());
        }
    }
}

// Header lines that DecodeHeader would only widen are widened straight into
// the text; the path it replaces decoded every line on its own.
TEST(TLineText, DecodedHeaderLinesAreTheDecodedLines)
{
    const int codePages[] = {-1, 0xFFFF, 932, 20932, 50220, 65001, 20127, 1252, 1200, 12001, 65000, 0, 437};
    static const char* const fragments[] = {"Subject: ", "ab", " ", "\t", "=?", "?=", "=?UTF-8?B?5pel?=",
                                         "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=", "+", "~", "\\", "\x1B$B",
                                         "\x82\xA0", "\xE3\x81\x82", "\x0E"};
    std::mt19937 random(12);
    for (int round = 0; round < 3000; ++round) {
        QByteArray line;
        for (int n = int(random() % 8); n > 0; --n)
            line += fragments[random() % std::size(fragments)];
        for (const int codePage : codePages) {
            TLineText shortcut;
            shortcut.AppendDecodedHeaderLine(line, codePage);
            TCharNkfConv::SetShortcuts(false);
            const QString decoded = TCharNkfConv::DecodeHeader(line, codePage);
            TCharNkfConv::SetShortcuts(true);
            ASSERT_EQ(shortcut.Text(), decoded) << codePage << " " << line.toHex(' ').toStdString();
        }
    }
}

// A run of body lines is decoded in one call when the converter's readers
// without ICU read it whole; the path it replaces converted every line on
// its own. Lines that leave JIS X 0208 open, end inside a character, carry
// a byte-order mark or a CR are mixed in, so both the joined call and its
// fall-back are held against the line-by-line text. UTF-16 and UTF-32 lines
// are put back together instead (Mail.WideTextIsDecodedWholeBeforeItIsSplit).
TEST(TLineText, LinesDecodedInOneCallAreTheLinesDecodedAlone)
{
    const int codePages[] = {50220, 50221, 50222, 20932, 51932, 65001, 932, 20127, 1252, 28591,
                             0xFFFF, 65000};
    static const char* const fragments[] = {"ab ", "~\\", "\x1B$B", "\x1B(B", "\x1B(J", "F|K\\", "!A",
                                         "\xE3\x81\x82", "\xE2\x88\x92", "\xEF\xBB\xBF", "\xFF",
                                         "\x82\xA0", "\xA4\xA2", "\r", "\x0E", "", "\x1B"};
    std::mt19937 random(13);
    for (int round = 0; round < 3000; ++round) {
        RawLines lines;
        for (int n = int(random() % 6); n > 0; --n) {
            QByteArray line;
            for (int k = int(random() % 5); k > 0; --k)
                line += fragments[random() % std::size(fragments)];
            lines.append(line);
        }
        const qsizetype first = lines.isEmpty() ? 0 : qsizetype(random() % lines.size());
        for (const int codePage : codePages) {
            TLineText joined;
            joined.AppendDecodedLines(TEmlLines(lines), first, lines.size(), codePage);
            QStringList alone;
            for (qsizetype i = first; i < lines.size(); ++i)
                alone.append(TCharNkfConv::ConvertToUnicode(lines[i], codePage));
            ASSERT_EQ(joined.Lines(), alone) << codePage << " " << lines.join('|').toHex(' ').toStdString();
        }
    }
}

// A body of megabytes is decoded in runs of about a megabyte: a run the
// readers without ICU refuse (a line starting with a byte-order mark, a
// line feed inside JIS X 0208) is read line by line, the runs around it at
// once, and every line still comes out as decoding it alone gives, from a
// list of lines and from lines split out of the message's bytes.
TEST(TLineText, LongBodiesDecodedInRunsAreTheLinesDecodedAlone)
{
    struct Row {
        const char* name;
        int codePage;
        const char* odd;  // the line in the middle of the body
    };
    const Row rows[] = {
        {"UTF-8 with a byte-order mark inside", 65001, "\xEF\xBB\xBFmarked \xE3\x81\x82"},
        {"ISO-2022-JP cut inside JIS X 0208", 50220, "\x1B$B$\"$"},
        {"Shift_JIS", 932, "\x82\xA0\x82\xA2 kana"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawLines lines;
        QByteArray message;
        for (int i = 0; i < 40000; ++i) {
            const QByteArray line = i == 20000 ? QByteArray(row.odd)
                                               : "line " + QByteArray::number(i) + QByteArray(55, char('a' + i % 26));
            lines.append(line);
            message += line + (i % 3 ? "\n" : "\r\n");
        }
        QStringList alone;
        for (const QByteArray& line : lines)
            alone.append(TCharNkfConv::ConvertToUnicode(line, row.codePage));
        TLineText listed;
        listed.AppendDecodedLines(TEmlLines(lines), 0, lines.size(), row.codePage);
        EXPECT_TRUE(listed.Lines() == alone);
        TMailLines split;
        split.Split(message);
        TLineText fromBytes;
        fromBytes.AppendDecodedLines(split, 0, split.size(), row.codePage);
        EXPECT_TRUE(fromBytes.Lines() == alone);
        EXPECT_EQ(fromBytes.Text(), alone.join(QStringLiteral("\r\n")));
    }
}

// Which transfer encoding a part's values name: any value holding the name
// in any case, base64 before quoted-printable before uuencode whichever
// value holds it, a value past the length upper-cased on the stack too.
TEST(TransferEncodingOf, NamedByAnyValueInOrder)
{
    const QString longValue = QString(70, u' ') + QStringLiteral("quoted-Printable");
    const struct {
        QStringList values;
        TransferEncoding expected;
    } cases[] = {
        {{QStringLiteral("base64")}, TransferEncoding::Base64},
        {{QStringLiteral(" BaSe64\t")}, TransferEncoding::Base64},
        {{QStringLiteral("quoted-printable")}, TransferEncoding::QuotedPrintable},
        {{QStringLiteral("x-uuencode")}, TransferEncoding::UUEncode},
        {{QStringLiteral("7bit")}, TransferEncoding::None},
        {{QStringLiteral("binary")}, TransferEncoding::None},
        {{QString()}, TransferEncoding::None},
        {{QStringLiteral("x-uuencode"), QStringLiteral("Quoted-Printable")}, TransferEncoding::QuotedPrintable},
        {{QStringLiteral("quoted-printable"), QStringLiteral("base64")}, TransferEncoding::Base64},
        {{longValue}, TransferEncoding::QuotedPrintable},
        {{QString(100, u'a') + QStringLiteral("base6")}, TransferEncoding::None},
    };
    for (const auto& c : cases) {
        THeaderMap headers;
        headers[HeaderTransferEncoding] = c.values;
        EXPECT_EQ(TransferEncodingOf(headers), c.expected) << c.values.join(u'|').toStdString();
    }
    EXPECT_EQ(TransferEncodingOf(THeaderMap()), TransferEncoding::None);
}
