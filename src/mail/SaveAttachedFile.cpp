#include "mail/SaveAttachedFile.h"

#include "mail/Tquotedprintable.h"
#include "mail/Tuuencode.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "text/MECSUtils.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Utility::Common;

namespace {

const QString FolderFailed = QStringLiteral("フォルダの作成に失敗しました。\n");
const QString CreateFailed = QStringLiteral("ファイルの作成に失敗しました。\n");
const QString WriteFailed = QStringLiteral("ファイルの書き込みに失敗しました。\n");

// The next collision number to try per numbered name ("folder/stem\0ext"),
// as taken by this thread. A mail with thousands of parts of one name would
// otherwise try every lower number again for each part: about n * n / 2
// failed creations, a minute of system time for 10,000 parts.
thread_local QHash<QString, int> t_nextNumber;
constexpr qsizetype kMaxNumberHints = 256;

bool EntryExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Splits at the last "." as Windows does: ext holds the dot.
void SplitExtension(const QString& name, QString& stem, QString& ext)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    stem = dot < 0 ? name : name.left(dot);
    ext = dot < 0 ? QString() : name.mid(dot);
}

}

QString SafeAttachmentName(const QString& name)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'/' || name[i] == u'\\')
            start = i + 1;
    }
    // Cleaning also turns "." and ".." into full-width dots.
    const QString safe = TFileUtils::GetUsingFileName(name.mid(start));
    if (TFileUtils::FileNameBytes(safe) <= MaxAttachmentNameBytes)
        return safe;
    QString stem;
    QString ext;
    SplitExtension(safe, stem, ext);
    // An "extension" longer than half the room is not one worth keeping.
    if (TFileUtils::FileNameBytes(ext) > MaxAttachmentNameBytes / 2)
        return TFileUtils::CutFileNameToBytes(safe, MaxAttachmentNameBytes);
    return TFileUtils::CutFileNameToBytes(stem, MaxAttachmentNameBytes - TFileUtils::FileNameBytes(ext)) + ext;
}

TSaveAttachedFile::TSaveAttachedFile(const QString& fileName, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw Exception(FolderFailed + folder);
    QString base = folder;
    if (!base.endsWith(u'/'))
        base += u'/';

    const QString name = SafeAttachmentName(fileName);
    QString stem;
    QString ext;
    SplitExtension(name, stem, ext);
    const auto numbered = [&](int number) {
        return base + stem + u'(' + QString::number(number) + u')' + ext;
    };
    const QString hintKey = base + stem + QChar(0) + ext;
    // An empty name cannot be created; it goes straight to the numbered names.
    int number = name.isEmpty() ? 2 : 1;
    for (; number <= MaxAttachmentNameNumber; ++number) {
        if (number == 2) {
            // Skip the numbers this thread took before, as long as the last
            // of them is still there (a new folder starts from 2 again).
            const int next = t_nextNumber.value(hintKey, 2);
            if (next > 2 && EntryExists(numbered(next - 1)))
                number = next;
        }
        if (number > MaxAttachmentNameNumber)
            break;
        const QString candidate = number == 1 ? base + name : numbered(number);
        const QByteArray path = QFile::encodeName(candidate);
        int fd;
        do {
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            if (number > 1) {
                if (t_nextNumber.size() >= kMaxNumberHints)
                    t_nextNumber.clear();
                t_nextNumber.insert(hintKey, number + 1);
            }
            FFileName = candidate;
            if (!FFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                throw Exception(CreateFailed + candidate);
            }
            return;
        }
        if (errno != EEXIST)
            throw Exception(CreateFailed + candidate);
    }
    // Every number is taken: this part is not written, and the mail is still
    // read (a hostile mail of 10,000 parts named alike must not be lost).
}

TSaveAttachedFile::~TSaveAttachedFile() = default;

QString TSaveAttachedFile::GetFileName() const
{
    return FFileName;
}

