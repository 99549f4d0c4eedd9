#pragma once

#include <QString>

class TMemIniFile;

// The settings of the EML export (file type 0): file naming, output and
// attachment folders, file times and duplicate skipping. The project derives
// from it; the EML exporter and its frame read and write it in place.
class TExportEmlConf {
public:
    // File naming of EmlNameType (and TextNameType).
    enum TNameType { NameSequence = 0, NameSubject = 1, NameParameter = 2 };

    TExportEmlConf();  // Clear()
    TExportEmlConf(const TExportEmlConf&) = default;
    TExportEmlConf& operator=(const TExportEmlConf&) = default;
    virtual ~TExportEmlConf();

    // Copies the nine EML settings.
    void Assign(const TExportEmlConf& other);
    // Back to the defaults of a new project ("<n>.eml", one digit).
    void Clear();

    // Writes the nine keys into section EXPORT, in their fixed order. Raises
    // Exception, writing nothing, when a text value holds CR or LF (it would
    // split into lines of its own).
    void SaveEmlConf(TMemIniFile& ini) const;
    // Reads the nine keys; a missing key gives its read default (empty text,
    // 0, false), EmlNameType through its setter.
    void LoadEmlConf(const TMemIniFile& ini);

    int GetEmlNameType() const { return FEmlNameType; }
    // A value outside 0..2 is ignored (the old value stays).
    void SetEmlNameType(int value);
    const QString& GetEmlFormat() const { return FEmlFormat; }
    void SetEmlFormat(const QString& value) { FEmlFormat = value; }
    int GetEmlDigit() const { return FEmlDigit; }
    void SetEmlDigit(int value) { FEmlDigit = value; }
    const QString& GetEmlSaveDir() const { return FEmlSaveDir; }
    void SetEmlSaveDir(const QString& value) { FEmlSaveDir = value; }
    bool GetEmlMakeDir() const { return FEmlMakeDir; }
    void SetEmlMakeDir(bool value) { FEmlMakeDir = value; }
    bool GetEmlTimeStamp() const { return FEmlTimeStamp; }
    void SetEmlTimeStamp(bool value) { FEmlTimeStamp = value; }
    bool GetEmlUseParamRegexp() const { return FEmlUseParamRegexp; }
    void SetEmlUseParamRegexp(bool value) { FEmlUseParamRegexp = value; }
    bool GetEmlSkipSameMail() const { return FEmlSkipSameMail; }
    void SetEmlSkipSameMail(bool value) { FEmlSkipSameMail = value; }
    const QString& GetEmlAttachedFileDir() const { return FEmlAttachedFileDir; }
    void SetEmlAttachedFileDir(const QString& value) { FEmlAttachedFileDir = value; }

protected:
    // Raises the exception of SaveEmlConf when a text value holds CR or LF.
    void CheckEmlTexts() const;

private:
    int FEmlNameType;
    QString FEmlFormat;
    int FEmlDigit;
    QString FEmlSaveDir;
    bool FEmlMakeDir;
    bool FEmlTimeStamp;
    bool FEmlUseParamRegexp;
    bool FEmlSkipSameMail;
    QString FEmlAttachedFileDir;
};
