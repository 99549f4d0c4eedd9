#include "mail/MailBody.h"

#include "mail/AttachedFileParser.h"
#include "mail/MailCase_p.h"
#include "mail/MailHeader.h"
#include "mail/Tcharnkfconv.h"
#include "mail/Tquotedprintable.h"
#include "platform/CodePageConverter.h"
#include "platform/TrimControl.h"
#include "text/Base64.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace Utility::Common;

namespace {

// The transfer encodings in the order they win when values name several.
constexpr struct {
    QLatin1StringView Name;
    TransferEncoding Encoding;
} kTransferEncodings[] = {
    {QLatin1StringView("BASE64"), TransferEncoding::Base64},
    {QLatin1StringView("QUOTED-PRINTABLE"), TransferEncoding::QuotedPrintable},
    {QLatin1StringView("X-UUENCODE"), TransferEncoding::UUEncode},
};

// Which of kTransferEncodings a value names, a bit each. Asked of every part
// of every mail: a value of a usual length is upper-cased on the stack. Its
// trimming counts for nothing here, as no name holds a unit up to U+0020.
unsigned NamedEncodings(QStringView value)
{
    constexpr qsizetype kOnStack = 64;
    QChar units[kOnStack];
    QString longer;
    QStringView upper;
    if (value.size() <= kOnStack) {
        UpperCasePerUnit(value, units);
        upper = QStringView(units, value.size());
    } else {
        longer = UpperPerUnit(value.toString());
        upper = longer;
    }
    unsigned named = 0;
    for (size_t i = 0; i < std::size(kTransferEncodings); ++i) {
        if (upper.contains(kTransferEncodings[i].Name))
            named |= 1u << i;
    }
    return named;
}

TransferEncoding TransferEncodingOfValues(const QStringList& values)
{
    unsigned named = 0;
    for (const QString& value : values)
        named |= NamedEncodings(value);
    for (size_t i = 0; i < std::size(kTransferEncodings); ++i) {
        if (named & (1u << i))
            return kTransferEncodings[i].Encoding;
    }
    return TransferEncoding::None;
}

} // namespace

TransferEncoding TransferEncodingOf(const THeaderMap& headers)
{
    const QStringList* values = FindHeader(headers, HeaderTransferEncoding);
    return values ? TransferEncodingOfValues(*values) : TransferEncoding::None;
}

bool IsStoredAsBytes(const THeaderMap& headers, qsizetype& unit, int codePage)
{
    unit = 1;
    // Asked of every part of every mail: the transfer encoding first, which
    // settles most parts (base64, quoted-printable) without the charset.
    bool binary = false;
    bool eightBit = false;
    if (const QStringList* values = FindHeader(headers, HeaderTransferEncoding)) {
        if (TransferEncodingOfValues(*values) != TransferEncoding::None)
            return false;
        for (const QString& value : *values) {
            const QString label = TrimControl(value);
            binary = binary || label.compare(QLatin1StringView("binary"), Qt::CaseInsensitive) == 0;
            eightBit = eightBit || label.compare(QLatin1StringView("8bit"), Qt::CaseInsensitive) == 0;
        }
    }
    if (codePage == kCodePageOfHeaders) {
        const QStringList* contentType = FindHeader(headers, HeaderContentType);
        codePage = contentType ? ContentTypeToCodePage(contentType->join(u' ')) : CodePageUnknown;
    }
    if (TCharNkfConv::IsWideCodePage(codePage)) {
        unit = TStringUtils::WideUnitSize(codePage);
        return true;
    }
    // A 7bit part, and 8bit text, is lines of the mail: its breaks are the
    // mail's (RFC 2045 section 2.8), and so are what a reader gives back.
    if (binary)
        return true;
    if (!eightBit)
        return false;
    const QString mediaType = MediaTypeOfHeaders(headers);
    return !mediaType.isEmpty() && !mediaType.startsWith(QLatin1StringView("text/"));
}

