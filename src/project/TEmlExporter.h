#pragma once

#include "project/TBasicExpoter.h"
#include "project/TFileExporter.h"

#include <QString>

#include <set>

// The EML export: every mail written as one file holding its raw lines as
// the store gave them, joined with CR LF and without a final line break.
// Optionally saves the mail's attachments, skips a mail whose Message-ID was
// already written to the same folder in this run, and sets the file's times
// to the mail's date. With no output folder only attachments are saved.
class TEmlExporter : public TFileExporter, public TBasicExpoter {
public:
    // The base pattern is "<s>.eml".
    TEmlExporter();
    ~TEmlExporter() override;

    void SetSkipSameMail(bool skipSameMail);

    // Raises Exception when the mail cannot be read (before any file is made;
    // attachments already saved stay), when the file cannot be written (its
    // Message-ID stays recorded, the naming counters advanced), and when the
    // file times cannot be set (the file stays written).
    void ExportMail(TBasicMailParser* source, int index) override;
    // Opens and locks the output and attachment folders (OpenOutputs).
    void StartExport() override;
    // Writes the output to disk; raises the write error.
    void FinishExport() override;

private:
    bool FSkipSameMail = false;
    // Output folder + Message-ID of every mail taken for writing.
    std::set<QString> FWrittenKeys;
};