void TSaveAttachedFile::FailWrite()
{
    const int error = errno;
    QString reason = FFile.errorString();
    if (FFile.error() == QFileDevice::NoError || reason.isEmpty() || reason == QStringLiteral("Unknown error"))
        reason = SystemErrorText(error);
    FFile.close();
    ::unlink(QFile::encodeName(FFileName).constData());
    const QString name = FFileName;
    FFileName.clear();
    throw Exception(WriteFailed + name + (reason.isEmpty() ? QString() : u'\n' + reason));
}

void TSaveAttachedFile::Write(const QByteArray& bytes)
{
    if (!HasFile())
        return;
    if (!bytes.isEmpty() && FFile.write(bytes) != bytes.size())
        FailWrite();
}

void TSaveAttachedFile::FlushFile()
{
    if (HasFile() && !FFile.flush())
        FailWrite();
}

TSaveAttachedFileBase64::TSaveAttachedFileBase64(const QString& fileName, const QString& folder)
    : TSaveAttachedFile(fileName, folder)
{
}

void TSaveAttachedFileBase64::WriteText(const QString& text)
{
    if (!text.isEmpty())
        WriteData(MecsShrinkElement(text));
}

void TSaveAttachedFileBase64::WriteData(const QByteArray& data)
{
    if (data.isEmpty() || !HasFile())
        return;
    Checked([&] { FDecoder.Decode(File(), data); });
}

void TSaveAttachedFileBase64::Flush()
{
    if (HasFile())
        Checked([&] { FDecoder.Flush(File()); });
    FlushFile();
}

TSaveAttachedFileUu::TSaveAttachedFileUu(const QString& fileName, const QString& folder)
    : TSaveAttachedFile(fileName, folder)
{
}

void TSaveAttachedFileUu::WriteText(const QString& text)
{
    if (!text.isEmpty())
        WriteData(MecsShrinkElement(text));
}

void TSaveAttachedFileUu::WriteData(const QByteArray& data)
{
    if (data.isEmpty() || !HasFile())
        return;
    switch (FState) {
    case State::BeforeBegin:
        if (data.startsWith("begin "))
            FState = State::Data;
        break;
    case State::Data:
        if (data == "end") {
            FState = State::AfterEnd;
        } else {
            Checked([&] { UUDecodeLine(File(), data); });
        }
        break;
    case State::AfterEnd:
        break;
    }
}

void TSaveAttachedFileUu::Flush()
{
    FlushFile();
}

TSaveAttachedFileQuotedPrintable::TSaveAttachedFileQuotedPrintable(const QString& fileName,
                                                                   const QString& folder)
    : TSaveAttachedFile(fileName, folder)
{
}

void TSaveAttachedFileQuotedPrintable::WriteText(const QString& text)
{
    WriteData(TStringUtils::UnicodeToAnsi(text, CodePageSystemAnsi));
}

void TSaveAttachedFileQuotedPrintable::WriteData(const QByteArray& data)
{
    // RFC 2045 6.7: a line ending in "=" continues on the next line; every
    // other line end is a real line break of the content.
    if (!FFirst && !FSoftBreak)
        Write(QByteArrayLiteral("\r\n"));
    FFirst = false;
    FSoftBreak = data.endsWith('=');
    Write(DecodeQuotedPrintable(data, TQpCarriageReturn::Keep));
}

void TSaveAttachedFileQuotedPrintable::Flush()
{
    FlushFile();
}

TSaveAttachedFileNon::TSaveAttachedFileNon(const QString& fileName, const QString& folder)
    : TSaveAttachedFile(fileName, folder)
{
}

void TSaveAttachedFileNon::WriteText(const QString& text)
{
    WriteData(TStringUtils::UnicodeToAnsi(text, CodePageSystemAnsi));
}

void TSaveAttachedFileNon::WriteData(const QByteArray& data)
{
    if (!FFirst)
        Write(QByteArrayLiteral("\r\n"));
    FFirst = false;
    Write(data);
}

void TSaveAttachedFileNon::Flush()
{
    FlushFile();
}
