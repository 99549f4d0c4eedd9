#pragma once

#include "mail/BasicMail.h"
#include "mail/MailIdentity.h"
#include "platform/Exception.h"
#include "text/StringUtility.Lines.h"

#include <QByteArrayView>

#include <memory>

// A hit's mail can no longer be read as the search read it: its store was
// changed, its mail removed, or the mail program marked it deleted since the
// search. Store() names the store, so that a run can answer once for all of
// its hits; the message says what happened and that searching again reads
// the store as it is now.
class TStoreChangedError : public Exception {
public:
    TStoreChangedError(const QString& store, const QString& message);
    ~TStoreChangedError() override;
    const QString& Store() const { return FStore; }

    // What every such message ends with, and what a window that sums such
    // failures up tells the user to do.
    static inline const QString SearchAgain =
        QStringLiteral("もう一度検索すると、今の内容で読み込みます。");

private:
    QString FStore;
};

// A mail source: one reader over one mail store. Valid indexes are
// 0 .. GetCount() - 1; what another index gives is up to each reader.
// Once GetCount has returned, CreateMail and GetLines may be called from
// several threads at once (a search builds mails on every core); GetCount
// itself, and everything else, from one thread.
class TBasicMailParser {
public:
    TBasicMailParser() = default;
    TBasicMailParser(const TBasicMailParser&) = delete;
    TBasicMailParser& operator=(const TBasicMailParser&) = delete;

    // Number of mails. Lazy readers load the store on the first call and
    // raise Exception there when it cannot be read.
    virtual int GetCount() = 0;
    // The mail at an index, parsed with the reader's options and
    // DefaultMailCodePage from its stored bytes, split into lines where the
    // reader's GetLines splits them but viewed in place; a final line break
    // ends the last line and adds none (where GetLines gives an empty last
    // line, the EML reader's, the mail has one line fewer). A part whose
    // content is bytes is read from the bytes themselves, not from the
    // lines, up to the line break after it (TMailLines::Stored); the
    // store's framing (an mbox's blank line) is never the mail's. The caller
    // owns it. With a non-empty
    // attachmentFolder every attachment is written there while parsing.
    virtual std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) = 0;
    virtual ~TBasicMailParser();
    // The path the reader was made for, unchanged.
    virtual QString GetPath() const = 0;
    // The stored lines of the mail at an index, as the EML export writes them.
    virtual RawLines GetLines(int index) = 0;
    // GetLines(index) joined with CR LF between lines, nothing after the
    // last: the bytes of an exported .eml file. Made in the room of the
    // message's bytes where the reader reads them whole (ReadStoredMessage),
    // so that a large mail is held once rather than as lines and again
    // joined.
    QByteArray GetJoinedLines(int index);
    // Which bytes GetExportBytes makes: those of an exported .eml file, or
    // the raw copy of a mail whose export failed.
    enum class TExportForm { Eml, FailedMailCopy };
    // GetJoinedLines(index), but the ranges `kept` (GetStoredRanges of the
    // mail CreateMail(index) made) written as they are stored: a part whose
    // content is bytes (binary, UTF-16 text sent 8bit) must not have its CR
    // and LF bytes made line breaks. After each such part a CR LF where its
    // range says so (TStoredRange::BreakWritten); so a mail whose lines all
    // end in CR LF is written as the store holds it. The .eml export writes
    // this. A FailedMailCopy ends its last line too, by CR LF; a mail that
    // ends in a part kept as stored is copied as it is exported. Raises as
    // GetJoinedLines does.
    QByteArray GetExportBytes(int index, const TStoredRanges& kept, TExportForm form = TExportForm::Eml);

    // A mail is held whole, then as lines and as decoded text, while it is
    // parsed; beyond this size it cannot be, and reading it is that mail's
    // error (RaiseMailTooLarge), never the whole store's.
    static constexpr qint64 kMaxMailBytes = 512LL * 1024 * 1024;
    // "メールが大きすぎて読み込めません（<bytes> バイト）。"
    [[noreturn]] static void RaiseMailTooLarge(qint64 bytes);
    // "変換対象が見つかりません。" and the path on the next line: a store
    // that is not there (moved, renamed, a drive not mounted) is an error of
    // its target, never a store without mail.
    [[noreturn]] static void RaiseStoreNotFound(const QString& path);
    // TStoreChangedError "「<store>」は検索で読んだ後に変更されました
    // （<mail>）。もう一度検索すると、今の内容で読み込みます。": the bytes of
    // a mail are no longer those the search read (the store was rewritten,
    // cut shorter, or changed between two reads of one mail).
    [[noreturn]] static void RaiseStoreChanged(const QString& store, const QString& mail);
    // TStoreChangedError "「<store>」の<mail>は検索で読んだ後になくなりま
    // した。もう一度検索すると、今の内容で読み込みます。": the mail's file
    // (or its folder) was removed since the search.
    [[noreturn]] static void RaiseMailGone(const QString& store, const QString& mail);
    // TStoreChangedError "「<store>」の<mail>は検索で読んだ後にメールソフト
    // で削除されました。もう一度検索すると、今の内容で読み込みます。": the
    // mail program has marked the mail deleted since the search.
    [[noreturn]] static void RaiseMailDeleted(const QString& store, const QString& mail);
    // "<n> 通目のメール" for index n - 1: the mail of a store file, for
    // the texts that name one.
    static QString MailOfStore(int index);