void WriteAttachment(TSaveAttachedFile& writer, const TMailLines& lines, qsizetype first,
                     qsizetype last, QByteArrayView stored)
{
    if (stored.data()) {
        writer.WriteStored(stored);
    } else {
        for (qsizetype i = first; i < last; ++i)
            writer.WriteData(lines.Bytes(i));
    }
    writer.Flush();
}

QByteArrayView KeepStoredBytes(const TMailLines& lines, qsizetype first, qsizetype last,
                               const THeaderMap& headers, TStoredRanges& stored, int codePage)
{
    qsizetype unit = 1;
    if (first >= last || !IsStoredAsBytes(headers, unit, codePage))
        return QByteArrayView();
    TStoredRange range;
    const QByteArrayView bytes = lines.Stored(first, last, unit, &range);
    stored.push_back(range);
    return bytes;
}

std::unique_ptr<TSaveAttachedFile> CreateAttachmentWriter(TransferEncoding encoding,
                                                          const QString& fileName,
                                                          const QString& folder)
{
    switch (encoding) {
    case TransferEncoding::Base64:
        return std::make_unique<TSaveAttachedFileBase64>(fileName, folder);
    case TransferEncoding::UUEncode:
        return std::make_unique<TSaveAttachedFileUu>(fileName, folder);
    case TransferEncoding::QuotedPrintable:
        return std::make_unique<TSaveAttachedFileQuotedPrintable>(fileName, folder);
    case TransferEncoding::None:
        break;
    }
    return std::make_unique<TSaveAttachedFileNon>(fileName, folder);
}

namespace {

const QString LineBreak = QStringLiteral("\r\n");

}

std::vector<qsizetype> TLineText::SplitEnds(QStringView text, qsizetype count)
{
    std::vector<qsizetype> ends;
    ends.reserve(size_t(count));
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < count; ++i) {
        const qsizetype end = text.indexOf(LineBreak, start);
        ends.push_back(end);
        start = end + LineBreak.size();
    }
    if (count > 0)
        ends.push_back(text.size());
    return ends;
}

QStringList TLineText::Lines() const
{
    const std::vector<qsizetype> split = FEndsKept ? std::vector<qsizetype>() : SplitEnds(FText, FCount);
    const std::vector<qsizetype>& ends = FEndsKept ? FEnds : split;
    QStringList lines;
    lines.reserve(qsizetype(ends.size()));
    qsizetype start = 0;
    for (const qsizetype end : ends) {
        lines.append(FText.sliced(start, end - start));
        start = end + LineBreak.size();
    }
    return lines;
}

QChar* TLineText::NewLine(qsizetype units)
{
    // Written in place rather than appended: a body is built a line at a
    // time, and an append (twice per line, with its break) cost more than
    // the line's own units.
    const qsizetype at = FText.size() + (FCount == 0 ? 0 : LineBreak.size());
    const qsizetype size = at + units;
    if (size > FText.capacity())
        FText.reserve(std::max(size, 2 * FText.capacity()));
    FText.resize(size);
    QChar* const text = FText.data();
    if (FCount != 0) {
        text[at - 2] = u'\r';
        text[at - 1] = u'\n';
    }
    ++FCount;
    if (FEndsKept)
        FEnds.push_back(size);
    return text + at;
}

void TLineText::CheckLine(qsizetype start)
{
    if (FEndsKept || !QStringView(FText).sliced(start).contains(LineBreak))
        return;
    // The lines before this one split as they were written; this one ends
    // the text.
    FEnds = SplitEnds(QStringView(FText).first(start == 0 ? 0 : start - LineBreak.size()), FCount - 1);
    FEnds.push_back(FText.size());
    FEndsKept = true;
}

template <typename View>
void TLineText::AppendView(View line)
{
    QChar* const out = NewLine(line.size());
    if constexpr (std::is_same_v<View, QLatin1StringView>) {
        const char* const in = line.data();
        for (qsizetype i = 0; i < line.size(); ++i)
            out[i] = QChar(uchar(in[i]));
    } else if (!line.isEmpty()) {
        std::memcpy(out, line.data(), size_t(line.size()) * sizeof(QChar));
    }
    // Only a line holding an LF can hold a CR LF of its own.
    if constexpr (std::is_same_v<View, QLatin1StringView>) {
        if (IndexOfByte(QByteArrayView(line.data(), line.size()), '\n') >= 0)
            CheckLine(out - FText.constData());
    } else if (line.contains(u'\n')) {
        CheckLine(out - FText.constData());
    }
}

