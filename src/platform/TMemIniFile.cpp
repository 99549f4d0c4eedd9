/*
 * Reads an INI file once into memory, keeps its sections and keys there and writes the whole text
 * back through TSaveFile. The constructor picks the encoding from a byte-order mark or from valid
 * non-ASCII UTF-8, decodes the bytes, splits them into lines and hands those to SetStrings.
 * Sections sit in FSections, with FSectionIndex mapping each case-folded name to its position;
 * each section's Keys maps folded key names into its Entries. Lines without "=" stay as entries
 * with HasValue false, so they are written back but never read. Erasing shifts positions, so each
 * erase rebuilds the matching index.
 */
#include "platform/TMemIniFile.h"

#include "platform/CodePageConverter.h"
#include "platform/FileErrors.h"
#include "platform/SaveFile.h"
#include "platform/IntegerText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>

namespace {

constexpr quint16 CodePageAnsi = 932;
constexpr quint16 CodePageUtf8 = 65001;
constexpr quint16 CodePageUtf16LE = 1200;
constexpr quint16 CodePageUtf16BE = 1201;

const QByteArray BomUtf8("\xEF\xBB\xBF", 3);
const QByteArray BomUtf16LE("\xFF\xFE", 2);
const QByteArray BomUtf16BE("\xFE\xFF", 2);

// Both UTF-8 kinds share code page 65001; Ansi, and any value outside the enumerators, gives 932.
quint16 CodePageOf(TMemIniFile::TEncoding encoding)
{
    switch (encoding) {
    case TMemIniFile::TEncoding::Utf8:
    case TMemIniFile::TEncoding::Utf8WithoutMark:
        return CodePageUtf8;
    case TMemIniFile::TEncoding::Utf16LE:
        return CodePageUtf16LE;
    case TMemIniFile::TEncoding::Utf16BE:
        return CodePageUtf16BE;
    case TMemIniFile::TEncoding::Ansi:
        break;
    }
    return CodePageAnsi;
}

// Utf8WithoutMark yields no mark, so a file read without one is saved without one.
QByteArray BomOf(TMemIniFile::TEncoding encoding)
{
    switch (encoding) {
    case TMemIniFile::TEncoding::Utf8:
        return BomUtf8;
    case TMemIniFile::TEncoding::Utf16LE:
        return BomUtf16LE;
    case TMemIniFile::TEncoding::Utf16BE:
        return BomUtf16BE;
    case TMemIniFile::TEncoding::Ansi:
    case TMemIniFile::TEncoding::Utf8WithoutMark:
        break;
    }
    return QByteArray();
}

// No converter means empty text, which SetStrings reads as an empty file.
QString Decode(quint16 codePage, QByteArrayView bytes)
{
    Platform::TCodePageConverter* converter = Platform::TCodePageConverter::For(codePage);
    return converter ? converter->Decode(bytes) : QString();
}

// Names are matched as QString::compare with Qt::CaseInsensitive matches
// them: each code point case-folded on its own.
QString Folded(const QString& name)
{
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        // A surrogate pair is folded as one code point, so a letter beyond U+FFFF compares
        // case-insensitively; a lone surrogate is folded on its own.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded += QChar(QChar::highSurrogate(f));
            folded += QChar(QChar::lowSurrogate(f));
        } else {
            folded += QChar(char16_t(f));
        }
    }
    return folded;
}

// The run-time library's Trim: characters up to U+0020 off both ends.
QString TrimControls(const QString& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    // Example: " \tkey = v\r" becomes "key = v"; inner blanks stay.
    while (from < to && s[from].unicode() <= 0x20)
        ++from;
    while (to > from && s[to - 1].unicode() <= 0x20)
        --to;
    return s.mid(from, to - from);
}

// Lines split at CR LF, CR or LF, as a string list takes a file's text.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // A CR followed by LF is one break: "a\r\nb\rc\n" gives "a", "b", "c", while "a\n\nb"
        // keeps an empty middle line; a final break adds no empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool IsNonAsciiUtf8(QByteArrayView bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    // Pure ASCII reads alike in CP932 and UTF-8, so it is not counted as UTF-8.
    if (ascii)
        return false;
    bool invalid = false;
    Platform::TCodePageConverter::For(CodePageUtf8)->Decode(bytes, &invalid);
    // Only bytes that decode with no invalid sequence count as UTF-8; a single invalid sequence
    // makes this false.
    return !invalid;
}

} // namespace

