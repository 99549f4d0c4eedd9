#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <memory>

// A file of passing data in the temporary folder that has no name: made
// with O_TMPFILE where the file system allows, else named and unlinked at
// once. Whatever ends the run, a crash or a kill included, nothing of it
// stays on disk. Appends stop with an error before the temporary folder's
// free space would fall below a margin, so that a small archive that
// expands a thousandfold cannot fill the disk.
class TScratchFile {
public:
    // Raises Exception when no file can be made in the temporary folder.
    TScratchFile();
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    // Raises Exception when the bytes would leave less than the margin free,
    // or when the write fails (a full disk); the file is then of no use.
    void Append(QByteArrayView bytes);
    qint64 Size() const { return FSize; }
    // The file for reading and seeking, handed over; Append no longer works.
    std::unique_ptr<QIODevice> TakeDevice();

    // Free space kept in the temporary folder: a twentieth of its file
    // system, at most 256 MiB.
    static qint64 FreeSpaceMargin(qint64 fileSystemBytes);

private:
    void CheckRoom(qint64 bytes);

    QString FFolder;
    int FFd = -1;
    qint64 FSize = 0;
    // Bytes that may still be appended before the free space is asked again.
    qint64 FUnchecked = 0;
};
