#include "mail/MailHeader.h"

#include "mail/MailCase_p.h"
#include "mail/Tcharnkfconv.h"
#include "platform/Exception.h"
#include "text/Utility.Common.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

using namespace Utility::Common;

namespace {

thread_local THeaderWarningCapture* t_capture = nullptr;

// Header names are read as CP932; nearly all are ASCII, which needs no
// converter.
QString KeyText(QByteArrayView name)
{
    QString key(name.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return UpperPerUnit(TStringUtils::ToUnicode(name.toByteArray(), 932));
        // Below U+0080 upper-casing per UTF-16 unit is ASCII's.
        *out++ = QLatin1Char(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    return key;
}

// Whether name is all ASCII and KeyText(name) is key, without making it.
bool IsAsciiKeyOf(QByteArrayView name, const QString& key)
{
    if (name.size() != key.size())
        return false;
    const QChar* k = key.constData();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        if (char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) != k[i].unicode())
            return false;
    }
    return true;
}

// A raw header line up to its first NUL (nothing after one is read).
QByteArrayView HeaderLine(QByteArrayView line)
{
    const qsizetype nul = IndexOfByte(line, '\0');
    if (nul >= 0)
        line.truncate(nul);
    return line;
}

// A line that continues the field before it.
bool IsFolded(QByteArrayView line)
{
    return !line.isEmpty() && (line[0] == ' ' || line[0] == '\t');
}

// The one way a header field is unfolded (RFC 5322 section 2.2.3: only the
// line breaks go, the folding blanks stay), so that encoded words split over
// lines are decoded as one text. The field starts at piece `first` of
// [first, last) and takes every following piece that continues(i) says
// continues it; first is moved past them. piece(i) is the bytes piece i
// adds. A field of one piece is viewed where it stands; a folded one is
// copied into scratch, which keeps its capacity from field to field.
template <typename Continues, typename Piece>
QByteArray NextUnfoldedField(qsizetype& first, qsizetype last, Continues continues, Piece piece,
                             QByteArray& scratch)
{
    const qsizetype start = first;
    qsizetype end = start + 1;
    while (end < last && continues(end))
        ++end;
    first = end;
    if (end - start == 1) {
        const QByteArrayView only = piece(start);
        return QByteArray::fromRawData(only.data(), only.size());
    }
    qsizetype size = 0;
    for (qsizetype i = start; i < end; ++i)
        size += piece(i).size();
    scratch.resize(size);
    char* out = scratch.data();
    for (qsizetype i = start; i < end; ++i) {
        const QByteArrayView bytes = piece(i);
        if (!bytes.isEmpty())
            std::memcpy(out, bytes.data(), size_t(bytes.size()));
        out += bytes.size();
    }
    return scratch;
}

}

void ReportHeaderWarning(const THeaderWarningHandler& handler, const QString& warning)
{
    if (!handler)
        return;
    if (t_capture)
        t_capture->Add(handler, warning);
    else
        handler(warning);
}

void DeliverHeaderWarnings(const THeaderWarnings& warnings)
{
    for (const THeaderWarning& warning : warnings) {
        if (warning.Handler)
            warning.Handler(warning.Message);
    }
}

THeaderWarningCapture::THeaderWarningCapture() : FPrevious(t_capture)
{
    t_capture = this;
}

THeaderWarningCapture::~THeaderWarningCapture()
{
    t_capture = FPrevious;
}

namespace {

void RefuseOversizedHeaderBlock(const TMailLines& lines, qsizetype first, qsizetype last)
{
    qsizetype bytes = 0;
    for (qsizetype i = first; i < last; ++i)
        bytes += lines[i].size();
    if (bytes > MaxHeaderBlockBytes || last - first > MaxHeaderBlockLines)
        throw Exception(QStringLiteral("メールのヘッダが大きすぎて読み込めません（") + QString::number(bytes)
                        + QStringLiteral(" バイト、") + QString::number(last - first) + QStringLiteral(" 行）。"));
}

} // namespace

THeaderMap ReadHeaderBlock(const TMailLines& lines, qsizetype& bodyStart,
                           const THeaderWarningHandler& warning)
{
    qsizetype end = 0;
    while (end < lines.size() && !lines[end].isEmpty())
        ++end;
    bodyStart = end < lines.size() ? end + 1 : end;
    return ParseHeaderBlock(lines, 0, end, warning);
}