TMemIniFile::TMemIniFile(const QString& fileName, qint64 maxSize)
    : FFileName(fileName)
{
    // Opened without waiting, then checked through the descriptor: a FIFO
    // in the file's place is refused instead of blocking until a writer
    // comes, and nothing can be swapped in between the check and the read.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is no error: the object starts empty, and the first save creates the
        // file.
        if (errno == ENOENT)
            return;
        RaiseFileOpenError(fileName, SystemErrorText(errno));
    }
    QFile file;
    // Until this open succeeds, QFile does not own fd, so it is closed here by hand; after it, a
    // raise closes fd through the QFile.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        RaiseFileOpenError(fileName, file.errorString());
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        RaiseNotAFileError(fileName);
    // The size comes from the same descriptor before anything is read, so a file over maxSize is
    // never loaded.
    if (st.st_size > maxSize)
        RaiseFileTooLargeError(fileName, maxSize);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseFileReadError(fileName, file.errorString());

    qsizetype bomSize = 0;
    if (bytes.startsWith(BomUtf8)) {
        FEncoding = TEncoding::Utf8;
        bomSize = BomUtf8.size();
    } else if (bytes.startsWith(BomUtf16LE)) {
        FEncoding = TEncoding::Utf16LE;
        bomSize = BomUtf16LE.size();
    } else if (bytes.startsWith(BomUtf16BE)) {
        FEncoding = TEncoding::Utf16BE;
        bomSize = BomUtf16BE.size();
    } else if (IsNonAsciiUtf8(bytes)) {
        // Read as CP932, such a file would be written back as UTF-8 of the
        // garbled text on the next save, destroying every non-ASCII value.
        FEncoding = TEncoding::Utf8WithoutMark;
    }
    // The mark's bytes are cut off before decoding, so the mark never reaches the first line.
    SetStrings(SplitLines(Decode(CodePageOf(FEncoding), QByteArrayView(bytes).sliced(bomSize))));
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) const
{
    const auto it = FSectionIndex.constFind(Folded(section));
    return it == FSectionIndex.constEnd() ? nullptr : &FSections[size_t(*it)];
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section)
{
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

TMemIniFile::TSection& TMemIniFile::AddSection(const QString& section)
{
    // An existing section is returned, keeping the spelling it was first given.
    if (TSection* found = FindSection(section))
        return *found;
    FSectionIndex.insert(Folded(section), qsizetype(FSections.size()));
    FSections.push_back(TSection{section, {}, {}});
    return FSections.back();
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const QString& section, const QString& ident) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    const auto it = s->Keys.constFind(Folded(ident));
    return it == s->Keys.constEnd() ? nullptr : &s->Entries[size_t(*it)];
}

TMemIniFile::TEntry* TMemIniFile::FindEntry(TSection& section, const QString& ident)
{
    const auto it = section.Keys.constFind(Folded(ident));
    return it == section.Keys.constEnd() ? nullptr : &section.Entries[size_t(*it)];
}

void TMemIniFile::IndexKeys(TSection& section)
{
    section.Keys.clear();
    // Rebuilt from scratch after an erase, since every later entry moved down by one; valueless
    // lines get no index.
    for (qsizetype i = 0; i < qsizetype(section.Entries.size()); ++i) {
        const TEntry& e = section.Entries[size_t(i)];
        // The first of keys equal but for case is the one read and written.
        if (e.HasValue) {
            const QString key = Folded(e.Name);
            if (!section.Keys.contains(key))
                section.Keys.insert(key, i);
        }
    }
}

void TMemIniFile::IndexSections()
{
    FSectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(FSections.size()); ++i)
        FSectionIndex.insert(Folded(FSections[size_t(i)].Name), i);
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const TEntry* e = FindEntry(section, ident);
    return e ? e->Value : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    TSection& s = AddSection(section);
    // An existing key keeps its first spelling; only the value changes.
    if (TEntry* e = FindEntry(s, ident)) {
        e->Value = value;
        return;
    }
    // A new key goes to the end of its section, indexed under its folded name.
    s.Keys.insert(Folded(ident), qsizetype(s.Entries.size()));
    s.Entries.push_back(TEntry{ident, value, true});
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    int value = 0;
    // A missing key reads as empty text, which ParseInteger rejects, so both missing and
    // non-numeric values give defaultValue.
    return ParseInteger(ReadString(section, ident, QString()), &value) ? value : defaultValue;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // Any nonzero integer is true, so "2" reads as true; text such as "true" is no integer and
    // gives defaultValue.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

TDateTime TMemIniFile::ReadDate(const QString& section, const QString& ident, TDateTime defaultValue) const
{
    const QString text = ReadString(section, ident, QString());
    // A date alone: the short date format has no time part.
    TDateTime value;
    // Text holding a time (any ':') is refused whole; otherwise only the date part of the parsed
    // value is returned.
    if (text.contains(u':') || !TryParseGeneralDateTime(text, value))
        return defaultValue;
    return value.DatePart();
}

void TMemIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, FormatDateTime(QStringLiteral("yyyy/mm/dd"), value));
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return FindEntry(section, ident) != nullptr;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
    QStringList names;
    if (const TSection* s = FindSection(section)) {
        // Only keys with a value, in file order; a key repeated under another case is listed
        // again.
        for (const TEntry& e : s->Entries) {
            if (e.HasValue)
                names.append(e.Name);
        }
    }
    return names;
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection& s : FSections)
        names.append(s.Name);
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    if (const TSection* s = FindSection(section)) {
        for (const TEntry& e : s->Entries)
            lines.append(e.HasValue ? e.Name + u'=' + e.Value : e.Name);
    }
    return lines;
}

void TMemIniFile::EraseSection(const QString& section)
{
    const auto it = FSectionIndex.constFind(Folded(section));
    if (it == FSectionIndex.constEnd())
        return;
    // Every section after the erased one moves down, so the whole index is rebuilt.
    FSections.erase(FSections.begin() + *it);
    IndexSections();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    const auto it = s->Keys.constFind(Folded(ident));
    if (it == s->Keys.constEnd())
        return;
    // With "A" and a later "a" in one section, deleting removes the first; IndexKeys then indexes
    // "a", so the key still reads.
    s->Entries.erase(s->Entries.begin() + *it);
    IndexKeys(*s);
}

void TMemIniFile::Clear()
{
    FSections.clear();
    FSectionIndex.clear();
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList lines;
    for (const TSection& s : FSections) {
        lines.append(u'[' + s.Name + u']');
        for (const TEntry& e : s.Entries)
            lines.append(e.HasValue ? e.Name + u'=' + e.Value : e.Name);
        // Each section, the last one included, ends with an empty line.
        lines.append(QString());
    }
    return lines;
}

void TMemIniFile::SetStrings(const QStringList& lines)
{
    Clear();
    TSection* current = nullptr;
    for (const QString& raw : lines) {
        // Blank and ';' lines are skipped, so they are lost on the next save.
        const QString line = TrimControls(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A header is trimmed inside its brackets: "[ Mail ]" names section "Mail".
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A section named twice is one section: its keys stay readable.
            current = &AddSection(TrimControls(line.mid(1, line.size() - 2)));
            continue;
        }
        // Keys before the first header belong to no section and are dropped.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            // Kept with its whole trimmed text as Name, so GetStrings writes it back unchanged.
            current->Entries.push_back(TEntry{line, QString(), false});
            continue;
        }
        const QString name = TrimControls(line.left(eq));
        const QString key = Folded(name);
        // The same rule as in IndexKeys, applied line by line; the later duplicates stay in
        // Entries and are saved.
        if (!current->Keys.contains(key))
            current->Keys.insert(key, qsizetype(current->Entries.size()));
        // Name and value are trimmed apart: "Key = v " gives "Key" and "v"; only the first '='
        // splits, so a value may hold more.
        current->Entries.push_back(TEntry{name, TrimControls(line.mid(eq + 1)), true});
    }
}

// Joins the lines with CR LF and encodes them in the encoding found on reading, unless the Ansi
// test below chooses UTF-8.
void TMemIniFile::UpdateFile() const
{
    QString text;
    for (const QString& line : GetStrings()) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    // FEncoding is not changed, since this method is const, so every save of Ansi text repeats the
    // round-trip test.
    TEncoding encoding = FEncoding;
    QByteArray body;
    if (encoding == TEncoding::Ansi) {
        // CP932 only when the text comes back exactly: a path or keyword in a
        // script CP932 lacks (or a character it maps one way, such as U+301C)
        // goes to UTF-8 with a byte-order mark, which this reader accepts.
        Platform::TCodePageConverter* ansi = Platform::TCodePageConverter::For(CodePageAnsi);
        bool unmappable = false;
        body = ansi->Encode(text, &unmappable);
        // Decoding the encoded bytes back and comparing catches characters that encode without
        // error but do not come back the same.
        if (unmappable || ansi->Decode(body) != text)
            encoding = TEncoding::Utf8;
    }
    if (encoding != TEncoding::Ansi)
        body = Platform::TCodePageConverter::For(CodePageOf(encoding))->Encode(text);

    // A failure in any of these steps raises, and TSaveFile keeps the old file.
    TSaveFile file(FFileName);
    file.Write(BomOf(encoding));
    file.Write(body);
    file.Commit();
}
