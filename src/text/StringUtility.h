#pragma once

// The string toolbox of the text layer, and the umbrella over its parts: the
// large-file reader and the file and temporary-folder helpers have headers of
// their own for code that needs only them.

#include "text/StringUtility.BigFileReader.h"
#include "text/StringUtility.Files.h"
#include "text/StringUtility.Lines.h"
#include "text/TempFile.h"
#include "text/Utility.Common.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

class QIODevice;

// The kinds of line break CheckReturn reports.
enum TReturnCode { IS_RETURN_CRLF, IS_RETURN_CR, IS_RETURN_LF };

// An enumerator over its own copy of a byte-string array: MoveNext first, then
// GetCurrent.
class TRawByteStringsEnumerator {
public:
    explicit TRawByteStringsEnumerator(QList<QByteArray> strings);
    bool MoveNext();
    QByteArray GetCurrent() const;

private:
    qsizetype FIndex = -1;
    QList<QByteArray> FStrings;
};

// Items joined with separator between neighbours, none before the first or
// after the last; no items give "".
QString JoinStrings(const QStringList& items, const QString& separator);
QString JoinStrings(const std::vector<QString>& items, const QString& separator);

class ICursorHourGlass;

// The general string toolbox: stateless class methods. Positions are 1-based
// and count UTF-16 units (bytes for byte strings); 0 means "not found".
class TUtility {
public:
    TUtility() = delete;

    // Lines without their breaks (CR LF, CR or LF); a final break gives no
    // trailing empty line; "" gives no line. One scan, no regex.
    static QStringList SplitLine(const QString& text);
    static QList<QByteArray> SplitLine(const QByteArray& text);
    // The lines of an EML file of these bytes: split at LF
    // (TextLines::TBreaks::Lf: a CR right before an LF goes with it, a lone
    // CR stays in its line); "" gives one empty line and a final LF a final
    // empty line. Each line a copy of its own.
    static QList<QByteArray> SplitLfLines(const QByteArray& bytes);
    // Join(SplitLine(text), "\r\n") made in text's own room: every break
    // (CR LF, CR or LF; with TBreaks::Lf only LF and CR LF) becomes CR LF
    // and a final one is dropped, without holding the lines, so a large text
    // costs itself and its lone breaks.
    static void JoinLinesInPlace(QByteArray& text,
                                 TextLines::TBreaks breaks = TextLines::TBreaks::CrOrLf);

    // Pieces between separators (ret: each piece keeps its separator). With a
    // list of two or more separators a trailing separator gives no trailing
    // empty piece and "" gives none; with one separator the rest after the
    // last separator is always a piece ("" gives one empty piece). An empty
    // separator never matches.
    static QStringList Split(const QString& text, const QStringList& separators, bool ret = false);
    static QStringList Split(const QString& text, const QString& separator, bool ret = false);
    static QList<QByteArray> Split(const QByteArray& text, const QList<QByteArray>& separators, bool ret = false);
    static QList<QByteArray> Split(const QByteArray& text, const QByteArray& separator, bool ret = false);

    // Smallest position at or after offset where any separator occurs (the
    // first listed wins a tie), 0 when none; *found (may be null) gets it.
    static int MultiStrPos(const QString& text, const QStringList& separators, int offset, QString* found);
    static int MultiStrPos(const QByteArray& text, const QList<QByteArray>& separators, int offset, QByteArray* found);

    static QString Join(const QStringList& strings, const QString& separator);
    static QByteArray Join(const QList<QByteArray>& strings, const QByteArray& separator);
    static QByteArray Join(TRawByteStringsEnumerator& strings, const QByteArray& separator);

    // Every leading and trailing `quote` removed, inner ones kept.
    static QString DequotedStr(const QString& str, QChar quote);

    // URL decoding of bytes: "+" -> space, "%%" -> "%", "%XY" -> byte XY; stops
    // at the first NUL. Raises Exception for "%" with fewer than two bytes
    // after it or with two bytes that are not both hexadecimal digits.
    static QByteArray UrlDecode(const QByteArray& str);
    // Bytes "-", ".", "0-9", "A-Z", "_", "a-z" kept, every other byte "%XX";
    // stops at the first NUL.
    static QByteArray HTTPEncode(const QByteArray& str);

    // The entities of the HTML export (see MecsHTMLEncode / MecsHTMLDecode).
    static QString HtmlEscape(const QString& str);
    static QString HTMLUnescape(const QString& str);

    // Creates or truncates the file and writes exactly the bytes. Raises
    // Exception when the file cannot be created or written.
    static void SaveToFile(const QString& fileName, const QByteArray& bytes);

