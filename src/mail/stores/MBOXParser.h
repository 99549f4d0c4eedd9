#pragma once

// The mail source over one Unix mbox file, or over the mbox files inside an
// archive (chosen by the file's extension), and the base of the Thunderbird
// reader.

#include "mail/BasicMail.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/MboxIndex.h"

#include <QString>

#include <memory>
#include <vector>

class TBigFileReader;

class TMBOXParser : public TBasicMailParser {
public:
    // Opens nothing.
    TMBOXParser(const QString& path, TMailParseOptions options);
    ~TMBOXParser() override;

    // Loads the store on the first call, then answers from its index. An
    // empty file has 0 mails. Raises Exception on the first call when
    // nothing is at the path (RaiseStoreNotFound), when it is no regular
    // file, when the file cannot be opened or read, or when the archive
    // cannot be unpacked (the message names the archive and the reason); the
    // reader then stays loaded with 0 mails and never raises from here again.
    int GetCount() override;
    // A new TMail, owned by the caller, parsed from the message's bytes split
    // where GetLines splits them and viewed in place; the trailing line
    // break GetLines removes is kept readable after them, for a part kept as
    // stored that ends the message: the mail's last break when the message
    // holds none, and bytes that may complete the part's last unit
    // (TMailLines::Stored). Pitfall: it reads the message itself rather than
    // calling GetLines, so a subclass that changes GetLines must change this
    // too.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetPath() const override;
    // The message's bytes read again at its offset, one trailing line break
    // removed (CR LF, else LF, else CR), split at CR LF, CR or LF; an empty list outside
    // 0..GetCount()-1. Raises Exception when the store no longer holds the
    // bytes (it shrank: RaiseStoreChanged) or when the message is larger
    // than kMaxMailBytes. Under a TMailIdentityCheck, raises
    // RaiseStoreChanged when they are not the bytes the search read (their
    // rewritten status values apart, see TMailIdentity) and RaiseMailDeleted
    // when the message filter now leaves the message out (Thunderbird's
    // deleted flag).
    RawLines GetLines(int index) override;

protected:
    bool ReadStoredMessage(int index, TStoredMessage& message) override;
    // Decides which messages the index keeps; nullptr keeps every message.
    // Called on the first GetCount, and again for each hit read again, to
    // tell whether its message is still kept.
    virtual std::unique_ptr<TMboxMessageFilter> CreateMessageFilter();

private:
    // The mail's bytes into `bytes` (its capacity reused), the blank line
    // before the next "From " line taken off (StoredPart::HeldSize); ""
    // outside 0..GetCount()-1. Raises as GetLines does.
    // Safe on several threads at once, each with its own buffer.
    void ReadMessage(int index, QByteArray& bytes);
    // count bytes at start into bytes for the mail at index. Raises
    // RaiseStoreChanged when the store no longer holds them, and a read
    // error naming the store and the mail when the device fails.
    void ReadRange(int index, qint64 start, qint64 count, QByteArray& bytes) const;
    // Whether the message filter would now leave out the message of these
    // bytes (its lines, without the separator line).
    bool MarkedDeleted(QByteArrayView message);
    // Where ReadHeldMessage put the mail: bytes [Start, Start + Size), the
    // break its "From " line ends with being Added.
    struct THeldMessage {
        qsizetype Start = 0;
        qsizetype Size = 0;
        TLineBreak Added = TLineBreak::Lf;
    };
    // The message into `bytes` after the last two bytes of the "From " line
    // before it, which tell the break that line ends with: an mbox writer
    // ends its lines alike and adds that break after a mail without one.
    THeldMessage ReadHeldMessage(int index, QByteArray& bytes);
    void Load();
    void LoadFile();
    void LoadArchive();

    QString FPath;
    TMailParseOptions FOptions;
    bool FLoaded = false;
    std::vector<TMboxEntry> FIndex;
    // Range reads only: no forward buffer is kept after the scan.
    std::unique_ptr<TBigFileReader> FReader;
};
