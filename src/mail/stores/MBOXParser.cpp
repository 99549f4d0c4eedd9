#include "mail/stores/MBOXParser.h"

#include "mail/Mail.h"
#include "mail/stores/TFileSearcher.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "text/CommonArchiversLibrary.h"
#include "text/StringUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstring>

namespace {

// Whether the file begins with the five bytes "From " (a file that cannot be
// opened does not).
bool BeginsWithFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char head[5];
    return file.read(head, 5) == 5 && std::memcmp(head, "From ", 5) == 0;
}

void WriteAll(QFile& file, const char* data, qsizetype size)
{
    if (file.write(data, size) != size)
        RaiseFileWriteError(file.fileName(), file.errorString());
}

} // namespace

TMBOXParser::TMBOXParser(const QString& path, TMailParseOptions options)
    : FPath(path), FOptions(options)
{
}

TMBOXParser::~TMBOXParser() = default;

std::unique_ptr<TMboxMessageFilter> TMBOXParser::CreateMessageFilter()
{
    return nullptr;
}

int TMBOXParser::GetCount()
{
    if (!FLoaded)
        Load();
    return int(FIndex.size());
}

QString TMBOXParser::GetPath() const
{
    return FPath;
}

void TMBOXParser::Load()
{
    // Set first: a load that fails is not tried again.
    FLoaded = true;
    if (TArchiver::GetArchiveType(FPath) != TArchieveType::NONE)
        LoadArchive();
    else
        LoadFile();
}

void TMBOXParser::LoadFile()
{
    if (!QFileInfo(FPath).isFile())
        return;
    // The file stays open for the range reads; the scan gets its own reader,
    // whose 1 MiB buffer goes with it.
    auto reader = std::make_unique<TBigFileReader>(FPath, 0);
    const auto filter = CreateMessageFilter();
    {
        TBigFileReader scan(FPath, TMboxIndex::kScanBufferKiB);
        FIndex = TMboxIndex::Build(scan, filter.get());
    }
    FReader = std::move(reader);
}

void TMBOXParser::LoadArchive()
{
    // Removed when this function is left, failures included.
    const auto folder = TUtility::CreateTempDirectory(false);
    TArchiver archiver;
    if (!archiver.Melt(FPath, folder->GetPath()))
        throw Exception(archiver.GetMessage());

    // Every unpacked file that begins with "From " is joined, in the file
    // searcher's order, into a temporary file that exists only while it is
    // open; the index is built as the bytes go by.
    auto joined = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                   + QStringLiteral("/quorvane-mbox-XXXXXX"));
    if (!joined->open())
        RaiseFileCreateError(joined->fileTemplate(), joined->errorString());
    joined->setAutoRemove(false);
    QFile::remove(joined->fileName());

    TFileSearcher searcher;
    searcher.SetFolder(folder->GetPath());
    searcher.SetRecursive(true);
    searcher.SetExtensions({QStringLiteral("*")});
    const auto filter = CreateMessageFilter();
    TMboxScanner scanner(filter.get());
    bool any = false;
    while (searcher.Next()) {
        const QString member = searcher.GetCurrent();
        if (!BeginsWithFrom(member))
            continue;
        any = true;
        TBigFileReader reader(member, TMboxIndex::kScanBufferKiB);
        char last = '\n';
        for (;;) {
            const QByteArrayView block = reader.Block();
            if (block.isEmpty())
                break;
            WriteAll(*joined, block.data(), block.size());
            scanner.Feed(block.data(), block.size());
            last = block.back();
            reader.Skip(block.size());
        }
        // A member without a final line feed gets one, so its last message
        // never merges with the next member's first.
        if (last != '\n') {
            WriteAll(*joined, "\n", 1);
            scanner.Feed("\n", 1);
        }
    }
    if (!any)
        return;
    if (!joined->flush())
        RaiseFileWriteError(joined->fileName(), joined->errorString());
    FIndex = scanner.Finish();
    FReader = std::make_unique<TBigFileReader>(std::move(joined), 0);
}

QByteArray TMBOXParser::ReadMessage(int index)
{
    if (index < 0 || index >= GetCount())
        return {};
    const TMboxEntry& entry = FIndex[size_t(index)];
    if (entry.Length > kMaxMessageBytes)
        throw Exception(QStringLiteral("メールが大きすぎて読み込めません（")
                        + QString::number(entry.Length) + QStringLiteral(" バイト）。"));
    QByteArray bytes;
    {
        // One reader serves every thread of a search: they take turns.
        const std::lock_guard lock(FReadLock);
        FReader->Read(entry.Offset, entry.Length, bytes);
    }
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

RawLines TMBOXParser::GetLines(int index)
{
    return TUtility::SplitLine(ReadMessage(index));
}

std::unique_ptr<TBasicMail> TMBOXParser::CreateMail(int index, const QString& attachmentFolder)
{
    // A search builds every mail of the store: the lines view the message's
    // bytes instead of copying each one. TMail keeps nothing of its lines,
    // and the bytes outlive its constructor.
    const QByteArray bytes = ReadMessage(index);
    return std::make_unique<TMail>(TUtility::SplitLineViews(bytes), FOptions, DefaultMailCodePage,
                                   attachmentFolder);
}
