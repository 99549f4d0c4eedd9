/*
 * Maps charset names to Windows code-page numbers and back, and turns the bytes of a code page
 * into text and back. TCodePage is a singleton created on first use whose constructor loads
 * AliasTable into an upper-case hash. GetCodePage looks a name up there and otherwise falls back
 * to CharsetToCodePage, which asks the multi-language service and then FixedCharsets. When no code
 * page is given, TStringUtils detects one from the first DetectBufferSize bytes. It then strips
 * any byte-order mark and applies the code page's mapping fix, either inside the converter or
 * afterwards with MappingFixIn. Encoding runs MappingFixOut before the converter.
 */
#include "text/Utility.Common.h"

#include "platform/CodePageConverter.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "platform/MultiLanguage.h"
#include "text/MECSUtils.h"

#include <QFile>

#include <algorithm>

namespace Utility::Common {

namespace {

using Platform::TCodePageConverter;
using Platform::TMultiLanguage;

// Pairs one code page with every alias that maps to it. The constructor hashes each alias, and
// GetCodePageFromString scans them in table order, so a code page listed earlier wins over a later
// one whose alias also occurs in the text.
struct TAliasList {
    TCodePage::Code CodePage;
    std::initializer_list<const char*> Aliases;
};

// Charset aliases as Japanese mail writes them, in the order in which a
// Content-Type value is searched for them.
const TAliasList AliasTable[] = {
    {20127, {"ASCII", "CODE", "US", "US-ASCII"}},
    {20932, {"CSEUCPKDFMTJAPANESE", "EUC-JP", "EUC_JP", "EUCJIS", "EUCJP",
             "EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE", "X-EUC", "X-EUC-JP", "X-EUCJP"}},
    {50220, {"CSISO2022JP", "CSJISENCODING", "ISO-2022-JP", "ISO2022JP", "JIS", "JIS_ENCODING"}},
    {50221, {"_ISO-2022-JP"}},
    {65000, {"CSUNICODE11UTF7", "UNICODE-1-1-UTF-7", "UTF-7", "UTF7", "X-UNICODE-2-0-UTF-7"}},
    {65001, {"UNICODE-1-1-UTF-8", "UNICODE-2-0-UTF-8", "UTF-8", "UTF8", "X-UNICODE-2-0-UTF-8"}},
    {932, {"CSSHIFTJIS", "CSWINDOWS31J", "MS_KANJI", "SHIFT-JIS", "SHIFT_JIS", "SJIS",
           "WINDOWS-31J", "X-MS-CP932", "X-SJIS"}},
};

// Names the service may not know, compared in lower case.
struct TFixedCharset {
    const char* Name;
    TCodePage::Code CodePage;
};
// Compared against AsciiLower of the name after the service has been asked; the first exact match
// wins.
const TFixedCharset FixedCharsets[] = {
    {"shift_jis", 932}, {"ms_kanji", 932}, {"csshiftjis", 932}, {"cswindows31j", 932},
    {"shift-jis", 932}, {"x-ms-cp932", 932}, {"x-sjis", 932},
    {"x-mac-japanese", 10001}, {"us-ascii", 20127}, {"iso-2022-jp", 50220},
    {"csiso2022jp", 50221}, {"euc-jp", 51932}, {"utf-7", 65000}, {"utf-8", 65001},
};

// Charset names written for a code page when the service does not answer.
const char* FixedCharsetName(TCodePage::Code codePage)
{
    // Code page 0, the system ANSI page, is written as shift_jis. Any code page not listed gives
    // "", so CodePageToCharset returns empty text rather than raising.
    switch (codePage) {
    case 0:
    case 932: return "shift_jis";
    case 10001: return "x-mac-japanese";
    case 20127: return "us-ascii";
    case 20932:
    case 51932: return "euc-jp";
    case 50220:
    case 50222: return "iso-2022-jp";
    case 50221: return "csISO2022JP";
    case 65000: return "utf-7";
    case 65001: return "utf-8";
    default: return "";
    }
}

// The service's web charset names are at most 50 UTF-16 units.
constexpr qsizetype MaxWebCharset = 50;

// Changes only a..z and leaves every other unit as it is, so alias lookups are case-insensitive
// for ASCII letters only.
QString AsciiUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(char16_t(c.unicode() - 'a' + 'A'));
    }
    return out;
}

