#include "text/CSV.h"

#include "platform/Exception.h"
#include "platform/FileAttributes.h"
#include "platform/FileErrors.h"
#include "platform/SaveFile.h"
#include "text/EncodePieces.h"
#include "text/Utility.Common.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

namespace {

const QString Comma = QStringLiteral(",");
const QString Lf = QStringLiteral("\n");
const QString CrLf = QStringLiteral("\r\n");

const QString EncodingMismatch =
    QStringLiteral("既存のファイルの文字コードが出力の文字コードと異なるため、追記できません。");
const QString OldFileKept = QStringLiteral("書き込みに失敗したため、元のファイルを残しました。");
// The name no longer stands for the file the run found there, or a name
// that was free is taken: nobody chose to replace what is there now.
const QString ReplacedDuringRun = QStringLiteral(
    "エクスポート中にファイルがほかのプログラムによって置き換えられたか削除されたため、"
    "CSVファイルを書き込みませんでした。今その場所にあるものはそのまま残しています。");
const QString MadeDuringRun = QStringLiteral(
    "エクスポート中にほかのプログラムが同じ名前のファイル（またはフォルダなど）を作ったため、"
    "CSVファイルを書き込みませんでした。今その場所にあるものはそのまま残しています。");
const QString OwnerNotKept = QStringLiteral(
    "ほかのユーザー（またはグループ）のファイルのため、所有者を変えずに置き換えることができません。"
    "追記するか、別のファイルを指定してください。");
const QString SecondName = QStringLiteral(
    "ほかの名前（ハードリンク）もあるファイルのため、置き換えるとその名前には元の内容が残ります。"
    "追記するか、別のファイルを指定してください。");

// Why an attribute of the old file cannot be carried over to the new one.
QString AttributesNotKept(const TAttributeCopyFailure& failure)
{
    const QString what = failure.IsAcl()           ? QStringLiteral("アクセス制御リスト（ACL）")
                         : failure.name.isEmpty() ? QStringLiteral("拡張属性の一覧")
                                                  : QStringLiteral("拡張属性「%1」").arg(QFile::decodeName(failure.name));
    const QString how = failure.reading ? QStringLiteral("を読み取れない") : QStringLiteral("を新しいファイルに付けられない");
    return what + how + QStringLiteral("ため（%1）、だれが読み書きできるかを変えずに置き換えることができません。"
                                       "追記するか、別のファイルを指定してください。")
                            .arg(SystemErrorText(failure.error));
}

const QString LinkCircle =
    QStringLiteral("リンクが循環しているか多すぎるため、ファイルの場所を決められません。");

// Why a path was refused, in our words where the refusal is ours (a link or
// something other than a file where the file should be), else the system's.
QString RefusalText(int error)
{
    switch (error) {
    case ELOOP:
        return QStringLiteral("ファイルの場所がリンクに置き換えられたため、リンクの先には書き込みません。");
    case EISDIR:
        return QStringLiteral("ファイルではなくフォルダを指しているため、書き込めません。");
    case EINVAL:
        return QStringLiteral("通常のファイルではない（デバイスやパイプなど）ため、書き込めません。");
    default:
        return SystemErrorText(error);
    }
}

QString Quoted(QString cell)
{
    cell.replace(u'"', QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

bool NeedsQuotes(const QString& cell)
{
    for (QChar c : cell) {
        const char16_t u = c.unicode();
        if ((u >= 0x0001 && u <= 0x0020) || u == u'"' || u == u',')
            return true;
    }
    return false;
}

QString CleanCell(QString cell, const QString& linefeed)
{
    cell.remove(QChar(u'\0'));
    cell.replace(CrLf, Lf);
    cell.replace(u'\r', u'\n');
    if (linefeed != Lf)
        cell.replace(Lf, linefeed);
    return cell;
}

QString DefaultQuote(const QStringList& cells)
{
    if (cells.size() == 1 && cells.first().isEmpty())
        return QStringLiteral("\"\"");
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += u',';
        line += NeedsQuotes(cells[i]) ? Quoted(cells[i]) : cells[i];
    }
    return line;
}

QByteArray Preamble(quint16 codePage)
{
    try {
        return TCodePage::GetPreamble(codePage);
    } catch (const Exception&) {
        return QByteArray();
    }
}

// The byte-order mark a file starts with, "" for none.
QByteArray LeadingMark(const QByteArray& head)
{
    for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (head.startsWith(mark))
            return QByteArray(mark);
    }
    return QByteArray();
}

QString BackupName(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > slash ? fileName.left(dot) : fileName) + QStringLiteral(".bak");
}