THeaderMap ParseHeaderBlock(const TMailLines& lines, qsizetype first, qsizetype last,
                            const THeaderWarningHandler& warning)
{
    RefuseOversizedHeaderBlock(lines, first, last);
    // The raw values view the bytes of `lines`, which outlive this map: a header
    // block is parsed for every mail a search reads, so nothing is copied.
    // Each raw value goes under its key in header order, a continuation line
    // under the key of the line before it; a key is kept once however many
    // lines name it (a hostile header has millions).
    struct TRawValue {
        qsizetype Key;  // into keys
        QByteArrayView Bytes;
        bool Continues;  // a folded line of the field before it
    };
    std::vector<TRawValue> rawValues;
    rawValues.reserve(size_t(std::max<qsizetype>(last - first, 0)));
    // A real header has a few dozen keys: they are searched in order, and
    // only a block of more gets a hash of them.
    constexpr size_t kKeysSearchedInOrder = 32;
    std::vector<QString> keys;
    QHash<QString, qsizetype> keyIndex;
    const auto findKey = [&](const QString& key) -> qsizetype {
        if (!keyIndex.isEmpty())
            return keyIndex.value(key, -1);
        const auto it = std::find(keys.begin(), keys.end(), key);
        return it == keys.end() ? -1 : qsizetype(it - keys.begin());
    };
    const auto indexOf = [&](const QString& key) {
        const qsizetype found = findKey(key);
        if (found >= 0)
            return found;
        keys.push_back(key);
        if (!keyIndex.isEmpty()) {
            keyIndex.insert(key, qsizetype(keys.size()) - 1);
        } else if (keys.size() > kKeysSearchedInOrder) {
            for (size_t k = 0; k < keys.size(); ++k)
                keyIndex.insert(keys[k], qsizetype(k));
        }
        return qsizetype(keys.size()) - 1;
    };
    // The key of a header name, found without making its text when an ASCII
    // name matches a key already seen.
    const auto indexOfName = [&](QByteArrayView name) {
        if (keyIndex.isEmpty()) {
            for (size_t k = 0; k < keys.size(); ++k) {
                if (IsAsciiKeyOf(name, keys[k]))
                    return qsizetype(k);
            }
        }
        return indexOf(KeyText(name));
    };
    qsizetype currentKey = -1;
    for (qsizetype i = first; i < last; ++i) {
        const QByteArrayView line = HeaderLine(lines[i]);
        if (IsFolded(line)) {
            const bool continues = currentKey >= 0;
            if (!continues)
                currentKey = indexOf(QString());
            rawValues.push_back({currentKey, line, continues});
            continue;
        }
        const qsizetype colon = IndexOfByte(line, ':');
        if (colon < 0) {
            currentKey = indexOf(QString());
            rawValues.push_back({currentKey, line, false});
            continue;
        }
        currentKey = indexOfName(line.first(colon + 1));
        rawValues.push_back({currentKey, line.sliced(colon + 1), false});
    }
    const auto bytes = [](QByteArrayView view) {
        return QByteArray::fromRawData(view.data(), view.size());
    };

    THeaderMap headers;
    try {
        int codePage = CodePageUnknown;
        const qsizetype contentTypeKey = findKey(HeaderContentType);
        if (contentTypeKey >= 0) {
            QStringList texts;
            for (const TRawValue& value : rawValues) {
                if (value.Key == contentTypeKey)
                    texts.append(TCharNkfConv::ConvertToUnicode(bytes(value.Bytes), CodePageUnknown));
            }
            codePage = ContentTypeToCodePage(texts.join(u' '));
        }
        // Each field is decoded unfolded, as one value: the folding blank is
        // text, "Re: TEST" folded before an encoded word keeps its space.
        // Every raw value of every Subject line makes the one value.
        const qsizetype subjectKey = findKey(HeaderSubject);
        QByteArray subject;
        QByteArray scratch;
        std::vector<QStringList*> values(keys.size(), nullptr);
        const qsizetype count = qsizetype(rawValues.size());
        const auto continues = [&](qsizetype i) { return rawValues[size_t(i)].Continues; };
        const auto piece = [&](qsizetype i) { return rawValues[size_t(i)].Bytes; };
        for (qsizetype first = 0; first < count;) {
            const qsizetype key = rawValues[size_t(first)].Key;
            const QByteArray field = NextUnfoldedField(first, count, continues, piece, scratch);
            if (key == subjectKey) {
                subject += field;
                continue;
            }
            QStringList*& list = values[size_t(key)];
            if (!list)
                list = &headers[keys[size_t(key)]];
            list->append(TrimControl(TCharNkfConv::DecodeHeader(field, codePage)));
        }
        if (subjectKey >= 0)
            headers[HeaderSubject].append(TrimControl(TCharNkfConv::DecodeHeader(subject, codePage)));
    } catch (const Exception& e) {
        ReportHeaderWarning(warning, e.Message());
    }
    return headers;
}

namespace {

// One UTF-16 unit lower-cased as LowerPerUnit does; ASCII without a table.
char16_t LowerUnit(char16_t u)
{
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u;
    return QChar(u).toLower().unicode();
}

// A character of a charset name: ASCII letters, digits, "_" and "-".
bool IsCharsetNameUnit(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
}

}