// The lower-case counterpart of AsciiUpper, used to match names against FixedCharsets.
QString AsciiLower(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() - 'A' + 'a'));
    }
    return out;
}

// UTF-32, which the system's converters do not read: a value that is no
// character (a surrogate, above U+10FFFF) or bytes short of one give U+FFFD,
// and characters get the mapping fix UTF-16 gets.
QString DecodeUtf32(QByteArrayView bytes, bool bigEndian)
{
    // Reserves one unit per four bytes, plus one for a possible trailing U+FFFD. Characters above
    // U+FFFF take two units, and the string grows past the reserve for them.
    QString text;
    text.reserve(bytes.size() / 4 + 1);
    const auto* const b = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        const char32_t v = bigEndian
            ? char32_t(b[i]) << 24 | char32_t(b[i + 1]) << 16 | char32_t(b[i + 2]) << 8 | b[i + 3]
            : char32_t(b[i + 3]) << 24 | char32_t(b[i + 2]) << 16 | char32_t(b[i + 1]) << 8 | b[i];
        // Example of the pair branch: 0x1F600 - 0x10000 = 0xF600, so the high unit is 0xD800 +
        // 0x3D and the low unit is 0xDC00 + 0x200, giving D83D DE00.
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
            text += QChar::ReplacementCharacter;
        } else if (v > 0xFFFF) {
            text += QChar(char16_t(0xD800 + ((v - 0x10000) >> 10)));
            text += QChar(char16_t(0xDC00 + ((v - 0x10000) & 0x3FF)));
        } else {
            text += QChar(Platform::JisX0208Fix(char16_t(v)));
        }
    }
    // One to three leftover bytes add a single U+FFFD, however many there are.
    if (i < bytes.size())
        text += QChar::ReplacementCharacter;
    return text;
}

// Returns an empty string when no converter exists for the code page. This is how an unconvertible
// code page yields "" without raising.
QString DecodeWith(quint16 codePage, QByteArrayView bytes,
                   Platform::TDecodeFix fix = Platform::TDecodeFix::None)
{
    TCodePageConverter* cnv = TCodePageConverter::For(codePage);
    return cnv ? cnv->Decode(bytes, nullptr, fix) : QString();
}

// The code pages whose decoded text MappingFixIn changes through the JIS X
// 0208 fix; ToUnicode has the converter apply it as it decodes.
bool DecodesWithJisX0208Fix(TCodePage::Code codePage)
{
    // Must list the same code pages as the JIS X 0208 case of MappingFixIn. Otherwise ToUnicode
    // would apply that fix to a code page twice or not at all.
    switch (codePage) {
    case 1200: case 1201: case 20932: case 50220: case 50221: case 50222: case 51932: case 65001:
        return true;
    default:
        return false;
    }
}

// A window cut out of longer UTF-8 text may end inside a character; the
// validator would then reject all of it. Drop the incomplete character.
QByteArrayView DropCutUtf8Tail(QByteArrayView window)
{
    // The window may be empty; the loop bound back <= n then skips the loop and the window is
    // returned unchanged.
    const auto* d = reinterpret_cast<const unsigned char*>(window.data());
    const qsizetype n = window.size();
    // Walks back at most four bytes, over continuation bytes (80..BF), to the nearest other byte,
    // which is taken as a lead byte.
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const unsigned char b = d[n - back];
        if (b >= 0x80 && b <= 0xBF)
            continue;
        int trail = -1;
        if (b >= 0xC0 && b <= 0xDF)
            trail = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            trail = 2;
        else if (b >= 0xF0 && b <= 0xF7)
            trail = 3;
        // The character is cut when its lead byte announces at least as many trail bytes as lie
        // from it to the end. Example: a window ending E3 81 has lead E3 (trail 2) at back 2, so
        // both bytes go. A window ending E3 81 82 has trail 2 < back 3 and is kept whole.
        if (trail >= back)
            return window.first(n - back);
        // Any byte other than a continuation byte ends the search. ASCII, or a lead byte whose
        // character is complete, means nothing is dropped. Four continuation bytes in a row also
        // leave the window as it is.
        break;
    }
    return window;
}