bool EntryExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

namespace TCsvUtility {

QString CommaTextAllQuote(const QStringList& strings)
{
    QStringList quoted;
    quoted.reserve(strings.size());
    for (const QString& s : strings)
        quoted.append(Quoted(s));
    return quoted.join(Comma);
}

QString CommaTextBlankQuote(const QStringList& strings)
{
    QStringList quoted;
    quoted.reserve(strings.size());
    for (const QString& s : strings)
        quoted.append(s.isEmpty() ? s : Quoted(s));
    return quoted.join(Comma);
}

QString CommaTextNonQuote(const QStringList& strings)
{
    return strings.join(Comma);
}

QString RowToText(const TStringDynArray& cells, const QString& linefeed, TCellQuotation cellQuotation)
{
    if (cells.isEmpty())
        return QString();
    QStringList cleaned;
    cleaned.reserve(cells.size());
    for (const QString& cell : cells)
        cleaned.append(CleanCell(cell, linefeed));
    switch (cellQuotation) {
    case TCellQuotation::cqAll:
        return CommaTextAllQuote(cleaned);
    case TCellQuotation::cqBlank:
        return CommaTextBlankQuote(cleaned);
    case TCellQuotation::cqNone:
        return CommaTextNonQuote(cleaned);
    case TCellQuotation::cqDefault:
        break;
    }
    return DefaultQuote(cleaned);
}

QString CsvToText(const TStringDynArrayArray& csvData, const QString& linefeed)
{
    QString text;
    for (const TStringDynArray& row : csvData) {
        text += RowToText(row, linefeed, TCellQuotation::cqDefault);
        text += CrLf;
    }
    return text;
}

bool SaveToFile(const QString& fileName, const TStringDynArrayArray& cells, const QString& returnCode, bool isNew)
{
    TCsvSaveFile file(fileName, returnCode, 0, TCellQuotation::cqDefault);
    const bool written = file.Open(isNew) && file.Write(cells, true, true);
    return file.Close() && written;
}

} // namespace TCsvUtility

TCsvSaveFile::TCsvSaveFile(const QString& fileName, const QString& linefeedCode, quint16 codePage,
                           TCsvUtility::TCellQuotation cellQuotation)
    : FFileName(fileName), FLinefeedCode(linefeedCode), FCodePage(codePage), FCellQuotation(cellQuotation)
{
}

TCsvSaveFile::~TCsvSaveFile()
{
    Close();
}

bool TCsvSaveFile::Fail(int error)
{
    return Fail(SystemErrorText(error));
}

bool TCsvSaveFile::Fail(const QString& reason)
{
    FErrorText = reason;
    return false;
}

bool TCsvSaveFile::Open(bool isNew)
{
    Close();
    FIsNewFile = true;
    FSize = 0;
    FNeedsLineBreak = false;
    FWriteFailed = false;
    FBusy = false;
    FErrorText.clear();
    if (FFileName.isEmpty())
        return Fail(ENOENT);
    // The path is looked up once, now, following the user's links as any
    // program follows a path typed to it; from here on everything goes
    // through the folder it leads to, opened once, and never through a link.
    QString folder;
    if (const int error = ResolveTypedPath(FFileName, folder, FName))
        return Fail(error == ELOOP ? LinkCircle : RefusalText(error));
    FFolder = std::make_unique<TConfinedFolder>(folder, TConfinedFolder::TRoot::MustExist);
    if (!FFolder->Valid()) {
        const int error = FFolder->ErrorCode();
        FFolder.reset();
        return Fail(error);
    }
    FLock = FFolder->OpenLockedFile(FName);
    // A link put at the name since it was looked up is never written
    // through: a new file takes its place, as it takes a file's; appending
    // to it is refused.
    if (FLock < 0 && errno != ENOENT && !(isNew && errno == ELOOP)) {
        const int error = errno;
        FFolder.reset();
        FBusy = error == EWOULDBLOCK;
        return Fail(RefusalText(error));
    }
    FHadFile = FLock >= 0 || errno == ELOOP;
    if (isNew || !FHadFile)
        return OpenNew();
    return OpenAppend();
}

