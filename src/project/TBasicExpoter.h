#pragma once

#include <functional>

class TBasicMailParser;

// An exporter: one object serves one export run. The export loop calls
// ExportMail once per checked hit, in list order, then FinishExport once after
// a complete run, and deletes the exporter through this interface (a
// cancelled or stopped run deletes it without FinishExport).
class TBasicExpoter {
public:
    TBasicExpoter() = default;
    TBasicExpoter(const TBasicExpoter&) = delete;
    TBasicExpoter& operator=(const TBasicExpoter&) = delete;
    virtual ~TBasicExpoter();
    // Called once before the first mail: opens the run's outputs and locks
    // them against a second run. Raises Exception (naming the output) when
    // another run holds one or it cannot be opened; the run then ends before
    // anything was written. ExportMail starts the run itself when this was
    // not called. Nothing here.
    virtual void StartExport();
    // Exports mail number index (0-based) of source, which stays the caller's.
    // Raises Exception with a message for the user; what was written stays.
    virtual void ExportMail(TBasicMailParser* source, int index) = 0;
    // Called once after the last mail of a complete run; nothing here.
    virtual void FinishExport();
    // Whether the text of the mail ExportMail last exported had characters
    // the output's code page cannot hold, written as "?" (the text and CSV
    // exporters in Shift_JIS); false here.
    virtual bool LastMailLostCharacters() const;
    // Whether the FinishExport that raised threw away what every mail
    // before it wrote (a new CSV file that could not be put in place); false
    // here.
    virtual bool FinishDroppedMails() const;
};

// Runs one export step and lets only Exception out: any other failure below
// (another std::exception, such as an allocation that failed) is raised
// again as Exception with its text, so the export loop can show it.
void RunExportStep(const std::function<void()>& step);