// Loops because read may return fewer bytes than asked for. It stops at end of data or on an error
// and truncates the buffer to what actually arrived.
QByteArray ReadHead(QIODevice& stream, qint64 count)
{
    QByteArray buffer(count, Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        const qint64 read = stream.read(buffer.data() + got, count - got);
        if (read <= 0)
            break;
        got += read;
    }
    buffer.truncate(got);
    return buffer;
}

} // namespace

// --- TCodePage ---

TCodePage::TCodePage()
{
    // The aliases are stored exactly as written in AliasTable, all upper case, which is why
    // GetCodePage upper-cases the name before looking it up.
    for (const TAliasList& list : AliasTable) {
        for (const char* alias : list.Aliases)
            FAliases.insert(QString::fromLatin1(alias), list.CodePage);
    }
}

TCodePage::~TCodePage() = default;

TCodePage& TCodePage::GetInstance()
{
    // A function-local static, built on the first call and never again.
    static TCodePage instance;
    return instance;
}

TCodePage::Code TCodePage::GetCodePage(const QString& codeName) const
{
    // Every encoded word and content type asks, mostly for the name asked
    // just before; the answer depends on the name and on whether the
    // multi-language service is there.
    thread_local bool asked = false;
    thread_local bool lastAvailable = false;
    thread_local QString lastName;
    thread_local Code lastCode = CodePageUnknown;
    const bool available = TMultiLanguage::IsAvailable();
    // The cache is per thread and remembers one name only, so names that alternate miss on every
    // call.
    if (asked && available == lastAvailable && codeName == lastName)
        return lastCode;
    // The match is exact after upper-casing and nothing is trimmed, so " utf-8" misses here and
    // goes to CharsetToCodePage.
    const auto it = FAliases.constFind(AsciiUpper(codeName));
    const Code code = it != FAliases.constEnd() ? it.value() : CharsetToCodePage(codeName);
    asked = true;
    lastAvailable = available;
    lastName = codeName;
    lastCode = code;
    return code;
}

TCodePage::Code TCodePage::CharsetToCodePage(const QString& charSet)
{
    // Matched case-insensitively and answered before the service is asked.
    if (charSet.compare(QLatin1StringView("pdc"), Qt::CaseInsensitive) == 0)
        return 50220;
    // An answer from the service wins over the fixed list.
    if (const auto cp = TMultiLanguage::GetCharsetInfo(charSet))
        return *cp;
    const QString lower = AsciiLower(charSet);
    for (const TFixedCharset& fixed : FixedCharsets) {
        if (lower == QLatin1StringView(fixed.Name))
            return fixed.CodePage;
    }
    return CodePageUnknown;
}

TCodePage::Code TCodePage::GetCodePageFromString(const QString& text)
{
    // The first alias found anywhere in the upper-cased text wins. Example: for "charset=utf-8",
    // no alias of 20127, 20932, 50220, 50221 or 65000 occurs, and "UTF-8" of 65001 does. The
    // result is 65001.
    const QString upper = AsciiUpper(text);
    for (const TAliasList& list : AliasTable) {
        for (const char* alias : list.Aliases) {
            if (upper.contains(QLatin1StringView(alias)))
                return list.CodePage;
        }
    }
    return CodePageUnknown;
}

QString TCodePage::CodePageToCharset(Code codePage)
{
    // Asks with 51932 for 20932 and cuts the name to MaxWebCharset units. Without an answer from
    // the service, the fixed names are used.
    if (const auto name = TMultiLanguage::GetCodePageInfo(codePage == 20932 ? 51932 : codePage))
        return name->left(MaxWebCharset);
    return QString::fromLatin1(FixedCharsetName(codePage));
}

