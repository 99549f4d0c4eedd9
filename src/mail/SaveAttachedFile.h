#pragma once

#include "platform/ConfinedFolder.h"
#include "text/Base64.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <exception>
#include <memory>

// Writers of one attachment file each. The constructor chooses the name: cut
// to its last path component, cleaned of characters Windows forbids,
// shortened to fit a Linux file name with room for "(9999)", and numbered
// "stem(2).ext", "stem(3).ext" ... when taken (after a number this thread
// took, as long as that file is still there). The bytes go to a temporary
// file in the folder (TConfinedFile), which Flush renames to the name
// without ever replacing an entry (a name someone took meanwhile moves on to
// the next number, and GetFileName follows), so an attachment appears under
// its name only when whole. The folder is reached through the open folder
// of a running export that holds it (TConfinedFolder::Covering), else opened
// here, made when missing; no link is followed below it. When every number
// up to MaxAttachmentNameNumber is taken the writer has no file: it writes
// nothing and GetFileName is "". Raises Exception naming the folder or file
// when the folder cannot be made or the file cannot be created or named, and
// when a write fails (a full disk): then with the system's reason, after the
// temporary file was removed. Dropped without Flush, nothing is written.
class TSaveAttachedFile {
public:
    TSaveAttachedFile(const TSaveAttachedFile&) = delete;
    TSaveAttachedFile& operator=(const TSaveAttachedFile&) = delete;
    virtual ~TSaveAttachedFile();

    // The full path of the created file; "" when there is none.
    virtual QString GetFileName() const;
    // Text of widened bytes or plain text, as the writer expects (see below).
    virtual void WriteText(const QString& text) = 0;
    // One line of the part, without its line break.
    virtual void WriteData(const QByteArray& data) = 0;
    // The part's content as stored, written as it is: a part that is bytes
    // rather than lines (binary, UTF-16 text sent 8bit), whatever the writer.
    void WriteStored(QByteArrayView bytes) { Write(QByteArray::fromRawData(bytes.data(), bytes.size())); }
    // Called once after the last line; writes what is still held back and
    // gives the file its name.
    virtual void Flush() = 0;

protected:
    TSaveAttachedFile(const QString& fileName, const QString& folder);
    // The open file; writes are buffered until FlushFile, which also names
    // the file. Both raise Exception naming the file when the system refuses
    // the bytes.
    QIODevice& File() { return FFile; }
    bool HasFile() const { return FFile.isOpen(); }
    void Write(const QByteArray& bytes);
    void FlushFile();
    // Runs a decoder's writes into File(), failing as Write does.
    template <class TWrite>
    void Checked(TWrite&& write)
    {
        try {
            write();
        } catch (const std::exception&) {
            FailWrite();
        }
    }

private:
    // Removes the partial file and raises the write error with its name and
    // the system's reason.
    [[noreturn]] void FailWrite();
    [[noreturn]] void FailWrite(int error);
    [[noreturn]] void FailWrite(const QString& reason);

    // The first free name from number on, looked up through the folder; 0
    // when every number is taken.
    int FreeNumber(int number);
    QString NameOf(int number) const;
    void Commit();

    QString FFileName;
    QFile FFile;
    // The folder when no running export holds it.
    std::unique_ptr<TConfinedFolder> FOwnFolder;
    TConfinedFolder* FFolder = nullptr;
    TConfinedFolder::TPath FFolderPath;
    TConfinedFile FTemp;
    QString FBase;
    QString FName;
    QString FStem;
    QString FExt;
    int FNumber = 0;
};

// Longest name created, in UTF-8 bytes: Linux allows 255 per path component
// and "(9999)" must still fit behind the stem.
inline constexpr qsizetype MaxAttachmentNameBytes = 255 - 6;
// Last collision number tried before giving up.
inline constexpr int MaxAttachmentNameNumber = 9999;

// The name an attachment is created under before numbering: its last path
// component (after "/" or "\"), cleaned by GetUsingFileName ("." and ".."
// become full-width dots), cut to MaxAttachmentNameBytes at a code-point
// boundary keeping an extension of up to half that length.
QString SafeAttachmentName(const QString& name);

// Content-Transfer-Encoding base64. Packets may span lines.
class TSaveAttachedFileBase64 : public TSaveAttachedFile {
public:
    TSaveAttachedFileBase64(const QString& fileName, const QString& folder);
    void WriteText(const QString& text) override;  // low byte of each unit
    void WriteData(const QByteArray& data) override;
    void Flush() override;

private:
    TBase64Decoder FDecoder;
};

// x-uuencode: nothing before the "begin " line or after the "end" line.
class TSaveAttachedFileUu : public TSaveAttachedFile {
public:
    TSaveAttachedFileUu(const QString& fileName, const QString& folder);
    void WriteText(const QString& text) override;  // low byte of each unit
    void WriteData(const QByteArray& data) override;
    void Flush() override;

private:
    enum class State { BeforeBegin, Data, AfterEnd };
    State FState = State::BeforeBegin;
};

// Quoted-printable: lines decoded, soft line breaks joined, hard ones CR LF.
class TSaveAttachedFileQuotedPrintable : public TSaveAttachedFile {
public:
    TSaveAttachedFileQuotedPrintable(const QString& fileName, const QString& folder);
    void WriteText(const QString& text) override;  // system ANSI code page
    void WriteData(const QByteArray& data) override;
    void Flush() override;

private:
    bool FFirst = true;
    bool FSoftBreak = false;
};

// Anything else: the lines exactly, CR LF between them, empty lines kept. The
// break after the last line belongs to the next delimiter and is not written.
class TSaveAttachedFileNon : public TSaveAttachedFile {
public:
    TSaveAttachedFileNon(const QString& fileName, const QString& folder);
    void WriteText(const QString& text) override;  // system ANSI code page
    void WriteData(const QByteArray& data) override;
    void Flush() override;

private:
    bool FFirst = true;
};
