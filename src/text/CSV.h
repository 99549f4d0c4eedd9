#pragma once

// The writing half of the comma-separated files: one row of cells turned into
// one line of text, and a file that receives rows in one code page.

#include "platform/ConfinedFolder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <sys/stat.h>
#include <utility>

// A row of cells (the same type as QStringList) and a table of rows.
using TStringDynArray = QList<QString>;
using TStringDynArrayArray = QList<TStringDynArray>;

namespace TCsvUtility {

// How cells are enclosed in double quotes (a quote inside doubled).
enum class TCellQuotation {
    // Cells holding U+0001-U+0020, '"' or ',' are quoted; a row of one empty
    // cell is written as two double quotes so that it is not an empty line.
    cqDefault,
    // Every cell, empty ones too.
    cqAll,
    // Every non-empty cell.
    cqBlank,
    // No cell, and nothing doubled.
    cqNone,
};

// One row as one line without its line break. In each cell NUL is removed,
// then CR LF and a lone CR become LF, then LF becomes linefeed (when that is
// not LF itself); the cells are joined with ",". No cells give "".
QString RowToText(const TStringDynArray& cells, const QString& linefeed, TCellQuotation cellQuotation);

// The cells joined under cqAll, cqBlank and cqNone, without cleaning.
QString CommaTextAllQuote(const QStringList& strings);
QString CommaTextBlankQuote(const QStringList& strings);
QString CommaTextNonQuote(const QStringList& strings);

// Every row through RowToText with cqDefault, each followed by CR LF.
QString CsvToText(const TStringDynArrayArray& csvData, const QString& linefeed);

// Writes cells into fileName in the system ANSI code page: the first row is a
// header, written only into a new (or empty) file. False when the file cannot
// be opened or a row cannot be written or the file cannot be closed.
bool SaveToFile(const QString& fileName, const TStringDynArrayArray& cells, const QString& returnCode, bool isNew);

} // namespace TCsvUtility

// One comma-separated output file, written a row at a time in one code
// page, each row ended with CR LF. Nothing here raises: a failure is false,
// and ErrorText() tells why.
//
// Open looks the path up once, following the user's links, and from then
// on goes through the file's folder, never through a link. The file is
// locked (flock) until Close, so a second writer is refused (IsBusy).
// Appending goes through O_APPEND, and a row that fails is cut off again. A
// new file is written under a temporary name, with the mode, owner, ACL and
// extended attributes of the file it replaces (given at Open, and again by
// Close after the last row, since writing takes some off), and renamed over
// it by Close once it reached the disk; until then an old file stays as it
// was, and after a failed row it is kept instead. Close replaces only the
// entry Open found at the name (takes only a name that was free): whatever
// another program put there during the run, or its removal, ends the run
// with the name left as it is.
class TCsvSaveFile {
public:
    // codePage: 0 the system ANSI code page (CP932), 65001 UTF-8 with its
    // mark. linefeedCode: what a line break inside a cell becomes.
    TCsvSaveFile(const QString& fileName, const QString& linefeedCode, quint16 codePage,
                 TCsvUtility::TCellQuotation cellQuotation);
    // Closes an open file, its result unseen: call Close to learn it.
    ~TCsvSaveFile();
    TCsvSaveFile(const TCsvSaveFile&) = delete;
    TCsvSaveFile& operator=(const TCsvSaveFile&) = delete;

    // isNew, or no file at the path: a new file starting with the code page's
    // mark (replacing the old one at Close). Otherwise appends to the file:
    // a file holding no row yet (empty, or only this code page's mark) stays
    // new; a file whose last byte is no line feed gets CR LF before the first
    // row; a file whose leading mark differs from this code page's (UTF-8
    // appended to a file without one, or CP932 to a file with one) is
    // refused rather than mixing two encodings. False when the file cannot be
    // opened or created, and for anything but a file where the path leads
    // (a folder, a device or a pipe is never replaced), and when another
    // writer holds the file (IsBusy), and for a new file replacing one whose
    // owner or group cannot be given to the new file (another user's file,
    // unless we are root), one with an extended attribute or ACL that cannot
    // be read or given to the new file (a security.* attribute without the
    // privilege to set it), or one with a second name (a hard link, which
    // would keep the old rows): who may read or write a user's file never
    // changes, and nothing is written. Refusals of our own (something other
    // than a file there, a link put at the name since it was looked up, a
    // circle of links, an owner, attribute or second name that cannot be
    // kept) are told in our own words in ErrorText.
    bool Open(bool isNew);
    // Whether the last Open failed because another writer holds the file.
    bool IsBusy() const { return FBusy; }
    // One row followed by CR LF, whatever LinefeedCode is.
    bool Write(const TStringDynArray& cells);
    // The rows in order; the first one only when WriteFirstLine(IsNewFile,
    // ...) says so. Stops at the first row that fails.
    bool Write(const TStringDynArrayArray& rows, bool firstLineIsRowName, bool writeRowName);
    // Text converted to the code page, bytes as they are; no line break added.
    bool Write(const QString& text);
    bool Write(const QByteArray& bytes);
    // Writes the code page's mark when the file is still empty; true when
    // there is nothing to write. For a file that was found empty by Open.
    bool WritePreamble();