QByteArray TCodePage::GetPreamble(Code codePage)
{
    switch (codePage) {
    case 65001: return QByteArray("\xEF\xBB\xBF", 3);
    case 1200: return QByteArray("\xFF\xFE", 2);
    case 1201: return QByteArray("\xFE\xFF", 2);
    default: break;
    }
    // Code pages other than the three above have no preamble, but one that cannot be converted
    // raises instead of returning empty bytes.
    if (!TCodePageConverter::IsConvertible(codePage))
        throw Exception(QStringLiteral("Invalid code page"));
    return {};
}

// --- TStringUtils ---

int TStringUtils::WideUnitSize(int codePage)
{
    switch (codePage) {
    case 1200: case 1201:
        return 2;
    case 12000: case 12001:
        return 4;
    default:
        return 0;
    }
}

QString TStringUtils::ToUnicode(const QByteArray& s, TCodePage::Code codePage)
{
    // The mapping fix of these code pages is applied by the converter as it
    // writes each character, not by a second pass over the text.
    using Platform::TDecodeFix;
    // The three BOM bytes are dropped before decoding, and the converter applies the JIS X 0208
    // fix itself.
    if (codePage == 65001 && HasUtf8Bom(s))
        return DecodeWith(65001, QByteArrayView(s).sliced(3), TDecodeFix::JisX0208);
    if (const int unit = WideUnitSize(codePage)) {
        // A byte-order mark tells the order the bytes were written in,
        // whatever the label said (RFC 2781 section 3.2).
        QByteArrayView bytes(s);
        const bool wide32 = unit == 4;
        // The byte-order marks to look for depend on the unit size: four bytes for UTF-32, two for
        // UTF-16.
        const QByteArrayView little = wide32 ? QByteArrayView("\xFF\xFE\0\0", 4) : QByteArrayView("\xFF\xFE", 2);
        const QByteArrayView big = wide32 ? QByteArrayView("\0\0\xFE\xFF", 4) : QByteArrayView("\xFE\xFF", 2);
        // A mark overrides the label. Example: bytes FF FE 41 00 labelled 1201 are decoded as
        // 1200, little-endian, giving "A".
        if (bytes.startsWith(little)) {
            bytes = bytes.sliced(little.size());
            codePage = wide32 ? 12000 : 1200;
        } else if (bytes.startsWith(big)) {
            bytes = bytes.sliced(big.size());
            codePage = wide32 ? 12001 : 1201;
        }
        // Without a mark the label decides the byte order: 12001 is read big-endian and 12000
        // little-endian.
        if (wide32)
            return DecodeUtf32(bytes, codePage == 12001);
        return DecodeWith(codePage, bytes, TDecodeFix::JisX0208);
    }
    // No code page is known, so the bytes are widened by MecsStretchElement.
    if (codePage == CodePageUnknown)
        return MecsStretchElement(s);
    if (DecodesWithJisX0208Fix(codePage))
        return DecodeWith(codePage, s, TDecodeFix::JisX0208);
    // Reached by code pages whose fix is not applied inside the converter. Example: 932 is decoded
    // by AnsiToUTF16 and then gets the CP932 fix from MappingFixIn.
    const QString text = codePage == 65001 ? UTF8ToUTF16(s) : AnsiToUTF16(s, codePage);
    return MappingFixIn(text, codePage);
}

QString TStringUtils::ToUnicode(const QByteArray& s)
{
    // Only the first DetectBufferSize bytes are examined. An undecided result falls back to
    // widening the bytes rather than guessing a code page.
    const TCodePage::Code cp = CheckCharset(s, DetectBufferSize);
    if (cp == CodePageUnknown)
        return MecsStretchElement(s);
    return ToUnicode(s, cp);
}

QString TStringUtils::ToUnicode(QIODevice& stream)
{
    // Detection reads from position 0 and leaves the stream after the head. ReadByteFromStream
    // seeks back to 0 before reading everything.
    const TCodePage::Code cp = CheckCharset(stream, DetectBufferSize);
    const QByteArray bytes = ReadByteFromStream(stream);
    if (cp == CodePageUnknown)
        return MecsStretchElement(bytes);
    return ToUnicode(bytes, cp);
}

