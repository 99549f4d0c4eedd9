/*
 * Builds test data for wide-text mail: forms of UTF-16 and UTF-32 with byte order and mark,
 * transfer encodings, and sample texts whose characters carry CR or LF bytes inside their code
 * units. WideBytes encodes a sample in a form, WideMail wraps those bytes in a single-part or
 * multipart message, and WideBody and LinesOf give the lines a parser should report. A second set
 * puts random binary attachments into one multipart mail and checks that the parser saves every
 * file byte for byte and exports the mail unchanged. A last pair does the same for one UTF-16LE
 * attachment.
 */
#include "mail/stores/WideTextSupport.h"

#include "mail/stores/BasicMailParser.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QVector>
#include <gtest/gtest.h>

#include <random>

// Each form holds a label, the charset name in varied case, the code unit size, whether it is
// big-endian and whether a byte order mark leads. The static vector is built on first call and
// shared after.
const std::vector<TWideForm>& WideForms()
{
    static const std::vector<TWideForm> forms = {
        {"UTF-16LE", "UTF-16LE", 2, false, false},
        {"utf-16le with a mark", "utf-16le", 2, false, true},
        {"UTF-16BE", "UTF-16BE", 2, true, false},
        {"Utf-16Be with a mark", "Utf-16Be", 2, true, true},
        {"UTF-16 without a mark is big-endian", "UTF-16", 2, true, false},
        {"utf-16 with a little-endian mark", "utf-16", 2, false, true},
        {"UTF-16 with a big-endian mark", "UTF-16", 2, true, true},
        {"UTF-32LE", "UTF-32LE", 4, false, false},
        {"utf-32le with a mark", "utf-32le", 4, false, true},
        {"UTF-32BE", "UTF-32BE", 4, true, false},
        {"Utf-32Be with a mark", "Utf-32Be", 4, true, true},
        {"UTF-32 without a mark is big-endian", "UTF-32", 4, true, false},
        {"utf-32 with a little-endian mark", "utf-32", 4, false, true},
        {"UTF-32 with a big-endian mark", "UTF-32", 4, true, true},
    };
    return forms;
}

const std::vector<const char*>& WideTransfers()
{
    // The first three carry the wide bytes unchanged; base64 and quoted-printable re-encode them,
    // the case WideBody treats apart.
    static const std::vector<const char*> transfers = {"7bit", "8bit", "binary", "base64",
                                                       "quoted-printable"};
    return transfers;
}

const std::vector<TWideSample>& WideSamples()
{
    // U+300D holds 0x0D, U+0A05 and U+0D0A 0x0A and 0x0D in either half,
    // U+010A a 0x0A, U+4E0A (上) a 0x0A; U+2028 is no line break of mail.
    static const QString first = QString::fromUtf16(u"\u300C\u4E0A\u300Dend \u8CC7\u6599");
    static const QString second =
        QString::fromUtf16(u"\u0A05\u0D05\u010A\u0D0A\u2028\U0001F600\u300D");
    // Texts whose last character ends in a 0x0A or 0x0D byte, in one byte
    // order or the other, with no line break after it: the mail's own line
    // break cannot be told from them by their last byte. 以上 ends 4E 0A in
    // UTF-16BE, U+0A05 05 0A in UTF-16LE, U+0D0A and U+0A0D 0D 0A in one
    // order and 0A 0D in the other; U+A0D0A (plane 10) ends 0A in both.
    const auto alone = [](const char16_t* text) {
        const QString line = QString::fromUtf16(text);
        // alone leaves Name null for the loop to fill in, and expects the text back as its only
        // line.
        return TWideSample{nullptr, line, {line}};
    };
    // An immediately called lambda builds the rows once: the two multi-line rows, then one
    // single-line row per entry of endings.
    static const std::vector<TWideSample> samples = [&] {
        std::vector<TWideSample> rows = {
            {"two lines ending on U+300D", first + QStringLiteral("\r\n") + second, {first, second}},
            {"two lines and a final break", first + QStringLiteral("\r\n") + second + QStringLiteral("\r\n"), {first, second}},
        };
        const struct {
            const char* Name;
            const char16_t* Text;
        } endings[] = {
            {"ending on 資料", u"\u4F1A\u8B70\u306E\u8CC7\u6599"},
            {"ending on 上 (4E 0A)", u"\u4EE5\u4E0A"},
            {"ending on U+0A05", u"end \u0A05"},
            {"ending on U+0D0A", u"\u0D0A"},
            {"ending on U+0A0D", u"a\u0A0D"},
            {"ending on U+0A0A and U+0D0D", u"\u0A0A\u0D0D"},
            {"ending on U+A0D0A", u"x\U000A0D0A"},
        };
        for (const auto& ending : endings) {
            TWideSample row = alone(ending.Text);
            row.Name = ending.Name;
            rows.push_back(row);
        }
        return rows;
    }();
    return samples;
}

