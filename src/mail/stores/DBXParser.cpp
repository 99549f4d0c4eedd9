#include "mail/stores/DBXParser.h"

#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "text/MECSUtils.h"
#include "text/StringUtility.h"

#include <QDateTime>
#include <QFile>

#include <limits>

namespace {

const QByteArray SendKey = QByteArrayLiteral("X-OE-SEND:");
const QByteArray ReceivedKey = QByteArrayLiteral("X-OE-RECEIVED:");

constexpr int FileTimeWidth = 8;

QString OpenFailureText(const QString& path)
{
    QString text = QStringLiteral("ファイルのオープンに失敗しました。\n");
    text += path;
    text += QStringLiteral("\n他のプログラムが使用している可能性があります。\n");
    text += QStringLiteral("Outlook ExpressまたはDBXファイルを使用するプログラムを起動している場合は終了してください。");
    return text;
}

void SetTime(TPseudoHeaders& pseudoHeaders, const QByteArray& key,
             const TOeDbx::DbxMessageInfo& info, int field)
{
    // A damaged object can hold a shorter value; reading 8 bytes from it
    // would take bytes of the next field, so it counts as absent.
    const QByteArrayView value = info.GetValue(field);
    if (value.size() < FileTimeWidth)
        return;
    quint64 fileTime = 0;
    for (int i = 0; i < FileTimeWidth; ++i)
        fileTime |= quint64(uchar(value[i])) << (8 * i);
    pseudoHeaders.try_emplace(key, FormatFileTime(fileTime));
}

} // namespace

// ---------------------------------------------------------------------------

TDBXMail::TDBXMail(const TMailLines& lines, const TPseudoHeaders& pseudoHeaders,
                   TMailParseOptions options, int codePage, const QString& attachmentFolder)
    : TMail(lines, options, codePage, attachmentFolder)
{
    for (const auto& [key, value] : pseudoHeaders) {
        // A header of the same name in the message itself wins.
        const QString name = MecsStretchElement(key);
        if (Headers.find(name) == Headers.end())
            Headers[name] = QStringList{MecsStretchElement(value)};
    }
}

TDBXMail::~TDBXMail() = default;

// ---------------------------------------------------------------------------

TDBXParser::TDBXParser(const QString& path, TMailParseOptions options)
    : FPath(path), FOptions(options)
{
}

TDBXParser::~TDBXParser() = default;

int TDBXParser::GetCount()
{
    if (FFile)
        return FCount;

    // Unbuffered: the reader jumps between objects and reads each whole, so
    // a read-ahead buffer would mostly be thrown away.
    auto file = std::make_unique<QFile>(FPath);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DbxException(OpenFailureText(FPath));
    FFile = std::move(file);
    FDbxFile = std::make_unique<TOeDbx::DbxFile>(*FFile);

    // From here on a failure leaves the file open and the store empty.
    auto header = std::make_unique<TOeDbx::DbxFileHeader>(*FDbxFile);
    const quint32 root = header->RootNode();
    const quint32 count = header->MessageCount();
    FHeader = std::move(header);
    if (root == 0 || count == 0)
        return FCount;

    FTree = std::make_unique<TOeDbx::DbxTree>(*FDbxFile, root, count);
    FCount = int(FTree->Count());
    return FCount;
}

QByteArray TDBXParser::ReadText(int index, TPseudoHeaders& pseudoHeaders)
{
    try {
        return ReadTextAsStored(index, pseudoHeaders);
    } catch (const DbxException&) {
        // The search read this message whole, so a structural fault met on
        // reading its hit again comes from the folder rewritten since
        // (compacted, a message removed, a subject made longer): the
        // structural texts are for a folder damaged when it is searched.
        if (ReadingHitAgain())
            RaiseStoreChanged(FPath, DescribeMail(index));
        throw;
    }
}