QByteArray TStringUtils::UnicodeToAnsi(const QString& text, TCodePage::Code codePage, bool* lostCharacters)
{
    TCodePage::Code conversion = codePage;
    // Only the number given to the converter changes here; MappingFixOut below still receives the
    // caller's codePage.
    if (conversion == CodePageSystemAnsi)
        conversion = TCodePage::Code(DefaultAnsiCodePage);
    else if (conversion == 51932)
        conversion = 20932;
    // UTF-16 output keeps U+0000 and has no byte-order mark.
    if (conversion == 1200)
        return UnicodeToUTF16LE(text);
    if (conversion == 1201)
        return UnicodeToUTF16BE(text);
    // A U+0000 in a mail body would end the encoded text there; leave it out
    // and keep everything after it.
    const QString fixed = MappingFixOut(TrimNullText(text), codePage);
    QByteArray bytes = UTF16ToAnsi(fixed, conversion, lostCharacters);
    // Rare: only then is the text looked at again, without the U+FFFD that
    // decoding wrote for broken bytes, which no code page brings back.
    if (lostCharacters != nullptr && *lostCharacters && fixed.contains(QChar::ReplacementCharacter)) {
        QString kept = fixed;
        kept.remove(QChar::ReplacementCharacter);
        // The return value is dropped. This call only recomputes *lostCharacters, and the bytes
        // returned are those of the first conversion, with U+FFFD included.
        UTF16ToAnsi(kept, conversion, lostCharacters);
    }
    return bytes;
}

TCodePage::Code TStringUtils::CheckCharset(const QByteArray& s, int bufferSize)
{
    // A negative bufferSize or an empty input gives n = 0, and so CodePageUnknown.
    const qsizetype n = std::clamp<qsizetype>(bufferSize, 0, s.size());
    if (n == 0)
        return CodePageUnknown;
    QByteArrayView window = QByteArrayView(s).first(n);
    // The tail is trimmed only when the window actually cuts the input. A whole input that ends in
    // a broken character is judged as it is.
    if (s.size() > n)
        window = DropCutUtf8Tail(window);
    return EncodingToCodePage(CheckEncoding(window, IgnoreEncodes));
}

TCodePage::Code TStringUtils::CheckCharset(QIODevice& stream, int bufferSize)
{
    const qint64 size = stream.size();
    // A size below zero clamps the count to 0, which gives an empty head and CodePageUnknown.
    const qint64 count = std::clamp<qint64>(bufferSize, 0, std::max<qint64>(size, 0));
    stream.seek(0);
    const QByteArray head = ReadHead(stream, count);
    if (head.isEmpty())
        return CodePageUnknown;
    QByteArrayView window(head);
    if (size > head.size())
        window = DropCutUtf8Tail(window);
    return EncodingToCodePage(CheckEncoding(window, IgnoreEncodes));
}

TCodePage::Code TStringUtils::EncodingToCodePage(int encodeDetectIndex)
{
    switch (encodeDetectIndex) {
    case 0: return 932;
    case 1: return 20932;
    case 2: return 50220;
    case 3: return 1200;
    case 4: return 1201;
    case 5:
    case 6: return 65001;
    case 7: return 12000;
    case 8: return 12001;
    case 9: return 65000;
    default: return CodePageUnknown;
    }
}

QString TStringUtils::MappingFixIn(const QString& s, TCodePage::Code codePage)
{
    switch (codePage) {
    case 932:
        return MecsMappingFix_CP932ToUnicode(s);
    // This case lists the same code pages as DecodesWithJisX0208Fix. ToUnicode decodes those code
    // pages without reaching MappingFixIn.
    case 1200: case 1201: case 20932: case 50220: case 50221: case 50222: case 51932: case 65001:
        return MecsMappingFix_JISX0208ToUnicode(s);
    default:
        return s;
    }
}

QString TStringUtils::MappingFixOut(const QString& s, TCodePage::Code codePage)
{
    switch (codePage) {
    case 932:
        return MecsMappingFix_UnicodeToCP932(s);
    // UTF-16 and UTF-8 (1200, 1201, 65001) are not listed, so text bound for them passes
    // unchanged.
    case 20932: case 50220: case 50221: case 50222: case 51932:
        return MecsMappingFix_UnicodeToJISX0208(s);
    default:
        return s;
    }
}

