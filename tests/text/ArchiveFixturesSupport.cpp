/*
 * Builds archive files for tests: libarchive writes zip, ustar, gzip- or compress-filtered tar and
 * plain gzip to a path, while hand-built byte strings give LZH members with stored data at header
 * levels 0, 1 and 2 and single-folder uncompressed CAB files. WriteLibarchive walks the entries in
 * order and turns each into a libarchive entry from its name, contents, kind and link target. The
 * LZH helpers return single members that LzhArchive then concatenates, so callers build each
 * member first and join them afterwards. Every multi-byte number goes through PutLe and so comes
 * out little-endian, and Crc16 gives each LZH member the checksum of its data.
 */
#include "text/ArchiveFixturesSupport.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <locale.h>

namespace fixtures {

namespace {

// Appends the low `bytes` bytes of value, least significant first; for example value 0x1234 with
// bytes 2 appends 0x34 then 0x12. Callers pass 2 or 4.
void PutLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// 2020-01-01 00:00 as MS-DOS time (level 0 and 1 headers) and as Unix time (level 2).
constexpr quint32 DosTime2020 = (40u << 25) | (1u << 21) | (1u << 16);
constexpr quint32 UnixTime2020 = 1577836800u;

// How every -lh0- base header begins: method, stored and original size,
// time stamp, attribute (archive) and header level.
QByteArray LzhHeaderStart(quint32 storedSize, quint32 originalSize, quint32 time, char level)
{
    // Yields 19 bytes: five of method, twelve of the three 32-bit fields, then attribute and
    // level; the level 0 and 1 helpers append name and CRC to it, level 2 only the CRC.
    QByteArray header;
    header += "-lh0-";
    PutLe(header, storedSize, 4);
    PutLe(header, originalSize, 4);
    PutLe(header, time, 4);
    header += char(0x20);
    header += level;
    return header;
}

// A level 0 or 1 member: the header's size and the low byte of its byte sum,
// the header, then what follows it.
QByteArray SummedMember(const QByteArray& header, const QByteArray& rest)
{
    // The sum covers only the header bytes, not the two bytes in front nor `rest`, and only its
    // low byte is stored, e.g. a byte sum of 0x1A3 is written as 0xA3. The size byte likewise
    // counts the header alone.
    quint32 sum = 0;
    for (char c : header)
        sum += quint8(c);
    QByteArray member;
    member += char(header.size());
    member += char(sum & 0xFF);
    member += header;
    member += rest;
    return member;
}

} // namespace

// Reflected CRC-16 with initial value 0: each byte is XORed into the low end and shifted out bit
// by bit, folding in 0xA001, the bit-reversed CRC-16 polynomial, whenever a 1 drops out. Empty
// input gives 0, and the standard check string "123456789" gives 0xBB3D.
quint16 Crc16(const QByteArray& data)
{
    quint16 crc = 0;
    for (char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// gzip stores the time of writing, so the same fixture would give other bytes
// on every run (and rewrite the committed seed corpora): leave it out.
static void AddGzipWithoutTime(archive* a)
{
    archive_write_add_filter_gzip(a);
    // A null value turns the gzip filter's timestamp option off, so no write time goes into the
    // gzip header.
    archive_write_set_filter_option(a, "gzip", "timestamp", nullptr);
}

bool WriteLibarchive(const QString& path, LibarchiveKind kind, const std::vector<Entry>& entries)
{
    // libarchive converts names flagged UTF-8 from the thread's character set.
    static const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // The UTF-8 locale is set only for ZipUtf8 and only on this thread; the locale it replaces is
    // kept in previous and put back after the archive is freed, while for other kinds previous
    // stays null and nothing is restored. The locale object is made once and reused by later
    // calls.
    const locale_t previous = kind == LibarchiveKind::ZipUtf8 ? uselocale(utf8) : nullptr;
    archive* a = archive_write_new();
    switch (kind) {
    case LibarchiveKind::Zip:
        archive_write_set_format_zip(a);
        break;
    case LibarchiveKind::ZipUtf8:
        archive_write_set_format_zip(a);
        // Names are handed over as UTF-8 bytes; the flag says so.
        archive_write_set_options(a, "zip:hdrcharset=UTF-8");
        break;
    case LibarchiveKind::Tar:
        archive_write_set_format_ustar(a);
        break;
    case LibarchiveKind::Tgz:
        archive_write_set_format_ustar(a);
        AddGzipWithoutTime(a);
        break;
    case LibarchiveKind::TarZ:
        archive_write_set_format_ustar(a);
        archive_write_add_filter_compress(a);
        break;
    case LibarchiveKind::GzipPlain:
        archive_write_set_format_raw(a);
        AddGzipWithoutTime(a);
        break;
    }
    // From here ok carries the result: once it turns false no further entry is written, but the
    // archive is still closed and freed below.
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        // Name and link target are copied as the given bytes, so each test controls exactly what
        // is stored.
        archive_entry_copy_pathname(entry, e.Name.constData());
        archive_entry_set_perm(entry, 0644);
        switch (e.Kind) {
        case EntryKind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // Only regular files get a size; it must match the byte count handed to
            // archive_write_data below.
            archive_entry_set_size(entry, e.Data.size());
            break;
        case EntryKind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case EntryKind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_copy_symlink(entry, e.Target.constData());
            break;
        case EntryKind::Hardlink:
            // A hard link is a regular entry with a link name and no size; no data is written for
            // it below, since only EntryKind::File passes data.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_copy_hardlink(entry, e.Target.constData());
            break;
        case EntryKind::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        const int written = archive_write_header(a, entry);
        // ARCHIVE_WARN is accepted; only the lower codes, failed and fatal, stop the loop and add
        // a gtest failure.
        if (written < ARCHIVE_WARN) {
            ADD_FAILURE() << "archive_write_header: " << archive_error_string(a);
            ok = false;
        } else if (e.Kind == EntryKind::File && !e.Data.isEmpty()) {
            // Empty files skip the data call; a short write, where fewer bytes are taken than Data
            // holds, counts as failure.
            ok = archive_write_data(a, e.Data.constData(), size_t(e.Data.size())) == e.Data.size();
        }
        archive_entry_free(entry);
        // The raw format holds one stream, so with GzipPlain every entry after the first is
        // ignored.
        if (kind == LibarchiveKind::GzipPlain)
            break;
    }
    // Closing flushes the filters, so a failure can first show here even when every entry was
    // written.
    if (archive_write_close(a) != ARCHIVE_OK)
        ok = false;
    archive_write_free(a);
    if (previous)
        uselocale(previous);
    if (!ok)
        ADD_FAILURE() << "could not write " << path.toStdString();
    return ok;
}

QByteArray LzhLevel0Member(const QByteArray& name, const QByteArray& data)
{
    // Stored (-lh0-) data is not compressed, so stored and original size are equal. After the
    // 19-byte start come name length, name and CRC-16; with a 3-byte name the header is 25 bytes.
    QByteArray header = LzhHeaderStart(quint32(data.size()), quint32(data.size()), DosTime2020, 0);
    header += char(name.size());
    header += name;
    PutLe(header, Crc16(data), 2);
    return SummedMember(header, data);
}

QByteArray LzhLevel1Member(const QByteArray& folder, const QByteArray& name,
                           const QByteArray& data)
{
    // Extended headers follow the base header and count as stored data.
    QByteArray extended;
    // An empty folder writes no extended header, and the next-size field below is then 0. With
    // folder "dir" the block is type 0x02, the three bytes and a 2-byte zero next-size, 6 bytes in
    // all, and the stored size grows by those 6.
    if (!folder.isEmpty()) {
        extended += char(0x02);
        extended += folder;
        PutLe(extended, 0, 2);
    }
    QByteArray header = LzhHeaderStart(quint32(data.size() + extended.size()), quint32(data.size()),
                                       DosTime2020, 1);
    header += char(name.size());
    header += name;
    PutLe(header, Crc16(data), 2);
    header += 'M';
    PutLe(header, quint32(extended.size()), 2); // size of the first extended header
    return SummedMember(header, extended + data);
}

QByteArray LzhLevel2Member(const QByteArray& folder, const QByteArray& name,
                           const QByteArray& data)
{
    QByteArray extended;
    // Each block is preceded by a size field that counts type, bytes and the 2-byte size field
    // after them; name "ab" gives size 5. The first size field written thus serves as the base
    // header's next-size field.
    auto addExtended = [&extended](char type, const QByteArray& bytes) {
        QByteArray block;
        block += type;
        block += bytes;
        PutLe(extended, quint32(block.size() + 2), 2); // size of this block, next-size included
        extended += block;
    };
    addExtended(0x01, name);
    if (!folder.isEmpty())
        addExtended(0x02, folder);
    PutLe(extended, 0, 2); // no further extended header

    // Unlike level 1, the sizes leave the extended headers out, and the time is Unix time rather
    // than the MS-DOS form.
    QByteArray header = LzhHeaderStart(quint32(data.size()), quint32(data.size()), UnixTime2020, 2);
    PutLe(header, Crc16(data), 2);
    header += 'M';                            // made on MS-DOS / Windows
    QByteArray member;
    // Total header size; the size of the first extended header follows the
    // 24-byte base header.
    PutLe(member, quint32(2 + header.size() + extended.size()), 2);
    member += header;
    member += extended;
    member += data;
    return member;
}

QByteArray LzhArchive(const std::vector<QByteArray>& members, bool endMarker)
{
    QByteArray archive;
    for (const QByteArray& m : members)
        archive += m;
    // Without the end marker the archive stops right after the last member's data.
    if (endMarker)
        archive += char(0);
    return archive;
}

QByteArray CabArchive(const std::vector<Entry>& files, bool utf8Names)
{
    // Fixed sizes of the CAB header (36 bytes) and one folder entry (8 bytes, no reserved areas);
    // data blocks are cut at 32768 bytes.
    constexpr int kHeaderSize = 36;
    constexpr int kFolderSize = 8;
    constexpr int kMaxBlock = 32768;
    QByteArray fileTable;
    QByteArray data;
    for (const Entry& f : files) {
        // Each file record holds size, offset in the single folder's uncompressed stream, folder
        // index, date, time, attributes and the NUL-terminated name. Files lie end to end, so a
        // file's offset is the data gathered before it.
        PutLe(fileTable, quint32(f.Data.size()), 4);
        PutLe(fileTable, quint32(data.size()), 4); // offset in the folder
        PutLe(fileTable, 0, 2);                     // folder 0
        PutLe(fileTable, (40u << 9) | (1u << 5) | 1u, 2); // date 2020-01-01
        PutLe(fileTable, 0, 2);                     // time
        // 0xA0 is 0x20 plus the 0x80 bit, which the header names the name-is-UTF-8 attribute.
        PutLe(fileTable, utf8Names ? 0xA0 : 0x20, 2);
        fileTable += f.Name;
        fileTable += char(0);
        data += f.Data;
    }
    QByteArray blocks;
    int blockCount = 0;
    // At least one block is written even for no data: the condition lets the loop in once with
    // blockCount 0, and the break ends it. For 70000 bytes the offsets are 0, 32768 and 65536,
    // giving three blocks, the last of 4464 bytes.
    for (int offset = 0; offset < data.size() || blockCount == 0; offset += kMaxBlock) {
        const QByteArray chunk = data.mid(offset, kMaxBlock);
        PutLe(blocks, 0, 4); // no checksum
        PutLe(blocks, quint32(chunk.size()), 2);
        // Compressed and uncompressed sizes match because the folder is stored uncompressed.
        PutLe(blocks, quint32(chunk.size()), 2);
        blocks += chunk;
        ++blockCount;
        if (data.isEmpty())
            break;
    }
    // The file table follows header and folder entry, and the blocks follow the table; both
    // offsets depend on the table's size, which is why the table is built first.
    const int filesOffset = kHeaderSize + kFolderSize;
    const int dataOffset = filesOffset + fileTable.size();
    QByteArray cab;
    cab += "MSCF";
    PutLe(cab, 0, 4);
    // Total cabinet size: every byte up to the end of the last block.
    PutLe(cab, quint32(dataOffset + blocks.size()), 4);
    PutLe(cab, 0, 4);
    PutLe(cab, quint32(filesOffset), 4);
    PutLe(cab, 0, 4);
    cab += char(3);          // version 1.3
    cab += char(1);
    PutLe(cab, 1, 2);        // one folder
    PutLe(cab, quint32(files.size()), 2);
    PutLe(cab, 0, 2);        // flags
    PutLe(cab, 0x1234, 2);   // set id
    PutLe(cab, 0, 2);        // cabinet number
    // This field and the next two form the one folder entry: where its first block starts, how
    // many blocks it has, and the compression type.
    PutLe(cab, quint32(dataOffset), 4);
    PutLe(cab, quint32(blockCount), 2);
    PutLe(cab, 0, 2);        // no compression
    cab += fileTable;
    cab += blocks;
    return cab;
}

} // namespace fixtures