class TLineText::TWriter {
public:
    // Room for lines of at most `units` units in all, their breaks included.
    // The lines hold no CR LF of their own.
    TWriter(TLineText& lines, qsizetype units, qsizetype count) : FLines(lines)
    {
        QString& text = lines.FText;
        const qsizetype start = text.size();
        text.resize(start + units);
        if (lines.FEndsKept)
            lines.FEnds.reserve(lines.FEnds.size() + size_t(count));
        FBase = text.data();
        FOut = FBase + start;
    }
    // The text's size is what was written.
    ~TWriter() { FLines.FText.resize(FOut - FBase); }
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void Put(QStringView line)
    {
        if (FLines.FCount != 0) {
            *FOut++ = u'\r';
            *FOut++ = u'\n';
        }
        if (!line.isEmpty())
            std::memcpy(FOut, line.data(), size_t(line.size()) * sizeof(QChar));
        FOut += line.size();
        ++FLines.FCount;
        if (FLines.FEndsKept)
            FLines.FEnds.push_back(FOut - FBase);
    }

private:
    TLineText& FLines;
    QChar* FBase = nullptr;
    QChar* FOut = nullptr;
};

void TLineText::AppendLfLines(QStringView text, qsizetype count)
{
    // A CR LF for each LF, and one before the first line when lines are there.
    TWriter writer(*this, text.size() + count - 1 + LineBreak.size(), count);
    qsizetype start = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype lf =
            i + 1 < count ? TextLines::NextBreak(text, start, TextLines::TBreaks::Lf) : text.size();
        writer.Put(text.sliced(start, lf - start));
        start = lf + 1;
    }
}

void TLineText::AppendLine(QStringView line)
{
    AppendView(line);
}

void TLineText::AppendDecodedLine(QByteArrayView line, int codePage)
{
    if (!TCharNkfConv::ReadsAsLatin1(line, codePage)) {
        AppendLine(TCharNkfConv::ConvertToUnicode(QByteArray::fromRawData(line.data(), line.size()),
                                                  codePage));
        return;
    }
    AppendView(QLatin1StringView(line));
}

namespace {

// Code pages whose lines ToUnicode decodes with the converter alone, and the
// fix it has the converter apply (its mapping fix; none is needed for the
// others).
bool DecodedByConverterAlone(int codePage, Platform::TDecodeFix& fix)
{
    switch (codePage) {
    case 20932: case 50220: case 50221: case 50222: case 51932: case 65001:
        fix = Platform::TDecodeFix::JisX0208;
        return true;
    case 932: case 20127: case 1252: case 28591:
        fix = Platform::TDecodeFix::None;
        return true;
    default:
        return false;
    }
}

}

void AppendWideText(const TMailLines& lines, qsizetype first, qsizetype last,
                    TransferEncoding encoding, int codePage, TLineText& body, QByteArrayView stored)
{
    const qsizetype unit = TStringUtils::WideUnitSize(codePage);
    // Encoded text skips the breaks of its lines; text sent as it is is the
    // bytes the part holds.
    const bool encoded =
        encoding == TransferEncoding::Base64 || encoding == TransferEncoding::QuotedPrintable;
    const QByteArrayView run = encoded       ? lines.Run(first, last)
                               : stored.data() ? stored
                                               : lines.Stored(first, last, unit);
    QByteArray bytes;
    switch (encoding) {
    case TransferEncoding::Base64:
        TBase64::DecodeInto(run, bytes);
        break;
    case TransferEncoding::QuotedPrintable:
        // An encoded CR is a byte of a character here, never half a break.
        bytes = run.toByteArray();
        bytes.truncate(DecodeQuotedPrintableInPlace(bytes.data(), bytes.size(),
                                                    TQpCarriageReturn::Keep));
        break;
    case TransferEncoding::UUEncode:
    case TransferEncoding::None:
        bytes = run.toByteArray();
        break;
    }
    // A last unit the part's bytes could not complete (nothing followed
    // them) is no character.
    if (unit > 0)
        bytes.chop(bytes.size() % unit);
    body.AppendSplit(TCharNkfConv::ConvertToUnicode(bytes, codePage));
}

