#include "mail/stores/MBOXParser.h"

#include "mail/Mail.h"
#include "mail/MailLines.h"
#include "mail/stores/TFileSearcher.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "platform/ScratchFile.h"
#include "text/CommonArchiversLibrary.h"
#include "text/StringUtility.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Bytes read from an archive member at a time.
constexpr qint64 kJoinBlockSize = 1024 * 1024;

// A device that fails while the store is read (a drive pulled out) names
// what could not be read: "「<store>」を読み込めません（<reason>）。", or
// with the mail ("「<store>」の<mail>を…").
[[noreturn]] void RaiseStoreReadError(const QString& store, const QString& mail, const Exception& e)
{
    QString text = QStringLiteral("「") + store + QStringLiteral("」");
    if (!mail.isEmpty())
        text += QStringLiteral("の") + mail;
    throw Exception(text + QStringLiteral("を読み込めません（") + e.Message() + QStringLiteral("）。"));
}

// One archive member joined into the file of all members, and its messages
// at their place there.
struct TJoinedMember {
    QStringList Path;
    std::vector<TMboxEntry> Entries;
};

// A member that begins with "From " appended whole to `joined`, with a line
// feed added when it lacks a final one, and indexed on its own (its first
// line is a separator line, so no message crosses members); nothing for any
// other member. `buffer` holds kJoinBlockSize bytes.
std::optional<TJoinedMember> JoinMember(const QStringList& path, const TArchiver::TMemberSource& read,
                                        TMboxMessageFilter* filter, QByteArray& buffer, TScratchFile& joined)
{
    // The first five bytes decide, however the archive hands them out.
    qint64 filled = 0;
    while (filled < 5) {
        const qint64 count = read(buffer.data() + filled, kJoinBlockSize - filled);
        if (count <= 0)
            return std::nullopt;
        filled += count;
    }
    if (std::memcmp(buffer.constData(), "From ", 5) != 0)
        return std::nullopt;
    const qint64 start = joined.Size();
    TMboxScanner scanner(filter);
    char last = '\n';
    for (qint64 count = filled; count > 0; count = read(buffer.data(), kJoinBlockSize)) {
        joined.Append(QByteArrayView(buffer.constData(), count));
        scanner.Feed(buffer.constData(), count);
        last = buffer[count - 1];
    }
    if (last != '\n') {
        joined.Append("\n");
        scanner.Feed("\n", 1);
    }
    TJoinedMember member {path, scanner.Finish()};
    for (TMboxEntry& entry : member.Entries)
        entry.Offset += start;
    return member;
}

// The mails follow the order in which the file searcher lists unpacked
// files: a folder's files by name, then its sub-folders by name, depth
// first; members of one name keep their stored order.
void SortAsListed(std::vector<TJoinedMember>& members)
{
    std::stable_sort(members.begin(), members.end(), [](const TJoinedMember& a, const TJoinedMember& b) {
        const qsizetype n = std::min(a.Path.size(), b.Path.size());
        for (qsizetype i = 0; i < n; ++i) {
            const bool aFile = i == a.Path.size() - 1;
            const bool bFile = i == b.Path.size() - 1;
            if (aFile != bFile)
                return aFile;
            if (a.Path[i] != b.Path[i])
                return TFileSearcher::ListsBefore(a.Path[i], b.Path[i]);
        }
        return false;
    });
}

// The messages of the members in their order.
std::vector<TMboxEntry> IndexOfMembers(std::vector<TJoinedMember>& members)
{
    std::vector<TMboxEntry> index;
    for (size_t i = 0; i < members.size(); ++i) {
        std::vector<TMboxEntry>& entries = members[i].Entries;
        // Joined end to end, a message of fewer than 2 bytes at the end of a
        // member would not be indexed unless the member came last.
        if (i + 1 < members.size() && !entries.empty() && entries.back().Length < 2)
            entries.pop_back();
        index.insert(index.end(), entries.begin(), entries.end());
    }
    return index;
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
    if (!QFileInfo::exists(FPath))
        RaiseStoreNotFound(FPath);
    if (TArchiver::GetArchiveType(FPath) != TArchieveType::NONE)
        LoadArchive();
    else
        LoadFile();
}

void TMBOXParser::LoadFile()
{
    if (!QFileInfo(FPath).isFile())
        RaiseNotAFileError(FPath);
    // The file stays open for the range reads; the scan gets its own reader,
    // whose 1 MiB buffer goes with it.
    auto reader = std::make_unique<TBigFileReader>(FPath, 0);
    const auto filter = CreateMessageFilter();
    {
        TBigFileReader scan(FPath, TMboxIndex::kScanBufferKiB);
        try {
            FIndex = TMboxIndex::Build(scan, filter.get());
        } catch (const Exception& e) {
            RaiseStoreReadError(FPath, QString(), e);
        }
    }
    FReader = std::move(reader);
}

