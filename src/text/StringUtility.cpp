/*
 * Provides the TUtility text helpers: splitting and joining, line-break handling built on
 * TextLines, URL and HTML escapes, code-page conversions, regex checks, trimming, and width-aware
 * truncation and wrapping. Most methods stand alone or pass the work to helpers in the included
 * modules. The only state kept is the compiled patterns that IsUrl and ToCommaText hold in
 * function-local statics. MultiStrPos, PosEx and RightPos take and return 1-based positions, with
 * 0 meaning not found, while the Qt calls inside them count from 0.
 */
#include "text/StringUtility.h"

#include "platform/AsciiWords.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "platform/Regex.h"
#include "text/EncodeDetect.h"
#include "text/MECSUtils.Elements.h"
#include "text/MECSUtils.h"
#include "text/RegexUtility.h"
#include "text/StringUtility.Lines.h"
#include "text/Utility.VclUtils.h"
#include "text/Utility.Windows.h"
#include "text/StringUtility_p.h"
#include "text/Utility.Windows_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Splitting and joining
// ---------------------------------------------------------------------------

namespace {

// Cuts text at every occurrence of separator, left to right and without overlap, and ret keeps
// each separator at the end of the piece before it. An empty separator leaves the text whole as
// one piece. The piece after the last separator is always added, so "a,b," with "," gives "a", "b"
// and an empty piece, and "" gives one empty piece.
template <class S>
QList<S> SplitSingle(const S& text, const S& separator, bool ret)
{
    QList<S> pieces;
    if (separator.isEmpty()) {
        pieces.append(text);
        return pieces;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype p = text.indexOf(separator, start);
        if (p < 0)
            break;
        const qsizetype end = p + separator.size();
        pieces.append(text.mid(start, (ret ? end : p) - start));
        start = end;
    }
    pieces.append(text.mid(start));
    return pieces;
}

// Finds the separators in one pass: each separator's next occurrence is
// remembered and searched again only once the scan has passed it, so a
// separator that never occurs (CR in LF-only text) costs one search in all.
template <class S>
class TSeparatorScanner {
public:
    // FNext starts at -2 for each separator, which is below any from, so the first Find searches
    // every one. After that, -1 marks a separator with no further occurrence, and it is never
    // searched again.
    TSeparatorScanner(const S& text, const QList<S>& separators)
        : FText(text), FSeparators(separators), FNext(size_t(separators.size()), -2)
    {
    }

