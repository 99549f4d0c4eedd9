#pragma once

// Archives made at test time: through libarchive's writer, and by tiny
// writers of our own for the kinds libarchive cannot write (LZH with stored
// -lh0- members, CAB with uncompressed folders).

#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace fixtures {

enum class EntryKind { File, Folder, Symlink, Hardlink, Fifo };

struct Entry {
    Entry(QByteArray name, QByteArray data = {}, EntryKind kind = EntryKind::File,
          QByteArray target = {})
        : Name(std::move(name)), Data(std::move(data)), Kind(kind), Target(std::move(target))
    {
    }
    QByteArray Name;     // stored bytes, exactly as written into the archive
    QByteArray Data;     // file contents
    EntryKind Kind;
    QByteArray Target;   // link target
};

enum class LibarchiveKind {
    Zip,          // names stored as raw bytes, no UTF-8 flag
    ZipUtf8,      // names flagged as UTF-8
    Tar,          // ustar, raw names
    Tgz,
    TarZ,         // tar through compress (.taz)
    GzipPlain,    // one gzip-compressed file, no tar inside (first entry only)
};

// Writes the archive; returns false (with a gtest failure added) on error.
bool WriteLibarchive(const QString& path, LibarchiveKind kind, const std::vector<Entry>& entries);

// LZH with -lh0- (stored) members; level 0 headers (name in the base header,
// header checksum), level 1 headers (the same, folder in an extended header)
// or level 2 headers (name and folder in extended headers,
// folder parts separated by 0xFF). Each member carries the CRC-16 of its data.
QByteArray LzhLevel0Member(const QByteArray& name, const QByteArray& data);
QByteArray LzhLevel1Member(const QByteArray& folder, const QByteArray& name,
                           const QByteArray& data);
QByteArray LzhLevel2Member(const QByteArray& folder, const QByteArray& name,
                           const QByteArray& data);
// Concatenates members and the closing 0 byte.
QByteArray LzhArchive(const std::vector<QByteArray>& members, bool endMarker = true);

// CAB with one uncompressed folder; `utf8Names` sets the name-is-UTF-8 attribute.
QByteArray CabArchive(const std::vector<Entry>& files, bool utf8Names = false);

// CRC-16 (ARC) computed bit by bit, independent of the table the code uses.
quint16 Crc16(const QByteArray& data);

} // namespace fixtures