protected:
    // A message as CreateMail splits it into lines: its bytes, of which the
    // first Size are the mail (the rest its store's framing); the breaks its
    // lines end at; whether a final line break ends an empty last line (as
    // in an .eml file).
    struct TStoredMessage {
        QByteArray Bytes;
        qsizetype Size = 0;
        TextLines::TBreaks Breaks = TextLines::TBreaks::CrOrLf;
        bool FinalBreakEndsLine = false;
    };
    // Reads the message at index as CreateMail reads it; false when the
    // reader does not (GetJoinedLines and GetExportBytes then join the lines
    // of GetLines).
    virtual bool ReadStoredMessage(int index, TStoredMessage& message);
    // Readers report what they read of a mail to the identity scope open on
    // this thread (TMailIdentityRecord or TMailIdentityCheck, below); with
    // none open they cost nothing.
    //
    // The mail's size as the store tells it now, before a byte of it is
    // read or room made for it: under a TMailIdentityCheck a size other
    // than the search's raises RaiseStoreChanged, so a mail replaced by a
    // much larger one is refused without being read.
    void ReportMailSize(qint64 size, int index) const;
    // The mail's stored bytes, as soon as they are read and before anything
    // is parsed from them (so a mail that is not the expected one never
    // writes an attachment). A TMailIdentityRecord keeps their identity; a
    // TMailIdentityCheck raises RaiseStoreChanged (naming GetPath() and
    // DescribeMail(index)) when they are not the mail the search read.
    void ReportMailBytes(QByteArrayView bytes, int index) const;
    // Whether this thread reads a hit again under a TMailIdentityCheck: a
    // reader's failure then comes from a store changed since the search,
    // which read the mail without one.
    static bool ReadingHitAgain();
    // The mail at index as the texts name it; MailOfStore(index) here.
    virtual QString DescribeMail(int index) const;

private:
    // The lines of message's bytes [from, to) joined as GetJoinedLines joins
    // them, to starting a line (a part's start) or being the message's
    // Size; made in the room of the bytes (taken from message) when they
    // are the whole message.
    static QByteArray JoinedLines(TStoredMessage& message, qsizetype from, qsizetype to);
};

class TMailIdentityCheck;

// What the search depends on when it keeps a hit: opened around the read of
// a mail that may become a hit, it records that mail's identity (size and
// hash of its stored bytes, TMailIdentity) as the reader reads it; the hit
// keeps Identity() so that later reads can be checked against it.
class TMailIdentityRecord {
public:
    TMailIdentityRecord();
    ~TMailIdentityRecord();
    TMailIdentityRecord(const TMailIdentityRecord&) = delete;
    TMailIdentityRecord& operator=(const TMailIdentityRecord&) = delete;

    // The identity of the last mail read under this record; not Known()
    // when none was read or its reader reports none.
    const TMailIdentity& Identity() const { return FIdentity; }

private:
    friend class TBasicMailParser;

    TMailIdentity FIdentity;
    TMailIdentityRecord* FOuterRecord;
    TMailIdentityCheck* FOuterCheck;
};

// What every later read of a hit depends on: opened with the identity the
// search recorded, a read whose mail has another size or other bytes raises
// TStoreChangedError instead of handing out another mail's lines (the grid,
// the preview, the export and the failure report all read hits through
// one), and readers turn their own failures into that error too. An
// identity that is not Known() checks nothing. The innermost scope open on
// a thread, record or check, is the one readers report to.
class TMailIdentityCheck {
public:
    explicit TMailIdentityCheck(const TMailIdentity& expected);
    ~TMailIdentityCheck();
    TMailIdentityCheck(const TMailIdentityCheck&) = delete;
    TMailIdentityCheck& operator=(const TMailIdentityCheck&) = delete;

private:
    friend class TBasicMailParser;

    TMailIdentity FExpected;
    TMailIdentityRecord* FOuterRecord;
    TMailIdentityCheck* FOuterCheck;
};
