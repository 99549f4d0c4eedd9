#pragma once


#include <QString>
#include <QStringList>
#include <QStringView>

// ---------------------------------------------------------------------------
// Temporary folders.
// ---------------------------------------------------------------------------
class ITempDirectory {
public:
    virtual ~ITempDirectory();
    // The folder, with a trailing "/".
    virtual QString GetPath() const = 0;
};

// A temporary folder that exists from construction until destruction, when it
// is removed with its contents (links inside are removed, never followed).
class TTempDirectory : public ITempDirectory {
public:
    // Raises Exception when the folder cannot be made.
    explicit TTempDirectory(bool goTrashBox);
    TTempDirectory(const QString& directory, bool goTrashBox);
    ~TTempDirectory() override;
    QString GetPath() const override { return FPath; }

private:
    QString FPath;
    bool FGoTrashBox;
};

// Path and file helpers: stateless class methods. Paths use "/".
class TFileUtils {
public:
    TFileUtils() = delete;

    // Environment references %NAME% expanded (an unknown name stays as
    // written), then GetLongPathName. Never raises.
    static QString ExpandEnv(const QString& path);
    // Linux has no short names: the path unchanged.
    static QString GetLongPathName(const QString& path);
    // The folder for a Windows special-folder identifier (CSIDL_..., see
    // Utility.Windows.h), without a trailing "/"; "" when there is none here.
    static QString GetSpecialFolderLocation(int csidl);

    // Same length as fileName, with every character that may not stand in a
    // file name replaced in place (TAB, CR, LF and other controls by a space,
    // "\" by U+FFE5, '"' by U+201D, * / : < > ? | by their full-width forms);
    // a name that is exactly "." or ".." gets full-width dots (U+FF0E), so the
    // result never leaves its folder. Does not cut to the 255-byte limit.
    static QString GetUsingFileName(const QString& fileName);

    // Creates a new empty file, named with up to three characters of prefix
    // ("tmp" when both arguments are empty), a hexadecimal number and ".tmp",
    // in dirName (the user's temporary folder when empty), exclusively.
    // Returns its full path. Raises Exception "一時ファイルの作成に失敗しました。"
    // + reason + CR LF + folder.
    static QString CreateTempFileName(const QString& dirName, const QString& prefix);
    // Creates a new folder (mode 0700, through mkdtemp) named with up to three
    // characters of prefix ("tmp" when empty) and a unique suffix in dirName
    // (made with its parents when missing; the user's temporary folder when
    // empty). Returns it without a trailing "/". Raises Exception as
    // CreateTempFileName does.
    static QString CreateTempDirectory(const QString& dirName, const QString& prefix);

    // Deletes files and folders (folders with their contents; symbolic links
    // are removed, never followed). Names that do not exist are skipped; true
    // when every existing name was removed. Never raises. There is no recycle
    // bin here: goTrashBox deletes as well. The root folder "/" is refused.
    static bool RemoveFile(const QString& fileName, bool goTrashBox);
    static bool RemoveFile(const QStringList& fileNames, bool goTrashBox);

    // The existing names (folders without a trailing "/"), each followed by a
    // NUL, and one more NUL; "" when none exists.
    static QString GetDoubleTerminatedPath(const QStringList& list);
    // Creates the file, or truncates it, to zero bytes. Raises Exception.
    static void CreateDummyFile(const QString& fileName);
    // 65001, 1200, 1201 or 0 from the first bytes of the file. Raises
    // Exception when it cannot be opened.
    static int GetFileEncodingFromBom(const QString& fileName);
    // Size in bytes, 0 when nothing is there.
    static qint64 GetFileSize(const QString& fileName);

    // Length of a file name in bytes as Linux stores it (UTF-8; an unpaired
    // surrogate counts as the three bytes of its replacement).
    static qsizetype FileNameBytes(QStringView name);
    // The longest prefix of name that fits into maxBytes bytes of UTF-8,
    // never splitting a surrogate pair; "" for maxBytes <= 0.
    static QString CutFileNameToBytes(const QString& name, qsizetype maxBytes);
};