QString CharsetOfContentType(const QString& contentType)
{
    // Every header block asks: a scan over the text lower-cased unit by unit
    // as it goes, with neither a lower-cased copy nor a regular expression.
    // The leftmost "charset=" followed by a name, optionally after one '"',
    // gives the longest run of name characters there.
    static constexpr char16_t key[] = u"charset=";
    constexpr qsizetype keySize = std::size(key) - 1;
    const char16_t* const text = reinterpret_cast<const char16_t*>(contentType.utf16());
    const qsizetype size = contentType.size();
    const auto at = [&](qsizetype i) { return i < size ? LowerUnit(text[i]) : char16_t(0); };
    for (qsizetype start = 0; start + keySize <= size; ++start) {
        qsizetype k = 0;
        while (k < keySize && LowerUnit(text[start + k]) == key[k])
            ++k;
        if (k < keySize)
            continue;
        qsizetype first = start + keySize;
        if (at(first) == u'"' && IsCharsetNameUnit(at(first + 1)))
            ++first;
        qsizetype end = first;
        while (IsCharsetNameUnit(at(end)))
            ++end;
        if (end == first)
            continue;
        QString name(end - first, Qt::Uninitialized);
        for (qsizetype i = first; i < end; ++i)
            name[i - first] = QChar(LowerUnit(text[i]));
        return name;
    }
    return QString();
}

int ContentTypeToCodePage(const QString& contentType)
{
    const QString charset = CharsetOfContentType(contentType);
    if (charset.isEmpty())
        return CodePageUnknown;
    const int codePage = TCodePage::GetInstance().GetCodePage(charset);
    if (codePage == CodePageUnknown)
        return TCodePage::GetCodePageFromString(contentType);
    return codePage == 51932 ? 20932 : codePage;
}

TLineText DecodeHeaderLineText(const TMailLines& lines, int codePage)
{
    // Room for the block at once, about one unit a byte, instead of the text
    // growing line by line.
    qsizetype units = 0;
    qsizetype lineCount = 0;
    for (; lineCount < lines.size() && !lines[lineCount].isEmpty(); ++lineCount)
        units += lines[lineCount].size() + 2;
    TLineText decoded;
    decoded.Reserve(units);
    QByteArray scratch;
    const auto continues = [&](qsizetype i) { return IsFolded(lines[i]); };
    const auto piece = [&](qsizetype i) { return lines[i]; };
    for (qsizetype first = 0; first < lineCount;)
        decoded.AppendDecodedHeaderLine(NextUnfoldedField(first, lineCount, continues, piece, scratch), codePage);
    return decoded;
}

QString ExtractBoundary(const QString& contentType)
{
    // The first "boundary=" of the text lower-cased unit by unit, found as
    // the scan lower-cases it: every mail and part asks, and a lower-cased
    // copy cost a call per unit.
    static constexpr char16_t key[] = u"boundary=";
    constexpr qsizetype keySize = std::size(key) - 1;
    const char16_t* const text = reinterpret_cast<const char16_t*>(contentType.constData());
    qsizetype at = -1;
    for (qsizetype start = 0; at < 0 && start + keySize <= contentType.size(); ++start) {
        qsizetype k = 0;
        while (k < keySize && LowerUnit(text[start + k]) == key[k])
            ++k;
        if (k == keySize)
            at = start;
    }
    if (at < 0)
        return QString();
    qsizetype i = at + keySize;
    // Unfolding can leave the folding blank between "=" and the value.
    while (i < contentType.size() && (contentType[i] == u' ' || contentType[i] == u'\t'))
        ++i;
    if (i < contentType.size() && contentType[i] == u'"')
        ++i;
    const qsizetype start = i;
    while (i < contentType.size() && contentType[i] != u';' && contentType[i] != u'"')
        ++i;
    return contentType.mid(start, i - start);
}

QString UnfoldedContentType(const TMailLines& lines, qsizetype first, qsizetype last)
{
    static constexpr QByteArrayView key("content-type:");
    qsizetype end = first;
    while (end < last && !lines[end].isEmpty())
        ++end;
    QString text;
    QByteArray scratch;
    const auto continues = [&](qsizetype i) { return IsFolded(HeaderLine(lines[i])); };
    for (qsizetype i = first; i < end;) {
        const QByteArrayView line = HeaderLine(lines[i]);
        // Only a line starting "c" can name the field: no colon is looked
        // for in the others. Continuation lines of other fields are passed.
        qsizetype colon = -1;
        if (!IsFolded(line) && line.size() >= key.size() && (line[0] | 0x20) == 'c')
            colon = IndexOfByte(line, ':');
        if (colon + 1 != key.size() || line.first(colon + 1).compare(key, Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        const auto piece = [&](qsizetype k) { return k == start ? line.sliced(colon + 1) : HeaderLine(lines[k]); };
        const QByteArray field = NextUnfoldedField(i, end, continues, piece, scratch);
        // A second field must not run into the last parameter of the first.
        if (!text.isEmpty())
            text += u';';
        text += TrimControl(QString::fromLatin1(field));
    }
    return text;
}

QString MediaTypeOfHeaders(const THeaderMap& headers)
{
    const QStringList* values = FindHeader(headers, HeaderContentType);
    if (!values)
        return QString();
    for (const QString& value : *values) {
        // Some mailers quote the media type; the quotes are not part of it.
        qsizetype start = 0;
        while (start < value.size() && (value[start].unicode() <= 0x20 || value[start] == u'"'))
            ++start;
        if (start == value.size())
            continue;
        qsizetype end = start;
        while (end < value.size() && value[end] != u';' && value[end] != u'(' && value[end] != u'"'
               && value[end].unicode() > 0x20)
            ++end;
        return LowerPerUnit(value.mid(start, end - start));
    }
    return QString();
}