QByteArray TCsvSaveFile::TempTag() const
{
    // FNV-1a over the name: the temporary names of one file, told apart from
    // those of other files in the folder.
    quint32 hash = 2166136261u;
    for (const char c : FName.toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return QByteArray::number(hash, 16).rightJustified(8, '0');
}

void TCsvSaveFile::Release()
{
    if (FLock >= 0)
        ::close(FLock);
    FLock = -1;
    FFolder.reset();
}

bool TCsvSaveFile::OpenNew()
{
    // The file it replaces says who may read and write the new one.
    struct stat old;
    const bool keepsFile = FLock >= 0;
    if (keepsFile && ::fstat(FLock, &old) != 0) {
        const int error = errno;
        Release();
        return Fail(error);
    }
    // Renamed over one name of a file with several, the rows would reach
    // that name only; the others would keep the old rows without a word.
    if (keepsFile && old.st_nlink > 1) {
        Release();
        return Fail(SecondName);
    }
    // What the new file is to replace at Close, and nothing else: the file
    // found, a link found in its place, or no entry at all.
    FReplaced = {};
    if (keepsFile)
        FReplaced = TEntryIdentity::Of(old);
    else if (const int error = FHadFile ? FFolder->EntryIdentity(FName, FReplaced) : 0) {
        Release();
        return Fail(error);
    }
    // Created no wider than the old file (umask applied), then given its
    // mode exactly, before a byte of mail is in it.
    const int mode = keepsFile ? int(old.st_mode & 0777) : 0666;
    // A missing file has no name to lock yet: the new one is locked under its
    // temporary name, which is what a second writer finds (and the next run
    // removes when a killed writer left it).
    int error = FTemp.Open(*FFolder, {}, false, mode, TempTag());
    if (error == 0)
        error = FTemp.Lock();
    if (error == 0)
        error = FFolder->ClaimTemporaries(TempTag(), &FTemp);
    if (error == 0 && keepsFile && !KeepWhoMayUse(old)) {
        FTemp.Discard();
        Release();
        return false;
    }
    if (error != 0) {
        FTemp.Discard();
        Release();
        FBusy = error == EWOULDBLOCK;
        return Fail(error);
    }
    FFile = FTemp.Handle();
    if (!WriteAll(Preamble(FCodePage))) {
        const QString reason = FErrorText;
        FTemp.Discard();
        FFile = -1;
        Release();
        return Fail(reason);
    }
    return true;
}

bool TCsvSaveFile::KeepWhoMayUse(const struct stat& old)
{
    struct stat made;
    if (::fstat(FTemp.Handle(), &made) != 0)
        return Fail(errno);
    // Another user's file (or one of a group we are not in) cannot be given
    // to its owner again unless we are root; replaced, it would become ours
    // (its owner could no longer write it), and in a sticky folder the rename
    // would fail after the whole run. Refused at Open, before any mail.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && ::fchown(FTemp.Handle(), old.st_uid, old.st_gid) != 0)
        return Fail(OwnerNotKept);
    // After the owner (a change of owner drops some attributes) and before
    // the mode, which setting or removing the ACL changes.
    if (const TAttributeCopyFailure failure = CopyExtendedAttributes(FLock, FTemp.Handle()))
        return Fail(AttributesNotKept(failure));
    if (::fchmod(FTemp.Handle(), old.st_mode & 0777) != 0)
        return Fail(errno);
    return true;
}

bool TCsvSaveFile::OpenAppend()
{
    // The lock of the file says no writer of it is at work: temporary files
    // of its name were left by one that was killed.
    FFolder->ClaimTemporaries(TempTag(), nullptr);
    FFile = FLock;
    const auto refuse = [this](auto reason) {
        FFile = -1;
        Release();
        return Fail(reason);
    };
    struct stat info;
    if (::fstat(FFile, &info) != 0)
        return refuse(errno);
    FSize = info.st_size;
    char head[3] = {};
    const ssize_t headSize = ::pread(FFile, head, sizeof head, 0);
    char last = '\n';
    if (headSize < 0 || (FSize > 0 && ::pread(FFile, &last, 1, FSize - 1) != 1))
        return refuse(errno);
    const QByteArray start(head, qsizetype(headSize));
    const QByteArray own = Preamble(FCodePage);
    // A file holding nothing but our own mark has no row yet.
    if (FSize == 0 || (!own.isEmpty() && start == own && FSize == own.size()))
        FIsNewFile = true;
    else if (LeadingMark(start) != own)
        return refuse(EncodingMismatch);
    else
        FIsNewFile = false;
    FNeedsLineBreak = !FIsNewFile && last != '\n';
    return true;
}

bool TCsvSaveFile::WriteRowBytes(const QByteArray& bytes, qint64& written)
{
    if (bytes.isEmpty())
        return true;
    const QByteArray data = FNeedsLineBreak && written == 0 ? CrLf.toLatin1() + bytes : bytes;
    if (const int error = WriteAllBytes(FFile, data)) {
        // Half a row would glue itself to the next one: cut it off. A file
        // that cannot be cut back is left as it is.
        // (Rows are appended through O_APPEND; the seek is for a new file.)
        if (::ftruncate(FFile, FSize) == 0)
            ::lseek(FFile, FSize, SEEK_SET);
        FWriteFailed = true;
        return Fail(error);
    }
    written += data.size();
    return true;
}

bool TCsvSaveFile::WriteAll(const QByteArray& bytes)
{
    if (FFile < 0)
        return Fail(EBADF);
    qint64 written = 0;
    if (!WriteRowBytes(bytes, written))
        return false;
    if (written != 0) {
        FSize += written;
        FNeedsLineBreak = false;
    }
    return true;
}

// One row on its way into the file, held a piece at a time: its text
// cleaned and quoted but not encoded yet, its bytes encoded but not written
// yet, and how many bytes of it the file holds already.
class TCsvSaveFile::TRowOutput {
public:
    explicit TRowOutput(TCsvSaveFile& file) : FFile(file) {}

    // Text that is not the end of a piece (quotes, commas): only gathered.
    void Add(QStringView text) { FText += text; }
    // A cell, quoted when it needs it, its pieces cleaned one by one.
    bool AddCell(const QString& cell);
    // Encodes and writes the rest; the row is then all in the file.
    bool Finish();

private:
    // Blocks of about this many bytes are written as they fill.
    static constexpr qsizetype kBlockBytes = 1024 * 1024;

    // After a piece, where the text may be encoded apart from what follows.
    bool PieceAdded();
    void Encode();

    TCsvSaveFile& FFile;
    QString FText;
    QByteArray FBytes;
    qint64 FWritten = 0;
    bool FLost = false;
};

bool TCsvSaveFile::TRowOutput::AddCell(const QString& cell)
{
    // Cleaning keeps a cell's controls controls and drops only NULs, which
    // ask for no quotes.
    const bool quoted = NeedsQuotes(cell);
    if (quoted)
        Add(u"\"");
    const bool failed = EncodePieces::ForEach(cell, [&](QStringView piece) {
        QString clean = CleanCell(piece.toString(), FFile.FLinefeedCode);
        if (quoted)
            clean.replace(u'"', QStringLiteral("\"\""));
        Add(clean);
        return !PieceAdded();
    });
    if (quoted)
        Add(u"\"");
    return !failed;
}

void TCsvSaveFile::TRowOutput::Encode()
{
    bool lost = false;
    FBytes += TStringUtils::UnicodeToAnsi(FText, FFile.FCodePage, &lost);
    FLost = FLost || lost;
    FText.truncate(0);
}

bool TCsvSaveFile::TRowOutput::PieceAdded()
{
    if (FText.size() >= EncodePieces::PieceUnits)
        Encode();
    if (FBytes.size() < kBlockBytes)
        return true;
    const bool written = FFile.WriteRowBytes(FBytes, FWritten);
    FBytes.truncate(0);
    return written;
}

bool TCsvSaveFile::TRowOutput::Finish()
{
    Encode();
    if (!FFile.WriteRowBytes(FBytes, FWritten))
        return false;
    FFile.FSize += FWritten;
    FFile.FNeedsLineBreak = false;
    FFile.FLostCharacters = FFile.FLostCharacters || FLost;
    return true;
}

bool TCsvSaveFile::Write(const TStringDynArray& cells)
{
    // A cell can hold a whole mail's body: the row is cleaned, quoted and
    // encoded a piece at a time (what RowToText and the conversion give for
    // the row at once), and written in blocks, instead of being held as a
    // cleaned copy, a quoted copy, a row and its bytes. A row too small for
    // a piece is still encoded and written at once.
    if (FCellQuotation != TCsvUtility::TCellQuotation::cqDefault || cells.size() == 1
        || (FLinefeedCode != Lf && FLinefeedCode != CrLf))
        return Write(TCsvUtility::RowToText(cells, FLinefeedCode, FCellQuotation) + CrLf);
    if (FFile < 0)
        return Fail(EBADF);
    TRowOutput row(*this);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            row.Add(Comma);
        if (!row.AddCell(cells[i]))
            return false;
    }
    row.Add(CrLf);
    return row.Finish();
}

