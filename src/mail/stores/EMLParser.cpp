#include "mail/stores/EMLParser.h"

#include "mail/MailLines.h"

#include "platform/CodePageConverter.h"
#include "platform/FileErrors.h"
#include "platform/RawDirectory.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {


// Windows matches "*.eml" without regard to case. The suffix is ASCII and a
// Shift_JIS trail byte is never '.', so the bytes can be compared directly
// whatever the name's encoding.
bool HasEmlExtension(const QByteArray& name)
{
    static constexpr char kExtension[] = ".eml";
    constexpr qsizetype n = sizeof(kExtension) - 1;
    return name.size() >= n && qstrnicmp(name.constData() + name.size() - n, kExtension, n) == 0;
}

// Names written on Linux are UTF-8. Anything else is taken as Shift_JIS, the
// encoding Japanese Windows gives the names of files it puts into archives;
// such a name is shown decoded but always opened by its bytes.
QString DisplayNameOf(const QByteArray& raw)
{
    bool invalid = false;
    const QString utf8 = Platform::TCodePageConverter::For(65001)->Decode(raw, &invalid);
    if (!invalid)
        return utf8;
    return Utility::Common::TStringUtils::ToUnicode(raw, 932);
}

// Case-insensitive by upper-casing one UTF-16 unit at a time (never full case
// mapping, so the order does not depend on the locale), then exact code units,
// so that the order is total and the same on every machine.
bool NameLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a[i].toUpper().unicode();
        const char16_t ub = b[i].toUpper().unicode();
        if (ua != ub)
            return ua < ub;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode();
    }
    return false;
}

// Two names that show alike (a Latin-1 and a UTF-8 name can both decode to
// U+FFFD) still get one fixed order through their bytes.
bool FileLess(const TEMLParser::TEmlFile& a, const TEMLParser::TEmlFile& b)
{
    if (NameLess(a.DisplayName, b.DisplayName))
        return true;
    if (NameLess(b.DisplayName, a.DisplayName))
        return false;
    return a.RawName < b.RawName;
}

std::vector<TEMLParser::TEmlFile> ListEmlFiles(TRawDirectory& folder,
                                               const TListingMessagePump& pump)
{
    std::vector<TEMLParser::TEmlFile> files;
    TRawDirectory::TEntry entry;
    while (folder.Next(entry)) {
        if (!HasEmlExtension(entry.Name))
            continue;
        // Regular files only: a folder, a FIFO or a device named "x.eml"
        // would fail or block the read. A link to a regular file counts.
        if (entry.IsFile)
            files.push_back({entry.Name, DisplayNameOf(entry.Name)});
        if (pump)
            pump();
    }
    std::sort(files.begin(), files.end(), FileLess);
    return files;
}

} // namespace

TEMLParser::TEMLParser(const QString& path, TMailParseOptions options)
    : FOptions(options), FPath(path)
{
    // An empty path would name the root (or the working) folder, which the
    // user never chose.
    if (path.isEmpty())
        return;
    FFolderPath = path.endsWith(u'/') ? path : path + u'/';
    FFolder = std::make_unique<TRawDirectory>(FFolderPath);
    if (FFolder->Valid())
        FFiles = ListEmlFiles(*FFolder, FOptions.ListingPump);
}

TEMLParser::~TEMLParser() = default;

int TEMLParser::GetCount()
{
    const bool listed = FFolder && FFolder->Valid();
    if (!listed && !FFailureTold) {
        FFailureTold = true;
        if (FPath.isEmpty() || !QFileInfo::exists(FPath))
            RaiseStoreNotFound(FPath);
        RaiseFileOpenError(FPath, FFolder->Error());
    }
    return int(FFiles.size());
}

std::unique_ptr<TBasicMail> TEMLParser::CreateMail(int index, const QString& attachmentFolder)
{
    std::unique_ptr<TEMLMail> mail = TEMLMail::FromFileBytes(ReadMail(index), FOptions, attachmentFolder);
    mail->SetFileName(DisplayPath(index));
    return mail;
}

QString TEMLParser::GetPath() const
{
    return FPath;
}

std::unique_ptr<QFile> TEMLParser::OpenMail(int index, qint64& size)
{
    if (index < 0 || size_t(index) >= FFiles.size())
        throw std::out_of_range("TEMLParser: mail index out of range");
    QString reason;
    const QByteArray& name = FFiles[size_t(index)].RawName;
    std::unique_ptr<QFile> file = FFolder->OpenForReading(name, reason);
    if (!file) {
        // The search read it, so a hit whose file can no longer be opened
        // was removed or replaced since: said in our words, not the system's.
        if (ReadingHitAgain()) {
            if (!FFolder->Has(name))
                RaiseMailGone(FPath, DescribeMail(index));
            RaiseStoreChanged(FPath, DescribeMail(index));
        }
        RaiseFileOpenError(DisplayPath(index), reason);
    }
    // Taken once: what is read stops there, so a file that grows while it
    // is read (a mail program writing it) never outgrows the room counted
    // or the size limit.
    size = file->size();
    ReportMailSize(size, index);
    if (size > kMaxMailBytes)
        RaiseMailTooLarge(size);
    return file;
}

qint64 TEMLParser::ReadUpTo(int index, QFile& file, char* data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const qint64 got = file.read(data + done, count - done);
        if (got < 0)
            RaiseFileReadError(DisplayPath(index), file.errorString());
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

QByteArray TEMLParser::ReadMail(int index)
{
    qint64 size = 0;
    const std::unique_ptr<QFile> file = OpenMail(index, size);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // A file cut shorter meanwhile is read as far as it goes.
    bytes.truncate(qsizetype(ReadUpTo(index, *file, bytes.data(), size)));
    ReportMailBytes(bytes, index);
    return bytes;
}

RawLines TEMLParser::GetLines(int index)
{
    return TUtility::SplitLfLines(ReadMail(index));
}

bool TEMLParser::ReadStoredMessage(int index, TStoredMessage& message)
{
    message.Bytes = ReadMail(index);
    message.Size = message.Bytes.size();
    message.Breaks = TextLines::TBreaks::Lf;
    message.FinalBreakEndsLine = true;
    return true;
}

QString TEMLParser::DescribeMail(int index) const
{
    return QStringLiteral("メール「") + FFiles[size_t(index)].DisplayName + QStringLiteral("」");
}

QString TEMLParser::DisplayPath(int index) const
{
    return FFolderPath + FFiles[size_t(index)].DisplayName;
}
