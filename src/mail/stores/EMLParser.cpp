#include "mail/stores/EMLParser.h"

#include "text/StringUtility.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Buffer of the reader that loads one .eml file, in KiB.
constexpr int kLoadBufferKiB = 10;

TListingMessagePump& ListingPump()
{
    static TListingMessagePump pump;
    return pump;
}

// Windows matches "*.eml" without regard to case; only ASCII letters are in
// the suffix, so a plain case-insensitive compare cannot over-match.
bool HasEmlExtension(const QString& name)
{
    return name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive);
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

QStringList ListEmlFiles(const QString& path)
{
    QStringList files;
    // An empty path would name the root (or the working) folder, which the
    // user never chose.
    if (path.isEmpty())
        return files;
    QString folder = path;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (!QFileInfo(folder).isDir())
        return files;

    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!HasEmlExtension(name))
            continue;
        // Regular files only: a folder, a FIFO or a device named "x.eml"
        // would fail or block the read. A link to a regular file counts.
        if (it.fileInfo().isFile())
            names.append(name);
        if (const TListingMessagePump& pump = ListingPump())
            pump();
    }
    std::sort(names.begin(), names.end(), NameLess);
    files.reserve(names.size());
    for (const QString& name : std::as_const(names))
        files.append(folder + name);
    return files;
}

} // namespace

TListingMessagePump SetListingMessagePump(TListingMessagePump pump)
{
    return std::exchange(ListingPump(), std::move(pump));
}

TEMLParser::TEMLParser(const QString& path, TMailParseOptions options)
    : FFiles(ListEmlFiles(path)), FOptions(options), FPath(path)
{
}

TEMLParser::~TEMLParser() = default;

int TEMLParser::GetCount()
{
    return int(FFiles.size());
}

std::unique_ptr<TBasicMail> TEMLParser::CreateMail(int index, const QString& attachmentFolder)
{
    auto mail = std::make_unique<TEMLMail>(GetLines(index), FOptions, attachmentFolder);
    mail->SetFileName(FFiles[index]);
    return mail;
}

QString TEMLParser::GetPath() const
{
    return FPath;
}

RawLines TEMLParser::GetLines(int index)
{
    if (index < 0 || index >= FFiles.size())
        throw std::out_of_range("TEMLParser: mail index out of range");
    return TUtility::LoadArrayFromFile(FFiles[index], kLoadBufferKiB);
}
