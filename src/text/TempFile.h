#pragma once

#include <QString>

#include <memory>

// A temporary file that lives as long as any holder keeps its pointer: when
// the last one lets go, the file is deleted (a failed deletion is ignored).
class ITempFile {
public:
    virtual ~ITempFile() = default;
    // The file's full path.
    virtual QString GetFileName() const = 0;
};

// A new empty file in the user's temporary folder named "tmp", four
// hexadecimal digits and ".tmp", or Ext (".ini") in place of ".tmp" when Ext
// is not empty. Created exclusively (mode 0600) under that final name; a name
// already taken moves on to the next number. Raises Exception when no name
// can be created.
std::shared_ptr<ITempFile> CreateTempFile(const QString& Ext = QString());
// Copies SourceFileName over FileName and returns the guard of FileName.
// Raises Exception when the copy fails.
std::shared_ptr<ITempFile> CreateTempFile(const QString& SourceFileName, const QString& FileName);