    // 0-based position of the nearest separator at or after from, -1 when
    // none; *index gets the separator's index (the first listed wins a tie).
    qsizetype Find(qsizetype from, qsizetype* index)
    {
        qsizetype best = -1;
        for (qsizetype k = 0; k < FSeparators.size(); ++k) {
            qsizetype& next = FNext[size_t(k)];
            // Empty separators are never matched.
            if (next == -1 || FSeparators[k].isEmpty())
                continue;
            // A cached position at or past from is reused; only one the scan has gone past is
            // searched for again, starting at from.
            if (next < from)
                next = FText.indexOf(FSeparators[k], from);
            // Strict < keeps the earlier-listed separator on a tie: with "\r" listed before
            // "\r\n", "\r" wins at a CR LF.
            if (next >= 0 && (best < 0 || next < best)) {
                best = next;
                *index = k;
            }
        }
        return best;
    }

private:
    // Held by reference, so the scanner must not outlive the text or the list it was built on.
    const S& FText;
    const QList<S>& FSeparators;
    std::vector<qsizetype> FNext;
};

template <class S>
QList<S> SplitMulti(const S& text, const QList<S>& separators, bool ret)
{
    // One separator goes to SplitSingle, which adds the trailing piece even when it is empty. With
    // more than one, a trailing empty piece is left out, so "" gives no piece at all.
    if (separators.size() == 1)
        return SplitSingle(text, separators.front(), ret);
    QList<S> pieces;
    TSeparatorScanner<S> scanner(text, separators);
    qsizetype start = 0;
    qsizetype index = 0;
    for (;;) {
        // The next search starts after the matched separator, so any match inside it is passed
        // over.
        const qsizetype p = scanner.Find(start, &index);
        if (p < 0)
            break;
        const qsizetype end = p + separators[index].size();
        pieces.append(text.mid(start, (ret ? end : p) - start));
        start = end;
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

template <class S>
int MultiStrPosImpl(const S& text, const QList<S>& separators, int offset, S* found)
{
    TSeparatorScanner<S> scanner(text, separators);
    qsizetype index = 0;
    // offset is 1-based, and values below 1 search from the start. The result is the 1-based
    // position of the nearest separator, or 0; found, when given, receives that separator.
    const qsizetype p = scanner.Find(std::max(offset, 1) - 1, &index);
    if (p < 0)
        return 0;
    if (found)
        *found = separators[index];
    return int(p + 1);
}

} // namespace

QStringList TUtility::SplitLine(const QString& text)
{
    QStringList lines;
    // Splits at CR LF, a lone CR or a lone LF with the breaks dropped, and a final break adds no
    // empty line.
    TextLines::ForEach(QStringView(text), [&](qsizetype start, qsizetype length) {
        lines.append(text.mid(start, length));
    });
    return lines;
}

QList<QByteArray> TUtility::SplitLine(const QByteArray& text)
{
    QList<QByteArray> lines;
    TextLines::ForEach(text, [&](qsizetype start, qsizetype length) {
        // A text without a break is the one line, shared rather than copied.
        lines.append(length == text.size() ? text : QByteArray(text.constData() + start, length));
    });
    return lines;
}

QList<QByteArray> TUtility::SplitLfLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    // Only LF breaks here, and a CR right before it is dropped with it: "a\r\nb\n" gives "a", "b"
    // and "", "" gives one empty line, and a lone CR stays in its line.
    TextLines::ForEach(bytes, TextLines::TBreaks::Lf, [&](qsizetype start, qsizetype length) {
        // A line as long as the input is the input itself, so it is shared rather than copied.
        lines.append(length == bytes.size() ? bytes : bytes.mid(start, length));
    });
    // Every LF ends a line, so what follows the last one, nothing included,
    // is the last line.
    if (bytes.isEmpty() || bytes.endsWith('\n'))
        lines.append(QByteArray());
    return lines;
}

// Rewrites every line break as CR LF in place and drops a final break. With CrOrLf, "a\rb\n"
// becomes "a\r\nb"; with Lf, a lone CR stays a byte of its line.
void TUtility::JoinLinesInPlace(QByteArray& text, TextLines::TBreaks breaks)
{
    // A final break ends the last line and starts no empty one: the lines
    // are those of the text without it.
    qsizetype end = text.size();
    const char* d = text.constData();
    // A final CR LF is dropped whole, and a final lone CR only with CrOrLf, where it counts as a
    // break.
    if (end > 0 && d[end - 1] == '\n')
        end -= end > 1 && d[end - 2] == '\r' ? 2 : 1;
    else if (end > 0 && d[end - 1] == '\r' && breaks == TextLines::TBreaks::CrOrLf)
        end -= 1;
    qsizetype lines = 0;
    qsizetype lineBytes = 0;
    // ForEach finds the same lines as the backward loop below, so the joined size follows from it:
    // each line's bytes plus one CR LF between neighbours. For "a\nb" that is 2 lines and 2 bytes,
    // so joined is 4.
    TextLines::ForEach(text, breaks, [&](qsizetype, qsizetype length) {
        ++lines;
        lineBytes += length;
    });
    // Empty text has no lines and stays empty.
    if (lines == 0) {
        text.truncate(0);
        return;
    }
    const qsizetype joined = lineBytes + 2 * (lines - 1);
    // Growing comes before the moves, and the data pointer is taken after it, since resize may
    // reallocate.
    if (joined > text.size())
        text.resize(joined);
    // Last line first: a line never lands left of where it was read, since
    // each break before it is at most as wide as the CR LF it becomes, so
    // every move reads bytes not yet written over. The last LF and CR before
    // the input's end are searched again only once passed; a lone CR breaks
    // no line for TBreaks::Lf, so it is never searched there.
    char* b = text.data();
    const auto before = [b](char c, qsizetype limit) -> qsizetype {
        // memrchr finds the last c among the first limit bytes; the result is -1 when there is
        // none, including when limit is 0.
        const void* p = ::memrchr(b, c, size_t(limit));
        return p ? static_cast<const char*>(p) - b : -1;
    };
    qsizetype in = end;
    qsizetype out = joined;
    qsizetype lf = in;
    // With Lf, -1 is below every in, so the CR search never runs.
    qsizetype cr = breaks == TextLines::TBreaks::CrOrLf ? in : -1;
    for (;;) {
        // A cached hit is searched for again only once it is at or past in, meaning it has already
        // been consumed.
        if (lf >= in)
            lf = before('\n', in);
        if (cr >= in)
            cr = before('\r', in);
        // The later of the two hits is the break that ends the line being moved; -1 from both
        // means only the first line is left.
        const qsizetype brk = std::max(lf, cr);
        const qsizetype start = brk + 1;
        out -= in - start;
        // memmove, because source and destination can overlap.
        std::memmove(b + out, b + start, size_t(in - start));
        if (brk < 0)
            break;
        in = brk - (b[brk] == '\n' && brk > 0 && b[brk - 1] == '\r' ? 1 : 0);
        // Trace for "a\nb" with joined 4: "b" moves to 3, CR LF goes to 1 and 2, then "a" moves to
        // 0 and out reaches 0, giving "a\r\nb".
        out -= 2;
        b[out] = '\r';
        b[out + 1] = '\n';
    }
    // Drops the bytes past the joined size when the text got shorter.
    text.truncate(joined);
}

QStringList TUtility::Split(const QString& text, const QStringList& separators, bool ret)
{
    return SplitMulti(text, separators, ret);
}

QStringList TUtility::Split(const QString& text, const QString& separator, bool ret)
{
    return SplitSingle(text, separator, ret);
}

QList<QByteArray> TUtility::Split(const QByteArray& text, const QList<QByteArray>& separators, bool ret)
{
    return SplitMulti(text, separators, ret);
}

QList<QByteArray> TUtility::Split(const QByteArray& text, const QByteArray& separator, bool ret)
{
    return SplitSingle(text, separator, ret);
}

int TUtility::MultiStrPos(const QString& text, const QStringList& separators, int offset, QString* found)
{
    return MultiStrPosImpl(text, separators, offset, found);
}

int TUtility::MultiStrPos(const QByteArray& text, const QList<QByteArray>& separators, int offset, QByteArray* found)
{
    return MultiStrPosImpl(text, separators, offset, found);
}

TRawByteStringsEnumerator::TRawByteStringsEnumerator(QList<QByteArray> strings)
    : FStrings(std::move(strings))
{
}

bool TRawByteStringsEnumerator::MoveNext()
{
    // Advances only while a next item exists; past the last item it returns false and leaves
    // FIndex on that item.
    if (FIndex < FStrings.size() - 1) {
        ++FIndex;
        return true;
    }
    return false;
}

QByteArray TRawByteStringsEnumerator::GetCurrent() const
{
    // value() gives an empty QByteArray when FIndex lies outside the list.
    return FStrings.value(FIndex);
}

QString JoinStrings(const QStringList& items, const QString& separator)
{
    return items.join(separator);
}

QString JoinStrings(const std::vector<QString>& items, const QString& separator)
{
    // The separator goes only between items, and an empty vector gives an empty string.
    QString result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += separator;
        result += items[i];
    }
    return result;
}

