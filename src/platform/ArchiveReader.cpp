/*
 * Reads archive files member by member, using libarchive for zip, cab, tar and single gzip or
 * compress files, and liblhasa for LZH. TArchiveReader::Open opens the file, checks that it is a
 * regular file, picks a reader by format and returns it only once the reader is ready. Callers
 * then call Next to get each member's stored name and kind, and call Read until it returns 0 for
 * that member's bytes. Each reader records an error in FError, and once FError is set every later
 * Next fails and every later Read returns -1. The LZH reader feeds liblhasa through its own read
 * and skip callbacks, so it can track the file position, check each member's length and CRC, and
 * tell a clean end from a damaged header.
 */
#include "platform/ArchiveReader.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <lhasa.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the read-ahead libarchive keeps for the file.
constexpr size_t kLibarchiveBlockSize = 64 * 1024;

// strerror text for an errno value, decoded from the local 8-bit encoding.
QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Builds the fixed damaged-or-truncated message; a non-empty detail is added in full-width
// parentheses, so Damaged("CRC エラー") ends with "（CRC エラー）" and Damaged(QString()) is the bare
// message.
QString Damaged(const QString& detail)
{
    QString reason = QStringLiteral("書庫が壊れているか、途中で切れています。");
    if (!detail.isEmpty())
        reason += QStringLiteral("（") + detail + QStringLiteral("）");
    return reason;
}

// Sole owner of a descriptor; a negative value is never closed, and copying is deleted so the
// descriptor is closed exactly once.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// libarchive turns names the archive marks as UTF-8 into the thread's
// character set; under the "C" locale of a plain process that fails and the
// name comes back empty. Every libarchive call runs under C.UTF-8, which keeps
// such names as UTF-8 and every other name as its stored bytes.
class TUtf8LocaleScope {
public:
    TUtf8LocaleScope()
    {
        // The locale is created once per process; if C.UTF-8 does not exist, nothing is switched
        // and libarchive runs under whatever locale the thread already has.
        static const locale_t utf8 =
            newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8)
            FPrevious = uselocale(utf8);
    }
    ~TUtf8LocaleScope()
    {
        // Restores the previous thread locale only when the constructor switched it.
        if (FPrevious)
            uselocale(FPrevious);
    }
    TUtf8LocaleScope(const TUtf8LocaleScope&) = delete;
    TUtf8LocaleScope& operator=(const TUtf8LocaleScope&) = delete;

private:
    locale_t FPrevious = nullptr;
};

// Returns an open descriptor, or -1 with error set; O_CLOEXEC keeps it from leaking into child
// processes, and anything that is not a regular file (folder, device, FIFO) is rejected after
// opening, closing the descriptor here.
int OpenForReading(const QString& path, QString& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("書庫ファイルを開けません。（") + SystemReason(errno)
            + QStringLiteral("）");
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("書庫ファイルではありません。");
        return -1;
    }
    return fd;
}

// ---------------------------------------------------------------- libarchive

class TLibarchiveReader final : public TArchiveReader {
public:
    // Only the requested format's handlers are registered, so a file must really be in that
    // format; every other format gets tar, raw, and the gzip and compress filters.
    TLibarchiveReader(int fd, TArchiveFormat format) : FFile(fd), FArchive(archive_read_new())
    {
        if (format == TArchiveFormat::Zip) {
            archive_read_support_format_zip(FArchive);
        } else if (format == TArchiveFormat::Cab) {
            archive_read_support_format_cab(FArchive);
        } else {
            archive_read_support_format_tar(FArchive);
            // A plain "mail.mbox.gz" is one member; only accepted when a
            // filter really unpacked something (checked in Next).
            archive_read_support_format_raw(FArchive);
            archive_read_support_filter_gzip(FArchive);
            archive_read_support_filter_compress(FArchive);
        }
    }
    ~TLibarchiveReader() override { archive_read_free(FArchive); }

    bool Open()
    {
        TUtf8LocaleScope locale;
        // Opening already reads the first block, so an unrecognised or unreadable file fails here,
        // with libarchive's own text as the detail.
        if (archive_read_open_fd(FArchive, FFile.Get(), kLibarchiveBlockSize) != ARCHIVE_OK) {
            FError = Damaged(LibraryText());
            return false;
        }
        return true;
    }

