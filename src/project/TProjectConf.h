#pragma once

#include "mail/stores/ExportTarget.h"
#include "platform/DateTime.h"
#include "project/TExportEmlConf.h"

#include <QString>

#include <memory>
#include <vector>

class TBasicExpoter;
class TMemIniFile;

// The project: the targets, the search conditions as typed, the export file
// type with the settings of every format, and the auto-run flag. Saved to and
// loaded from a project file (".QVN", auto-run ".QVNX") through an in-memory
// ini file that the caller creates (OpenProjectIni) and writes back.
class TProjectConf : public TExportEmlConf {
public:
    // Export file types (FileType).
    enum TFileType { FileTypeEml = 0, FileTypeText = 1, FileTypeCsv = 2, FileTypeHtml = 3, FileTypeAttachedFile = 4 };

    // Where "today" comes from (END_DATE's default); tests pass a fixed day.
    using TTodayFunction = TDateTime (*)();

    // A damaged file is refused beyond these, before anything is changed.
    static constexpr int MaxTargets = 10000;                          // SIZE in TARGET
    static constexpr qint64 MaxProjectFileSize = 64LL * 1024 * 1024;  // checked before reading

    explicit TProjectConf(TTodayFunction today = &TDateTime::Today);  // ClearProject()
    // A complete, independent copy, project file name and auto-run flag included.
    TProjectConf(const TProjectConf& other) = default;
    TProjectConf& operator=(const TProjectConf& other) = default;
    ~TProjectConf() override;

    // Every field back to the defaults of a new project; no targets, no file name.
    void ClearProject();

    // The project file fileName as an in-memory ini (empty when it does not
    // exist yet), for loading and for saving over it. Raises Exception when
    // the name is something other than a regular file or the file is larger
    // than MaxProjectFileSize (both refused before a byte is read), or when it
    // cannot be read. The caller owns the result.
    static std::unique_ptr<TMemIniFile> OpenProjectIni(const QString& fileName);

    // Writes every key into ini (emptied by the caller, who writes the file
    // afterwards). Raises Exception, writing nothing, for a value the file
    // cannot hold: CR or LF in any text, a target path, output folder or CSV
    // file with characters up to U+0020 at either end (reading trims them, so
    // it would read as another path), or more than MaxTargets targets (the
    // file could not be opened again).
    void SaveProject(TMemIniFile& ini) const;
    // Reads every key into a cleared project; missing or unreadable values
    // get the read defaults (empty, 0, false, TextCodePage 1, END_DATE
    // today), out-of-range ones pass the setters. Raises Exception, changing
    // nothing, when SIZE in TARGET is above MaxTargets. The file name is left
    // to the caller.
    void LoadProject(const TMemIniFile& ini);

    const QString& GetProjectFileName() const { return FProjectFileName; }
    void SetProjectFileName(const QString& value) { FProjectFileName = value; }
    int GetFileType() const { return FFileType; }
    // A value outside 0..4 is ignored (the old value stays).
    void SetFileType(int value);

    const QString& GetKeyword() const { return FKeyword; }
    void SetKeyword(const QString& value) { FKeyword = value; }
    const QString& GetAnyWord() const { return FAnyWord; }
    void SetAnyWord(const QString& value) { FAnyWord = value; }
    const QString& GetNoWord() const { return FNoWord; }
    void SetNoWord(const QString& value) { FNoWord = value; }
    // Not validated: a place outside 0..5 makes the search fail (TSearchMail).
    int GetPlace() const { return FPlace; }
    void SetPlace(int value) { FPlace = value; }
    bool GetStartDateEnabled() const { return FStartDateEnabled; }
    void SetStartDateEnabled(bool value) { FStartDateEnabled = value; }
    // Saved as the date only: the time of day is lost on a round trip.
    TDateTime GetStartDate() const { return FStartDate; }
    void SetStartDate(TDateTime value) { FStartDate = value; }
    bool GetEndDateEnabled() const { return FEndDateEnabled; }
    void SetEndDateEnabled(bool value) { FEndDateEnabled = value; }
    TDateTime GetEndDate() const { return FEndDate; }
    void SetEndDate(TDateTime value) { FEndDate = value; }

    // The targets in list order, owned by the project and edited in place.
    std::vector<TExportTarget>* GetTargets() { return &FTargets; }
    const std::vector<TExportTarget>* GetTargets() const { return &FTargets; }

    bool GetAutoExec() const { return FAutoExec; }
    void SetAutoExec(bool value) { FAutoExec = value; }

