/*
 * Checks, unpacks and streams archives by handing each path to an archive reader opened in the
 * format its extension names. TArchiver picks the kind from the file name and builds the matching
 * TArchiveFile: its CheckArchive reads every member through to the end, and its Melt writes the
 * members into a confined folder. NextMember is the one gate that both Melt and ReadMembers pass
 * each member through. It decodes the name, refuses links, special files and names leaving the
 * folder, and splits the rest into plain parts. Failures travel as reason text into FOutput or
 * FMessage; only a NUL in a path raises.
 */
#include "text/CommonArchiversLibrary.h"

#include "platform/ArchiveReader.h"
#include "platform/ConfinedFolder.h"
#include "platform/Exception.h"
#include "text/Utility.Common.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

const QString kUnknownKind = QStringLiteral("拡張子から圧縮形式を判別できませんでした。");

// Size of the scratch block CheckArchive reads members through.
constexpr qint64 kCheckBlockSize = 64 * 1024;

// Checked before the path is used, so a NUL raises instead of producing a failed result with a
// reason text.
void RefuseNul(const QString& path)
{
    // Linux allows every other character in a name ("in|box.mbox" included).
    if (path.contains(QChar(0)))
        throw Exception(QStringLiteral("パスに無効な文字が含まれています。"));
}

TArchiveFormat FormatOf(TArchieveType type)
{
    // TAR and NONE both end at Tar, so every call yields some reader format. For example, ZIP
    // gives Zip and NONE gives Tar.
    switch (type) {
    case TArchieveType::LZH:
        return TArchiveFormat::Lzh;
    case TArchieveType::ZIP:
        return TArchiveFormat::Zip;
    case TArchieveType::CAB:
        return TArchiveFormat::Cab;
    case TArchieveType::TAR:
    case TArchieveType::NONE:
        break;
    }
    return TArchiveFormat::Tar;
}

// Member names: UTF-8 when the bytes are valid UTF-8 (names flagged UTF-8,
// archives made on a Mac), else CP932 as Windows archivers store them. A
// CP932 name is valid UTF-8 only in rare runs of half-width katakana.
QString DecodeMemberName(const QByteArray& name)
{
    // A fresh decoder is made for each name, so hasError reflects only this name's bytes. A name
    // starting with byte 0x83, a UTF-8 continuation byte, fails and goes to CP932.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(name);
    if (!utf8.hasError())
        return text;
    return Utility::Common::TStringUtils::ToUnicode(name, 932);
}

// Splits a decoded member name into plain folder and file names; false with
// the reason when the name would leave the unpack folder.
bool SplitMemberName(const QString& name, QStringList& parts, QString& reason)
{
    // Worked example: "dir\.\a.txt" becomes "dir/./a.txt" and gives the parts dir and a.txt.
    // "a//b" gives a and b, since empty pieces are skipped.
    QString path = name;
    // Old Windows archivers separate folders with '\' (safe to replace only
    // now that CP932 trail bytes 0x5C are decoded).
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Tested after the backslash swap, so "\etc\x" is refused as absolute too.
    if (path.startsWith(QLatin1Char('/'))) {
        reason = QStringLiteral("絶対パスのメンバーは展開できません: ") + name;
        return false;
    }
    parts.clear();
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece == QLatin1String("."))
            continue;
        // Any ".." is refused, even one that would stay inside, such as "a/../b". A lone "." piece
        // is simply dropped.
        if (piece == QLatin1String("..")) {
            reason = QStringLiteral("展開先の外を指すメンバーは展開できません: ") + name;
            return false;
        }
        parts.append(piece);
    }
    return true;
}

enum class TMemberStep { File, Folder, End, Failed };

// Moves to the next member and checks it as unpacking requires: links,
// devices, FIFOs, absolute names, ".." and nameless files are refused
// (Failed with the reason); `parts` is the member's plain path.
TMemberStep NextMember(TArchiveReader& reader, QStringList& parts, QString& reason)
{
    TArchiveMember member;
    // Next returning false means either the end or an error; only an empty Error text makes it the
    // end.
    if (!reader.Next(member)) {
        reason = reader.Error();
        return reason.isEmpty() ? TMemberStep::End : TMemberStep::Failed;
    }
    const QString name = DecodeMemberName(member.Name);
    // The kind is tested before the name is split, so a link or special file is refused whatever
    // its name.
    if (member.Kind == TArchiveMemberKind::Link) {
        reason = QStringLiteral("リンクは展開できません: ") + name;
        return TMemberStep::Failed;
    }
    if (member.Kind == TArchiveMemberKind::Special) {
        reason = QStringLiteral("特殊なファイルは展開できません: ") + name;
        return TMemberStep::Failed;
    }
    if (!SplitMemberName(name, parts, reason))
        return TMemberStep::Failed;
    // A folder member may reduce to no parts (e.g. "./"), and Unpack then makes nothing. A file
    // with no parts is refused below.
    if (member.Kind == TArchiveMemberKind::Folder)
        return TMemberStep::Folder;
    if (parts.isEmpty()) {
        reason = QStringLiteral("名前のないメンバーは展開できません。");
        return TMemberStep::Failed;
    }
    return TMemberStep::File;
}