    // True when firstLineIsRowName is false; otherwise writeRowName when the
    // file is new; otherwise false.
    static bool WriteFirstLine(bool fileIsNew, bool firstLineIsRowName, bool writeRowName);

    // Syncs and closes the file; a new file is first given the owner,
    // attributes and mode of the file it replaces once more, then renamed
    // over the path. False when that fails (the old file is then kept), when
    // the path no longer names what Open found there (another program
    // replaced, removed or made the file: what is there stays, and the new
    // file is removed), or when a new file was given up because a write
    // failed and an old file at the path was kept. True when nothing is open.
    bool Close();
    bool IsOpen() const { return FFile >= 0; }
    // Whether Close is to rename a new file over the path (false when
    // appending): a failed Close then leaves none of the rows written.
    bool ReplacesAtClose() const { return FFile >= 0 && FTemp.IsPending(); }

    // Copies the file to its name with the extension ".bak", replacing an
    // older copy; true when there is no file to copy.
    bool Backup();

    bool IsNewFile() const { return FIsNewFile; }
    TCsvUtility::TCellQuotation CellQuotation() const { return FCellQuotation; }
    QString GetLinefeedCode() const { return FLinefeedCode; }
    void SetLinefeedCode(const QString& linefeedCode) { FLinefeedCode = linefeedCode; }
    // Why the last operation failed: the system's reason or our own.
    QString ErrorText() const { return FErrorText; }
    // Whether text written since the last call had characters the code page
    // cannot hold (written as "?"); clears the flag.
    bool TakeLostCharacters() { return std::exchange(FLostCharacters, false); }

private:
    class TRowOutput;

    bool Fail(int error);
    bool Fail(const QString& reason);
    bool OpenNew();
    bool OpenAppend();
    // Gives the new file old's owner, group, extended attributes (its ACL
    // among them) and mode (never more than old's permission bits), in that
    // order, since a change of owner takes a capability off; false
    // (ErrorText set) when any of them cannot be kept.
    bool KeepWhoMayUse(const struct stat& old);
    bool WriteAll(const QByteArray& bytes);
    // Writes part of a row (written: what the row wrote so far), the CR LF
    // still owed before its first part; a failure cuts the file back to
    // where the row began.
    bool WriteRowBytes(const QByteArray& bytes, qint64& written);
    // Whether the name still stands for FReplaced (ErrorText set if not).
    bool NameUnchanged();
    // False, ErrorText saying that another program replaced, removed or
    // made the file at the name during the run.
    bool FailNameChanged();
    // Closes the locked file and the folder.
    void Release();
    // The tag of this path's temporary names.
    QByteArray TempTag() const;

    QString FFileName;
    int FFile = -1;
    QString FLinefeedCode;
    quint16 FCodePage;
    bool FIsNewFile = true;
    TCsvUtility::TCellQuotation FCellQuotation;
    // The folder of the file and the file's name in it.
    std::unique_ptr<TConfinedFolder> FFolder;
    QString FName;
    // The file at the path, locked while open; FFile when appending.
    int FLock = -1;
    // A file was at the path when Open made a new one.
    bool FHadFile = false;
    // The entry a new file replaces at Close: the one at the name when Open
    // looked (not Present when there was none).
    TEntryIdentity FReplaced;
    bool FBusy = false;
    // The new file, written under its temporary name until Close.
    TConfinedFile FTemp;
    // Bytes the file holds; a failed write is cut back to it.
    qint64 FSize = 0;
    // CR LF still owed before the first row appended to a file whose last
    // byte was no line feed.
    bool FNeedsLineBreak = false;
    bool FLostCharacters = false;
    bool FWriteFailed = false;
    QString FErrorText;
};