    // Not validated.
    int GetTextNameType() const { return FTextNameType; }
    void SetTextNameType(int value) { FTextNameType = value; }
    const QString& GetTextFormat() const { return FTextFormat; }
    void SetTextFormat(const QString& value) { FTextFormat = value; }
    int GetTextDigit() const { return FTextDigit; }
    void SetTextDigit(int value) { FTextDigit = value; }
    const QString& GetTextSaveDir() const { return FTextSaveDir; }
    void SetTextSaveDir(const QString& value) { FTextSaveDir = value; }
    bool GetTextMakeDir() const { return FTextMakeDir; }
    void SetTextMakeDir(bool value) { FTextMakeDir = value; }
    bool GetTextTimeStamp() const { return FTextTimeStamp; }
    void SetTextTimeStamp(bool value) { FTextTimeStamp = value; }
    bool GetTextHeaderFrom() const { return FTextHeaderFrom; }
    void SetTextHeaderFrom(bool value) { FTextHeaderFrom = value; }
    bool GetTextHeaderTo() const { return FTextHeaderTo; }
    void SetTextHeaderTo(bool value) { FTextHeaderTo = value; }
    bool GetTextHeaderDate() const { return FTextHeaderDate; }
    void SetTextHeaderDate(bool value) { FTextHeaderDate = value; }
    bool GetTextHeaderSubject() const { return FTextHeaderSubject; }
    void SetTextHeaderSubject(bool value) { FTextHeaderSubject = value; }
    bool GetTextHeaderOther() const { return FTextHeaderOther; }
    void SetTextHeaderOther(bool value) { FTextHeaderOther = value; }
    // Code-page index: 0 Shift_JIS, 1 UTF-8; any other value becomes 0.
    int GetTextCodePage() const { return FTextCodePage; }
    void SetTextCodePage(int value);
    bool GetTextParamRegex() const { return FTextParamRegex; }
    void SetTextParamRegex(bool value) { FTextParamRegex = value; }
    const QString& GetTextAttachedFileDir() const { return FTextAttachedFileDir; }
    void SetTextAttachedFileDir(const QString& value) { FTextAttachedFileDir = value; }

    const QString& GetExportCsvFileName() const { return FExportCsvFileName; }
    void SetExportCsvFileName(const QString& value) { FExportCsvFileName = value; }
    bool GetExportCsvAppend() const { return FExportCsvAppend; }
    void SetExportCsvAppend(bool value) { FExportCsvAppend = value; }
    // Code-page index: 0 the system ANSI code page, 1 UTF-8; other values become 0.
    int GetExportCsvCodepage() const { return FExportCsvCodepage; }
    void SetExportCsvCodepage(int value);
    // Line break inside cells: 0 LF, 1 CR LF; other values become 0.
    int GetExportCsvLineFeed() const { return FExportCsvLineFeed; }
    void SetExportCsvLineFeed(int value);

    const QString& GetHtmlSaveDir() const { return FHtmlSaveDir; }
    void SetHtmlSaveDir(const QString& value) { FHtmlSaveDir = value; }
    bool GetHtmlMakeDir() const { return FHtmlMakeDir; }
    void SetHtmlMakeDir(bool value) { FHtmlMakeDir = value; }
    // Code-page index: 0 Shift_JIS, 1 UTF-8; other values become 0.
    int GetHtmlCodePage() const { return FHtmlCodePage; }
    void SetHtmlCodePage(int value);

    // A new exporter of the file type with copies of its settings (see
    // CreateExporterOfType); raises Exception "実装されていません。" for a
    // file type outside 0..4.
    std::unique_ptr<TBasicExpoter> CreateExporter() const;

    // Output folder of the attachments-only export, read and written directly.
    QString ExportAttachedFileOnly;

private:
    void CheckTexts() const;

    TTodayFunction FToday;
    QString FProjectFileName;
    int FFileType;
    QString FKeyword;
    QString FAnyWord;
    QString FNoWord;
    int FPlace;
    bool FStartDateEnabled;
    TDateTime FStartDate;
    bool FEndDateEnabled;
    TDateTime FEndDate;
    std::vector<TExportTarget> FTargets;
    bool FAutoExec;
    int FTextNameType;
    QString FTextFormat;
    int FTextDigit;
    QString FTextSaveDir;
    bool FTextMakeDir;
    bool FTextTimeStamp;
    bool FTextHeaderFrom;
    bool FTextHeaderTo;
    bool FTextHeaderDate;
    bool FTextHeaderSubject;
    bool FTextHeaderOther;
    int FTextCodePage;
    bool FTextParamRegex;
    QString FTextAttachedFileDir;
    QString FExportCsvFileName;
    bool FExportCsvAppend;
    int FExportCsvCodepage;
    int FExportCsvLineFeed;
    QString FHtmlSaveDir;
    bool FHtmlMakeDir;
    int FHtmlCodePage;
};
