#pragma once

#include "mail/MailLines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The mail model's conversions from raw mail bytes to text: header values
// with RFC 2047 encoded words, bodies with a code page (detected when none
// is given), and the "B" and "Q" decoders. Stateless; user-interface thread.
// Code pages are Windows numbers; -1 and 0xFFFF both ask for detection over
// at most the first 102,400 bytes.
class TCharNkfConv {
public:
    TCharNkfConv() = delete;

    // A raw header value (or a piece of one) with its encoded words decoded.
    // The raw text around the words is read with codePage, chosen once over
    // the whole value: valid UTF-8 beyond ASCII is read as UTF-8 when the
    // detection is undecided or codePage has one byte per character, and
    // UTF-16 or UTF-32 code pages are never used (they detect instead).
    // White space between two encoded words vanishes
    // (RFC 2047 section 6.2). A "=?" that starts no complete word stays as written, a word with
    // an unknown charset stays whole as written, a word with an unknown
    // encoding gives its text. Each word is converted on its own, so a
    // character split across two words comes out as replacement characters.
    // Never raises.
    static QString DecodeHeader(const QByteArray& value, int codePage);
    // Whether ConvertToUnicode(bytes, codePage) is QString::fromLatin1(bytes)
    // without detection or a converter: bytes of printable ASCII (and tab)
    // in the unknown code page or a common mail code page that reads them as
    // themselves. DecodeHeader takes the same shortcut for such a value
    // without "=?". Always false while the shortcuts are off.
    static bool ReadsAsLatin1(QByteArrayView bytes, int codePage);
    // Whether DecodeHeader(value, codePage) is QString::fromLatin1(value) by
    // the same shortcut: a value without "=?" that reads as Latin-1 (header
    // text is never read in a wide code page). A non-empty value.
    static bool ReadsAsLatin1InHeader(QByteArrayView value, int codePage);
    // Tests switch the shortcuts off to hold them against the full path;
    // nothing else should.
    static void SetShortcuts(bool on);
    // Bytes to text; 0xFFFF (or -1) detects the code page first, and a
    // detection that stays undecided widens each byte to one character.
    static QString ConvertToUnicode(const QByteArray& bytes, int codePage);
    static QString DetectAndConvertToUnicode(const QByteArray& bytes);
    // Charsets of 7-bit bytes only (ISO-2022-JP and its kin, US-ASCII,
    // UTF-7, HZ): text declared in one that holds 8-bit bytes is mislabelled.
    static bool IsSevenBitCodePage(int codePage);
    // Whether codePage is UTF-16 or UTF-32 (TStringUtils::WideUnitSize):
    // text whose characters hold CR and LF bytes, which must never be split
    // as bytes, and which header lines never are.
    static bool IsWideCodePage(int codePage);
    // The one rule for such text: whether bytes declared in codePage are
    // 8-bit bytes under a 7-bit label, whose code page is then detected
    // instead. Some clients label Shift_JIS or UTF-8 text ISO-2022-JP; read
    // by its label every 8-bit byte would be lost.
    static bool IsMislabelledSevenBit(QByteArrayView bytes, int codePage);
    // The code page to read bytes declared in codePage with: the detected
    // one (0xFFFF when undecided) for 8-bit bytes declared in a 7-bit
    // charset, else codePage as it is.
    static int CodePageForText(const QByteArray& bytes, int codePage);
    // How a reader's lines of a transfer-encoded body are put back together
    // before decoding: LF between two lines, or CR LF after every line.
    enum class TLineJoin { LfBetween, CrLfAfterEach };
    // The text of the quoted-printable lines [first, last) of a body: joined
    // as join says, decoded, and read with codePage as ConvertToUnicode reads
    // it, the code page chosen by CodePageForText. The bytes on the way live
    // in a buffer of the thread kept from body to body: no allocation per body.
    static QString QuotedPrintableLinesToUnicode(const TMailLines& lines, qsizetype first,
                                                 qsizetype last, TLineJoin join, int codePage);
    // The same for base64 lines, joined with nothing between them.
    static QString Base64LinesToUnicode(const TMailLines& lines, qsizetype first,
                                        qsizetype last, int codePage);
    // Base64 with every byte outside the alphabet skipped.
    static QByteArray DecodeBase64Text(const QByteArray& text);
    static QByteArray DecodeQuotedPrintableText(const QByteArray& text);
    // The lines joined with one LF, then decoded, so that "=" at a line end
    // joins two lines of a body.
    static QByteArray DecodeQuotedPrintableLines(const QList<QByteArray>& lines);

private:
    // The pieces of "=?charset?encoding?text?=": charset and encoding
    // upper-cased (ASCII letters only), raw as written.
    struct TEncodedWord {
        QByteArray Charset;
        QByteArray Encoding;
        QByteArray Text;
        QByteArray Raw;
    };

    // The word at from, viewing text's bytes (QByteArray::fromRawData):
    // valid while text lives; empty when no complete word starts there.
    static QByteArray FindEncodedWord(const QByteArray& text, qsizetype from);
    static TEncodedWord ParseEncodedWord(const QByteArray& word);
    static QString DecodeEncodedWord(const TEncodedWord& word);
};