void TMBOXParser::LoadArchive()
{
    // The members are streamed straight out of the archive into one file
    // without a name: nothing is unpacked, so no member name (too long, past
    // the path limit, hidden, repeated a thousand times) can cost a mail,
    // the data never takes twice its room, and a killed run leaves nothing.
    std::vector<TJoinedMember> members;
    TScratchFile joined;
    const auto filter = CreateMessageFilter();
    QByteArray buffer(int(kJoinBlockSize), Qt::Uninitialized);
    const auto visit = [&](const QStringList& path, const TArchiver::TMemberSource& read) {
        if (std::optional<TJoinedMember> member = JoinMember(path, read, filter.get(), buffer, joined))
            members.push_back(std::move(*member));
    };
    TArchiver archiver;
    bool read = false;
    try {
        read = archiver.ReadMembers(FPath, visit);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("書庫「") + FPath + QStringLiteral("」を展開できませんでした。")
                        + e.Message());
    }
    if (!read)
        throw Exception(archiver.GetMessage());
    if (members.empty())
        return;
    SortAsListed(members);
    FIndex = IndexOfMembers(members);
    FReader = std::make_unique<TBigFileReader>(joined.TakeDevice(), 0);
}

void TMBOXParser::ReadMessage(int index, QByteArray& bytes)
{
    const THeldMessage held = ReadHeldMessage(index, bytes);
    bytes.truncate(held.Start + held.Size);
    bytes.remove(0, held.Start);
}

TMBOXParser::THeldMessage TMBOXParser::ReadHeldMessage(int index, QByteArray& bytes)
{
    bytes.resize(0);
    if (index < 0 || index >= GetCount())
        return {};
    const TMboxEntry& entry = FIndex[size_t(index)];
    ReportMailSize(entry.Length, index);
    if (entry.Length > kMaxMailBytes)
        RaiseMailTooLarge(entry.Length);
    // A message starts after the LF of a line, so at 1 or later.
    const qsizetype start = qsizetype(std::min<qint64>(entry.Offset, 2));
    // Positioned reads: every thread of a search reads at once.
    ReadRange(index, entry.Offset - start, entry.Length + start, bytes);
    const QByteArrayView message = QByteArrayView(bytes).sliced(start);
    ReportMailBytes(message, index);
    if (ReadingHitAgain() && MarkedDeleted(message))
        RaiseMailDeleted(FPath, DescribeMail(index));
    const TLineBreak added = start == 2 && bytes[0] == '\r' ? TLineBreak::CrLf : TLineBreak::Lf;
    return {start, StoredPart::HeldSize(message, added), added};
}

bool TMBOXParser::MarkedDeleted(QByteArrayView message)
{
    // The filter that left deleted messages out of the index, asked about
    // this one message line by line, as the scan hands lines to it.
    const std::unique_ptr<TMboxMessageFilter> filter = CreateMessageFilter();
    if (!filter)
        return false;
    for (qsizetype at = 0; at < message.size();) {
        const qsizetype lf = message.indexOf('\n', at);
        const qsizetype end = lf < 0 ? message.size() : lf;
        filter->AddLineBytes(message.data() + at, end - at);
        if (lf < 0)
            break;
        filter->EndLine();
        at = lf + 1;
    }
    return !filter->Keep();
}

void TMBOXParser::ReadRange(int index, qint64 start, qint64 count, QByteArray& bytes) const
{
    bool read = false;
    try {
        read = FReader->TryReadAt(start, count, bytes);
    } catch (const Exception& e) {
        RaiseStoreReadError(FPath, DescribeMail(index), e);
    }
    // The index was built from the store as it was: a store that no longer
    // holds the message's bytes was cut shorter since.
    if (!read)
        RaiseStoreChanged(FPath, DescribeMail(index));
}

RawLines TMBOXParser::GetLines(int index)
{
    QByteArray bytes;
    ReadMessage(index, bytes);
    return TUtility::SplitLine(bytes);
}

bool TMBOXParser::ReadStoredMessage(int index, TStoredMessage& message)
{
    ReadMessage(index, message.Bytes);
    message.Size = message.Bytes.size();
    message.Breaks = TextLines::TBreaks::CrOrLf;
    return true;
}

std::unique_ptr<TBasicMail> TMBOXParser::CreateMail(int index, const QString& attachmentFolder)
{
    // A search builds every mail of the store: each thread reads the
    // messages into one buffer of its own, kept from mail to mail, and the
    // lines view it instead of copying each one. TMail keeps nothing of its
    // lines, and the buffer outlives its constructor. A buffer grown by a
    // rare large message is let go rather than kept for the thread's life.
    // The room for the line views is kept the same way.
    constexpr qsizetype kKeptBufferBytes = 4 * 1024 * 1024;
    constexpr qsizetype kKeptLines = 64 * 1024;
    thread_local QByteArray buffer;
    thread_local TMailLines lines;
    struct TRelease {
        ~TRelease()
        {
            lines.Clear();
            if (buffer.capacity() > kKeptBufferBytes)
                buffer = QByteArray();
            if (lines.Capacity() > kKeptLines)
                lines = TMailLines();
        }
    } release;
    const THeldMessage held = ReadHeldMessage(index, buffer);
    lines.Split(QByteArrayView(buffer).sliced(held.Start, held.Size), TextLines::TBreaks::CrOrLf, held.Added);
    return std::make_unique<TMail>(lines, FOptions, DefaultMailCodePage, attachmentFolder);
}