bool Unpack(TArchiveReader& reader, TConfinedFolder& folder, QString& reason)
{
    // Members are handled in stored order, and the first failure ends the whole unpack; Melt then
    // removes what was created.
    for (;;) {
        QStringList parts;
        switch (NextMember(reader, parts, reason)) {
        case TMemberStep::End:
            return true;
        case TMemberStep::Failed:
            return false;
        case TMemberStep::Folder:
            if (!parts.isEmpty() && !folder.MakeFolder(parts)) {
                reason = folder.Error();
                return false;
            }
            continue;
        case TMemberStep::File:
            break;
        }
        // The lambda streams the member's bytes from the reader into the new file, so no member is
        // held whole. Any result other than the two failures below moves on to the next member.
        const auto result = folder.CopyIntoNewFile(
            parts, [&reader](char* buffer, qint64 size) { return reader.Read(buffer, size); });
        if (result == TConfinedFolder::TCopyResult::SourceFailed) {
            reason = reader.Error();
            return false;
        }
        if (result == TConfinedFolder::TCopyResult::WriteFailed) {
            reason = folder.Error();
            return false;
        }
    }
}

} // namespace

// ---------------------------------------------------------------- TArchiveFile

TArchiveFile::TArchiveFile(TArchieveType Type, const QString& DllName)
    : FType(Type), FDllName(DllName)
{
}

bool TArchiveFile::LoadDll()
{
    // Always true, so CheckDll never raises and GetVersion and Melt always go on.
    return true;
}

void TArchiveFile::CheckDll()
{
    if (!LoadDll())
        throw Exception(FDllName + QStringLiteral("が見つかりません。"));
}

QString TArchiveFile::GetOutput() const
{
    return FOutput;
}

int TArchiveFile::GetVersion()
{
    CheckDll();
    // LZH answers 0; every other kind reports the linked libarchive version number.
    return FType == TArchieveType::LZH ? 0 : LibarchiveVersionNumber();
}

QString TArchiveFile::GetDllName() const
{
    return FDllName;
}

bool TArchiveFile::CheckArchive(const QString& ArchiveFile)
{
    RefuseNul(ArchiveFile);
    FOutput.clear();
    // A missing path, or one that is not a regular file, fails with its own message before any
    // reader is opened.
    if (!QFileInfo(ArchiveFile).isFile()) {
        FOutput = QStringLiteral("書庫ファイルが見つかりません。");
        return false;
    }
    CheckDll();
    QString reason;
    // A failed Open leaves reader null and reason holding why, and that reason becomes FOutput
    // below.
    auto reader = TArchiveReader::Open(ArchiveFile, FormatOf(FType), reason);
    if (reader) {
        // The block only drains each member so that the reader checks its data; what it holds is
        // never looked at.
        QByteArray scratch(int(kCheckBlockSize), Qt::Uninitialized);
        TArchiveMember member;
        while (reader->Next(member)) {
            qint64 count;
            // Reads until 0 (member end) or a negative count (damage), which also stops the member
            // loop. An empty Error after that means the archive read through cleanly.
            while ((count = reader->Read(scratch.data(), kCheckBlockSize)) > 0) {
            }
            if (count < 0)
                break;
        }
        reason = reader->Error();
    }
    FOutput = reason;
    return reason.isEmpty();
}

bool TArchiveFile::Melt(const QString& ArchiveFile, const QString& Dir)
{
    RefuseNul(ArchiveFile);
    RefuseNul(Dir);
    CheckDll();
    FOutput.clear();
    // The folder confines every write below Dir and records what it creates, so RemoveCreated can
    // undo a partial unpack.
    TConfinedFolder folder(Dir);
    if (!folder.Valid()) {
        FOutput = folder.Error();
        return false;
    }
    QString reason;
    auto reader = TArchiveReader::Open(ArchiveFile, FormatOf(FType), reason);
    // Unpack runs only when Open succeeded; both failure paths share the cleanup below.
    if (reader && Unpack(*reader, folder, reason))
        return true;
    folder.RemoveCreated();
    FOutput = reason;
    return false;
}

TUnLha::TUnLha() : TArchiveFile(TArchieveType::LZH, QStringLiteral("liblhasa.so.0")) {}
TUnZip::TUnZip() : TArchiveFile(TArchieveType::ZIP, QStringLiteral("libarchive.so.13")) {}
TCab::TCab() : TArchiveFile(TArchieveType::CAB, QStringLiteral("libarchive.so.13")) {}
TTar::TTar() : TArchiveFile(TArchieveType::TAR, QStringLiteral("libarchive.so.13")) {}

