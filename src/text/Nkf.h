#pragma once

// The Network Kanji Filter as an optional converter for Japanese text: the
// system's "nkf" program run over standard input and output with the option
// strings of each operation. Nothing creates it while the mail layer's switch
// stays off; IsEnabledCodePage is all the rest of the program asks.
//
// Text given as input is sent as UTF-8; text returned is read as UTF-8 and
// loses trailing U+0000 characters; bytes returned are the program's output
// unchanged. Empty input gives an empty result without running the program.
// Every failure raises ENkfException.

#include "platform/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class ENkfException : public Exception {
public:
    using Exception::Exception;
};

// The code pages the converter would take over: 932, 1200, 1201, 20932,
// 50220 and 65001 (not 50221, 50222 or 51932).
bool IsEnabledCodePage(int codePage);
QByteArray BytesToRawByteString(const QByteArray& bytes);

class INkf {
public:
    virtual ~INkf();

    virtual bool GetEnabled() const = 0;
    // The program's version ("2.1.5"), "" when it is missing or does not answer.
    virtual QString GetNkfVersion() const = 0;

    // The program's output for bytes under option, a blank-separated list of
    // arguments. Arguments that would make it read or write files or run
    // commands are refused ("SetNkfOption error.").
    virtual QByteArray ConvertToBytes(const QByteArray& bytes, const QString& option) const = 0;
    virtual QByteArray ConvertToRawByteString(const QByteArray& bytes, const QString& option) const = 0;
    virtual QString ConvertToString(const QString& text, const QString& option) const = 0;
    virtual QString ConvertToString(const QByteArray& bytes, const QString& option) const = 0;

    virtual QString ToHiragana(const QString& text) const = 0;
    virtual QString ToKatakana(const QString& text) const = 0;
    virtual QString ToHankakuKatakana(const QString& text) const = 0;
    virtual QString ToZenkakuKatakana(const QString& text) const = 0;
    virtual QString ToHankaku(const QString& text) const = 0;

    // Bytes in any Japanese encoding (detected by the program) or text, to
    // Shift_JIS, ISO-2022-JP, EUC-JP or UTF-8 bytes.
    virtual QByteArray ToSjisBytes(const QByteArray& bytes) const = 0;
    virtual QByteArray ToSjisString(const QByteArray& bytes) const = 0;
    virtual QByteArray ToSjisString(const QString& text) const = 0;
    virtual QByteArray ToJisBytes(const QByteArray& bytes) const = 0;
    virtual QByteArray ToJisString(const QByteArray& bytes) const = 0;
    virtual QByteArray ToJisString(const QString& text) const = 0;
    virtual QByteArray ToEucBytes(const QByteArray& bytes) const = 0;
    virtual QByteArray ToEucString(const QByteArray& bytes) const = 0;
    virtual QByteArray ToEucString(const QString& text) const = 0;
    virtual QByteArray ToUTF8Bytes(const QByteArray& bytes) const = 0;
    virtual QByteArray ToUTF8String(const QByteArray& bytes) const = 0;
    virtual QByteArray ToUTF8String(const QString& text) const = 0;

    // Bytes to text, the encoding detected by the program, or read as
    // codePage (932, 1200, 1201, 20932, 50220, 65001; others detected).
    virtual QString ToUnicodeString(const QByteArray& bytes) const = 0;
    virtual QString ToUnicodeString(const QByteArray& bytes, int codePage) const = 0;

    virtual QByteArray B64DecodeToBytes(const QString& text) const = 0;
    virtual QByteArray B64DecodeToRawByteString(const QString& text) const = 0;
    // Decoded, then ToUnicodeString with codePage (detected for 0).
    virtual QString B64DecodeToString(const QString& text, int codePage) const = 0;
    virtual QByteArray QPDecodeToBytes(const QString& text) const = 0;
    virtual QByteArray QPDecodeToRawByteString(const QString& text) const = 0;
    virtual QString QPDecodeToString(const QString& text, int codePage) const = 0;