    bool Next(TArchiveMember& member) override
    {
        if (!FError.isEmpty())
            return false;
        TUtf8LocaleScope locale;
        archive_entry* entry = nullptr;
        const int result = archive_read_next_header(FArchive, &entry);
        if (result == ARCHIVE_EOF)
            return false;
        // Warnings are accepted; only results below ARCHIVE_WARN (failed or fatal) mark the
        // archive damaged.
        if (result < ARCHIVE_WARN) {
            FError = Damaged(LibraryText());
            return false;
        }
        // Checked on the first header only: the filter count includes libarchive's pass-through
        // bottom filter, so a raw member with at most one filter means nothing was unpacked and
        // the file is no archive; "mail.mbox.gz" has gzip plus that bottom filter and passes.
        if (FMembers == 0 && archive_format(FArchive) == ARCHIVE_FORMAT_RAW
            && archive_filter_count(FArchive) <= 1) {
            FError = QStringLiteral("書庫の形式ではありません。");
            return false;
        }
        ++FMembers;
        const char* name = archive_entry_pathname(entry);
        // The name is kept as stored bytes; a null pathname becomes an empty name.
        member.Name = QByteArray(name ? name : "");
        // A hard-link entry is reported as Link whatever file type it also carries.
        if (archive_entry_hardlink(entry) != nullptr) {
            member.Kind = TArchiveMemberKind::Link;
        } else {
            switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
                member.Kind = TArchiveMemberKind::File;
                break;
            case AE_IFDIR:
                member.Kind = TArchiveMemberKind::Folder;
                break;
            case AE_IFLNK:
                member.Kind = TArchiveMemberKind::Link;
                break;
            // Devices, FIFOs, sockets and any other type.
            default:
                member.Kind = TArchiveMemberKind::Special;
                break;
            }
        }
        return true;
    }

    qint64 Read(char* buffer, qint64 size) override
    {
        if (!FError.isEmpty())
            return -1;
        TUtf8LocaleScope locale;
        // Returns 0 at the end of the current member's data.
        const la_ssize_t count = archive_read_data(FArchive, buffer, static_cast<size_t>(size));
        if (count < 0) {
            FError = Damaged(LibraryText());
            return -1;
        }
        return count;
    }

private:
    QString LibraryText() const
    {
        const char* text = archive_error_string(FArchive);
        return text ? QString::fromLocal8Bit(text) : QString();
    }

    TFileDescriptor FFile;
    archive* FArchive;
    // Headers returned so far; used only for the first-header check in Next.
    int FMembers = 0;
};

// ------------------------------------------------------------------- liblhasa

// CRC-16 of LZH members: polynomial 0x8005, reflected (0xA001), start 0.
constexpr std::array<quint16, 256> MakeCrc16Table()
{
    // Entry i is byte i shifted right eight times, XORing 0xA001 whenever the dropped bit was 1.
    std::array<quint16, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[i] = static_cast<quint16>(crc);
    }
    return table;
}
constexpr std::array<quint16, 256> kCrc16Table = MakeCrc16Table();

