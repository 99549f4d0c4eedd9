#include "mail/SaveAttachedFile.h"

#include "mail/Tquotedprintable.h"
#include "mail/Tuuencode.h"
#include "platform/Exception.h"
#include "platform/FileErrors.h"
#include "text/MECSUtils.h"
#include "text/StringUtility.h"
#include "text/Utility.Common.h"

#include <QFile>
#include <QHash>

#include <cerrno>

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
    : FBase(folder.endsWith(u'/') ? folder : folder + u'/')
{
    FFolder = TConfinedFolder::Covering(folder, FFolderPath);
    if (FFolder == nullptr) {
        FOwnFolder = std::make_unique<TConfinedFolder>(folder, TConfinedFolder::TRoot::Output);
        FFolder = FOwnFolder.get();
    }
    if (!FFolder->MakeFolder(FFolderPath)) {
        throw Exception(FolderFailed + folder);
    }

    FName = SafeAttachmentName(fileName);
    SplitExtension(FName, FStem, FExt);
    // An empty name cannot be created; it goes straight to the numbered names.
    FNumber = FreeNumber(FName.isEmpty() ? 2 : 1);
    // Every number is taken: this part is not written, and the mail is still
    // read (a hostile mail of 10,000 parts named alike must not be lost).
    if (FNumber == 0)
        return;
    FFileName = FBase + NameOf(FNumber);
    if (const int error = FTemp.Open(*FFolder, FFolderPath, false, 0644))
        throw Exception(CreateFailed + FFileName + u'\n' + SystemErrorText(error));
    if (!FFile.open(FTemp.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        FTemp.Discard();
        throw Exception(CreateFailed + FFileName);
    }
}

TSaveAttachedFile::~TSaveAttachedFile()
{
    // The buffer goes to the temporary file, which is then removed.
    if (FFile.isOpen())
        FFile.close();
}

QString TSaveAttachedFile::NameOf(int number) const
{
    return number == 1 ? FName : FStem + u'(' + QString::number(number) + u')' + FExt;
}

int TSaveAttachedFile::FreeNumber(int number)
{
    const QString hintKey = FBase + FStem + QChar(0) + FExt;
    for (; number <= MaxAttachmentNameNumber; ++number) {
        if (number == 2) {
            // Skip the numbers this thread took before, as long as the last
            // of them is still there (a new folder starts from 2 again).
            const int next = t_nextNumber.value(hintKey, 2);
            if (next > 2 && FFolder->EntryExists(FFolderPath + QStringList{NameOf(next - 1)}))
                number = next;
        }
        if (number > MaxAttachmentNameNumber)
            break;
        if (!FFolder->EntryExists(FFolderPath + QStringList{NameOf(number)}))
            return number;
    }
    return 0;
}

void TSaveAttachedFile::Commit()
{
    FFile.close();
    if (const int error = FTemp.Close())
        FailWrite(error);
    for (int number = FNumber; number != 0; number = FreeNumber(number + 1)) {
        const int error = FTemp.Commit(NameOf(number), TConfinedFile::TPlace::KeepFree);
        if (error == EEXIST)
            continue;
        const QString name = FBase + NameOf(number);
        if (error != 0) {
            FTemp.Discard();
            FFileName.clear();
            throw Exception(CreateFailed + name + u'\n' + SystemErrorText(error));
        }
        FFileName = name;
        if (number > 1) {
            if (t_nextNumber.size() >= kMaxNumberHints)
                t_nextNumber.clear();
            t_nextNumber.insert(FBase + FStem + QChar(0) + FExt, number + 1);
        }
        return;
    }
    // Every number was taken meanwhile.
    FTemp.Discard();
    FFileName.clear();
}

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
    FailWrite(reason);
}

void TSaveAttachedFile::FailWrite(int error)
{
    FailWrite(SystemErrorText(error));
}

void TSaveAttachedFile::FailWrite(const QString& reason)
{
    FFile.close();
    FTemp.Discard();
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
    if (!HasFile())
        return;
    if (!FFile.flush())
        FailWrite();
    Commit();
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
