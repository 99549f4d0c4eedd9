#pragma once

// The mail source over a folder of .eml files, one mail per file.

#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

class TRawDirectory;

// Reads a folder in which every file named "*.eml" (any case, hidden files
// included) holds one mail. The folder is listed once, by the constructor;
// sub-folders are not entered. Names are taken as the file system keeps them
// (bytes), so a name that is not UTF-8, such as a Shift_JIS name from an
// archive made on Windows, is found and read all the same. The folder stays
// open while the reader lives, and every mail is opened through it.
class TEMLParser : public TBasicMailParser {
public:
    // Lists the folder: regular files (or links to one) whose name ends in
    // ".eml" in any case, ordered by display name (see GetFileName) compared
    // case-insensitively per UTF-16 unit, ties by exact code units, then by
    // the name's bytes. A folder that cannot be listed gives 0 mails here
    // and its error on the first GetCount. Calls options.ListingPump after
    // every folder entry it examines. Never raises.
    TEMLParser(const QString& path, TMailParseOptions options);
    ~TEMLParser() override;

    // The number of files listed; an existing folder without mail files has
    // 0. On the first call only, raises Exception when the folder was not
    // there (RaiseStoreNotFound; the empty path too) or could not be opened
    // (the file-open error with the system's reason); 0 after that.
    int GetCount() override;
    // A new TEMLMail of the file's bytes (TEMLMail::FromFileBytes: the
    // lines of GetLines but the empty one a final LF gives there) whose
    // GetFileName is the folder (with a trailing "/") and the file's display
    // name: its name decoded as UTF-8 when valid, as Shift_JIS (code page
    // 932) otherwise. Pitfall: that path is for showing; a Shift_JIS name
    // cannot be opened by it. Owned by the caller. Raises what GetLines and
    // TMail raise.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    // The path given to the constructor, unchanged.
    QString GetPath() const override;
    // The whole file split at LF (a CR right before it goes with it, a lone
    // CR stays in its line): a final LF gives an empty last line, an empty
    // file one empty line. Raises Exception (the
    // file-open error naming the display path) when the listed file can no
    // longer be opened or read, std::out_of_range (not an Exception) for an
    // index outside 0 .. GetCount() - 1, and Exception for a file larger
    // than kMaxMailBytes (that mail's error). Reads the file up to the size
    // it had when opened. Under a TMailIdentityCheck, raises RaiseMailGone
    // for a file no longer there, and RaiseStoreChanged for one that can no
    // longer be opened (a folder or a FIFO put in its place) or whose size
    // (before it is read) or bytes are not those the search read.
    RawLines GetLines(int index) override;

    // One listed mail file.
    struct TEmlFile {
        QByteArray RawName;  // the name's bytes in the folder
        QString DisplayName; // decoded for showing
    };

protected:
    bool ReadStoredMessage(int index, TStoredMessage& message) override;
    // "メール「<display name>」".
    QString DescribeMail(int index) const override;

private:
    QString DisplayPath(int index) const;
    // The listed file, open for reading, and its size as it is now; raises
    // as GetLines does. Reads of it stop at that size.
    std::unique_ptr<QFile> OpenMail(int index, qint64& size);
    // Up to count bytes of file into data; fewer only at its end. Raises the
    // read error naming the mail's file.
    qint64 ReadUpTo(int index, QFile& file, char* data, qint64 count);
    // The file's bytes up to the size it had when opened, reported to the
    // open identity scope (ReportMailSize, ReportMailBytes).
    QByteArray ReadMail(int index);

    std::unique_ptr<TRawDirectory> FFolder;
    QString FFolderPath; // the path with a trailing "/"
    std::vector<TEmlFile> FFiles;
    bool FFailureTold = false;
    TMailParseOptions FOptions;
    QString FPath;
};
