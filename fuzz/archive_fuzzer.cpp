// Archive extraction by extension (LZH through liblhasa, the rest through
// libarchive): nothing may land outside the unpack folder, only plain files
// and folders are made, and a failed extraction leaves nothing behind.

#include "FuzzSupport.h"

#include "platform/Exception.h"
#include "text/CommonArchiversLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// The first byte modulo ten picks the entry; byte 23 gives 23 % 10 = 3, ".zip". The extension
// alone decides which reader takes the bytes.
const char* const Extensions[] = {".lzh", ".LHA", ".lzs", ".zip", ".jar",
                                  ".cab", ".tar", ".tgz", ".taz", ".gz"};

} // namespace

// The first byte chooses the extension.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const char* extension = Extensions[Fuzz::TakeByte(bytes) % std::size(Extensions)];

    Fuzz::TScratch scratch;
    // The input lies in the box but outside out, so the confinement below also forbids any write
    // back to the archive.
    const QString archive = scratch.Box() + QStringLiteral("/input") + QLatin1String(extension);
    {
        QFile file(archive);
        Fuzz::Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                    "cannot write the input file");
    }
    const QString out = scratch.Box() + QStringLiteral("/out");
    const QString unpack = out + QStringLiteral("/unpack");
    // Only out is made; unpack is left for Melt to create, so that a failed Melt can be required
    // to leave out empty.
    Fuzz::Check(QDir().mkpath(out), "cannot make the output folder");

    bool melted = false;
    {
        Fuzz::TWriteConfinement confinement(out);
        try {
            // The probe and its output run on the same file before extraction. Their results are
            // discarded, and any Exception ends the attempt with melted still false.
            if (std::unique_ptr<IArchiveFile> file = TArchiver::GetArchiveFile(archive)) {
                file->CheckArchive(archive);
                file->GetOutput();
            }
            TArchiver archiver;
            melted = archiver.Melt(archive, unpack);
            archiver.GetMessage();
        } catch (const Exception&) {
        }
    }

    const QStringList outside = scratch.WrittenOutside();
    Fuzz::Check(outside.isEmpty(), "written outside the box", outside.join(u'\n'));
    const QStringList beside = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot);
    // After a failure, nothing may be in out, not even an empty unpack folder.
    if (!melted) {
        Fuzz::Check(beside.isEmpty(), "a failed extraction left files behind", beside.join(u'\n'));
        return 0;
    }
    // After success, unpack must be the only entry in out.
    Fuzz::Check(beside == QStringList{QStringLiteral("unpack")}, "extraction wrote beside its folder",
                beside.join(u'\n'));
    QDirIterator it(unpack, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // QFileInfo's isFile and isDir follow links, so a link to a file is caught only by the
        // separate isSymLink test.
        Fuzz::Check(!entry.isSymLink() && (entry.isFile() || entry.isDir()),
                    "extraction made something other than a file or folder", entry.filePath());
    }
    return 0;
}
