#pragma once

// The mail source over a folder of .eml files, one mail per file.

#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Called after every folder entry the EML reader examines while it lists a
// folder, so that the window can process pending messages during a long
// listing. Called once per entry: the handler throttles itself. The user
// interface installs it; with none installed nothing is called.
using TListingMessagePump = std::function<void()>;

// Installs the handler; returns the one it replaces (a test or a window can
// restore it).
TListingMessagePump SetListingMessagePump(TListingMessagePump pump);

// Reads a folder in which every file named "*.eml" (any case, hidden files
// included) holds one mail. The folder is listed once, by the constructor;
// sub-folders are not entered.
class TEMLParser : public TBasicMailParser {
public:
    // Lists the folder: regular files (or links to one) whose name ends in
    // ".eml" in any case, ordered by name compared case-insensitively per
    // UTF-16 unit, ties by exact code units. A missing folder, a path that
    // is no folder, and the empty path give 0 mails. Never raises.
    TEMLParser(const QString& path, TMailParseOptions options);
    ~TEMLParser() override;

    // The number of files listed.
    int GetCount() override;
    // A new TEMLMail of GetLines(index) whose GetFileName is the listed path;
    // owned by the caller. Raises what GetLines and TMail raise.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    // The path given to the constructor, unchanged.
    QString GetPath() const override;
    // The whole file split at LF, CR bytes dropped: a final LF gives an
    // empty last line, an empty file one empty line. Raises Exception when
    // the listed file can no longer be read, std::out_of_range (not an
    // Exception) for an index outside 0 .. GetCount() - 1.
    RawLines GetLines(int index) override;

private:
    QStringList FFiles;
    TMailParseOptions FOptions;
    QString FPath;
};
