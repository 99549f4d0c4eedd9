#include "mail/Tcharnkfconv.h"

#include "mail/Tquotedprintable.h"
#include "platform/AsciiWords.h"
#include "platform/MultiLanguage.h"
#include "text/Base64.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>

using Utility::Common::CodePageSystemAnsi;
using Utility::Common::CodePageUnknown;
using Utility::Common::DetectBufferSize;
using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

namespace {

QString FromAnsi(const QByteArray& bytes)
{
    return TStringUtils::ToUnicode(bytes, CodePageSystemAnsi);
}

// Upper-cases ASCII letters only, so that a stray byte of a broken charset
// name is never changed.
QByteArray UpperAscii(QByteArray s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Bytes of value, viewed rather than copied: the pieces of a header value
// are only converted, and value outlives the conversion.
QByteArray View(const QByteArray& value, qsizetype from, qsizetype size)
{
    return QByteArray::fromRawData(value.constData() + from, size);
}

// Where "=?" first occurs at or after from, -1 when nowhere: every header
// line is searched, and memchr finds the "=" candidates quickly.
qsizetype IndexOfWordStart(QByteArrayView value, qsizetype from)
{
    const char* const begin = value.constData();
    const char* const end = begin + value.size();
    const char* p = begin + from;
    while (p < end && (p = static_cast<const char*>(std::memchr(p, '=', size_t(end - p))))) {
        if (end - p >= 2 && p[1] == '?')
            return p - begin;
        ++p;
    }
    return -1;
}

bool IsLinearWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Code pages of one byte per character, in which every byte is some
// character, so nothing tells that 8-bit text is not in them.
bool IsSingleByteCodePage(int codePage)
{
    switch (codePage) {
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 862:
    case 866: case 869: case 874: case 10000: case 20127: case 20866: case 21866:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256:
    case 1257: case 1258:
    case 28591: case 28592: case 28593: case 28594: case 28595: case 28596:
    case 28597: case 28598: case 28599: case 28603: case 28605: case 38598:
        return true;
    default:
        return false;
    }
}

// Valid UTF-8 holding at least one character outside ASCII.
bool IsUtf8BeyondAscii(QByteArrayView bytes)
{
    const auto high = std::find_if(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return high != bytes.end() && bytes.isValidUtf8();
}

// The code page for raw 8-bit text of a header (RFC 6532 allows UTF-8 there).
// Valid UTF-8 is read as UTF-8 where the detection cannot decide between it
// and a Japanese code page, and over a declared charset of single bytes, in
// which it would read as accented letters. Everything else keeps the
// detection or the declared charset, so Shift_JIS and EUC-JP headers read as
// before.
int RawHeaderCodePage(const QByteArray& bytes, int codePage)
{
    // Header lines are never text of two or four bytes per character,
    // whatever the body is written in: read that way, every header line
    // turns to noise.
    if (codePage == -1 || TCharNkfConv::IsWideCodePage(codePage)
        || TCharNkfConv::IsMislabelledSevenBit(bytes, codePage))
        codePage = CodePageUnknown;
    if (codePage != CodePageUnknown && !IsSingleByteCodePage(codePage))
        return codePage;
    if (!IsUtf8BeyondAscii(bytes))
        return codePage;
    if (codePage != CodePageUnknown)
        return 65001;
    const TCodePage::Code detected = TStringUtils::CheckCharset(bytes, DetectBufferSize);
    return detected == CodePageUnknown ? 65001 : detected;
}

bool ShortcutsOn = true;

// Code pages that read printable ASCII as itself; detection (asked for by
// the unknown code page) is left undecided by it and widens each byte, which
// is the same.
bool ReadsPrintableAsciiAsItself(int codePage)
{
    switch (codePage) {
    case -1: case CodePageUnknown:
    case 932: case 20932: case 51932: case 50220: case 50221: case 50222: case 65001:
    case 20127: case 1252: case 28591:
        return true;
    default:
        return false;
    }
}

// Tab and U+0020..U+007E only: no control byte, nothing beyond ASCII. Every
// header line and many body lines are asked.
bool IsPrintableAscii(QByteArrayView bytes)
{
    return Platform::AsciiWords::EveryByte(
        bytes, [](unsigned char b) { return (b >= 0x20 && b <= 0x7E) || b == '\t'; });
}

// The bytes of a transfer-encoded body between its lines and its text, one
// buffer per thread kept from body to body; a buffer grown past the size of
// ordinary bodies is let go after use, so memory follows the work.
constexpr qsizetype kKeptScratch = qsizetype(1) << 20;

QByteArray& ScratchBytes()
{
    thread_local QByteArray scratch;
    return scratch;
}

void ReleaseLargeScratch(QByteArray& scratch)
{
    if (scratch.capacity() > kKeptScratch)
        scratch = QByteArray();
}

} // namespace

void TCharNkfConv::SetShortcuts(bool on)
{
    ShortcutsOn = on;
}

bool TCharNkfConv::ReadsAsLatin1(QByteArrayView bytes, int codePage)
{
    return ShortcutsOn && ReadsPrintableAsciiAsItself(codePage) && IsPrintableAscii(bytes);
}

bool TCharNkfConv::ReadsAsLatin1InHeader(QByteArrayView value, int codePage)
{
    // Header text is never read in a wide code page: those detect instead.
    return !value.isEmpty() && IndexOfWordStart(value, 0) < 0
        && ReadsAsLatin1(value, TCharNkfConv::IsWideCodePage(codePage) ? CodePageUnknown : codePage);
}

QString TCharNkfConv::DecodeHeader(const QByteArray& value, int codePage)
{
    // Most header lines (Received, Message-ID, Date, addresses without a
    // name) are plain ASCII, and each is decoded for the header map and again
    // for the header lines: those need no detection and no converter.
    if (ReadsAsLatin1InHeader(value, codePage))
        return QString::fromLatin1(value);

    // A word decodes the same every time (given whether the multi-language
    // service is there, which names its charset), and the same words come
    // back: once for the header map and once for the header lines of a
    // mail, and the same names and subjects in mail after mail. A few recent
    // ones are kept; longer words are rare and decoded each time, so the
    // memory held stays small.
    constexpr qsizetype kMaxRememberedWord = 256;
    constexpr size_t kRemembered = 64;
    struct TRemembered {
        QByteArray Word;
        bool Service = false;
        QString Text;
    };
    thread_local std::array<TRemembered, kRemembered> remembered;
    const auto decodeWord = [](const QByteArray& word) {
        if (word.size() > kMaxRememberedWord)
            return DecodeEncodedWord(ParseEncodedWord(word));
        const bool service = Platform::TMultiLanguage::IsAvailable();
        TRemembered& entry = remembered[qHash(word) % kRemembered];
        if (!entry.Word.isEmpty() && entry.Service == service && entry.Word == word)
            return entry.Text;
        QString text = DecodeEncodedWord(ParseEncodedWord(word));
        // A deep copy: the word may view a mail's bytes, which go away.
        entry.Word = QByteArray(word.constData(), word.size());
        entry.Service = service;
        entry.Text = text;
        return text;
    };

    QString out;
    if (value.isEmpty())
        return out;
    // Decoded text has hardly ever more units than the value has bytes (a
    // word is longer than its text): one allocation for the whole value.
    out.reserve(value.size());
    // Raw text around the words is read as one: a name in 8-bit text in
    // front of an encoded address word is as common as a raw line, and its
    // bytes say more together than piece by piece.
    int rawCodePage = -2;  // not chosen yet
    const auto appendRaw = [&](qsizetype from, qsizetype size) {
        if (rawCodePage == -2)
            rawCodePage = RawHeaderCodePage(value, codePage);
        const QByteArray raw = View(value, from, size);
        if (ReadsAsLatin1(raw, rawCodePage))
            out += QLatin1StringView(raw);
        else
            out += ConvertToUnicode(raw, rawCodePage);
    };
    qsizetype pos = 0;  // start of the rest still to decode
    for (;;) {
        const qsizetype start = IndexOfWordStart(value, pos);
        if (start < 0)
            break;
        if (start > pos)
            appendRaw(pos, start - pos);
        const QByteArray word = FindEncodedWord(value, start);
        if (word.isEmpty()) {
            out += QLatin1String("=?");
            pos = start + 2;
            continue;
        }
        out += decodeWord(word);
        pos = start + word.size();
        // RFC 2047 section 6.2: white space between adjacent encoded words
        // is not displayed, whatever its length; an unfolded header keeps
        // its folding blanks, which land exactly there.
        qsizetype next = pos;
        while (next < value.size() && IsLinearWhiteSpace(value[next]))
            ++next;
        if (next > pos && value.size() - next >= 2 && value[next] == '=' && value[next + 1] == '?'
            && !FindEncodedWord(value, next).isEmpty())
            pos = next;
    }
    if (pos < value.size())
        appendRaw(pos, value.size() - pos);
    return out;
}

QString TCharNkfConv::ConvertToUnicode(const QByteArray& bytes, int codePage)
{
    auto code = static_cast<TCodePage::Code>(codePage == -1 ? CodePageUnknown : codePage);
    if (code == CodePageUnknown)
        code = TStringUtils::CheckCharset(bytes, DetectBufferSize);
    return TStringUtils::ToUnicode(bytes, code);
}

QString TCharNkfConv::DetectAndConvertToUnicode(const QByteArray& bytes)
{
    return ConvertToUnicode(bytes, CodePageUnknown);
}

bool TCharNkfConv::IsSevenBitCodePage(int codePage)
{
    switch (codePage) {
    case 20127: case 50220: case 50221: case 50222: case 50225: case 50227: case 50229:
    case 52936: case 65000:
        return true;
    default:
        return false;
    }
}

bool TCharNkfConv::IsWideCodePage(int codePage)
{
    return TStringUtils::WideUnitSize(codePage) != 0;
}

bool TCharNkfConv::IsMislabelledSevenBit(QByteArrayView bytes, int codePage)
{
    return IsSevenBitCodePage(codePage) && !TUtility::IsAsciiOnly(bytes);
}

int TCharNkfConv::CodePageForText(const QByteArray& bytes, int codePage)
{
    if (IsMislabelledSevenBit(bytes, codePage))
        return TStringUtils::CheckCharset(bytes, DetectBufferSize);
    return codePage;
}

QString TCharNkfConv::QuotedPrintableLinesToUnicode(const TMailLines& lines, qsizetype first,
                                                   qsizetype last, TLineJoin join, int codePage)
{
    const QByteArrayView separator = join == TLineJoin::CrLfAfterEach ? QByteArrayView("\r\n", 2)
                                                                      : QByteArrayView("\n", 1);
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i)
        size += lines[i].size() + separator.size();
    QByteArray& scratch = ScratchBytes();
    scratch.resize(size);
    char* const begin = scratch.data();
    char* w = begin;
    for (qsizetype i = first; i < last; ++i) {
        if (i > first && join == TLineJoin::LfBetween)
            *w++ = '\n';
        const QByteArrayView line = lines[i];
        if (!line.isEmpty())
            std::memcpy(w, line.data(), size_t(line.size()));
        w += line.size();
        if (join == TLineJoin::CrLfAfterEach) {
            *w++ = '\r';
            *w++ = '\n';
        }
    }
    scratch.truncate(DecodeQuotedPrintableInPlace(begin, w - begin));
    QString text = ConvertToUnicode(scratch, CodePageForText(scratch, codePage));
    ReleaseLargeScratch(scratch);
    return text;
}

QString TCharNkfConv::Base64LinesToUnicode(const TMailLines& lines, qsizetype first,
                                          qsizetype last, int codePage)
{
    // The decoder skips the line breaks that stand between the lines where
    // they were split, so most bodies are decoded from where they lie.
    const QByteArrayView encoded = lines.Run(first, last);
    QByteArray& scratch = ScratchBytes();
    TBase64::DecodeInto(encoded, scratch);
    QString text = ConvertToUnicode(scratch, CodePageForText(scratch, codePage));
    ReleaseLargeScratch(scratch);
    return text;
}

QByteArray TCharNkfConv::DecodeBase64Text(const QByteArray& text)
{
    return TBase64::Decode(text);
}

QByteArray TCharNkfConv::DecodeQuotedPrintableText(const QByteArray& text)
{
    return DecodeQuotedPrintable(text);
}

QByteArray TCharNkfConv::DecodeQuotedPrintableLines(const QList<QByteArray>& lines)
{
    return DecodeQuotedPrintable(lines.join('\n'));
}

QByteArray TCharNkfConv::FindEncodedWord(const QByteArray& text, qsizetype from)
{
    // The "=?" at from is taken as read; the word ends at the "=" right
    // after the third "?" that follows it. Empty charset, encoding or text
    // are allowed.
    qsizetype q = from + 1;
    for (int found = 0; found < 3; ++found) {
        q = text.indexOf('?', q + 1);
        if (q < 0)
            return QByteArray();
    }
    if (q + 1 >= text.size() || text[q + 1] != '=')
        return QByteArray();
    // Viewed, not copied: a word is looked up among the remembered ones,
    // and only one seen for the first time is copied.
    return View(text, from, q + 2 - from);
}

TCharNkfConv::TEncodedWord TCharNkfConv::ParseEncodedWord(const QByteArray& word)
{
    TEncodedWord result;
    result.Raw = word;
    const qsizetype charsetStart = word.indexOf("=?") + 2;
    const qsizetype charsetEnd = word.indexOf('?', charsetStart);
    const qsizetype encodingEnd = word.indexOf('?', charsetEnd + 1);
    // The word ends in "?=" and its text holds no "?" (FindEncodedWord).
    const qsizetype textEnd = word.size() - 2;
    result.Charset = UpperAscii(word.mid(charsetStart, charsetEnd - charsetStart));
    result.Encoding = UpperAscii(word.mid(charsetEnd + 1, encodingEnd - charsetEnd - 1));
    result.Text = word.mid(encodingEnd + 1, textEnd - encodingEnd - 1);
    return result;
}

QString TCharNkfConv::DecodeEncodedWord(const TEncodedWord& word)
{
    const TCodePage::Code codePage = TCodePage::GetInstance().GetCodePage(QString::fromLatin1(word.Charset));
    if (codePage == CodePageUnknown)
        return FromAnsi(word.Raw);
    QByteArray bytes;
    if (word.Encoding == "Q") {
        // RFC 2047 section 4.2: "_" stands for a space and "=5F" for an
        // underscore, so the underscores go before the escapes are decoded.
        QByteArray text = word.Text;
        text.replace('_', ' ');
        // Every byte the word encodes belongs to its charset: "=0D" is half
        // of a UTF-16 character as often as a CR.
        bytes = DecodeQuotedPrintable(text, TQpCarriageReturn::Keep);
    } else if (word.Encoding == "B") {
        bytes = TBase64::Decode(word.Text);
    } else {
        return FromAnsi(word.Text);
    }
    return ConvertToUnicode(bytes, codePage);
}
