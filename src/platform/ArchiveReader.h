#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// What one member of an archive is. Only files and folders are ever unpacked;
// links (symbolic or hard) and devices, FIFOs and sockets are refused by callers.
enum class TArchiveMemberKind { File, Folder, Link, Special };

struct TArchiveMember {
    // The name as stored, in the archive's own bytes (CP932 from Windows
    // archivers, UTF-8 where the archive says so), cut at a NUL. Separators
    // are '/' or, from old Windows archivers, '\' (decode before splitting:
    // 0x5C is also a CP932 trail byte).
    QByteArray Name;
    TArchiveMemberKind Kind = TArchiveMemberKind::File;
};

// The readers, one per kind of archive: LZH through liblhasa, the others
// through libarchive with only the formats and filters of that kind enabled
// (never a filter that runs an outside program, never mtree).
enum class TArchiveFormat {
    Lzh,
    Zip,
    Cab,
    // tar, alone or inside gzip or compress, and a plain gzip or compress file
    Tar,
};

// Streams the members of one archive file, in stored order; writes nothing.
// Reasons for failures are Japanese sentences for the user, with the
// library's own text in parentheses where it gave one.
class TArchiveReader {
public:
    // nullptr with `error` set when the file cannot be opened or read at all.
    static std::unique_ptr<TArchiveReader> Open(const QString& path, TArchiveFormat format,
                                                QString& error);
    virtual ~TArchiveReader();

    // Moves to the next member (skipping what was not read of the previous
    // one): true with `member` filled; false at the clean end of the archive
    // (Error() empty) or on damage, truncation included (Error() set).
    virtual bool Next(TArchiveMember& member) = 0;
    // The next bytes of the current member: their count, 0 at its end (after
    // its length and CRC were checked), -1 on damage (Error() set).
    virtual qint64 Read(char* buffer, qint64 size) = 0;

    const QString& Error() const { return FError; }

protected:
    TArchiveReader() = default;
    QString FError;
};

// The version number libarchive reports (for example 3006002).
int LibarchiveVersionNumber();