// ------------------------------------------------------------------- TArchiver

TArchieveType TArchiver::GetArchiveType(const QString& FileName)
{
    RefuseNul(FileName);
    // lastIndexOf gives -1 when there is no '/', so mid(0) takes the whole name.
    const QString element = FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
    // Only the last dot counts: "a.tar.gz" yields ".GZ", which the TAR row holds. A name like
    // ".zip" has its dot at 0 and is still ZIP.
    const int dot = element.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return TArchieveType::NONE;
    QString extension = element.mid(dot);
    // Only ASCII a-z is raised; for example, ".Lzh" becomes ".LZH".
    for (QChar& c : extension) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    struct TRow {
        TArchieveType Type;
        const char* Extensions[4];
    };
    static const TRow kTable[] = {
        {TArchieveType::LZH, {".LZH", ".LHA", ".LZS", nullptr}},
        {TArchieveType::ZIP, {".ZIP", ".JAR", nullptr, nullptr}},
        {TArchieveType::CAB, {".CAB", nullptr, nullptr, nullptr}},
        {TArchieveType::TAR, {".TAR", ".TGZ", ".TAZ", ".GZ"}},
    };
    // Rows are scanned in order, and the null slots padding the fixed-size arrays are skipped.
    for (const TRow& row : kTable) {
        for (const char* candidate : row.Extensions) {
            if (candidate && extension == QLatin1String(candidate))
                return row.Type;
        }
    }
    return TArchieveType::NONE;
}

std::unique_ptr<IArchiveFile> TArchiver::GetArchiveFile(const QString& FileName)
{
    return GetArchiveFile(GetArchiveType(FileName));
}

std::unique_ptr<IArchiveFile> TArchiver::GetArchiveFile(TArchieveType ArchiveType)
{
    switch (ArchiveType) {
    case TArchieveType::LZH:
        return std::make_unique<TUnLha>();
    case TArchieveType::ZIP:
        return std::make_unique<TUnZip>();
    case TArchieveType::CAB:
        return std::make_unique<TCab>();
    case TArchieveType::TAR:
        return std::make_unique<TTar>();
    case TArchieveType::NONE:
        break;
    }
    return nullptr;
}

QString TArchiver::HasArchiveDll(TArchieveType ArchiveType)
{
    const auto file = GetArchiveFile(ArchiveType);
    // NONE gives no file and so an empty name, the same answer as a kind whose library loads.
    if (!file || file->LoadDll())
        return QString();
    return file->GetDllName();
}

bool TArchiver::ReadMembers(const QString& FileName, const TMemberVisitor& Visit)
{
    // The built file only tells whether the extension names a known kind.
    const auto file = GetArchiveFile(FileName);
    if (!file) {
        FMessage = kUnknownKind;
        return false;
    }
    QString reason;
    // The kind is worked out from the name again to choose the reader's format.
    auto reader = TArchiveReader::Open(FileName, FormatOf(GetArchiveType(FileName)), reason);
    if (reader) {
        QStringList parts;
        TMemberStep step;
        while ((step = NextMember(*reader, parts, reason)) != TMemberStep::End
               && step != TMemberStep::Failed) {
            // Folder members are passed over, so the visitor sees files only.
            if (step != TMemberStep::File)
                continue;
            bool failed = false;
            // The visitor's return value carries no status, so the wrapper records any negative
            // read. The visitor may read all, part or none of the member.
            Visit(parts, [&reader, &failed](char* buffer, qint64 size) {
                const qint64 count = reader->Read(buffer, size);
                failed = failed || count < 0;
                return count;
            });
            if (failed) {
                reason = reader->Error();
                break;
            }
        }
        // An empty reason means NextMember reached the end; a Failed step or a failed read left
        // its reason set.
        if (reason.isEmpty())
            return true;
    }
    FMessage = QStringLiteral("書庫「") + FileName + QStringLiteral("」を展開できませんでした。") + reason;
    return false;
}

bool TArchiver::Melt(const QString& FileName, const QString& Dir)
{
    const auto file = GetArchiveFile(FileName);
    if (!file) {
        FMessage = kUnknownKind;
        return false;
    }
    // LoadDll returns true, so this check always passes.
    if (!file->LoadDll()) {
        FMessage = file->GetDllName() + QStringLiteral("が見つかりません。");
        return false;
    }
    if (file->Melt(FileName, Dir))
        return true;
    // The caller shows this text as it is: it names the archive and the reason.
    FMessage = QStringLiteral("書庫「") + FileName + QStringLiteral("」を展開できませんでした。")
        + file->GetOutput();
    return false;
}