bool TCsvSaveFile::Write(const TStringDynArrayArray& rows, bool firstLineIsRowName, bool writeRowName)
{
    const qsizetype first = WriteFirstLine(FIsNewFile, firstLineIsRowName, writeRowName) ? 0 : 1;
    for (qsizetype i = first; i < rows.size(); ++i) {
        if (!Write(rows[i]))
            return false;
    }
    return true;
}

bool TCsvSaveFile::Write(const QString& text)
{
    bool lost = false;
    const QByteArray bytes = TStringUtils::UnicodeToAnsi(text, FCodePage, &lost);
    FLostCharacters = FLostCharacters || lost;
    return WriteAll(bytes);
}

bool TCsvSaveFile::Write(const QByteArray& bytes)
{
    return WriteAll(bytes);
}

bool TCsvSaveFile::WritePreamble()
{
    if (FFile < 0)
        return Fail(EBADF);
    return FSize != 0 || WriteAll(Preamble(FCodePage));
}

bool TCsvSaveFile::WriteFirstLine(bool fileIsNew, bool firstLineIsRowName, bool writeRowName)
{
    if (!firstLineIsRowName)
        return true;
    return fileIsNew && writeRowName;
}

bool TCsvSaveFile::Close()
{
    if (FFile < 0)
        return true;
    if (!FTemp.IsPending()) {
        // Appending: FFile is the locked file itself.
        const int error = WriteSyncAndClose(FFile, {}, true);
        FFile = -1;
        FLock = -1;
        Release();
        return error == 0 || Fail(error);
    }
    FFile = -1;
    // Another program may have saved its own file at the name during the
    // run, moved one there or removed the file: nobody chose to replace
    // that. It stays, the new file goes, and the old file's owner and
    // attributes are taken only while it is still the one to replace.
    // (CommitOpenOver checks once more as it takes the name.)
    if (!NameUnchanged()) {
        FTemp.Discard();
        Release();
        return false;
    }
    // Writing takes attributes off a file (Linux drops security.capability
    // at the first write): what the old file carries, given to the new one
    // at Open so that one that cannot be kept refuses the run before any
    // mail, is given to it again now that its last byte is written, and
    // synced with it. (A run that failed keeps the old file anyway.)
    if (FLock >= 0 && !FWriteFailed) {
        struct stat old;
        const bool kept = ::fstat(FLock, &old) == 0 ? KeepWhoMayUse(old) : Fail(errno);
        if (!kept) {
            FTemp.Discard();
            Release();
            return false;
        }
    }
    int error = ::fsync(FTemp.Handle()) == 0 ? 0 : errno;
    // After a failed row an old file is worth more than the rows of this run;
    // without one, the rows that were written are kept.
    if (error == 0 && FWriteFailed && FHadFile) {
        FTemp.Discard();
        Release();
        return Fail(OldFileKept);
    }
    if (error == 0)
        error = FTemp.CommitOpenOver(FName, FReplaced);
    FTemp.Discard();
    Release();
    if (error == EEXIST || (error == ENOENT && FReplaced.Present))
        return FailNameChanged();
    return error == 0 || Fail(error);
}

bool TCsvSaveFile::NameUnchanged()
{
    TEntryIdentity now;
    if (const int error = FFolder->EntryIdentity(FName, now))
        return Fail(error);
    return now == FReplaced || FailNameChanged();
}

bool TCsvSaveFile::FailNameChanged()
{
    return Fail(FReplaced.Present ? ReplacedDuringRun : MadeDuringRun);
}

bool TCsvSaveFile::Backup()
{
    if (!QFileInfo(FFileName).isFile())
        return true;
    const QString backup = BackupName(FFileName);
    if (EntryExists(backup) && !QFile::remove(backup))
        return false;
    return QFile::copy(FFileName, backup);
}
