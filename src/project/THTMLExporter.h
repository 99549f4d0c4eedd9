#pragma once

#include "project/ExportOutput.h"
#include "project/TBasicExpoter.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

class TParsedMail;

// The HTML export: a small static site per output folder. Every mail becomes
// "mail/NNNNN.html" (numbered per output folder from 00000, "%5.5d") with its
// attachments in "mail/NNNNN/"; FinishExport then writes "index.html" (rows
// by date), "thread.html" (the same rows as reply trees) and, only when they
// are missing, "mail.css" and "mail.js" (the table-sorting script). Every file
// is in the exporter's code page without a byte-order mark; in a byte code
// page a character it cannot hold is written as a numeric character
// reference, never as "?". Nothing taken from a mail reaches a page
// unescaped, and pages are replaced through a new file, never written
// through a link.
class THTMLExporter : public TBasicExpoter {
public:
    // One written page, kept for the list pages until the exporter dies:
    // an export of a million mails keeps a million of them, so the texts
    // are held as UTF-8 in one block, and the number and link of a page
    // named as the exporter names them are kept as the number alone.
    class THtmlFileRef {
    public:
        THtmlFileRef(const QString& date, const QString& subject, const QString& sender, const QString& link,
                     const QString& number, const QString& messageId, const QString& inReplyTo);
        // Frees the whole reply tree below without recursing, so a chain of
        // any length cannot overflow the stack.
        ~THtmlFileRef();
        THtmlFileRef(const THtmlFileRef&) = delete;
        THtmlFileRef& operator=(const THtmlFileRef&) = delete;

        QString Date() const;       // "yyyy/mm/dd hh:nn", "" for a mail without a usable date
        QString Subject() const;    // as decoded, not escaped
        QString Sender() const;     // the From value, not escaped
        QString Link() const;       // "mail/" + page file name
        QString Number() const;     // "00000" and on
        QString MessageId() const;  // ExtractMessageId of Message-ID
        QString InReplyTo() const;  // ExtractMessageId of In-Reply-To
        // The same texts as UTF-8, valid while the reference lives: UTF-8
        // compares and matches as the texts do.
        std::string_view DateUtf8() const { return Piece(DatePiece); }
        std::string_view MessageIdUtf8() const { return Piece(MessageIdPiece); }
        std::string_view InReplyToUtf8() const { return Piece(InReplyToPiece); }
        // The bytes of all its texts as UTF-8.
        qsizetype TextBytes() const { return qsizetype(FEnds[PieceCount - 1]); }

        // Replies, attached by FinishExport in date order.
        std::vector<std::unique_ptr<THtmlFileRef>> Children;

    private:
        enum TPiece { DatePiece, SubjectPiece, SenderPiece, MessageIdPiece, InReplyToPiece, NumberPiece, LinkPiece,
                      PieceCount };
        std::string_view Piece(TPiece piece) const
        {
            const quint32 start = piece == 0 ? 0 : FEnds[piece - 1];
            return std::string_view(FText.get() + start, FEnds[piece] - start);
        }
        QString Text(TPiece piece) const;

        std::unique_ptr<char[]> FText;
        quint32 FEnds[PieceCount] = {};
        // The page number when number and link are "%05d" and "mail/" +
        // that + ".html" (their pieces then empty), else -1.
        int FNumber = -1;
    };

    using TRefList = std::vector<std::unique_ptr<THtmlFileRef>>;

    THTMLExporter();
    ~THTMLExporter() override;

    // Stored with a trailing "/" added when missing; "" stays "" and makes
    // every ExportMail fail (the root folder is never taken for it).
    void SetSaveDir(const QString& saveDir);
    void SetMakeDir(bool makeDir);
    void SetCodePage(quint16 codePage);
    QString GetSaveDir() const { return FSaveDir; }
    bool GetMakeDir() const { return FMakeDir; }
    quint16 GetCodePage() const { return FCodePage; }

    // Writes the page of mail index of source and its attachments, and keeps
    // its reference. The page number is taken first, so a mail that fails
    // leaves a gap. Raises Exception "出力先フォルダが指定されていません。" without
    // writing anything when no output folder is set, "フォルダの作成に失敗しました。"
    // + "\n" + folder when the mail folder cannot be made, and what reading
    // the mail or writing the page raises (no reference is kept then).
    void ExportMail(TBasicMailParser* source, int index) override;
    // Opens and locks the output folder for the run (TExportOutput): every
    // page, folder and attachment is then made through it.
    void StartExport() override;
    // For every output folder in ascending order: index.html, thread.html,
    // then mail.css and mail.js when missing. Raises the first write error;
    // the files of that folder after it and of the later folders are not
    // written. Leaves the references sorted and linked into reply trees.
    // Then writes the output to disk once (syncfs).
    void FinishExport() override;

    // One mail page (template, attachment block, closing lines; every value
    // from the mail HTML-escaped) in the exporter's code page, written
    // through write with the body escaped and encoded a piece at a time (a
    // large mail is not held again as a page and again as its bytes). 0, or
    // the first errno write gave.
    int WriteMailPage(const TParsedMail& mail, const QString& number, const TWritePiece& write) const;

private:
    // The page's text before its body and after it.
    struct TPageFrame {
        QString Head;
        QString Tail;
    };
    TPageFrame BuildMailPageFrame(const TParsedMail& mail, const QString& number) const;
    void ExportOneMail(TBasicMailParser& source, int index);
    // index.html, thread.html, mail.css and mail.js of one output folder.
    void WriteListPages(const QString& folder, TRefList& refs);

    QString FSaveDir;
    bool FMakeDir = false;
    std::map<QString, int> FPageCounters;
    // The pages of each output folder: in export order until FinishExport,
    // the date-sorted reply-tree roots after it.
    std::map<QString, TRefList> FPageRefs;
    QString FDatePattern;
    quint16 FCodePage = 932;
    TExportOutput FOutput;
};

// The attachment list of a page: "" without names, else a definition list
// with one link per name, the name escaped as text and percent-encoded as
// UTF-8 after linkPrefix in the link. Empty names (no file was made) are
// left out, and a list left with no name gives "".
QString BuildAttachmentBlock(const QStringList& names, const QString& linkPrefix);

// The identifier between the first "<" and the first ">" after it of the
// values, each trimmed of blanks (U+3000 too) and control characters and run
// together;
// the whole text when it has no "<", the rest after "<" without a ">".
QString ExtractMessageId(const QStringList& values);
