#pragma once

#include "mail/BasicMail.h"

#include <QString>

#include <memory>

class TBasicMailParser;

// The integer type code of a conversion target.
using TTargetType = int;
namespace TargetType {
inline constexpr TTargetType EML = 0;          // a folder of .eml files
inline constexpr TTargetType DBX = 1;          // an Outlook Express .dbx file
inline constexpr TTargetType MBOX = 2;         // an mbox file or an archive of them
inline constexpr TTargetType THUNDERBIRD = 3;  // a Thunderbird mail folder file
}

// A project file's stored type code made safe: 1, 2 and 3 stay, anything
// else becomes EML (0).
TTargetType ToTargetType(int value);

// One mail store the user wants searched: its kind and its path. A value type;
// the constructor keeps any code unchecked, even one outside 0..3.
class TExportTarget {
public:
    TExportTarget();  // EML, empty path
    TExportTarget(int type, const QString& path);

    int GetType() const { return FType; }
    const QString& GetPath() const { return FPath; }
    // "EML", "DBX", "MBOX" or "THUNDERBIRD"; raises Exception with an empty
    // message for a code outside 0..3.
    QString GetTypeName() const;
    // A new reader over the path, owned by the caller. It hands the header
    // warning and listing pump of `hooks` on to every mail it builds; the
    // preferred body is always text/plain. Raises Exception with an empty
    // message for a code outside 0..3. (Defined by the parser factory.)
    std::unique_ptr<TBasicMailParser> CreateParser(const TMailParseOptions& hooks = {}) const;

private:
    int FType;
    QString FPath;
};
