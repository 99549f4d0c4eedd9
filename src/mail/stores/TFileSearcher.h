#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// Hands out the files below a folder one at a time, like a cursor: call
// Next() until it returns false. Order: the folder's own files sorted
// (case-insensitively in Japanese collation, ties by exact code units), then
// each sub-folder, sorted the same way, depth first. Lists regular files
// only; hidden entries (names starting with '.') and symbolic links are
// neither listed nor visited. The mbox reader finds unpacked members with it.
class TFileSearcher {
public:
    TFileSearcher();
    // The order of two names of one folder as they are listed.
    static bool ListsBefore(const QString& A, const QString& B);
    ~TFileSearcher();
    TFileSearcher(const TFileSearcher&) = delete;
    TFileSearcher& operator=(const TFileSearcher&) = delete;

    // Each setter also resets the search (see Reset).
    // The folder; a trailing '/' is added when missing.
    void SetFolder(const QString& Folder);
    // Whether sub-folders are searched too (default false).
    void SetRecursive(bool Recursive);
    // Extensions without their dot, matched case-insensitively against the
    // end of the name ("eml" matches "a.b.EML"); "*" means every file, with
    // or without a dot; empty entries are ignored. Default: {"*"}.
    void SetExtensions(const QStringList& Extensions);
    // Starts over: the next Next() reads the folder again from the start.
    void Reset();

    // Moves to the next file: true and GetCurrent() is its full path; false
    // when there is none (and again on every call until a reset).
    bool Next();
    // The file of the last successful Next(); empty otherwise.
    QString GetCurrent() const { return FCurrent; }

private:
    void Scan();

    QString FFolder;
    bool FRecursive = false;
    QStringList FExtensions;
    QStringList FFiles;
    qsizetype FNextFile = 0;
    QStringList FSubFolders;
    qsizetype FNextSubFolder = 0;
    std::unique_ptr<TFileSearcher> FChild;
    bool FScanned = false;
    QString FCurrent;
};
