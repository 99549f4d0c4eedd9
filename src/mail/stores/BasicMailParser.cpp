#include "mail/stores/BasicMailParser.h"

#include "platform/Exception.h"
#include "text/StringUtility.h"

#include <algorithm>

TBasicMailParser::~TBasicMailParser() = default;

QByteArray TBasicMailParser::JoinedLines(TStoredMessage& message, qsizetype from, qsizetype to)
{
    const bool whole = from == 0 && to == message.Size;
    QByteArray joined = whole ? std::move(message.Bytes) : message.Bytes.sliced(from, to - from);
    joined.truncate(to - from);
    // Their last line is ended before a part, which starts a line of its
    // own, and by the final break of an .eml file, which ends an empty line.
    const bool lastLineEnded = to < message.Size || (message.FinalBreakEndsLine && joined.endsWith('\n'));
    TUtility::JoinLinesInPlace(joined, message.Breaks);
    if (lastLineEnded)
        joined += "\r\n";
    return joined;
}

QByteArray TBasicMailParser::GetJoinedLines(int index)
{
    TStoredMessage message;
    if (!ReadStoredMessage(index, message))
        return TUtility::Join(GetLines(index), QByteArrayLiteral("\r\n"));
    return JoinedLines(message, 0, message.Size);
}

bool TBasicMailParser::ReadStoredMessage(int, TStoredMessage&)
{
    return false;
}

QByteArray TBasicMailParser::GetExportBytes(int index, const TStoredRanges& kept, TExportForm form)
{
    TStoredMessage message;
    const bool copy = form == TExportForm::FailedMailCopy;
    // Lines joined, the last one ended too for a copy.
    const auto ended = [copy](QByteArray lines) {
        if (copy)
            lines += "\r\n";
        return lines;
    };
    if (kept.empty() || !ReadStoredMessage(index, message))
        return ended(GetJoinedLines(index));
    const QByteArray& bytes = message.Bytes;
    const qsizetype size = message.Size;
    // Ranges of another message than this one: the mail as lines. A part
    // starts a line, so before the message's end; only the last may reach
    // it.
    qsizetype pos = 0;
    for (const TStoredRange& range : kept) {
        if (range.Begin < pos || range.Begin >= size || range.End < range.Begin || range.Next < range.End
            || range.Next > size || (range.Next == size && &range != &kept.back()))
            return ended(JoinedLines(message, 0, size));
        pos = range.Next;
    }
    QByteArray out;
    out.reserve(size + size / 16);
    pos = 0;
    for (const TStoredRange& range : kept) {
        // The lines up to the part (the break before it ends the empty line
        // of its header), the part as stored, and the line break the range
        // says a written mail has after it.
        out += JoinedLines(message, pos, range.Begin);
        out += QByteArrayView(bytes).sliced(range.Begin, range.End - range.Begin);
        if (range.Written == TLineBreak::CrLf)
            out += "\r\n";
        else if (range.Written == TLineBreak::Lf)
            out += '\n';
        pos = range.Next;
    }
    // A mail that ends in a part kept as stored is copied as it is
    // exported: a line break after the part would change its last bytes.
    if (pos >= size)
        return out;
    out += JoinedLines(message, pos, size);
    return ended(std::move(out));
}

void TBasicMailParser::RaiseMailTooLarge(qint64 bytes)
{
    throw Exception(QStringLiteral("メールが大きすぎて読み込めません（") + QString::number(bytes)
                    + QStringLiteral(" バイト）。"));
}

void TBasicMailParser::RaiseStoreNotFound(const QString& path)
{
    throw Exception(QStringLiteral("変換対象が見つかりません。\n") + path);
}

TStoreChangedError::TStoreChangedError(const QString& store, const QString& message)
    : Exception(message), FStore(store)
{
}

TStoreChangedError::~TStoreChangedError() = default;

void TBasicMailParser::RaiseStoreChanged(const QString& store, const QString& mail)
{
    throw TStoreChangedError(store, QStringLiteral("「") + store + QStringLiteral("」は検索で読んだ後に変更されました（")
                                        + mail + QStringLiteral("）。") + TStoreChangedError::SearchAgain);
}

void TBasicMailParser::RaiseMailGone(const QString& store, const QString& mail)
{
    throw TStoreChangedError(store, QStringLiteral("「") + store + QStringLiteral("」の") + mail
                                        + QStringLiteral("は検索で読んだ後になくなりました。")
                                        + TStoreChangedError::SearchAgain);
}

void TBasicMailParser::RaiseMailDeleted(const QString& store, const QString& mail)
{
    throw TStoreChangedError(store, QStringLiteral("「") + store + QStringLiteral("」の") + mail
                                        + QStringLiteral("は検索で読んだ後にメールソフトで削除されました。")
                                        + TStoreChangedError::SearchAgain);
}

QString TBasicMailParser::MailOfStore(int index)
{
    return QString::number(qint64(index) + 1) + QStringLiteral(" 通目のメール");
}

QString TBasicMailParser::DescribeMail(int index) const
{
    return MailOfStore(index);
}

namespace {

// The innermost identity scope open on this thread: at most one is set.
thread_local TMailIdentityRecord* OpenRecord = nullptr;
thread_local TMailIdentityCheck* OpenCheck = nullptr;

} // namespace

void TBasicMailParser::ReportMailSize(qint64 size, int index) const
{
    const TMailIdentityCheck* const check = OpenCheck;
    if (check != nullptr && check->FExpected.Known() && size != check->FExpected.Size)
        RaiseStoreChanged(GetPath(), DescribeMail(index));
}

void TBasicMailParser::ReportMailBytes(QByteArrayView bytes, int index) const
{
    if (OpenRecord != nullptr) {
        OpenRecord->FIdentity = TMailIdentity::Of(bytes);
        return;
    }
    const TMailIdentityCheck* const check = OpenCheck;
    if (check != nullptr && check->FExpected.Known() && TMailIdentity::Of(bytes) != check->FExpected)
        RaiseStoreChanged(GetPath(), DescribeMail(index));
}

bool TBasicMailParser::ReadingHitAgain()
{
    return OpenCheck != nullptr && OpenCheck->FExpected.Known();
}

TMailIdentityRecord::TMailIdentityRecord() : FOuterRecord(OpenRecord), FOuterCheck(OpenCheck)
{
    OpenRecord = this;
    OpenCheck = nullptr;
}

TMailIdentityRecord::~TMailIdentityRecord()
{
    OpenRecord = FOuterRecord;
    OpenCheck = FOuterCheck;
}

TMailIdentityCheck::TMailIdentityCheck(const TMailIdentity& expected)
    : FExpected(expected), FOuterRecord(OpenRecord), FOuterCheck(OpenCheck)
{
    OpenRecord = nullptr;
    OpenCheck = this;
}

TMailIdentityCheck::~TMailIdentityCheck()
{
    OpenRecord = FOuterRecord;
    OpenCheck = FOuterCheck;
}
