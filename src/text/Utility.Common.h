#pragma once

// Code pages, charset names and the byte <-> text conversions every reader
// and exporter goes through. Nothing here raises for bad input: an unknown
// charset name gives CodePageUnknown, a code page that cannot be converted
// gives empty text or bytes.

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include "text/EncodeDetect.h"

namespace Utility::Common {

// A Windows code-page number: 932 Shift_JIS, 20932 (= 51932) EUC-JP,
// 50220-50222 ISO-2022-JP, 65000 UTF-7, 65001 UTF-8, 1200/1201 UTF-16LE/BE,
// 20127 US-ASCII, 12000/12001 UTF-32LE/BE.
inline constexpr quint16 CodePageSystemAnsi = 0;    // encoding: the system ANSI code page, no fix
inline constexpr quint16 CodePageUnknown = 0xFFFF;  // unknown name / undecided detection
inline constexpr int DetectBufferSize = 102400;     // bytes examined by detection
inline constexpr quint16 DefaultMailCodePage = 50220;  // a new mail's code page before parsing

using TRawByteStringDynArray = QList<QByteArray>;

// Byte strings meant for one code page (932, 20932, 50220, 65000). A
// QByteArray carries no code-page tag: the names only tell the reader.
using SJISString = QByteArray;
using EUCString = QByteArray;
using JISString = QByteArray;
using UTF7String = QByteArray;

// The one object that maps charset names to code pages and back.
class TCodePage {
public:
    using Code = quint16;

    // Created on first use; lives until the program ends. User-interface thread only.
    static TCodePage& GetInstance();

    // Alias table (exact, ASCII case-insensitive, no trimming), then the
    // fallbacks of CharsetToCodePage. "euc-jp" gives 20932, "csISO2022JP" 50220.
    Code GetCodePage(const QString& codeName) const;
    // "pdc" -> 50220, then the multi-language service (its internet encoding:
    // "euc-jp" -> 51932), then the fixed charset list; else CodePageUnknown.
    static Code CharsetToCodePage(const QString& charSet);
    // The first alias found anywhere inside text, code pages tried in the order
    // 20127, 20932, 50220, 50221, 65000, 65001, 932: "US" or "CODE" inside any
    // word gives 20127, "JIS" anywhere gives 50220. Never 50221 in practice.
    static Code GetCodePageFromString(const QString& text);
    // The service's web charset name (20932 asked as 51932), else the fixed
    // table: 0 and 932 "shift_jis", 20932/51932 "euc-jp", 50221 "csISO2022JP"...;
    // "" for a code page neither knows.
    static QString CodePageToCharset(Code codePage);
    // EF BB BF for 65001, FF FE for 1200, FE FF for 1201, empty for byte code
    // pages and 0. Raises Exception for a code page that cannot be converted.
    static QByteArray GetPreamble(Code codePage);

    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;
    ~TCodePage();

private:
    TCodePage();
    QHash<QString, Code> FAliases;  // upper-case alias -> code page
};

// Class methods turning bytes into text and back for a code page.
class TStringUtils {
public:
    // Bytes per character of UTF-16 (1200, 1201: 2) and UTF-32 (12000,
    // 12001: 4), text whose characters hold CR and LF bytes; 0 for any
    // other code page.
    static int WideUnitSize(int codePage);
    // Decoded with the code page's mapping fix. 65001 drops a UTF-8 BOM; for
    // 1200, 1201 (UTF-16) and 12000, 12001 (UTF-32) a byte-order mark of
    // either order decides the order and is dropped; CodePageUnknown widens each byte to one
    // character; an unconvertible code page gives "". Never raises.
    static QString ToUnicode(const QByteArray& s, TCodePage::Code codePage);
    // Detects first (CheckCharset over DetectBufferSize bytes).
    static QString ToUnicode(const QByteArray& s);
    // Detects on the stream, then decodes all of it from position 0.
    static QString ToUnicode(QIODevice& stream);

    // Bytes for the code page: 0 is the system ANSI code page without fix,
    // 51932 becomes 20932, 1200/1201 give UTF-16 without BOM. U+0000 is
    // dropped from the text for the byte code pages (it would cut the text).
    // lostCharacters, when given, tells whether the code page could not hold
    // a character of text, written as "?" instead; U+FFFD does not count, as
    // it stands for bytes lost before.
    static QByteArray UnicodeToAnsi(const QString& text, TCodePage::Code codePage,
                                    bool* lostCharacters = nullptr);

    // Code page of the first min(size, bufferSize) bytes, UTF-7 not
    // considered; CodePageUnknown when undecided or empty.
    static TCodePage::Code CheckCharset(const QByteArray& s, int bufferSize);
    // The same on a stream, read from position 0 (position not restored).
    static TCodePage::Code CheckCharset(QIODevice& stream, int bufferSize);
    // Detection index (EncodeDetect) to code page; -1 and others: CodePageUnknown.
    static TCodePage::Code EncodingToCodePage(int encodeDetectIndex);

    static QString MappingFixIn(const QString& s, TCodePage::Code codePage);
    static QString MappingFixOut(const QString& s, TCodePage::Code codePage);

    // Bytes of one code page as bytes of another through the multi-language
    // service; on failure the source bytes.
    static QByteArray AnsiToAnsi(const QByteArray& org, TCodePage::Code fromCodePage,
                                 TCodePage::Code toCodePage);

    // UTF-16 bytes without BOM.
    static QByteArray UnicodeToUTF16LE(const QString& src);
    static QByteArray UnicodeToUTF16BE(const QString& src);

    static bool HasUtf8Bom(const QByteArray& bytes);
    static bool HasUtf16LEBom(const QByteArray& bytes);
    static bool HasUtf16BEBom(const QByteArray& bytes);

    static QByteArray BytesToRawByteString(const QByteArray& bytes);
    // The first min(size, count) bytes.
    static QByteArray RawByteStringToBytes(const QByteArray& s, qsizetype size);
    // All bytes of an in-memory stream, whatever its position.
    static QByteArray StreamToRawByteString(const QBuffer& stream);
    // Positions the stream to 0 and reads all of it.
    static QByteArray ReadByteFromStream(QIODevice& stream);

    // The whole file; raises Exception when it cannot be opened or read.
    static QByteArray LoadFromFile(const QString& fileName);
    static QString LoadFromFile(const QString& fileName, TCodePage::Code codePage);

    // s with every U+0000 removed.
    static QString TrimNullText(const QString& s);

    static QStringList ListToArray(const QStringList& list);
    static TRawByteStringDynArray ListToArray(const TRawByteStringDynArray& list);

    // The encodings CheckCharset leaves out.
    static constexpr TIgnoreEncodes IgnoreEncodes{TIgnoreEncode::ieUTF7};
};

} // namespace Utility::Common
