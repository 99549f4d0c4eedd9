#pragma once

#include "platform/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

// An ini file held in memory, as the Windows run-time library's in-memory ini
// file behaves: the whole file is read at construction, changed in memory and
// written back whole by UpdateFile. Sections and keys keep the order of the
// file (new ones are appended) and are matched without regard to case.
//
// Reading: lines are split at CR LF, CR or LF and trimmed (characters up to
// U+0020); blank lines, lines beginning with ";" and lines before the first
// section are skipped; "key = value" is kept as "key=value" with both trimmed;
// a line without "=" is kept as written and written back, but names no key.
// A UTF-8, UTF-16LE or UTF-16BE byte-order mark chooses that encoding.
// Without a mark, valid UTF-8 holding non-ASCII text is UTF-8 (as Linux
// editors and Thunderbird write), anything else CP932 (the system ANSI code
// page).
//
// Writing: "[section]", one line per key, an empty line after each section,
// CR LF line ends, in the encoding read (with its byte-order mark, or
// without one when it was read without one). Text that
// CP932 cannot hold exactly (a Linux path in any script) is written as UTF-8
// with a byte-order mark instead, never with "?" in its place. The file is
// replaced through QSaveFile, so a crash or a full disk never leaves half a
// file.
class TMemIniFile {
public:
    // Utf8WithoutMark: a file read as UTF-8 without a byte-order mark.
    enum class TEncoding { Ansi, Utf8, Utf16LE, Utf16BE, Utf8WithoutMark };

    // Reads fileName when it exists; a missing file gives an empty ini.
    // Raises Exception when the file exists but cannot be read, when it is
    // no regular file (a FIFO would block, a device stream forever), and
    // when it is larger than maxSize bytes; nothing is read then.
    explicit TMemIniFile(const QString& fileName, qint64 maxSize = std::numeric_limits<qint64>::max());

    const QString& FileName() const { return FFileName; }
    // The encoding the file was read in (Ansi for a new file); UpdateFile
    // writes in it unless the text needs UTF-8.
    TEncoding Encoding() const { return FEncoding; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal, or hexadecimal after "$", "0x" or "0X" (a sign may come first);
    // anything else, or a number outside 32 bits, gives defaultValue.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    // ReadInteger(..., defaultValue ? 1 : 0) != 0; written as "1" or "0".
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // The date part in the Japanese short date form "yyyy/mm/dd" (a two-digit
    // year is read too); a value that is no such date gives defaultValue.
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime defaultValue) const;
    void WriteDate(const QString& section, const QString& ident, TDateTime value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // The key names of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // The lines of a section as written ("key=value").
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Forgets every section.
    void Clear();

    // The file's text as UpdateFile writes it, one list item per line.
    QStringList GetStrings() const;
    // Replaces the content by the lines given, read as a file's lines are.
    void SetStrings(const QStringList& lines);

    // Writes the whole ini to FileName(). Raises Exception when the file
    // cannot be written; the old file is then left as it was.
    void UpdateFile() const;

private:
    struct TEntry {
        QString Name;   // the key, or the whole line when it has no "="
        QString Value;
        bool HasValue;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        // Case-folded key -> its first entry with a value, so that a file of
        // thousands of keys (a project at its target limit) is not read and
        // written in quadratic time.
        QHash<QString, qsizetype> Keys;
    };

    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    TSection& AddSection(const QString& section);
    const TEntry* FindEntry(const QString& section, const QString& ident) const;
    TEntry* FindEntry(TSection& section, const QString& ident);
    static void IndexKeys(TSection& section);
    void IndexSections();

    QString FFileName;
    TEncoding FEncoding = TEncoding::Ansi;
    std::vector<TSection> FSections;
    // Case-folded section name -> its index in FSections.
    QHash<QString, qsizetype> FSectionIndex;
};
