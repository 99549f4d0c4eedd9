/*
 * Test doubles and helpers for the exporter tests. Fake mail sources build each mail from its raw
 * lines through EmlMail, and two variants throw, one for chosen indexes and one for every mail.
 * HitsOf turns a source into search hits, and ExportAll drives a full export.
 * ExpectFileTimesOfTheMailDate ties these together: it pins the zone to Tokyo, wraps each mail in
 * a TFakeMailSource, runs ExportAll, and compares the file time read by ModifiedSeconds with
 * SameFileTime. The remaining helpers build a mail whose parts are raw bytes and write it as an
 * mbox store.
 */
#include "project/ExportTestSupport.h"

#include "EmlMailSupport.h"
#include "mail/Mail.h"
#include "platform/Exception.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace ExportTest {

TFakeMailSource::TFakeMailSource(QString path, std::vector<RawLines> mails)
    : FPath(std::move(path)), FMails(std::move(mails))
{
}

int TFakeMailSource::GetCount()
{
    return int(FMails.size());
}

std::unique_ptr<TBasicMail> TFakeMailSource::CreateMail(int index, const QString& attachmentFolder)
{
    // The stored lines are parsed anew on every call with default parse options, and attachments
    // go to attachmentFolder.
    return EmlMail(GetLines(index), TMailParseOptions{}, attachmentFolder);
}

std::unique_ptr<TBasicMail> TBrokenMailSource::CreateMail(int, const QString&)
{
    // Throws a standard exception instead of the program's Exception, so tests can see how
    // exporters treat failures coming from outside the program.
    throw std::runtime_error("broken store");
}

QString TFakeMailSource::GetPath() const
{
    return FPath;
}

RawLines TFakeMailSource::GetLines(int index)
{
    // at() throws std::out_of_range for an index outside the stored mails instead of reading past
    // the vector.
    return FMails.at(size_t(index));
}

TFailingMailSource::TFailingMailSource(QString path, std::vector<RawLines> mails, std::vector<int> failing)
    : TFakeMailSource(std::move(path), std::move(mails)), FFailing(std::move(failing))
{
}

std::unique_ptr<TBasicMail> TFailingMailSource::CreateMail(int index, const QString& attachmentFolder)
{
    // A listed index throws before any parsing; an index listed twice behaves the same as one
    // listed once.
    if (std::find(FFailing.begin(), FFailing.end(), index) != FFailing.end())
        throw Exception(QStringLiteral("bad mail ") + QString::number(index));
    return TFakeMailSource::CreateMail(index, attachmentFolder);
}

std::vector<TSearchResultData> HitsOf(TBasicMailParser& source)
{
    std::vector<TSearchResultData> hits;
    // Each hit keeps a raw pointer to source, so source must outlive any use of the returned hits.
    for (int i = 0; i < source.GetCount(); ++i) {
        TSearchResultData hit;
        hit.Parser = &source;
        hit.MailIndex = i;
        hits.push_back(hit);
    }
    return hits;
}

void ExportAll(TBasicExpoter& exporter, TFakeMailSource& source)
{
    // Exports every index in order and then finishes once; StartExport is not called here.
    for (int i = 0; i < source.GetCount(); ++i)
        exporter.ExportMail(&source, i);
    exporter.FinishExport();
}

qint64 ModifiedSeconds(const QString& path)
{
    struct stat info;
    // lstat does not follow links, so a link reports its own time. LLONG_MIN, returned on failure,
    // lies below any real time, so a missing file never matches an expected time.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return LLONG_MIN;
    return qint64(info.st_mtim.tv_sec);
}

void UseTokyoTime()
{
    // Overwrites TZ for the whole process, and tzset makes the C library read it again. Later
    // tests in the same process keep this zone.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
}

bool SameFileTime(qint64 got, qint64 expected)
{
    // The smallest signed 32-bit second count.
    constexpr qint64 earliest32Bit = -2147483648LL;
    // DayZeroTokyo is -25569*86400 - 32400 = -2209194000, which lies below the bound, so a clamped
    // -2147483648 is accepted for it. The 2014 time 1391217630 must match exactly.
    return got == expected || (expected < earliest32Bit && got == earliest32Bit);
}

void ExpectFileTimesOfTheMailDate(
    const std::function<std::unique_ptr<TBasicExpoter>(const QString& folder, bool timeStamp)>& makeExporter,
    const QString& fileName)
{
    UseTokyoTime();
    // Read before any export, so the undated-flag row can demand a time no older than a minute
    // before this moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const struct {
        const char* name;
        QByteArray date;
        bool timeStamp;
        qint64 seconds;  // 0: about now
    } rows[] = {
        // 2014-02-01 01:20:30 UTC.
        {"dated mail", "Date: Sat, 01 Feb 2014 10:20:30 +0900\n", true, 1391217630},
        {"mail without a date", "", true, DayZeroTokyo},
        {"times left alone without the flag", "Date: Sat, 01 Feb 2014 10:20:30 +0900\n", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so a file left by an earlier row cannot be the one that is
        // measured.
        TScratchFolder out;
        TFakeMailSource source(QStringLiteral("/stores/Inbox.mbx"), {MailLines(row.date + "Subject: s\n\nbody")});
        // The exporter is a temporary and is destroyed at the end of this statement, after
        // FinishExport and before the file time is read.
        ExportAll(*makeExporter(out.Path(), row.timeStamp), source);
        const qint64 got = ModifiedSeconds(out / fileName);
        if (row.seconds == 0) {
            // Only a lower bound is checked, which is enough to rule out the 2014 mail date.
            EXPECT_GE(got, now - 60);
        } else {
            // A file system that clamps 1899 to its earliest time is no failure.
            EXPECT_TRUE(SameFileTime(got, row.seconds)) << got;
        }
    }
}

QByteArray BytesPartsAttachment()
{
    QByteArray bytes;
    // Byte i is (37*i + i/7) & 0xFF. For example, i = 7 gives 259 + 1 = 260, which becomes 4.
    for (int i = 0; i < 1024; ++i)
        bytes += char((i * 37 + i / 7) & 0xFF);
    return bytes + "\r\n";
}

QByteArray BytesPartsMail(const QByteArray& end)
{
    // The length is stated, so the array holds exactly these six bytes.
    const QByteArray wide("\x4E\xE5\x0D\x0A\x4E\x0A", 6);
    // end separates every line, including the blank lines after headers. Both parts end with
    // bytes, and the closing "--b--" gets no break.
    return "Subject: bytes" + end + "Content-Type: multipart/mixed; boundary=\"b\"" + end + end + "--b"
        + end + "Content-Type: text/plain; charset=utf-16be" + end + "Content-Transfer-Encoding: 8bit"
        + end + end + wide + end + "--b" + end + "Content-Type: application/octet-stream" + end
        + "Content-Disposition: attachment; filename=data.bin" + end
        + "Content-Transfer-Encoding: binary" + end + end + BytesPartsAttachment() + end + "--b--";
}

bool WriteBytesPartsStore(const QString& path)
{
    QFile file(path);
    // An mbox "From " separator line, then the mail with LF breaks, then a blank line.
    const QByteArray store = "From a@example.com Sat Jan  1 00:00:00 2000\n" + BytesPartsMail("\n") + "\n\n";
    // Short-circuits, so nothing is written when open fails. A short write or a failed flush also
    // returns false.
    return file.open(QIODevice::WriteOnly) && file.write(store) == store.size() && file.flush();
}

std::string S(const QString& text)
{
    // toStdString yields UTF-8, so gtest prints Japanese and other text readably.
    return text.toStdString();
}

} // namespace ExportTest
