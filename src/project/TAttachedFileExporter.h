#pragma once

#include "project/ExportOutput.h"
#include "project/TBasicExpoter.h"

#include <QString>

// The attachments-only export: no mail file, only the attachments of every
// mail, written into one folder by the mail source while it builds the mail.
class TAttachedFileExporter : public TBasicExpoter {
public:
    // attachedFileDir: the folder, passed to the source unchanged (the
    // attachment writers make it when missing).
    explicit TAttachedFileExporter(const QString& attachedFileDir = QString());
    ~TAttachedFileExporter() override;

    void SetAttachedFileDir(const QString& attachedFileDir);
    QString GetAttachedFileDir() const;

    // Raises Exception "添付ファイルの保存先が選択されていません。" when no
    // folder is set, rather than saving nothing; Exception (and nothing
    // else) for whatever fails while the mail is read or its attachments
    // are written.
    void ExportMail(TBasicMailParser* source, int index) override;
    // Opens and locks the folder for the run (TExportOutput).
    void StartExport() override;
    // Writes the folder to disk; raises the write error.
    void FinishExport() override;

private:
    QString FAttachedFileDir;
    TExportOutput FOutput;
};