QString TUtility::Join(const QStringList& strings, const QString& separator)
{
    return strings.join(separator);
}

QByteArray TUtility::Join(const QList<QByteArray>& strings, const QByteArray& separator)
{
    return strings.join(separator);
}

QByteArray TUtility::Join(TRawByteStringsEnumerator& strings, const QByteArray& separator)
{
    QByteArray result;
    bool first = true;
    // Consumes the enumerator: it is left on its last item, so a second Join with it adds nothing.
    while (strings.MoveNext()) {
        if (!first)
            result += separator;
        result += strings.GetCurrent();
        first = false;
    }
    return result;
}

QString TUtility::DequotedStr(const QString& str, QChar quote)
{
    // Strips every leading and every trailing quote, not just one pair: "''a''" gives "a", and a
    // string made only of quotes gives "".
    qsizetype from = 0;
    qsizetype to = str.size();
    while (from < to && str[from] == quote)
        ++from;
    while (to > from && str[to - 1] == quote)
        --to;
    return str.mid(from, to - from);
}

// ---------------------------------------------------------------------------
// Whole-file reads and writes
// ---------------------------------------------------------------------------

void TUtility::SaveToFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    // Truncate replaces any earlier content. A failure to open or to write goes to the file error
    // helpers along with Qt's error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        RaiseFileCreateError(fileName, file.errorString());
    // A short write and a failed flush both count as write errors.
    if (file.write(bytes) != bytes.size() || !file.flush())
        RaiseFileWriteError(fileName, file.errorString());
    file.close();
}