namespace {

// The lines a run holds at most, unless its first line alone is longer.
constexpr qsizetype kDecodeRunBytes = 1024 * 1024;

// The lines from `from` that AppendDecodedLines decodes as one run, and
// whether they may be decoded at once.
struct TDecodeRun {
    qsizetype End;
    bool Joinable;
};

// The run from `from`: about kDecodeRunBytes, at least one line. A line
// holding a UTF-8 byte-order mark, which decoding the line alone drops,
// makes its run go line by line.
TDecodeRun DecodeRunFrom(const TMailLines& lines, qsizetype from, qsizetype last, int codePage)
{
    TDecodeRun run {from, true};
    qsizetype runBytes = 0;
    for (; run.End < last && (run.End == from || runBytes < kDecodeRunBytes); ++run.End) {
        const QByteArrayView line = lines[run.End];
        runBytes += line.size() + 1;
        if (codePage == 65001 && line.startsWith("\xEF\xBB\xBF"))
            run.Joinable = false;
    }
    return run;
}

}

void TLineText::AppendDecodedLines(const TMailLines& lines, qsizetype first, qsizetype last,
                                   int codePage)
{
    if (TCharNkfConv::IsWideCodePage(codePage)) {
        if (last > first)
            AppendWideText(lines, first, last, TransferEncoding::None, codePage, *this);
        return;
    }
    Platform::TDecodeFix fix = Platform::TDecodeFix::None;
    Platform::TCodePageConverter* const converter =
        last - first > 1 && DecodedByConverterAlone(codePage, fix)
            ? Platform::TCodePageConverter::For(quint16(codePage))
            : nullptr;
    // Room for the text at once, rather than grown (and copied) as lines
    // come: about a unit a byte, and a CR LF for each break.
    Reserve(lines.ByteCount(first, last) + 2 * (last - first));
    // The lines joined with LF are decoded in one call when the converter's
    // readers without ICU read them. Those read ASCII as itself and start
    // every line as ISO-2022-JP starts a text (a line feed met inside JIS X
    // 0208, or a broken sequence before it, fails them), so each line comes
    // out as decoding it alone gives. As each line comes out alike either
    // way, the lines go in runs, each decoded into the text at once or line
    // by line: the decoded text is built once, in the room made above, with
    // no second copy of the whole.
    QString text;
    QByteArray scratch;
    for (qsizetype from = first; from < last;) {
        const TDecodeRun run = converter ? DecodeRunFrom(lines, from, last, codePage)
                                         : TDecodeRun {last, false};
        if (run.Joinable
            && converter->DecodeWithoutIcu(lines.JoinedWithLf(from, run.End, scratch), fix, text)) {
            AppendLfLines(text, run.End - from);
        } else {
            for (qsizetype i = from; i < run.End; ++i)
                AppendDecodedLine(lines[i], codePage);
        }
        from = run.End;
    }
}

void TLineText::AppendDecodedHeaderLine(const QByteArray& line, int codePage)
{
    if (!TCharNkfConv::ReadsAsLatin1InHeader(line, codePage)) {
        AppendLine(TCharNkfConv::DecodeHeader(line, codePage));
        return;
    }
    AppendView(QLatin1StringView(line));
}

void TLineText::Append(const TLineText& lines)
{
    if (lines.IsEmpty())
        return;
    if (!FEndsKept && lines.FEndsKept) {
        FEnds = SplitEnds(FText, FCount);
        FEndsKept = true;
    }
    if (FCount != 0)
        FText += LineBreak;
    const qsizetype offset = FText.size();
    FText += lines.FText;
    FCount += lines.FCount;
    if (FEndsKept) {
        const std::vector<qsizetype> split =
            lines.FEndsKept ? std::vector<qsizetype>() : SplitEnds(lines.FText, lines.FCount);
        for (const qsizetype end : lines.FEndsKept ? lines.FEnds : split)
            FEnds.push_back(offset + end);
    }
}