    // Whether pattern compiles as a regular expression (never raises).
    static bool ValidateRegexp(const QString& pattern);
    // Whether pattern matches anywhere in text (an invalid pattern: false).
    static bool IsMatchRegex(const QString& text, const QString& pattern);
    // Whether text is an http or https URL.
    static bool IsUrl(const QString& text);

    // A new self-deleting temporary folder in the user's temporary folder, or
    // below `directory`. Raises Exception when it cannot be made.
    static std::shared_ptr<ITempDirectory> CreateTempDirectory(bool goTrashBox);
    static std::shared_ptr<ITempDirectory> CreateTempDirectory(const QString& directory, bool goTrashBox);

    // The busy cursor; keep the result for as long as it should show.
    static std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(int cursor);

    static void AddStringsFromStringDynArray(QStringList& strings, const QStringList& array);
    static QStringList GetStringArrayFromStringList(const QStringList& list) { return list; }
    static QStringList StringsToStringDynArray(const QStringList& list) { return list; }
    // A new list owned by the caller.
    static std::unique_ptr<QStringList> StringDynArrayToStrings(const QStringList& array);
    static void StringListSwap(QStringList& strings, int index1, int index2);
    static bool Has(const std::vector<int>& ids, int value);

    // --- Conversions (code pages as in Utility::Common) --------------------

    // The low byte of every UTF-16 unit (raw bytes carried as text).
    static QByteArray UniToRaw(const QString& text);
    // "" gives ""; otherwise text converted to bytes in codePage, then the
    // byte-level UrlDecode (raises as it does).
    static QByteArray UrlDecode(const QString& str, quint16 codePage);
    // "" gives ""; otherwise the bytes in codePage, HTTPEncode, and back to
    // text through codePage.
    static QString UrlEncode(const QString& str, quint16 codePage);
    // text converted by UnicodeToAnsi(codePage), written as SaveToFile does.
    static void SaveToFile(const QString& fileName, const QString& text, quint16 codePage);
    // Detection over the first size bytes (no encoding left out), as a code
    // page; CodePageUnknown when undecided.
    static quint16 CheckEncoding(const QByteArray& text, int size);
    // The same over the first min(size, stream size) bytes from position 0,
    // UTF-7 left out.
    static quint16 CheckEncoding(QIODevice& stream, int size);
    // Utility::Windows::TStringUtils::Convert.
    static QString Convert(const QString& text, unsigned mapFlags);
    // Utility::Windows::TStringUtils::ToIEConv (raises as it does).
    static QByteArray ToIEConv(const QByteArray& s, quint16 fromCodePage, quint16 toCodePage);

    static std::shared_ptr<ITempFile> CreateTempFile(const QString& ext = QString()) { return ::CreateTempFile(ext); }
    static std::shared_ptr<ITempFile> CreateTempFile(const QString& sourceFileName, const QString& destFileName)
    {
        return ::CreateTempFile(sourceFileName, destFileName);
    }
    // TRegexUtility::GetRegexText without options (text/RegexUtility.h has
    // the one with them).
    static QString GetRegexText(const QString& text, const QString& regex);
    static QStringList GetRegexTextList(const QString& text, const QString& regex);

    // Unchanged forwards to Utility::Common::TStringUtils.
    using TStringUtils = Utility::Common::TStringUtils;
    using TCodePage = Utility::Common::TCodePage;
    static QByteArray BytesToRawByteString(const QByteArray& bytes) { return TStringUtils::BytesToRawByteString(bytes); }
    static QByteArray RawByteStringToBytes(const QByteArray& s, qsizetype size)
    {
        return TStringUtils::RawByteStringToBytes(s, size);
    }
    static QByteArray StreamToRawByteString(const QBuffer& stream) { return TStringUtils::StreamToRawByteString(stream); }
    static QByteArray ReadByteFromStream(QIODevice& stream) { return TStringUtils::ReadByteFromStream(stream); }
    static QStringList ListToArray(const QStringList& list) { return TStringUtils::ListToArray(list); }
    static QList<QByteArray> ListToArray(const QList<QByteArray>& list) { return TStringUtils::ListToArray(list); }
    static QByteArray GetPreamble(quint16 codePage) { return TCodePage::GetPreamble(codePage); }
    static quint16 EncodingToCodePage(int index) { return TStringUtils::EncodingToCodePage(index); }
    static QString TrimNullText(const QString& s) { return TStringUtils::TrimNullText(s); }
    static QString MappingFixIn(const QString& s, quint16 codePage) { return TStringUtils::MappingFixIn(s, codePage); }
    static QString MappingFixOut(const QString& s, quint16 codePage) { return TStringUtils::MappingFixOut(s, codePage); }
    static QByteArray UnicodeToAnsi(const QString& text, quint16 codePage)
    {
        return TStringUtils::UnicodeToAnsi(text, codePage);
    }
    static QByteArray UnicodeToUTF16LE(const QString& src) { return TStringUtils::UnicodeToUTF16LE(src); }
    static QByteArray UnicodeToUTF16BE(const QString& src) { return TStringUtils::UnicodeToUTF16BE(src); }
    static QString ToUnicode(const QByteArray& s, quint16 codePage) { return TStringUtils::ToUnicode(s, codePage); }
    static QString ToUnicode(const QByteArray& s) { return TStringUtils::ToUnicode(s); }
    static QString ToUnicode(QIODevice& stream) { return TStringUtils::ToUnicode(stream); }
    static QByteArray LoadFromFile(const QString& fileName) { return TStringUtils::LoadFromFile(fileName); }
    static QString LoadFromFile(const QString& fileName, quint16 codePage)
    {
        return TStringUtils::LoadFromFile(fileName, codePage);
    }
    static bool HasUtf8Bom(const QByteArray& bytes) { return TStringUtils::HasUtf8Bom(bytes); }
    static bool HasUtf16LEBom(const QByteArray& bytes) { return TStringUtils::HasUtf16LEBom(bytes); }
    static bool HasUtf16BEBom(const QByteArray& bytes) { return TStringUtils::HasUtf16BEBom(bytes); }
    static quint16 CheckCharset(const QByteArray& s, int bufferSize) { return TStringUtils::CheckCharset(s, bufferSize); }
    static quint16 CheckCharset(QIODevice& stream, int bufferSize)
    {
        return TStringUtils::CheckCharset(stream, bufferSize);
    }