// ---------------------------------------------------------------------------
// URL and HTML escapes
// ---------------------------------------------------------------------------

namespace {

// Value of one hex digit in either case, or -1 for any other byte.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

QByteArray TUtility::UrlDecode(const QByteArray& str)
{
    // Bytes from the first NUL onward are ignored.
    const qsizetype nul = str.indexOf('\0');
    const qsizetype n = nul < 0 ? str.size() : nul;
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char c = str[i];
        // '+' stands for a space, as in form encoding.
        if (c == '+') {
            out.append(' ');
        } else if (c != '%') {
            out.append(c);
        } else if (i + 1 < n && str[i + 1] == '%') {
            out.append('%');
            ++i;
        } else if (i + 2 >= n) {
            throw Exception(QStringLiteral("URL 形式 (%XX) でエンコードされた文字列 (位置 ")
                            + QString::number(i + 1)
                            + QStringLiteral(") をデコードする際にエラーが発生しました"));
        } else {
            const int hi = HexValue(str[i + 1]);
            const int lo = HexValue(str[i + 2]);
            if (hi < 0 || lo < 0) {
                throw Exception(QStringLiteral("位置 ") + QString::number(i + 1)
                                + QStringLiteral(" にある URL エンコードされた文字 (")
                                + QString::fromLatin1(str.constData() + i, 3)
                                + QStringLiteral(") は無効です"));
            }
            // Two hex digits make one byte: "%2F" gives 2 * 16 + 15 = 47.
            out.append(char(hi * 16 + lo));
            i += 2;
        }
    }
    return out;
}

QByteArray TUtility::HTTPEncode(const QByteArray& str)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    // Reserves for the worst case, where every byte takes three.
    out.reserve(str.size() * 3);
    for (const char c : str) {
        // Encoding stops at the first NUL.
        if (c == '\0')
            break;
        // Only '-', '.', '_' and ASCII letters and digits pass unchanged. Every other byte,
        // including space and '~', becomes '%' and two upper-case hex digits, so a space gives
        // "%20".
        if (c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
            || (c >= 'a' && c <= 'z')) {
            out.append(c);
        } else {
            const auto b = uchar(c);
            out.append('%');
            out.append(digits[b >> 4]);
            out.append(digits[b & 0xF]);
        }
    }
    return out;
}

QString TUtility::HtmlEscape(const QString& str)
{
    return MecsHTMLEncode(str);
}

