#pragma once

#include "mail/BasicMail.h"

#include <QByteArrayView>

#include <memory>

// What identifies a mail as a reader read it: a hash of its stored bytes
// (TByteHash), never 0; 0 stands for "not known" (a reader that does not
// hash, or a mail not read under a TMailReadCheck).
using TMailHash = quint64;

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
    // line, the EML reader's, the mail has one line fewer). The caller owns
    // it. With a non-empty attachmentFolder every attachment is written
    // there while parsing.
    virtual std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) = 0;
    virtual ~TBasicMailParser();
    // The path the reader was made for, unchanged.
    virtual QString GetPath() const = 0;
    // The stored lines of the mail at an index, as the EML export writes them.
    virtual RawLines GetLines(int index) = 0;
    // GetLines(index) joined with CR LF between lines, nothing after the
    // last: the bytes of an exported .eml file. Readers that can override it
    // to read the stored bytes in blocks, so that a large mail is held once
    // rather than as lines and again joined.
    virtual QByteArray GetJoinedLines(int index);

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
    // "「<store>」は検索で読んだ後に変更されました（<mail>）。もう一度検索
    // すると、今の内容で読み込みます。": the bytes of a mail are no longer
    // those the search read (the store was rewritten, cut shorter, or
    // changed between two reads of one mail).
    [[noreturn]] static void RaiseStoreChanged(const QString& store, const QString& mail);
    // "<n> 通目のメール" for index n - 1: the mail of a store file, for
    // the texts that name one.
    static QString MailOfStore(int index);

protected:
    // Readers call this with a mail's stored bytes as soon as they are read,
    // before anything is parsed from them, so that a mail that is not the
    // one expected never writes an attachment. Hashes them only while a
    // TMailReadCheck is open on this thread (a search that keeps hits, or a
    // read of a hit), so other reads pay nothing; raises RaiseStoreChanged
    // (naming GetPath() and DescribeMail(index)) when that check expects
    // another hash, and otherwise tells it the hash.
    void CheckMailBytes(QByteArrayView bytes, int index) const;
    // The mail at index as the texts name it; MailOfStore(index) here.
    virtual QString DescribeMail(int index) const;
};

// While one is open on a thread, every mail a reader reads on that thread
// is hashed as it is read: Hash() is then what identifies it (the search
// keeps it with the hit). Opened with the hash a hit recorded, a read that
// finds other bytes raises RaiseStoreChanged instead of handing out another
// mail's lines: the grid, the preview, the export and the failure report
// all read hits through one. Without one open, readers hash nothing.
// Checks nest: the innermost one is asked.
class TMailReadCheck {
public:
    // expected 0 checks nothing and only takes the hash.
    explicit TMailReadCheck(TMailHash expected = 0);
    ~TMailReadCheck();
    TMailReadCheck(const TMailReadCheck&) = delete;
    TMailReadCheck& operator=(const TMailReadCheck&) = delete;

    // The hash of the last mail read under this check; 0 when none was read
    // or the reader keeps none.
    TMailHash Hash() const { return FHash; }

private:
    friend class TBasicMailParser;

    TMailHash FExpected;
    TMailHash FHash = 0;
    TMailReadCheck* FOuter;
};