QStringList WideBody(const TWideSample& sample, const TWideForm& form, const char* transfer,
                     TWideEnd end, const char* lineEnd)
{
    const QByteArray kind(transfer);
    const bool asItIs = kind != "base64" && kind != "quoted-printable";
    // sample.Body is returned in every case but one: an unencoded UTF-16 text with a bare end and
    // CR LF line ends whose bytes end in 0D 0A.
    if (!asItIs || end != TWideEnd::Bare || form.UnitBytes != 2 || QByteArray(lineEnd) != "\r\n"
        || !WideBytes(sample.Text, form).endsWith("\r\n"))
        return sample.Body;
    // A last line left empty is no line: a text's final break adds none.
    QStringList body = sample.Body;
    // That final 0D 0A is read as the mail's own break, so the last character is lost; U+0D0A
    // alone in UTF-16BE leaves an empty line, which is then removed.
    body.last().chop(1);
    if (body.last().isEmpty())
        body.removeLast();
    return body;
}

// Splits on CR, LF or CR LF, each ending one line; a trailing empty piece is dropped, so "a\n\nb"
// gives a, empty, b while "a\r\n" gives only a.
QStringList LinesOf(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines << line;
            line.clear();
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Writes each code unit as UnitBytes bytes, the mark first when asked; above U+FFFF, UTF-16 uses
// surrogate pairs, so U+1F600 gives offset 0xF600, high unit 0xD83D and low unit 0xDE00.
QByteArray WideBytes(const QString& text, const TWideForm& form)
{
    QByteArray bytes;
    const auto put = [&](char32_t unit) {
        for (int k = 0; k < form.UnitBytes; ++k) {
            // shift picks each byte: a big-endian two-byte unit writes shift 8 then 0, a
            // little-endian one 0 then 8.
            const int shift = 8 * (form.BigEndian ? form.UnitBytes - 1 - k : k);
            bytes += char((unit >> shift) & 0xFF);
        }
    };
    if (form.Mark)
        put(0xFEFF);
    for (const char32_t c : text.toUcs4()) {
        if (form.UnitBytes == 4 || c < 0x10000) {
            put(c);
        } else {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

namespace {

// Quoted-printable as a careful sender writes it: every byte but printable
// ASCII escaped, soft breaks keeping lines under 76 characters.
QByteArray QuotedPrintable(const QByteArray& bytes, const char* lineEnd)
{
    QByteArray out;
    qsizetype column = 0;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes 33 to 126 other than '=' pass as they are; space, controls, '=' and high bytes
        // become =XX in upper-case hex, so 0x0A becomes =0A.
        const QByteArray piece = u > 32 && u < 127 && u != '='
            ? QByteArray(1, c)
            : QByteArray("=") + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        // A soft break goes before any piece that would pass column 72, so no =XX is split and a
        // line with its '=' holds at most 73 characters.
        if (column + piece.size() > 72) {
            out += QByteArray("=") + lineEnd;
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

QByteArray Base64(const QByteArray& bytes, const char* lineEnd)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // Lines of 76 characters each get lineEnd; chop then removes the last one so the caller's
    // break ends the body, and empty input stays empty.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + lineEnd;
    out.chop(qsizetype(qstrlen(lineEnd)));
    return out;
}

} // namespace

QByteArray WideMail(const TWideSample& sample, const TWideForm& form, const char* transfer,
                    bool multipart, const char* lineEnd)
{
    const QByteArray end(lineEnd);
    const QByteArray bytes = WideBytes(sample.Text, form);
    const QByteArray kind(transfer);
    const QByteArray content = kind == "base64" ? Base64(bytes, lineEnd)
        : kind == "quoted-printable"           ? QuotedPrintable(bytes, lineEnd)
                                               : bytes;
    const QByteArray part = "Content-Type: text/plain; charset=\"" + QByteArray(form.Charset) + "\""
        + end + "Content-Transfer-Encoding: " + kind + end + end + content;
    QByteArray mail = "From: sender@example.jp" + end + "Subject: wide" + end
        + "MIME-Version: 1.0" + end;
    // Single-part, the text part's headers are the mail's own and its content ends the mail with
    // no break after it.
    if (!multipart)
        return mail + part;
    // Multipart, the text part is followed by a boundary line and a small base64 attachment, so
    // the text ends before a break rather than at the end of the mail.
    return mail + "Content-Type: multipart/mixed; boundary=\"b\"" + end + end + "--b" + end + part
        + end + "--b" + end + "Content-Type: application/octet-stream" + end
        + "Content-Disposition: attachment; filename=x.bin" + end
        + "Content-Transfer-Encoding: base64" + end + end + "AAAA" + end + "--b--" + end;
}

const std::vector<TStoredAttachment>& StoredAttachments()
{
    // A fixed seed makes the same random bytes on every run; each row gives a file name, content
    // type, transfer encoding and the exact bytes expected on disk.
    static const std::vector<TStoredAttachment> rows = [] {
        std::mt19937 random(41);
        // bytes(size, last) returns size random bytes and then last, so bytes(4095, "\n") is 4096
        // long; writing offsets 10 to 31 needs size above 31.
        const auto bytes = [&](qsizetype size, const QByteArray& last) {
            QByteArray out;
            for (qsizetype i = 0; i < size; ++i)
                out += char(random() & 0xFF);
            // Plenty of break bytes inside, and the given ones last.
            out[10] = '\n';
            out[20] = '\r';
            out[30] = '\r';
            out[31] = '\n';
            return out + last;
        };
        // The length is given because the bytes hold zeros, which would end a plain C string.
        const QByteArray utf16le("\x0A\x4E\x0D\x00\x0A\x00\x41\x00\x0D\x30\x0A\x0D", 12);
        return std::vector<TStoredAttachment>{
            {"random.bin", "application/octet-stream", "binary", bytes(4093, "xyz")},
            {"ends-lf.bin", "application/octet-stream", "binary", bytes(4095, "\n")},
            {"ends-cr.bin", "application/octet-stream", "binary", bytes(4095, "\r")},
            {"ends-crlf.bin", "image/png", "binary", bytes(4094, "\r\n")},
            {"eight-bit.bin", "application/octet-stream", "8bit", bytes(999, "\n")},
            {"wide.txt", "text/plain; charset=utf-16le", "8bit", utf16le},
        };
    }();
    return rows;
}

QByteArray StoredAttachmentsMail(const char* lineEnd, int shortLines)
{
    const QByteArray end(lineEnd);
    QByteArray mail = "From: sender@example.jp" + end;
    // shortLines adds that many X-N headers, moving where every attachment starts in the mail.
    for (int i = 0; i < shortLines; ++i)
        mail += "X-N: " + QByteArray::number(i % 10) + end;
    mail += "Subject: bytes" + end + "MIME-Version: 1.0"
        + end + "Content-Type: multipart/mixed; boundary=\"b\"" + end + end + "--b" + end
        + "Content-Type: text/plain; charset=us-ascii" + end + end + "see the files" + end;
    // Each attachment's raw bytes are followed straight by lineEnd, so a body ending in CR or LF
    // meets the boundary's break directly.
    for (const TStoredAttachment& row : StoredAttachments()) {
        mail += "--b" + end + "Content-Type: " + row.ContentType + end
            + "Content-Disposition: attachment; filename=" + row.Name + end
            + "Content-Transfer-Encoding: " + row.Transfer + end + end + row.Bytes + end;
    }
    return mail + "--b--" + end;
}

void ExpectStoredAttachments(TBasicMailParser& parser, int index, bool finalBreakKept, int shortLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("files"));
    // The parser saves the mail's attachments into a folder that does not exist yet, below the
    // temporary one.
    const std::unique_ptr<TBasicMail> mail = parser.CreateMail(index, folder);
    for (const TStoredAttachment& row : StoredAttachments()) {
        SCOPED_TRACE(row.Name);
        QFile file(QDir(folder).filePath(QString::fromLatin1(row.Name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        EXPECT_EQ(saved.size(), row.Bytes.size());
        // Comparing with == keeps thousands of random bytes out of the failure message; the size
        // check gives the readable part.
        EXPECT_TRUE(saved == row.Bytes);
    }
    // The expected export is always the CR LF form, whatever line end the parsed store used.
    QByteArray eml = StoredAttachmentsMail("\r\n", shortLines);
    // chop(2) drops the CR LF after the closing boundary when the caller expects the final break
    // to be lost.
    if (!finalBreakKept)
        eml.chop(2);
    EXPECT_TRUE(parser.GetExportBytes(index, mail->GetStoredRanges()) == eml);
}

const QByteArray& WideAttachmentBytes()
{
    // 「資料」 and U+0A0D in UTF-16LE, written out by hand.
    static const QByteArray bytes("\x0C\x30\xC7\x8C\x99\x65\x0D\x30\x0D\x0A", 10);
    return bytes;
}

QByteArray WideAttachmentMail(const char* lineEnd)
{
    const QByteArray end(lineEnd);
    // A single-part mail whose whole body is the attachment, sent 8bit, its bytes followed
    // directly by lineEnd.
    return "From: sender@example.jp" + end + "Subject: file" + end + "MIME-Version: 1.0" + end
        + "Content-Type: application/octet-stream; charset=utf-16le" + end
        + "Content-Disposition: attachment; filename=w.txt" + end
        + "Content-Transfer-Encoding: 8bit" + end + end + WideAttachmentBytes() + end;
}

void ExpectWideAttachmentSaved(TBasicMailParser& parser, int index)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("files"));
    const std::unique_ptr<TBasicMail> mail = parser.CreateMail(index, folder);
    EXPECT_EQ(mail->GetAttachmentNames(), QStringList{QStringLiteral("w.txt")});
    QFile file(QDir(folder).filePath(QStringLiteral("w.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Hex with spaces prints the differing bytes readably on failure.
    EXPECT_EQ(file.readAll().toHex(' '), WideAttachmentBytes().toHex(' '));
}