// Assembles the value from the highest byte down, so {0x34, 0x12} with bytes = 2 gives 0x1234.
quint32 LittleEndian(const uint8_t* p, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The stored path of a member, from the header bytes themselves: liblhasa
// turns every 0x5C byte into '/' and lower-cases "all-caps" names byte by
// byte, which breaks CP932 names ("ソ" is 0x83 0x5C, "ア" is 0x83 0x41).
QByteArray LhaStoredName(const LHAFileHeader& header)
{
    const uint8_t* raw = header.raw_data;
    const size_t length = header.raw_data_len;
    QByteArray folder;
    QByteArray file;
    size_t offset = 0;
    size_t field = 2;
    bool extended = true;
    switch (header.header_level) {
    case 0:
    // Levels 0 and 1 keep the name length at byte 21 and the name from byte 22; the name is taken
    // only if it fits in the raw header.
    case 1: {
        if (length < 22)
            return QByteArray();
        const size_t nameLength = raw[21];
        if (22 + nameLength <= length)
            file = QByteArray(reinterpret_cast<const char*>(raw + 22), int(nameLength));
        // Level 1: the base header is raw[0] + 2 bytes long and ends with
        // the size of the first extended header.
        extended = header.header_level == 1;
        offset = raw[0];
        break;
    }
    // Level 2 has a 24-byte basic header with 2-byte size fields; level 3 has 28 bytes with 4-byte
    // fields.
    case 2:
        offset = 24;
        break;
    case 3:
        offset = 28;
        field = 4;
        break;
    // Unknown header levels give an empty name.
    default:
        return QByteArray();
    }
    // Extended headers: a size field, then [type][data][size of the next].
    while (extended && offset + field <= length) {
        const size_t size = LittleEndian(raw + offset, int(field));
        // A zero size ends the chain; a size too small for its own fields, or one running past the
        // raw header, stops reading quietly and the name is built from what was found.
        if (size == 0 || size < field + 1 || offset + size + field > length)
            break;
        const uint8_t type = raw[offset + field];
        const char* data = reinterpret_cast<const char*>(raw + offset + field + 1);
        const int dataLength = int(size - field - 1);
        // Extended header 0x01 holds the file name and 0x02 the folder name; each later one of the
        // same type replaces the earlier.
        if (type == 0x01)
            file = QByteArray(data, dataLength);
        else if (type == 0x02)
            folder = QByteArray(data, dataLength);
        offset += size;
    }
    // Folder names separate their parts with 0xFF, a byte CP932 never uses.
    folder.replace('\xFF', '/');
    QByteArray name = folder;
    // Example: folder "mail\xFFold" becomes "mail/old", and with file "a.mbox" the name is
    // "mail/old/a.mbox"; a folder alone gets no trailing slash added.
    if (!name.isEmpty() && !file.isEmpty() && !name.endsWith('/'))
        name += '/';
    name += file;
    // Everything from the first NUL byte on is dropped.
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    return name;
}

class TLhaReader final : public TArchiveReader {
public:
    // The stream gets this reader as its handle so the callbacks reach FFile and FPosition; if
    // either allocation fails, FReader stays null and Valid reports it.
    TLhaReader(int fd, qint64 size) : FFile(fd), FSize(size)
    {
        FStream = lha_input_stream_new(&kStreamType, this);
        if (FStream)
            FReader = lha_reader_new(FStream);
        if (FReader)
            lha_reader_set_dir_policy(FReader, LHA_READER_DIR_PLAIN);
    }
    ~TLhaReader() override
    {
        if (FReader)
            lha_reader_free(FReader);
        if (FStream)
            lha_input_stream_free(FStream);
    }

    bool Valid() const { return FReader != nullptr; }

    bool Next(TArchiveMember& member) override
    {
        if (!FError.isEmpty() || FAtEnd)
            return false;
        // A null header means either the end or an unreadable header; CleanEnd tells the two
        // apart.
        FHeader = lha_reader_next_file(FReader);
        if (FHeader == nullptr) {
            FAtEnd = true;
            if (!CleanEnd())
                FError = Damaged(QString());
            return false;
        }
        // After a whole header the stream stands right behind it (liblhasa's
        // look-ahead of 24 bytes is used up by any header, which is longer).
        FMemberEnd = FPosition + qint64(FHeader->compressed_length);
        // Per-member state starts fresh for the CRC and length checks in Read.
        ++FMembers;
        FProduced = 0;
        FCrc = 0;
        FDataChecked = false;
        member.Name = LhaStoredName(*FHeader);
        if (FHeader->symlink_target != nullptr) {
            member.Kind = TArchiveMemberKind::Link;
        } else if (std::strcmp(FHeader->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) {
            member.Kind = TArchiveMemberKind::Folder;
        } else {
            member.Kind = TArchiveMemberKind::File;
            // An unknown compression method sets FError, which also stops every later member.
            if (lha_decoder_for_name(FHeader->compress_method) == nullptr) {
                FError = QStringLiteral("対応していない圧縮方式です。（")
                    + QString::fromLatin1(FHeader->compress_method) + QStringLiteral("）");
                return false;
            }
        }
        return true;
    }

    qint64 Read(char* buffer, qint64 size) override
    {
        if (!FError.isEmpty() || FHeader == nullptr)
            return -1;
        // Folder entries have no data; reading one always ends at once.
        if (std::strcmp(FHeader->compress_method, LHA_COMPRESS_TYPE_DIR) == 0)
            return 0;
        const size_t count = lha_reader_read(FReader, buffer, static_cast<size_t>(size));
        if (count > 0) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
            quint16 crc = FCrc;
            // Table-driven CRC-16 over the bytes just produced, carried across Read calls in FCrc.
            for (size_t i = 0; i < count; ++i)
                crc = static_cast<quint16>((crc >> 8) ^ kCrc16Table[(crc ^ bytes[i]) & 0xFF]);
            FCrc = crc;
            FProduced += count;
            return qint64(count);
        }
        // The checks run only at the first 0 result for a member; later calls just return 0 again.
        if (!FDataChecked) {
            FDataChecked = true;
            // MacLHA members may carry a MacBinary header that liblhasa strips,
            // so their length and CRC do not match what comes out.
            const bool macBinary = FHeader->os_type == LHA_OS_TYPE_MACOS;
            if (!macBinary && (FProduced != FHeader->length || FCrc != FHeader->crc)) {
                FError = Damaged(QStringLiteral("CRC エラー"));
                return -1;
            }
            // Output can match while the member's declared data runs past the file end; that still
            // counts as truncated.
            if (FMemberEnd > FSize) {
                FError = Damaged(QString());
                return -1;
            }
        }
        return 0;
    }

private:
    // liblhasa reports the end of the archive and a header it cannot read in
    // the same way. The archive ended cleanly when the last member's data
    // reaches exactly to the end of the file, or is followed by the 0 byte
    // that closes an LZH archive.
    bool CleanEnd() const
    {
        // Reaching exactly the file end counts as clean only if at least one member was read, so
        // an empty file is damaged.
        if (FMemberEnd == FSize)
            return FMembers > 0;
        if (FMemberEnd > FSize)
            return false;
        // pread leaves the descriptor's offset alone; byte starts at 1 so a failed read cannot
        // pass as the closing 0.
        char byte = 1;
        return ::pread(FFile.Get(), &byte, 1, FMemberEnd) == 1 && byte == 0;
    }

    // Fills the whole request unless the file ends, retrying reads interrupted by signals; any
    // other read error returns -1, and FPosition grows by the bytes actually delivered.
    static int StreamRead(void* handle, void* buffer, size_t length)
    {
        auto* self = static_cast<TLhaReader*>(handle);
        size_t done = 0;
        while (done < length) {
            const ssize_t count = ::read(self->FFile.Get(), static_cast<char*>(buffer) + done,
                                         length - done);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if (count == 0)
                break;
            done += size_t(count);
        }
        self->FPosition += qint64(done);
        return int(done);
    }

    static int StreamSkip(void* handle, size_t bytes)
    {
        auto* self = static_cast<TLhaReader*>(handle);
        // Skipping past the file end is refused (0 means failure to liblhasa), so FPosition never
        // passes FSize here.
        if (self->FPosition + qint64(bytes) > self->FSize)
            return 0;
        if (::lseek(self->FFile.Get(), off_t(bytes), SEEK_CUR) < 0)
            return 0;
        self->FPosition += qint64(bytes);
        return 1;
    }

    static constexpr LHAInputStreamType kStreamType = {StreamRead, StreamSkip, nullptr};

    TFileDescriptor FFile;
    qint64 FSize;
    // Bytes consumed through the two callbacks; the base for FMemberEnd.
    qint64 FPosition = 0;
    LHAInputStream* FStream = nullptr;
    LHAReader* FReader = nullptr;
    LHAFileHeader* FHeader = nullptr;
    // File offset where the current member's compressed data ends.
    qint64 FMemberEnd = 0;
    int FMembers = 0;
    bool FAtEnd = false;
    size_t FProduced = 0;
    quint16 FCrc = 0;
    bool FDataChecked = false;
};

} // namespace

TArchiveReader::~TArchiveReader() = default;

std::unique_ptr<TArchiveReader> TArchiveReader::Open(const QString& path, TArchiveFormat format,
                                                     QString& error)
{
    const int fd = OpenForReading(path, error);
    if (fd < 0)
        return nullptr;
    if (format == TArchiveFormat::Lzh) {
        struct stat st;
        ::fstat(fd, &st);
        // The file size from fstat bounds skips and the end checks.
        auto reader = std::make_unique<TLhaReader>(fd, qint64(st.st_size));
        // Valid is false only when liblhasa gave no stream or reader; the descriptor is closed
        // along with the reader.
        if (!reader->Valid()) {
            error = QStringLiteral("メモリが足りません。");
            return nullptr;
        }
        return reader;
    }
    // Every non-LZH format goes through libarchive and must pass Open before it is returned.
    auto reader = std::make_unique<TLibarchiveReader>(fd, format);
    if (!reader->Open()) {
        error = reader->Error();
        return nullptr;
    }
    return reader;
}

// libarchive's version number as reported by the linked library at run time.
int LibarchiveVersionNumber()
{
    return archive_version_number();
}
