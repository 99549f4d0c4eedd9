#pragma once

// The mail source over one Outlook Express folder file (.dbx).

#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"
#include "mail/stores/OeDbx.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

class QFile;

using TOeDbx::DbxException;

// Headers Outlook Express keeps outside the message text, byte-string name
// (with its colon) to byte-string value, in key order.
using TPseudoHeaders = std::map<QByteArray, QByteArray>;

// A mail of a .dbx file: a TMail whose header map also holds the pseudo
// headers its own text lacks. Only the map gets them: the decoded header
// lines and the header text show the message as stored.
class TDBXMail : public TMail {
public:
    // Raises what TMail raises while parsing.
    TDBXMail(const TMailLines& lines, const TPseudoHeaders& pseudoHeaders,
             TMailParseOptions options, int codePage, const QString& attachmentFolder);
    ~TDBXMail() override;
};

// Reads the messages of one .dbx file. Nothing is opened before the first
// GetCount, which opens the file, keeps it open for the reader's life and
// flattens the index tree; each message is read again when asked for.
class TDBXParser : public TBasicMailParser {
public:
    TDBXParser(const QString& path, TMailParseOptions options);
    ~TDBXParser() override;

    // Opens and reads the store on the first call. Raises DbxException with
    // the Japanese open-failure text (the file stays closed and the next call
    // tries again) or with a structural error of the header or tree (the file
    // stays open and the reader has 0 messages from then on).
    int GetCount() override;
    // A new TDBXMail from ReadMessage, owned by the caller. Raises
    // DbxException for a wrong index or a damaged message (the reader stays
    // usable for the others) and what TMail raises.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetPath() const override;
    // ReadMessage without the pseudo headers.
    RawLines GetLines(int index) override;

    // The message's text, every byte its blocks count (NUL bytes too), split
    // at CR LF, CR or LF, with "X-OE-SEND:" and "X-OE-RECEIVED:" added to
    // pseudoHeaders (a key already there keeps its value; a time field that
    // is missing or shorter than 8 bytes adds nothing). A message without a
    // first-block field gives no line and no pseudo header. Raises
    // DbxException ("Wrong index !" outside 0..GetCount()-1, or a structural
    // error of the message).
    virtual RawLines ReadMessage(int index, TPseudoHeaders& pseudoHeaders);

protected:
    bool ReadStoredMessage(int index, TStoredMessage& message) override;

private:
    // The text ReadMessage splits. Under a TMailIdentityCheck, a structural
    // fault is RaiseStoreChanged naming the folder and the mail, as is a
    // text whose length (before it is read) or bytes are not the search's.
    QByteArray ReadText(int index, TPseudoHeaders& pseudoHeaders);
    // ReadText with the structural faults as they are.
    QByteArray ReadTextAsStored(int index, TPseudoHeaders& pseudoHeaders);

    std::unique_ptr<TOeDbx::DbxFileHeader> FHeader;
    std::unique_ptr<TOeDbx::DbxTree> FTree;
    int FCount = 0;
    QString FPath;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<TOeDbx::DbxFile> FDbxFile;
    std::mutex FReadLock;
    TMailParseOptions FOptions;
};

// A Windows file time (100 ns since 1601-01-01 UTC) as local time
// "yyyy/mm/dd hh:nn:ss", milliseconds dropped. A time that cannot be
// converted gives "Error converting to local time !" or "Error converting
// to system time !" instead.
QByteArray FormatFileTime(quint64 fileTime);

// The folder of the Outlook Express store ("Store Root" of the default
// identity), where the file dialog for a .dbx target starts; "" when the
// settings are missing, as they always are on this platform.
QString GetStoreRoot();
