#pragma once

#include "mail/BasicMail.h"

#include <memory>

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
    // The mail at an index, parsed from GetLines(index) with the reader's
    // options and DefaultMailCodePage; the caller owns it. With a non-empty
    // attachmentFolder every attachment is written there while parsing.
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
};
