#include "text/CSV.h"

#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "platform/SaveFile.h"
#include "text/Utility.Common.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

// Names tried for the file written beside the path before giving up.
constexpr int MaxTempAttempts = 100;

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
    FErrorText.clear();
    if (FFileName.isEmpty())
        return Fail(ENOENT);
    if (isNew || !QFileInfo(FFileName).isFile())
        return OpenNew();
    return OpenAppend();
}

bool TCsvSaveFile::OpenNew()
{
    // Only a file is replaced: a folder, a device or a pipe at the path is
    // refused, never renamed over.
    struct stat info;
    if (::stat(QFile::encodeName(FFileName).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return Fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    const QString folder = FFileName.left(FFileName.lastIndexOf(u'/') + 1);
    int error = EEXIST;
    for (int attempt = 0; attempt < MaxTempAttempts && error == EEXIST; ++attempt) {
        const QString name = folder + QStringLiteral(".qv")
            + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".csv.tmp");
        do {
            FFile = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666);
        } while (FFile < 0 && errno == EINTR);
        if (FFile >= 0) {
            FTempName = name;
            break;
        }
        error = errno;
    }
    if (FFile < 0)
        return Fail(error);
    if (!WriteAll(Preamble(FCodePage))) {
        const QString reason = FErrorText;
        ::close(FFile);
        FFile = -1;
        ::unlink(QFile::encodeName(FTempName).constData());
        FTempName.clear();
        return Fail(reason);
    }
    return true;
}

bool TCsvSaveFile::OpenAppend()
{
    do {
        FFile = ::open(QFile::encodeName(FFileName).constData(), O_RDWR | O_CLOEXEC);
    } while (FFile < 0 && errno == EINTR);
    if (FFile < 0)
        return Fail(errno);
    const auto refuse = [this](auto reason) {
        ::close(FFile);
        FFile = -1;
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
    if (::lseek(FFile, FSize, SEEK_SET) < 0)
        return refuse(errno);
    return true;
}

bool TCsvSaveFile::WriteAll(const QByteArray& bytes)
{
    if (FFile < 0)
        return Fail(EBADF);
    if (bytes.isEmpty())
        return true;
    const QByteArray data = FNeedsLineBreak ? CrLf.toLatin1() + bytes : bytes;
    if (const int error = WriteAllBytes(FFile, data)) {
        // Half a row would glue itself to the next one: cut it off. A file
        // that cannot be cut back is left as it is.
        if (::ftruncate(FFile, FSize) == 0)
            ::lseek(FFile, FSize, SEEK_SET);
        FWriteFailed = true;
        return Fail(error);
    }
    FSize += data.size();
    FNeedsLineBreak = false;
    return true;
}

bool TCsvSaveFile::Write(const TStringDynArray& cells)
{
    return Write(TCsvUtility::RowToText(cells, FLinefeedCode, FCellQuotation) + CrLf);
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
    int error = WriteSyncAndClose(FFile, {}, true);
    FFile = -1;
    if (FTempName.isEmpty())
        return error == 0 || Fail(error);

    const QByteArray tempName = QFile::encodeName(FTempName);
    FTempName.clear();
    // After a failed row an old file is worth more than the rows of this run;
    // without one, the rows that were written are kept.
    if (error == 0 && FWriteFailed && EntryExists(FFileName)) {
        ::unlink(tempName.constData());
        return Fail(OldFileKept);
    }
    if (error == 0 && ::rename(tempName.constData(), QFile::encodeName(FFileName).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempName.constData());
        return Fail(error);
    }
    return true;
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