void TLineText::AppendSplit(QStringView text)
{
    // Each break becomes a CR LF, one unit more at most.
    const qsizetype breaks = TextLines::CountBreakUnits(text);
    TWriter writer(*this, text.size() + breaks + LineBreak.size(), breaks + 1);
    TextLines::ForEach(text, [&](qsizetype start, qsizetype length) {
        writer.Put(text.sliced(start, length));
    });
}

int DetectLinesCodePage(const TMailLines& lines, qsizetype first, qsizetype last)
{
    // Detection looks at no more than its window, so gather no more.
    QByteArray sample;
    for (qsizetype i = first; i < last && sample.size() < DetectBufferSize; ++i)
        sample += lines[i];
    return TStringUtils::CheckCharset(sample, DetectBufferSize);
}

int CodePageForLines(const TMailLines& lines, qsizetype first, qsizetype last, int codePage)
{
    // Only a 7-bit label can be wrong this way: other bodies pass no line.
    if (!TCharNkfConv::IsSevenBitCodePage(codePage))
        return codePage;
    for (qsizetype i = first; i < last; ++i) {
        if (TCharNkfConv::IsMislabelledSevenBit(lines[i], codePage))
            return DetectLinesCodePage(lines, first, last);
    }
    return codePage;
}

void AppendBase64Text(const TMailLines& lines, qsizetype first, qsizetype last, int codePage,
                      TLineText& body)
{
    body.AppendSplit(TCharNkfConv::Base64LinesToUnicode(lines, first, last, codePage));
}

void ParseSingleTextBody(const TMailLines& lines, qsizetype firstBodyLine, TransferEncoding encoding,
                         int codePage, TLineText& body, QByteArrayView stored)
{
    if (TCharNkfConv::IsWideCodePage(codePage)) {
        if (firstBodyLine < lines.size())
            AppendWideText(lines, firstBodyLine, lines.size(), encoding, codePage, body, stored);
        return;
    }
    switch (encoding) {
    case TransferEncoding::Base64:
        AppendBase64Text(lines, firstBodyLine, lines.size(), codePage, body);
        return;
    case TransferEncoding::QuotedPrintable:
        body.AppendSplit(TCharNkfConv::QuotedPrintableLinesToUnicode(
            lines, firstBodyLine, lines.size(), TCharNkfConv::TLineJoin::CrLfAfterEach, codePage));
        return;
    case TransferEncoding::UUEncode:
    case TransferEncoding::None:
        break;
    }
    body.AppendDecodedLines(lines, firstBodyLine, lines.size(), codePage);
}

int TextPartCodePage(const TMailLines& lines, qsizetype first, qsizetype last, TransferEncoding encoding,
                     int codePage, bool detectUnlabelled)
{
    if (TCharNkfConv::IsWideCodePage(codePage) || encoding == TransferEncoding::Base64
        || encoding == TransferEncoding::QuotedPrintable)
        return codePage;
    if (detectUnlabelled && codePage == CodePageUnknown)
        return DetectLinesCodePage(lines, first, last);
    return CodePageForLines(lines, first, last, codePage);
}

void SaveSingleAttachment(const TMailLines& lines, qsizetype firstBodyLine,
                          const THeaderMap& headers, QByteArrayView stored,
                          QStringList& attachmentNames, const QString& attachmentFolder)
{
    if (!FindHeader(headers, HeaderDisposition))
        return;
    const QString name = GetAttachmentName(headers);
    if (attachmentFolder.isEmpty()) {
        attachmentNames.append(name);
        return;
    }
    const auto writer = CreateAttachmentWriter(TransferEncodingOf(headers), name, attachmentFolder);
    WriteAttachment(*writer, lines, firstBodyLine, lines.size(), stored);
    attachmentNames.append(QFileInfo(writer->GetFileName()).fileName());
}
