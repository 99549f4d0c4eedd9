#pragma once

#include "project/ExportOutput.h"
#include "project/TSaveNameBase.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TBasicMailParser;
class TParsedMail;

// The output folder of one mail of source, always ending with "/": saveDir
// (a "/" appended when missing), and with makeDir one sub-folder per source
// below it, named after the source: a file's name without its last extension
// (mbox, Thunderbird, Outlook Express), else the folder's last component (EML
// folder). A name of "." or ".." is made full-width so it never leads out;
// an empty name gives saveDir itself.
QString GetExportFilePath(const TBasicMailParser& source, const QString& saveDir, bool makeDir);

// Base of the exporters that write one file per mail (EML and text): the
// naming settings, output and attachment folders, the owned naming strategy,
// and the writing of one mail's file with its times.
class TFileExporter : public TSaveNameSequenceData, public TSaveNameSubjectData, public TSaveNameMailParameterData {
public:
    TFileExporter();
    TFileExporter(const TFileExporter&) = delete;
    TFileExporter& operator=(const TFileExporter&) = delete;
    virtual ~TFileExporter();

    // 0 sequence, 1 subject, 2 body parameter; other values are ignored. A
    // change drops the current strategy, so its counters start again.
    void SetNameType(int nameType);
    void SetFormat(const QString& format);
    void SetBaseFormat(const QString& baseFormat);
    void SetParameter(const QString& parameter);
    // Stored unchecked; expanding treats below 0 as 0 and above 255 as 255.
    void SetDigit(int digit);
    void SetUseRegexp(bool useRegexp);
    void SetMakeDir(bool makeDir);
    // "" stays ""; any other folder gets a trailing "/" when it has none.
    void SetSaveDir(const QString& saveDir);
    // "" saves no attachments.
    void SetAttachedFileDir(const QString& attachedFileDir);
    // Whether WriteMailFile sets the written file's times to the mail's date.
    void SetTimeStamp(bool timeStamp);

    QString GetSaveDir() const;
    bool GetMakeDir() const;
    QString GetAttachedFileDir() const;

    QString GetFormat() const override;
    int GetDigit() const override;
    QString GetBaseFormat() const override;
    QString GetParameter() const override;
    bool GetUseRegexp() const override;

    // Full path of the file for mail in folder (ending with "/"), from the
    // naming strategy, made on first use from the naming type. Raises
    // Exception for an invalid regular expression of the parameter.
    QString MakeFileName(const QString& folder, const TParsedMail& mail);

    // Opens and locks the output folder and the attachment folder, those
    // that are set, once for the run (TExportOutput); raises as
    // TExportOutput::Open does. With TStart::Claim, as the run starts, a
    // missing folder is made at once (TExportOutput::Claim).
    enum class TStart { Lazily, Claim };
    void OpenOutputs(TStart start = TStart::Lazily);
    // Makes folder below the open output folder; quiet on failure, which
    // shows when the file is written into it.
    void MakeOutputFolder(const QString& folder);
    // Writes the outputs to disk, once at the end of the run; raises the
    // write error.
    void SyncOutputs();

    // Writes content as the file of mail in folder and returns its path. The
    // name comes from MakeFileName and must lie inside folder and the output
    // folder. The file is written under a temporary name in its folder
    // (through the output folder opened for the run, never by its path) and
    // renamed when whole: a sequence name replaces what is there (a link is
    // replaced, never written through); a subject or parameter name never
    // replaces anything and, when someone took it meanwhile, the next name is
    // asked for. Raises Exception naming the file and the system's reason
    // when it cannot be created, written or closed; nothing half-written is
    // left behind. With TParentFolder::Create a sub-folder the pattern names
    // is made, once the name has been found to lie inside the output folder.
    // With SetTimeStamp the file's times are set before it gets its name; a
    // failure there raises and the file stays written.
    enum class TParentFolder { MustExist, Create };
    QString WriteMailFile(const QString& folder, const TParsedMail& mail, const QByteArray& content,
                          TParentFolder parent = TParentFolder::MustExist);
    // The same with the content written a piece at a time.
    QString WriteMailFile(const QString& folder, const TParsedMail& mail, const TContentWriter& content,
                          TParentFolder parent = TParentFolder::MustExist);

private:
    TSaveNameBase& NameStrategy();
    std::unique_ptr<TSaveNameBase> CreateNameStrategy() const;

    int FNameType = 0;
    QString FFormat;
    QString FBaseFormat;
    int FDigit = 0;
    QString FParameter;
    QString FSaveDir;
    bool FMakeDir = false;
    bool FUseRegexp = false;
    bool FTimeStamp = false;
    std::unique_ptr<TSaveNameBase> FNameStrategy;
    QString FAttachedFileDir;
    TExportOutput FOutput;
};
