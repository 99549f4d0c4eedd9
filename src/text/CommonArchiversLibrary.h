#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Archive extraction for mbox targets inside archives. The archive kind is
// chosen by the upper-cased extension of the file name: ".LZH" ".LHA" ".LZS"
// through liblhasa; ".ZIP" ".JAR", ".CAB", ".TAR" ".TGZ" ".TAZ" ".GZ" (a plain
// gzip file too) through libarchive. Both libraries are linked in, so every
// library operation answers as it does for a loaded library.
//
// Unpacking is confined to the folder given: absolute names, ".." parts,
// symbolic and hard links, devices and FIFOs make the whole extraction fail;
// no owner or mode is restored; members are streamed, never held whole; a
// name already used gets a numbered free name instead of overwriting.
// Member names are decoded as UTF-8 where the bytes are valid UTF-8 (archives
// that flag their names as UTF-8, Mac archivers) and as CP932 otherwise.

// Spelled with "ie" as the program has always spelled it.
enum class TArchieveType { NONE, LZH, ZIP, CAB, TAR };

class IArchiveFile {
public:
    virtual ~IArchiveFile() = default;
    // Always true here: the library is part of the program.
    virtual bool LoadDll() = 0;
    // Raises Exception "<library>が見つかりません。" when the library is missing (never here).
    virtual void CheckDll() = 0;
    // Why the last Melt or CheckArchive failed (empty after a success).
    virtual QString GetOutput() const = 0;
    // The library's version number; 0 when the library reports none (liblhasa).
    virtual int GetVersion() = 0;
    // Whether the file exists and reads through as an archive of this kind,
    // every member's data and checksum included. Writes nothing.
    virtual bool CheckArchive(const QString& ArchiveFile) = 0;
    // Unpacks the archive below Dir, creating Dir (with parents) when missing.
    // true when every member was written; false with GetOutput() saying why,
    // and then nothing this call wrote is left (Dir too when made here).
    // Raises Exception for a NUL character in either path.
    virtual bool Melt(const QString& ArchiveFile, const QString& Dir) = 0;
    // File name of the library doing the work ("liblhasa.so.0", "libarchive.so.13").
    virtual QString GetDllName() const = 0;
};

class TArchiveFile : public IArchiveFile {
public:
    bool LoadDll() override;
    void CheckDll() override;
    QString GetOutput() const override;
    int GetVersion() override;
    bool CheckArchive(const QString& ArchiveFile) override;
    bool Melt(const QString& ArchiveFile, const QString& Dir) override;
    QString GetDllName() const override;

protected:
    TArchiveFile(TArchieveType Type, const QString& DllName);

private:
    TArchieveType FType;
    QString FDllName;
    QString FOutput;
};

// ".LZH", ".LHA", ".LZS"
class TUnLha final : public TArchiveFile {
public:
    TUnLha();
};
// ".ZIP", ".JAR"
class TUnZip final : public TArchiveFile {
public:
    TUnZip();
};
// ".CAB"
class TCab final : public TArchiveFile {
public:
    TCab();
};
// ".TAR", ".TGZ", ".TAZ", ".GZ"
class TTar final : public TArchiveFile {
public:
    TTar();
};

class TArchiver {
public:
    // The kind named by the file name's extension (the text after the last
    // '.' of the last path element, ASCII-upper-cased); NONE when it names
    // none. "a.tar.gz" is TAR. Raises Exception for a NUL character.
    static TArchieveType GetArchiveType(const QString& FileName);
    // A new archive file for the kind of FileName / of ArchiveType; nullptr for NONE.
    static std::unique_ptr<IArchiveFile> GetArchiveFile(const QString& FileName);
    static std::unique_ptr<IArchiveFile> GetArchiveFile(TArchieveType ArchiveType);
    // "" for NONE and for every kind whose library loads (all of them here).
    static QString HasArchiveDll(TArchieveType ArchiveType);

    // Unpacks FileName below Dir (see IArchiveFile::Melt). On false,
    // GetMessage() names the archive and the reason, in Japanese; an
    // unknown extension gives "拡張子から圧縮形式を判別できませんでした。".
    bool Melt(const QString& FileName, const QString& Dir);

    // Fills the buffer with the member's next bytes: their count, 0 at its
    // end, -1 when the archive is damaged there.
    using TMemberSource = std::function<qint64(char* Buffer, qint64 Size)>;
    // Called for every file member in stored order, with the member's path
    // as plain names (as Melt would make it below the folder) and its bytes,
    // which it may read in part or not at all. Exceptions pass through.
    using TMemberVisitor = std::function<void(const QStringList& Path, const TMemberSource& Read)>;
    // Streams the members of FileName without writing anything: nothing is
    // unpacked, so neither long or hidden names nor repeated ones can get in
    // the way. Refuses what Melt refuses (links, devices, names leaving the
    // folder, damage); false with GetMessage() as Melt sets it.
    bool ReadMembers(const QString& FileName, const TMemberVisitor& Visit);

    const QString& GetMessage() const { return FMessage; }

private:
    QString FMessage;
};