    // RFC 2047 encoded words, ISO-2022-JP or UTF-8.
    virtual QByteArray B64HeaderEncodeJisBytes(const QString& text) const = 0;
    virtual QString B64HeaderEncodeJisString(const QString& text) const = 0;
    virtual QByteArray B64HeaderEncodeUtf8Bytes(const QString& text) const = 0;
    virtual QString B64HeaderEncodeUtf8String(const QString& text) const = 0;
    // ISO-2022-JP for 50220, UTF-8 for any other code page.
    virtual QByteArray B64HeaderEncodeBytes(const QString& text, int codePage) const = 0;
    virtual QString B64HeaderEncodeString(const QString& text, int codePage) const = 0;
    virtual QString B64HeaderDecodeString(const QString& text) const = 0;
    virtual QString B64HeaderDecodeString(const QByteArray& bytes) const = 0;

    // 0 when the program is there, -1 otherwise.
    virtual int Init() = 0;
};

// Where the program is: a path given by the caller, or "nkf" looked up on the
// search path when none is given; empty when it is not an executable file.
class TNkfDllAutoHandle {
public:
    explicit TNkfDllAutoHandle(const QString& dllPath);
    bool GetEnabled() const { return !FHandle.isEmpty(); }
    const QString& Program() const { return FHandle; }

private:
    QString FHandle;
};

class TNkf : public INkf {
public:
    // A conversion still running after this long is stopped and fails: the
    // program reads its whole input first, and converting a large mail body
    // takes well under a second.
    static constexpr int DefaultTimeLimitMs = 60'000;

    explicit TNkf(const QString& dllPath, int timeLimitMs = DefaultTimeLimitMs);

    bool GetEnabled() const override;
    QString GetNkfVersion() const override;

    QByteArray ConvertToBytes(const QByteArray& bytes, const QString& option) const override;
    QByteArray ConvertToRawByteString(const QByteArray& bytes, const QString& option) const override;
    QString ConvertToString(const QString& text, const QString& option) const override;
    QString ConvertToString(const QByteArray& bytes, const QString& option) const override;

    QString ToHiragana(const QString& text) const override;
    QString ToKatakana(const QString& text) const override;
    QString ToHankakuKatakana(const QString& text) const override;
    QString ToZenkakuKatakana(const QString& text) const override;
    QString ToHankaku(const QString& text) const override;

    QByteArray ToSjisBytes(const QByteArray& bytes) const override;
    QByteArray ToSjisString(const QByteArray& bytes) const override;
    QByteArray ToSjisString(const QString& text) const override;
    QByteArray ToJisBytes(const QByteArray& bytes) const override;
    QByteArray ToJisString(const QByteArray& bytes) const override;
    QByteArray ToJisString(const QString& text) const override;
    QByteArray ToEucBytes(const QByteArray& bytes) const override;
    QByteArray ToEucString(const QByteArray& bytes) const override;
    QByteArray ToEucString(const QString& text) const override;
    QByteArray ToUTF8Bytes(const QByteArray& bytes) const override;
    QByteArray ToUTF8String(const QByteArray& bytes) const override;
    QByteArray ToUTF8String(const QString& text) const override;

    QString ToUnicodeString(const QByteArray& bytes) const override;
    QString ToUnicodeString(const QByteArray& bytes, int codePage) const override;

    QByteArray B64DecodeToBytes(const QString& text) const override;
    QByteArray B64DecodeToRawByteString(const QString& text) const override;
    QString B64DecodeToString(const QString& text, int codePage) const override;
    QByteArray QPDecodeToBytes(const QString& text) const override;
    QByteArray QPDecodeToRawByteString(const QString& text) const override;
    QString QPDecodeToString(const QString& text, int codePage) const override;

    QByteArray B64HeaderEncodeJisBytes(const QString& text) const override;
    QString B64HeaderEncodeJisString(const QString& text) const override;
    QByteArray B64HeaderEncodeUtf8Bytes(const QString& text) const override;
    QString B64HeaderEncodeUtf8String(const QString& text) const override;
    QByteArray B64HeaderEncodeBytes(const QString& text, int codePage) const override;
    QString B64HeaderEncodeString(const QString& text, int codePage) const override;
    QString B64HeaderDecodeString(const QString& text) const override;
    QString B64HeaderDecodeString(const QByteArray& bytes) const override;

    int Init() override;

private:
    // The program run once with arguments over input: its standard output,
    // or ENkfException when it cannot start, fails, refuses an option or
    // outlives the time limit.
    QByteArray Run(const QStringList& arguments, const QByteArray& input) const;

    TNkfDllAutoHandle FNkfDllAutoHandle;
    int FTimeLimitMs;
};

// A new converter over the program at dllPath ("" looks "nkf" up on the search path).
std::shared_ptr<INkf> CreateNkf(const QString& dllPath);
