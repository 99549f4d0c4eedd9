#pragma once

#include "project/TBasicExpoter.h"

#include <QString>

#include <memory>

class TCsvSaveFile;

// The code page of the CSV code-page index: 1 UTF-8 (65001), else 0, the
// system ANSI code page.
quint16 CsvCodePageOfIndex(int index);

// The CSV export: all mails of a run in one file, one row of nine columns
// per mail under a header row ("件名", "送信者", ... "本文"), or appended to
// an existing file. The file is opened on the first mail and closed by
// FinishExport or the destructor, so a cancelled run keeps what it wrote.
// A cell of mail text (every column but the date) whose first character
// above U+0020 is "=", "+", "-" or "@" is written with an apostrophe in
// front, so that a spreadsheet shows it as text instead of running it.
class TCSVExporter : public TBasicExpoter {
public:
    TCSVExporter();
    // Closes the file; a failure there goes unseen (FinishExport reports it).
    ~TCSVExporter() override;

    // Closes a file already open (as FinishExport, and may raise as it does);
    // the next mail opens the new one.
    void SetFileName(const QString& fileName);
    void SetAppend(bool append);
    // Indexes other than 0 and 1 become 0.
    void SetCodePage(int index);
    // 1: a line break inside a cell becomes CR LF, 0: LF.
    void SetLineFeed(int index);

    // Raises Exception (and nothing else) when the file cannot be opened
    // ("ファイルの作成に失敗しました。", the path and the reason: an empty
    // name, a missing folder, a folder we may not write in, a file in another
    // encoding to append to, another user's file, a file with a second name
    // or one whose ACL or extended attributes cannot be kept to replace), when
    // the header or the row cannot be written (the write error naming the
    // file and the reason), and when the mail cannot be read. A row that
    // failed is not left half in the file.
    void ExportMail(TBasicMailParser* source, int index) override;
    bool LastMailLostCharacters() const override { return FLastMailLostCharacters; }
    // Opens the file (locked until it is closed), as the first mail would;
    // raises as ExportMail does, with OutputBusyText + "\n" + the path when
    // another run writes the file.
    void StartExport() override;
    // Closes the file. Raises Exception (the write error) when the file
    // cannot be synced, closed or put in place, or given the owner and
    // attributes of the file it replaces once its rows are in, when another
    // program replaced, removed or made the file at the path during the run
    // (what is there stays, and a new file is not written), or when a row
    // of a new file failed and an old file at the path was kept instead.
    void FinishExport() override;
    // Whether the file that FinishExport failed to put in place was a new
    // one, taking every row of the run with it.
    bool FinishDroppedMails() const override { return FDroppedRows; }

private:
    void OpenCsvFile();

    QString FFileName;
    bool FAppend = false;
    int FCodePage = 0;
    int FLineFeed = 0;
    std::unique_ptr<TCsvSaveFile> FWriter;
    bool FLastMailLostCharacters = false;
    bool FDroppedRows = false;
};
