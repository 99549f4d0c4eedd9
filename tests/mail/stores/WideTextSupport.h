#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Text parts in UTF-16 and UTF-32 as senders write them, for every reader:
// the table of labels, byte orders and marks, the transfer encodings, and
// the characters whose code units hold a 0x0A or 0x0D byte in either half.

struct TWideForm {
    const char* Name;
    const char* Charset;  // the label as written, in the case written
    int UnitBytes;        // 2 or 4
    bool BigEndian;
    bool Mark;            // a byte-order mark first
};

// UTF-16 and UTF-32: LE and BE labels with and without a mark, the bare
// label without a mark (big-endian, RFC 2781) and with either mark.
const std::vector<TWideForm>& WideForms();

// 7bit, 8bit, binary (the bytes as they are), base64, quoted-printable.
const std::vector<const char*>& WideTransfers();

struct TWideSample {
    const char* Name;
    QString Text;          // the text the sender wrote
    QStringList Body;      // the lines a reader must give back
};

// "「上」end 資料" and a line of U+0A05, U+0D05, U+010A, U+0D0A, U+2028, an
// emoji and U+300D, with and without a final line break; texts ending in
// an ordinary character and in characters whose last byte is 0x0A or 0x0D
// in one byte order or the other.
const std::vector<TWideSample>& WideSamples();

// Whether a mail ends with the sample's part "bare": its last bytes are the
// text's, with no line break of the file after them.
enum class TWideEnd { Bare, Break };

// The lines a reader must give back of the sample sent in form with
// transfer in a mail whose lines end in lineEnd: sample.Body, but for UTF-16
// text sent as it is (not base64 or quoted-printable) that ends a mail of
// CR LF lines bare and whose bytes end in 0D 0A (U+0D0A big-endian, U+0A0D
// little-endian) without its last character: those bytes are the mail's
// last line break. In a mail of LF lines the LF alone would leave half a
// unit, so both bytes are the text's.
QStringList WideBody(const TWideSample& sample, const TWideForm& form, const char* transfer,
                     TWideEnd end, const char* lineEnd = "\r\n");

// text in the form's byte order, its mark first when it has one: written by
// hand from the code points, not by the program's converters.
QByteArray WideBytes(const QString& text, const TWideForm& form);

// The lines a reader gives of a text: split at CR LF, CR or LF by a plain
// loop, a final break adding none.
QStringList LinesOf(const QString& text);

// A mail carrying the sample as a text/plain part in the form and transfer
// encoding, alone or as the first part of a multipart/mixed mail with an
// attachment after it; its own lines end with lineEnd.
QByteArray WideMail(const TWideSample& sample, const TWideForm& form, const char* transfer,
                    bool multipart, const char* lineEnd);

// Attachments whose content is bytes, not the mail's lines: random bytes
// sent binary or 8bit (ending in each break byte, and in CR LF), a UTF-16LE
// text sent 8bit. Each must be saved with exactly these bytes.
struct TStoredAttachment {
    const char* Name;          // the file name
    const char* ContentType;
    const char* Transfer;
    QByteArray Bytes;
};
const std::vector<TStoredAttachment>& StoredAttachments();

// A multipart/mixed mail of a short text part and every attachment, its own
// lines ending with lineEnd, "--b--" and lineEnd last. shortLines header
// lines of a few bytes after the first make a mail of lines so short that
// its lines are found again by groups rather than kept as views
// (ManyShortLines: over 1 MiB, and a group's edge among the attachments'
// lines).
QByteArray StoredAttachmentsMail(const char* lineEnd, int shortLines = 0);
inline constexpr int ManyShortLines = 256 * 600 - 40;

// A single-part mail whose one part is the attachment "w.txt" of UTF-16LE
// text sent 8bit (WideAttachmentBytes, which end in 0D 0A; its type is no
// text/ type, since a single-part text is the mail's body), its lines
// ending with lineEnd and the file's line break after the text.
QByteArray WideAttachmentMail(const char* lineEnd);
const QByteArray& WideAttachmentBytes();

class TBasicMailParser;
// Reads mail index of parser, a WideAttachmentMail, with an attachment
// folder in a new temporary folder: expects "w.txt" with exactly
// WideAttachmentBytes.
void ExpectWideAttachmentSaved(TBasicMailParser& parser, int index);
// Reads mail index of parser, a StoredAttachmentsMail of shortLines, with an attachment
// folder in a new temporary folder: expects every file of
// StoredAttachments with exactly its bytes, and the .eml export to be
// StoredAttachmentsMail("\r\n", shortLines), without its last CR LF unless the reader
// keeps a final line break (an .eml file's).
void ExpectStoredAttachments(TBasicMailParser& parser, int index, bool finalBreakKept, int shortLines = 0);