    // Code page of a byte-order mark at the start: 65001, 1200, 1201, or 0.
    static int CheckFileBom(const QByteArray& text);
    // The dominant kind of line break.
    static TReturnCode CheckReturn(const QString& text);
    static TReturnCode CheckReturn(const QByteArray& text);
    // Non-overlapping occurrences, left to right; an empty subStr gives 0.
    static int CountString(const QString& str, const QString& subStr);
    static int CountString(const QByteArray& str, const QByteArray& subStr);
    static QString Capitalize(const QString& str);
    // The characters forbidden in Windows file names by their full-width
    // forms; TAB, LF and CR deleted (the length may change).
    static QString ConvertFileSystemName(const QString& path);
    static QString Crlf2Br(const QString& text);
    static QString DeleteBlankLine(const QString& text);
    static QString DeleteLastReturn(const QString& text);
    static QString DeleteReturn(const QString& text);
    // The file name without folder and without its last extension.
    static QString ExtractFileBaseName(const QString& fileName);
    // The quoted text at the start of src (doubled quotes made single), "" when
    // src does not begin with quote.
    static QString ExtractQuoted(const QString& src, QChar quote);
    static QString GetRangeText(const QString& text, const QString& fromStr, const QString& toStr);
    static bool IsAsciiOnly(const QString& text);
    // Whole bodies are asked: eight bytes at a time.
    static bool IsAsciiOnly(QByteArrayView text);
    static bool IsAsciiOnly(const QByteArray& text) { return IsAsciiOnly(QByteArrayView(text)); }
    static bool IsInt(const QString& text);
    // False for the East Asian widths Fullwidth and Wide, true otherwise.
    static bool IsSingleLengthChar(QChar c);
    // ASCII-only case change of bytes.
    static QByteArray LowerCase(const QByteArray& str);
    static QByteArray UpperCase(const QByteArray& str);
    // The arguments of a command line (shell quoting rules); "" gives none.
    static QStringList ParseCommandLine(const QString& text);
    static int PosEx(const QString& subStr, const QString& str, int offset = 1);
    static int PosEx(const QByteArray& subStr, const QByteArray& str, int offset = 1);
    // Every "<...>" removed; a "<" without a ">" after it is kept with the rest.
    static QString RemoveHtmlTag(const QString& text);
    // Position of the last occurrence, 0 when none.
    static int RightPos(const QString& subStr, const QString& str);
    static int RPos(const QString& str, const QString& subStr);
    // The longest prefix of display width at most count (full width counts 2).
    static QString SetByteLength(const QString& text, int count);
    // Digit groups of three separated by commas.
    static QString ToCommaText(const QString& str);
    // Half-width katakana and punctuation to full width (voiced pairs joined).
    static QString ToZenkaku(const QString& str);
    // Remove characters below U+0021 and U+3000 from the ends.
    static QString Trim(const QString& text);
    static QString TrimLeft(const QString& text);
    static QString TrimRight(const QString& text);
    // Trim every line, leaving the CR and LF characters where they stood.
    static QString TrimMultiLine(const QString& text);
    // lineFeed inserted where the display width reaches lineLength.
    static QString WordRap(const QString& text, int lineLength, const QString& lineFeed);
    static QString WordRapSingleLine(const QString& text, int lineLength, const QString& lineFeed);
};

