#pragma once

#include "TestSupport.h"
#include "mail/BasicMail.h"
#include "mail/stores/BasicMailParser.h"
#include "project/TBasicExpoter.h"
#include "project/TSearchResult.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ExportTest {

// A mail source over mails given as raw lines, standing in for a store.
class TFakeMailSource : public TBasicMailParser {
public:
    explicit TFakeMailSource(QString path, std::vector<RawLines> mails = {});
    int GetCount() override;
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetPath() const override;
    RawLines GetLines(int index) override;

    void Add(RawLines lines) { FMails.push_back(std::move(lines)); }

private:
    QString FPath;
    std::vector<RawLines> FMails;
};

// A fake source whose mails at the given indexes cannot be read: CreateMail
// raises Exception "bad mail " + index for them.
class TFailingMailSource : public TFakeMailSource {
public:
    TFailingMailSource(QString path, std::vector<RawLines> mails, std::vector<int> failing);
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;

private:
    std::vector<int> FFailing;
};

// A source whose every mail fails to build with an exception that is not the
// program's own (std::runtime_error "broken store"), as a library below might.
class TBrokenMailSource : public TFakeMailSource {
public:
    TBrokenMailSource() : TFakeMailSource(QStringLiteral("/stores/Broken.mbx"), {RawLines{"a"}}) {}
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
};

// One checked hit per mail of source, in order.
std::vector<TSearchResultData> HitsOf(TBasicMailParser& source);

// Every mail of source through exporter, then FinishExport: a complete run.
void ExportAll(TBasicExpoter& exporter, TFakeMailSource& source);

// A fresh folder, removed with everything in it at the end of the test.
class TScratchFolder {
public:
    // The folder with a trailing "/".
    QString Path() const { return FDir.path() + u'/'; }
    QString operator/(const QString& name) const { return Path() + name; }

private:
    QTemporaryDir FDir;
};

// Last change time of the entry at path in seconds since 1970 (links not
// followed), or a value below any real one when nothing is there.
qint64 ModifiedSeconds(const QString& path);

// 1899-12-30 00:00 in Tokyo (+09:00), the date of a mail without one, in
// seconds since 1970: 25569 days before the epoch, 9 hours earlier.
inline constexpr qint64 DayZeroTokyo = -25569LL * 86400 - 9 * 3600;

// Pins the zone to Asia/Tokyo (CTest sets it; a direct run may not).
void UseTokyoTime();

// Whether the file time got is expected, or, for a time before 1901-12-13,
// the earliest time a file system with 32-bit seconds (ext4) clamps it to.
bool SameFileTime(qint64 got, qint64 expected);

// Exports, with and without the time-stamp flag, a dated mail and one
// without a date (subject "s") through the exporter makeExporter builds for
// an output folder and the flag, and checks the time of the file named
// fileName there: the mail's date with the flag (1899-12-30 00:00 Tokyo for
// the undated one), about now without it. Pins the zone to Asia/Tokyo.
void ExpectFileTimesOfTheMailDate(
    const std::function<std::unique_ptr<TBasicExpoter>(const QString& folder, bool timeStamp)>& makeExporter,
    const QString& fileName);

// For readable failures: QString as UTF-8.
std::string S(const QString& text);

// A mail whose parts are bytes, not the mail's lines: UTF-16BE text sent
// 8bit, 以 U+0D0A 上 (4E E5 0D 0A 4E 0A), and the attachment "data.bin"
// sent binary (BytesPartsAttachment); its own lines end with lineEnd and
// its last line "--b--" with none.
QByteArray BytesPartsMail(const QByteArray& lineEnd);
// 1,026 bytes, every value and ending in CR LF.
QByteArray BytesPartsAttachment();
// Writes an mbox store with LF lines at path holding BytesPartsMail as its
// one message; false when it cannot be written.
bool WriteBytesPartsStore(const QString& path);

} // namespace ExportTest
