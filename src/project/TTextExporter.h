#pragma once

#include "project/TBasicExpoter.h"
#include "project/TFileExporter.h"

#include <QByteArray>
#include <QString>

class TParsedMail;

// The text export: every mail written as one file in Shift_JIS (932) or
// UTF-8 (65001, with its byte-order mark): the chosen decoded header lines,
// an empty line when any was chosen, and the decoded body. Names, folders,
// attachments and file times work as for the EML export; a sub-folder the
// pattern names is made inside the output folder. With no output folder only
// attachments are saved.
class TTextExporter : public TFileExporter, public TBasicExpoter {
public:
    // The base pattern is "<s>.txt", the code page 932.
    TTextExporter();
    ~TTextExporter() override;

    void SetHeaderFrom(bool headerFrom);
    void SetHeaderTo(bool headerTo);
    void SetHeaderDate(bool headerDate);
    void SetHeaderSubject(bool headerSubject);
    void SetHeaderOther(bool headerOther);
    void SetCodePage(quint16 codePage);

    // The whole file is written before it takes the place of an old one, so
    // a failed write leaves the old file and no half file. Raises Exception
    // (and nothing else) when the mail cannot be read (before any file is
    // made), when the file cannot be created or written (naming it and the
    // system's reason), and when its times cannot be set.
    void ExportMail(TBasicMailParser* source, int index) override;
    bool LastMailLostCharacters() const override { return FLastMailLostCharacters; }
    // Opens and locks the output and attachment folders (OpenOutputs).
    void StartExport() override;
    // Writes the output to disk; raises the write error.
    void FinishExport() override;

    // Writes the bytes of one mail's file through write: mark, header lines,
    // empty line, body, the body a piece at a time (a large mail is not held
    // once more as text and again as bytes). 0, or the first errno write
    // gave. lostCharacters, when given, tells whether the code page could
    // not hold a character of that text.
    int WriteContent(const TParsedMail& mail, const TWritePiece& write, bool* lostCharacters = nullptr) const;

private:
    bool FHeaderFrom = false;
    bool FHeaderTo = false;
    bool FHeaderDate = false;
    bool FHeaderSubject = false;
    bool FHeaderOther = false;
    quint16 FCodePage = 932;
    bool FLastMailLostCharacters = false;
};