QByteArray TDBXParser::ReadTextAsStored(int index, TPseudoHeaders& pseudoHeaders)
{
    if (!FTree || !FDbxFile)
        throw DbxException("Wrong index !");
    // The file is read through one handle: a search on several threads
    // takes turns here and parses in parallel.
    const std::lock_guard lock(FReadLock);
    const quint32 offset = FTree->Get(index);

    const TOeDbx::DbxMessageInfo info(*FDbxFile, offset);
    if (!info.HasValue(TOeDbx::DbxMessageInfo::MessageAddressField)) {
        ReportMailSize(0, index);
        ReportMailBytes(QByteArrayView(), index);
        return {};
    }
    TOeDbx::DbxMessage message(*FDbxFile, info.GetValueInt(TOeDbx::DbxMessageInfo::MessageAddressField),
                               [this, index](quint64 length) { ReportMailSize(qint64(length), index); });

    SetTime(pseudoHeaders, SendKey, info, TOeDbx::DbxMessageInfo::SendTimeField);
    SetTime(pseudoHeaders, ReceivedKey, info, TOeDbx::DbxMessageInfo::ReceivedTimeField);

    // The text is every byte its blocks count, NUL bytes too: a UTF-16 or
    // UTF-32 part sent as 8bit or binary is full of them, and a text ended at
    // its first NUL would lose the rest of the mail. Nothing is trimmed from
    // its end either. A block's header counts the data bytes it holds, apart
    // from the block's size, so unused room at a block's end is never
    // counted; and trailing NULs cannot be told from text by their bytes:
    // dropping them would eat the 00 of a UTF-16LE line feed "0A 00" (the
    // 00 00 00 of a UTF-32LE one) or of a last character such as "A" (41 00).
    QByteArray text = message.TakeText();
    ReportMailBytes(text, index);
    return text;
}

RawLines TDBXParser::ReadMessage(int index, TPseudoHeaders& pseudoHeaders)
{
    return TUtility::SplitLine(ReadText(index, pseudoHeaders));
}

RawLines TDBXParser::GetLines(int index)
{
    TPseudoHeaders ignored;
    return ReadMessage(index, ignored);
}

bool TDBXParser::ReadStoredMessage(int index, TStoredMessage& message)
{
    TPseudoHeaders ignored;
    message.Bytes = ReadText(index, ignored);
    message.Size = message.Bytes.size();
    message.Breaks = TextLines::TBreaks::CrOrLf;
    return true;
}

std::unique_ptr<TBasicMail> TDBXParser::CreateMail(int index, const QString& attachmentFolder)
{
    TPseudoHeaders pseudoHeaders;
    const QByteArray text = ReadText(index, pseudoHeaders);
    // The mail keeps nothing of its lines, so they view the text rather than
    // copy it line by line: a large message is held about once while parsed.
    TMailLines lines;
    lines.Split(text);
    return std::make_unique<TDBXMail>(lines, pseudoHeaders, FOptions, DefaultMailCodePage,
                                      attachmentFolder);
}

QString TDBXParser::GetPath() const
{
    return FPath;
}

// ---------------------------------------------------------------------------

namespace {

// Milliseconds from 1601-01-01 to 1970-01-01, and file-time units per ms.
constexpr qint64 FileTimeEpochMs = 11644473600000LL;
constexpr qint64 UnitsPerMs = 10000;

} // namespace

QByteArray FormatFileTime(quint64 fileTime)
{
    // Windows refuses file times with the top bit set in both conversions;
    // the local time must also stay a file time, 1601 and later.
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    if (fileTime > quint64(Largest))
        return QByteArrayLiteral("Error converting to local time !");
    const qint64 utcUnits = qint64(fileTime);
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(utcUnits / UnitsPerMs - FileTimeEpochMs, Qt::UTC).toLocalTime();
    if (!local.isValid())
        return QByteArrayLiteral("Error converting to local time !");
    const qint64 offsetUnits = qint64(local.offsetFromUtc()) * 1000 * UnitsPerMs;
    if (offsetUnits > 0 ? utcUnits > Largest - offsetUnits : utcUnits < -offsetUnits)
        return QByteArrayLiteral("Error converting to system time !");

    // The date layer holds years 1 to 9999; later file times (up to 30828)
    // only come from damaged objects and count as not convertible.
    const QDate date = local.date();
    const QTime time = local.time();
    TDateTime value;
    if (!TDateTime::TryEncode({date.year(), date.month(), date.day(), time.hour(), time.minute(),
                               time.second(), time.msec()},
                              value))
        return QByteArrayLiteral("Error converting to system time !");
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), value).toLatin1();
}

QString GetStoreRoot()
{
    TRegistry registry(TRegistry::TRootKey::CurrentUser);
    if (!registry.OpenKeyReadOnly(QStringLiteral("Identities")))
        return QString();
    const QString identity = registry.ReadString(QStringLiteral("Default User ID"));
    for (const QString& key : {identity, QStringLiteral("Software"), QStringLiteral("Microsoft"),
                               QStringLiteral("Outlook Express"), QStringLiteral("5.0")}) {
        if (!registry.OpenKeyReadOnly(key))
            return QString();
    }
    return registry.ReadString(QStringLiteral("Store Root"));
}