QString TUtility::HTMLUnescape(const QString& str)
{
    return MecsHTMLDecode(str);
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

QByteArray TUtility::UniToRaw(const QString& text)
{
    return MecsShrinkElement(text);
}

QByteArray TUtility::UrlDecode(const QString& str, quint16 codePage)
{
    // Empty input returns early. Otherwise the text is first turned into codePage bytes, and the
    // escapes are decoded from those bytes.
    if (str.isEmpty())
        return QByteArray();
    return UrlDecode(UTF16ToAnsi(str, codePage));
}

QString TUtility::UrlEncode(const QString& str, quint16 codePage)
{
    if (str.isEmpty())
        return QString();
    // The text is encoded in codePage bytes first, so a non-ASCII character becomes the escapes of
    // its bytes there; the escaped bytes are ASCII only.
    return AnsiToUTF16(HTTPEncode(UTF16ToAnsi(str, codePage)), codePage);
}

void TUtility::SaveToFile(const QString& fileName, const QString& text, quint16 codePage)
{
    SaveToFile(fileName, TStringUtils::UnicodeToAnsi(text, codePage));
}

quint16 TUtility::CheckEncoding(const QByteArray& text, int size)
{
    // size is clamped to 0 through text.size(), so a negative size checks no bytes and a larger
    // one checks the whole text.
    return EncodingToCodePage(::CheckEncoding(QByteArrayView(text).first(std::clamp<qsizetype>(size, 0, text.size()))));
}

quint16 TUtility::CheckEncoding(QIODevice& stream, int size)
{
    // UTF-7 is passed as an encoding to ignore.
    return EncodingToCodePage(::CheckEncoding(stream, size, TIgnoreEncodes{TIgnoreEncode::ieUTF7}));
}

QString TUtility::Convert(const QString& text, unsigned mapFlags)
{
    return Utility::Windows::TStringUtils::Convert(text, mapFlags);
}

QByteArray TUtility::ToIEConv(const QByteArray& s, quint16 fromCodePage, quint16 toCodePage)
{
    return Utility::Windows::TStringUtils::ToIEConv(s, fromCodePage, toCodePage);
}

QString TUtility::GetRegexText(const QString& text, const QString& regex)
{
    return TRegexUtility::GetRegexText(text, regex);
}

QStringList TUtility::GetRegexTextList(const QString& text, const QString& regex)
{
    return TRegexUtility::GetRegexTextList(text, regex);
}

// ---------------------------------------------------------------------------
// Regular expressions
// ---------------------------------------------------------------------------

bool TUtility::ValidateRegexp(const QString& pattern)
{
    try {
        // Only whether construction throws matters; the compiled pattern is discarded.
        TRegex compiled(pattern);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TUtility::IsMatchRegex(const QString& text, const QString& pattern)
{
    try {
        // A pattern that TRegex rejects gives false, the same as no match, so callers cannot tell
        // the two apart.
        return TRegex(pattern).Match(text).hasMatch();
    } catch (const Exception&) {
        return false;
    }
}

bool TUtility::IsUrl(const QString& text)
{
    // Compiled once, on first use. The pattern is anchored at both ends: http or https, then
    // "://", then one or more of the listed characters, so any space in the text fails the match.
    static const TRegex url(
        QStringLiteral("^https?(:\\/\\/[-\\_\\.!~\\*'\\(\\)a-zA-Z0-9;\\/\\?:\\@&=\\+\\$,%#]+)$"));
    return url.Match(text).hasMatch();
}

// ---------------------------------------------------------------------------
// Guards
// ---------------------------------------------------------------------------

std::shared_ptr<ITempDirectory> TUtility::CreateTempDirectory(bool goTrashBox)
{
    return std::make_shared<TTempDirectory>(goTrashBox);
}

std::shared_ptr<ITempDirectory> TUtility::CreateTempDirectory(const QString& directory, bool goTrashBox)
{
    return std::make_shared<TTempDirectory>(directory, goTrashBox);
}

std::shared_ptr<ICursorHourGlass> TUtility::CreateCursorHourGlass(int cursor)
{
    return ::CreateCursorHourGlass(cursor);
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

void TUtility::AddStringsFromStringDynArray(QStringList& strings, const QStringList& array)
{
    strings.append(array);
}

std::unique_ptr<QStringList> TUtility::StringDynArrayToStrings(const QStringList& array)
{
    return std::make_unique<QStringList>(array);
}

void TUtility::StringListSwap(QStringList& strings, int index1, int index2)
{
    strings.swapItemsAt(index1, index2);
}

bool TUtility::Has(const std::vector<int>& ids, int value)
{
    return std::find(ids.begin(), ids.end(), value) != ids.end();
}

// ---------------------------------------------------------------------------
// Line breaks, counting, small text operations
// ---------------------------------------------------------------------------

int TUtility::CheckFileBom(const QByteArray& text)
{
    // Checks for the UTF-8 byte-order mark, then the little-endian and big-endian UTF-16 ones, and
    // returns the matching code page number, or 0 when the text starts with none of them.
    if (text.startsWith("\xEF\xBB\xBF"))
        return 65001;
    if (text.startsWith("\xFF\xFE"))
        return 1200;
    if (text.startsWith("\xFE\xFF"))
        return 1201;
    return 0;
}

namespace {

template <class S>
int CountStringImpl(const S& str, const S& subStr)
{
    // An empty subStr counts 0 instead of matching at every position.
    if (subStr.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = str.indexOf(subStr, from);
        if (p < 0)
            return count;
        ++count;
        // Counts without overlap: "aaaa" holds "aa" twice, and "aaa" holds it once.
        from = p + subStr.size();
    }
}

TReturnCode DominantReturn(int crlf, int cr, int lf)
{
    // The CR and LF counts include the CR LF pairs, so r and l are the numbers of lone CRs and
    // lone LFs.
    const int r = cr - crlf;
    const int l = lf - crlf;
    // LF wins when lone LFs are at least as many as CR LFs and outnumber lone CRs, and CR wins by
    // the same rule; everything else, including ties and text without breaks, gives CR LF. For
    // "a\nb\r\nc": crlf 1, cr 1, lf 2, so r 0, l 1, and LF wins.
    if (l >= crlf && r < l)
        return IS_RETURN_LF;
    if (r >= crlf && l < r)
        return IS_RETURN_CR;
    return IS_RETURN_CRLF;
}

} // namespace

int TUtility::CountString(const QString& str, const QString& subStr)
{
    return CountStringImpl(str, subStr);
}

int TUtility::CountString(const QByteArray& str, const QByteArray& subStr)
{
    return CountStringImpl(str, subStr);
}

TReturnCode TUtility::CheckReturn(const QString& text)
{
    // Three separate passes over the text, one for each pattern.
    return DominantReturn(CountString(text, QStringLiteral("\r\n")), CountString(text, QStringLiteral("\r")),
                          CountString(text, QStringLiteral("\n")));
}

TReturnCode TUtility::CheckReturn(const QByteArray& text)
{
    return DominantReturn(CountString(text, QByteArrayLiteral("\r\n")), CountString(text, QByteArrayLiteral("\r")),
                          CountString(text, QByteArrayLiteral("\n")));
}

QString TUtility::Capitalize(const QString& str)
{
    QString out = str;
    // ASCII only: A to Z are lowered, then a leading a to z is raised, so "hELLO" gives "Hello";
    // all other characters stay as they are.
    for (QChar& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    if (!out.isEmpty() && out[0] >= u'a' && out[0] <= u'z')
        out[0] = QChar(out[0].unicode() - 32);
    return out;
}

QString TUtility::ConvertFileSystemName(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        switch (c.unicode()) {
        // Tabs and line breaks are dropped.
        case u'\t':
        case u'\n':
        case u'\r':
            break;
        // Path separators and the other characters listed are replaced by what FullWidthOf gives
        // for them.
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            out += FullWidthOf(c);
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString TUtility::Crlf2Br(const QString& text)
{
    QString out = text;
    // CR LF is replaced first so that each becomes one tag; replacing CR and LF first would give
    // two tags.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"));
    out.replace(u'\r', QStringLiteral("<br />"));
    out.replace(u'\n', QStringLiteral("<br />"));
    return out;
}

QString TUtility::DeleteBlankLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    // Length of the break (CR LF or LF) at i, 0 when there is none.
    auto breakAt = [&](qsizetype i) -> qsizetype {
        if (text[i] == u'\n')
            return 1;
        // A CR with no LF after it is not a break here and is copied as text.
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            return 2;
        return 0;
    };
    qsizetype i = 0;
    while (i < n) {
        qsizetype len = breakAt(i);
        if (len == 0) {
            out += text[i++];
            continue;
        }
        // The first break of a run is kept as it was, and the loop below drops every break right
        // after it. So "a\n\n\r\nb" gives "a\nb", and a text that starts with blank lines keeps
        // one break.
        out += text.mid(i, len);
        i += len;
        while (i < n && (len = breakAt(i)) > 0)
            i += len;
    }
    return out;
}

QString TUtility::DeleteLastReturn(const QString& text)
{
    qsizetype n = text.size();
    // Every trailing CR and LF is removed, not just one break.
    while (n > 0 && (text[n - 1] == u'\r' || text[n - 1] == u'\n'))
        --n;
    return text.left(n);
}

QString TUtility::DeleteReturn(const QString& text)
{
    QString out = text;
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

QString TUtility::ExtractFileBaseName(const QString& fileName)
{
    // Only '/' separates directories; with no '/', the index is -1 and the whole name is kept.
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Cuts at the last dot: "a.tar.gz" gives "a.tar", and ".profile" gives "".
    return dot < 0 ? name : name.left(dot);
}

QString TUtility::ExtractQuoted(const QString& src, QChar quote)
{
    // Only a src that starts with quote yields anything.
    if (src.isEmpty() || src[0] != quote)
        return QString();
    QString out;
    qsizetype i = 1;
    while (i < src.size()) {
        if (src[i] == quote) {
            // A doubled quote is one literal quote, and a single one closes the string: "'it''s'
            // x" gives "it's". With no closing quote, the rest of src is returned.
            if (i + 1 < src.size() && src[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            break;
        }
        out += src[i++];
    }
    return out;
}

QString TUtility::GetRangeText(const QString& text, const QString& fromStr, const QString& toStr)
{
    QString out = text;
    if (!fromStr.isEmpty()) {
        // Cuts after the first fromStr, then before the first toStr in what remains; a marker that
        // is empty or not found leaves that side uncut.
        const qsizetype p = out.indexOf(fromStr);
        if (p >= 0)
            out = out.mid(p + fromStr.size());
    }
    if (!toStr.isEmpty()) {
        const qsizetype p = out.indexOf(toStr);
        if (p >= 0)
            out = out.left(p);
    }
    return out;
}

bool TUtility::IsAsciiOnly(const QString& text)
{
    // Empty text counts as ASCII only.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool TUtility::IsAsciiOnly(QByteArrayView text)
{
    return Platform::AsciiWords::EveryByte(text, [](unsigned char c) { return c < 0x80; });
}

bool TUtility::IsInt(const QString& text)
{
    // ASCII digits only: no sign, no spaces, and no check that the number fits in an int.
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool TUtility::IsSingleLengthChar(QChar c)
{
    const TEastAsianWidth w = MecsEastAsianWidth(c.unicode());
    // Everything except Fullwidth and Wide counts as one column, Ambiguous included.
    return w != eawFullwidth && w != eawWide;
}

QByteArray TUtility::LowerCase(const QByteArray& str)
{
    QByteArray out = str;
    for (char& c : out) {
        // ASCII letters only; bytes at 0x80 and above are left unchanged.
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return out;
}

QByteArray TUtility::UpperCase(const QByteArray& str)
{
    QByteArray out = str;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    }
    return out;
}

QStringList TUtility::ParseCommandLine(const QString& text)
{
    // Splits at spaces outside double quotes, as QProcess::splitCommand does.
    return QProcess::splitCommand(text);
}

namespace {

template <class S>
int PosExImpl(const S& subStr, const S& str, int offset)
{
    // offset is 1-based and must lie within str; an empty subStr or an offset outside 1 to size
    // gives 0. indexOf's -1 becomes 0, and a hit becomes its 1-based position.
    if (subStr.isEmpty() || offset < 1 || offset > str.size())
        return 0;
    return int(str.indexOf(subStr, offset - 1) + 1);
}

} // namespace

int TUtility::PosEx(const QString& subStr, const QString& str, int offset)
{
    return PosExImpl(subStr, str, offset);
}

int TUtility::PosEx(const QByteArray& subStr, const QByteArray& str, int offset)
{
    return PosExImpl(subStr, str, offset);
}

QString TUtility::RemoveHtmlTag(const QString& text)
{
    // The callback accepts every span from '<' to '>' and writes nothing into its output string.
    return ReplaceSpans(text, u'<', u'>', [](QStringView, QString&) { return true; });
}

int TUtility::RightPos(const QString& subStr, const QString& str)
{
    if (subStr.isEmpty())
        return 0;
    // 1-based position of the last occurrence; adding 1 to indexOf's -1 makes not found 0.
    return int(str.lastIndexOf(subStr) + 1);
}

int TUtility::RPos(const QString& str, const QString& subStr)
{
    // Same as RightPos with the arguments the other way round.
    return RightPos(subStr, str);
}

namespace {

// Length in UTF-16 units of the character at i (a surrogate pair is one).
qsizetype CharUnits(const QString& text, qsizetype i)
{
    // An unpaired surrogate counts as a character of its own.
    return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
}

char32_t CodePointAt(const QString& text, qsizetype i)
{
    return CharUnits(text, i) == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
}

} // namespace

QString TUtility::SetByteLength(const QString& text, int count)
{
    int width = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype units = CharUnits(text, i);
        // Full-width characters take two columns and all others take one.
        const int w = MecsIsFullWidth(CodePointAt(text, i)) ? 2 : 1;
        // Stops before the first character that would pass count, so a surrogate pair is never
        // split, and a count of 0 or less gives "". With count 3, a half-width, a full-width and a
        // half-width character reach widths 1, 3 and 4, so two characters are kept.
        if (width + w > count)
            break;
        width += w;
        i += units;
    }
    return text.left(i);
}

QString TUtility::ToCommaText(const QString& str)
{
    // The greedy digits leave the last three for the second group, so each pass puts one comma
    // into every run of four or more digits.
    static const QRegularExpression group(QStringLiteral("([-+]?[0-9]+)([0-9][0-9][0-9])"));
    QString out = str;
    for (;;) {
        QString next = out;
        next.replace(group, QStringLiteral("\\1,\\2"));
        // Repeats until a pass changes nothing: "1234567" gives "1234,567", then "1,234,567", then
        // stays the same.
        if (next == out)
            return out;
        out = std::move(next);
    }
}

QString TUtility::ToZenkaku(const QString& str)
{
    return HalfWidthKanaToFullWidth(str);
}

namespace {

bool IsTrimmed(QChar c)
{
    // Control characters, space and the ideographic space U+3000 are trimmed.
    return c.unicode() < 0x21 || c.unicode() == 0x3000;
}

} // namespace

QString TUtility::TrimLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && IsTrimmed(text[i]))
        ++i;
    return text.mid(i);
}

QString TUtility::TrimRight(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && IsTrimmed(text[n - 1]))
        --n;
    return text.left(n);
}

QString TUtility::Trim(const QString& text)
{
    return TrimLeft(TrimRight(text));
}

QString TUtility::TrimMultiLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    // i runs up to text.size() so the last line, which has no break after it, is trimmed too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
            out += Trim(text.mid(start, i - start));
            // Each CR and LF is kept as is; in a CR LF, the empty piece between the two trims to
            // nothing.
            if (i < text.size())
                out += text[i];
            start = i + 1;
        }
    }
    return out;
}

QString TUtility::WordRapSingleLine(const QString& text, int lineLength, const QString& lineFeed)
{
    // A lineLength of 0 or an empty text leaves the text unchanged.
    if (text.isEmpty() || lineLength == 0)
        return text;
    QString out;
    // max keeps the divisor positive; this only sizes the reservation.
    out.reserve(text.size() + text.size() / std::max(lineLength, 1) * lineFeed.size());
    // counter is the number of columns used on the current output line; an inserted line feed or
    // the text's own CR or LF resets it.
    int counter = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype units = CharUnits(text, i);
        const char32_t cp = CodePointAt(text, i);
        switch (MecsEastAsianWidth(cp)) {
        case eawHalfwidth:
        case eawNarrow:
            // A one-column character after a full line starts a new line.
            if (counter == lineLength) {
                out += lineFeed;
                counter = 0;
            }
            counter += 1;
            break;
        case eawFullwidth:
        case eawWide:
        case eawAmbiguous:
            // Two-column characters, Ambiguous ones included, move to a new line when they would
            // pass lineLength: with lineLength 4 and three columns used, a line feed comes first.
            if (counter + 2 > lineLength) {
                out += lineFeed;
                counter = 0;
            }
            counter += 2;
            break;
        default:
            // Other widths take no column, and a CR or LF restarts the count without inserting
            // anything.
            if (cp == U'\r' || cp == U'\n') {
                counter = 0;
            } else if (counter == lineLength) {
                out += lineFeed;
                counter = 0;
            }
            break;
        }
        // A surrogate pair is copied whole and is never split by an inserted line feed.
        out += QStringView(text).mid(i, units);
        i += units;
    }
    return out;
}

QString TUtility::WordRap(const QString& text, int lineLength, const QString& lineFeed)
{
    // Passes the whole text to WordRapSingleLine, where its own CR and LF already restart the
    // column count.
    return WordRapSingleLine(text, lineLength, lineFeed);
}