QByteArray TStringUtils::AnsiToAnsi(const QByteArray& org, TCodePage::Code fromCodePage,
                                    TCodePage::Code toCodePage)
{
    // Both ends are normalised to 51932, so labels that differ only in EUC-JP's number return the
    // input unchanged.
    if (fromCodePage == 20932)
        fromCodePage = 51932;
    if (toCodePage == 20932)
        toCodePage = 51932;
    if (fromCodePage == toCodePage)
        return org;
    QByteArray source = org;
    // A Japanese pair that does not involve 932 goes through 932 in two steps. Example: 51932 to
    // 50220 is converted first from 51932 to 932, then from 932 to 50220.
    if (fromCodePage != 932 && toCodePage != 932) {
        const auto isJapanese = [](TCodePage::Code cp) {
            return cp == 51932 || cp == 50220 || cp == 50221 || cp == 50222;
        };
        if (isJapanese(fromCodePage) || isJapanese(toCodePage)) {
            source = AnsiToAnsi(org, fromCodePage, 932);
            fromCodePage = 932;
        }
    }
    QByteArray result;
    // If ConvertString fails, source is returned: the bytes as they stood before this last step.
    return ConvertString(fromCodePage, toCodePage, source, result) ? result : source;
}

QByteArray TStringUtils::UnicodeToUTF16LE(const QString& src)
{
    // Writes each UTF-16 unit as two bytes, low byte first, so 'A' gives 41 00. Surrogate pairs
    // are written unit by unit, with no check that they are valid.
    QByteArray out(src.size() * 2, Qt::Uninitialized);
    char* w = out.data();
    for (QChar c : src) {
        *w++ = char(c.unicode() & 0xFF);
        *w++ = char(c.unicode() >> 8);
    }
    return out;
}

QByteArray TStringUtils::UnicodeToUTF16BE(const QString& src)
{
    QByteArray out(src.size() * 2, Qt::Uninitialized);
    char* w = out.data();
    for (QChar c : src) {
        *w++ = char(c.unicode() >> 8);
        *w++ = char(c.unicode() & 0xFF);
    }
    return out;
}

bool TStringUtils::HasUtf8Bom(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayView("\xEF\xBB\xBF", 3));
}

bool TStringUtils::HasUtf16LEBom(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayView("\xFF\xFE", 2));
}

bool TStringUtils::HasUtf16BEBom(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayView("\xFE\xFF", 2));
}

QByteArray TStringUtils::BytesToRawByteString(const QByteArray& bytes)
{
    return bytes;
}

QByteArray TStringUtils::RawByteStringToBytes(const QByteArray& s, qsizetype size)
{
    // A negative size gives empty bytes, and a size past the end gives all of s.
    return s.left(std::max<qsizetype>(size, 0));
}

QByteArray TStringUtils::StreamToRawByteString(const QBuffer& stream)
{
    return stream.data();
}

QByteArray TStringUtils::ReadByteFromStream(QIODevice& stream)
{
    // Reads from position 0 whatever the current position is, and leaves the stream at its end.
    stream.seek(0);
    return stream.readAll();
}

QByteArray TStringUtils::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    // Both an open failure and a read failure go through the raise helpers, with the file's error
    // text.
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileOpenError(fileName, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseFileReadError(fileName, file.errorString());
    return bytes;
}

QString TStringUtils::LoadFromFile(const QString& fileName, TCodePage::Code codePage)
{
    // Decodes with the given code page; there is no detection.
    return ToUnicode(LoadFromFile(fileName), codePage);
}

QString TStringUtils::TrimNullText(const QString& s)
{
    // Text without U+0000 is returned as it is, without building a new string.
    if (!s.contains(QChar(u'\0')))
        return s;
    QString out = s;
    out.remove(QChar(u'\0'));
    return out;
}

QStringList TStringUtils::ListToArray(const QStringList& list)
{
    return list;
}

TRawByteStringDynArray TStringUtils::ListToArray(const TRawByteStringDynArray& list)
{
    return list;
}

} // namespace Utility::Common
