/*
 * Builds a fixed set of sample EML files together with the values a per-mail view must report for
 * each one, and writes them into a test folder. MakeSamples fills the vector once, and SampleEmls
 * keeps it for every later caller. WriteSampleEmlFolder writes each sample, then adds entries
 * named like mail that hold none and files with other extensions. Samples with a RawName go to
 * disk as those exact bytes through POSIX calls, and RemoveRawNamedSamples deletes them again by
 * the same bytes before the folder is removed.
 */
#include "mail/stores/EmlFolderSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Japanese bytes from the code charts: 日 (U+65E5) and 本 (U+672C),
// テ (U+30C6), ス (U+30B9) and ト (U+30C8) of JIS X 0208 row 5.
const QByteArray kNihonSjis("\x93\xFA\x96\x7B");
const QByteArray kNihonEuc("\xC6\xFC\xCB\xDC");
const QByteArray kNihonUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
const QByteArray kTesutoJis("\x1B\x24\x42\x25\x46\x25\x39\x25\x48\x1B\x28\x42");
// The decoded text that the Shift_JIS, EUC-JP and UTF-8 byte constants above must all give back,
// as subject or body.
const QString kNihon = QString::fromUtf16(u"\u65E5\u672C");
// 日 alone: 0x93 0xFA in Shift_JIS.
const QByteArray kNichiSjis("\x93\xFA");
const QString kTesuto = QString::fromUtf16(u"\u30C6\u30B9\u30C8");

// An RFC 2047 "B" encoded word of the bytes.
QByteArray EncodedWord(const char* charset, const QByteArray& bytes)
{
    // Only the raw bytes are base64 encoded; the charset label is passed through unchecked. For
    // example, EncodedWord("UTF-8", "ab") gives "=?UTF-8?B?YWI=?=".
    return QByteArray("=?") + charset + "?B?" + bytes.toBase64() + "?=";
}

// Lines joined with the line break, each line ended by it.
QByteArray FileOf(std::initializer_list<QByteArray> lines, const char* lineBreak)
{
    // Every line gets a break, the last one included, so FileOf({"a", "", "b"}, "\n") is
    // "a\n\nb\n"; an empty entry becomes the blank line between headers and body.
    QByteArray file;
    for (const QByteArray& line : lines)
        file += line + lineBreak;
    return file;
}

// The push order is the listing order a reader must produce, so a new sample has to go where its
// name sorts.
std::vector<TSampleEml> MakeSamples()
{
    std::vector<TSampleEml> samples;

    // The +0000 date is expected in Tokyo time: 00:00 UTC plus nine hours is 09:00.
    samples.push_back({
        QStringLiteral(".hidden.eml"),
        FileOf({"From: \"Hidden Sender\" <hidden@example.com>", "To: you@example.jp",
                "Subject: hidden file", "Message-ID: <hidden.1@example.com>",
                "Date: Tue, 01 Jan 2013 00:00:00 +0000", "", "dot files are mails too"},
               "\n"),
        QStringLiteral("hidden file"), QStringLiteral("\"Hidden Sender\" <hidden@example.com>"),
        QStringLiteral("you@example.jp"), QStringLiteral("<hidden.1@example.com>"),
        QStringLiteral("2013/01/01 09:00:00"), QStringLiteral("dot files are mails too"), {}});

    // CR LF file with no Message-ID, so that field is expected empty; the body lines come back
    // joined with CR LF and without the final break.
    samples.push_back({
        QStringLiteral("a_sjis.eml"),
        FileOf({"From: sjis@example.jp", "To: you@example.jp",
                "Subject: " + EncodedWord("Shift_JIS", kNihonSjis),
                "Date: Wed, 02 Jan 2013 10:20:30 +0900", "Content-Type: text/plain; charset=Shift_JIS",
                "", "line one " + kNihonSjis, "line two"},
               "\r\n"),
        kNihon, QStringLiteral("sjis@example.jp"), QStringLiteral("you@example.jp"), QString(),
        QStringLiteral("2013/01/02 10:20:30"),
        QStringLiteral("line one ") + kNihon + QStringLiteral("\r\nline two"), {}});

    // The date has no seconds, so the expected time ends in ":00".
    samples.push_back({
        QStringLiteral("b_jis.eml"),
        FileOf({"From: jis@example.jp", "To: you@example.jp",
                "Subject: " + EncodedWord("ISO-2022-JP", kTesutoJis),
                "Date: 3 Jan 2013 08:00 (JST)", "Content-Type: text/plain; charset=ISO-2022-JP",
                "", kTesutoJis},
               "\n"),
        kTesuto, QStringLiteral("jis@example.jp"), QStringLiteral("you@example.jp"), QString(),
        // No zone outside the comment but JST inside it.
        QStringLiteral("2013/01/03 08:00:00"), kTesuto, {}});

    // A Latin-1 name (e with acute accent, 0xE9): neither UTF-8 nor
    // Shift_JIS, so its display name holds U+FFFD, yet the mail is read.
    samples.push_back({QString::fromUtf16(u"caf\uFFFD.eml"),
                       FileOf({"Subject: latin-1 name", "", "read by its bytes"}, "\n"),
                       QStringLiteral("latin-1 name"), QString(), QString(), QString(), QString(),
                       QStringLiteral("read by its bytes"), {}, QByteArray("caf\xE9.eml")});

    // Without a Date header the expected date is the empty string, not a default time.
    samples.push_back({
        QStringLiteral("c_euc_no_date.eml"),
        FileOf({"From: euc@example.jp", "To: you@example.jp", "Subject: no date",
                "Content-Type: text/plain; charset=EUC-JP", "", kNihonEuc},
               "\n"),
        QStringLiteral("no date"), QStringLiteral("euc@example.jp"), QStringLiteral("you@example.jp"),
        QString(), QString(), kNihon, {}});

    // The two To headers are expected as one value joined by a space, and 12:00 +0000 becomes
    // 21:00. Only the text/plain part forms the body, while the base64 part contributes just its
    // file name.
    samples.push_back({
        QStringLiteral("d_utf8_two_to.eml"),
        FileOf({"From: utf8@example.jp", "To: one@example.jp", "To: two@example.jp",
                "Subject: two recipients", "Date: Fri, 04 Jan 2013 12:00:00 +0000",
                "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"b1\"", "",
                "--b1", "Content-Type: text/plain; charset=UTF-8", "", kNihonUtf8, "--b1",
                "Content-Type: application/octet-stream",
                "Content-Disposition: attachment; filename=\"data.bin\"",
                "Content-Transfer-Encoding: base64", "", QByteArray("abc").toBase64(), "--b1--"},
               "\n"),
        QStringLiteral("two recipients"), QStringLiteral("utf8@example.jp"),
        QStringLiteral("one@example.jp two@example.jp"), QString(),
        QStringLiteral("2013/01/04 21:00:00"), kNihon, {QStringLiteral("data.bin")}});

    // Only the case differs: upper case sorts first on the tie.
    samples.push_back({QStringLiteral("E.eml"), FileOf({"Subject: upper E", "", "E"}, "\n"),
                       QStringLiteral("upper E"), QString(), QString(), QString(), QString(),
                       QStringLiteral("E"), {}});
    // Both names are equal when case is ignored, so this one must follow "E.eml" on the exact
    // code-unit tie.
    samples.push_back({QStringLiteral("e.eml"), FileOf({"Subject: lower e", "", "e"}, "\n"),
                       QStringLiteral("lower e"), QString(), QString(), QString(), QString(),
                       QStringLiteral("e"), {}});

    // A zero-byte file is still listed, with every expected field empty.
    samples.push_back({QStringLiteral("empty.eml"), QByteArray(), QString(), QString(), QString(),
                       QString(), QString(), QString(), {}});

    // "Date: 0" cannot be read as a date, so the expected date is empty; the break here is CR LF.
    samples.push_back({QStringLiteral("MAIL.EML"),
                       FileOf({"Subject: upper-case extension", "Date: 0", "", "listed"}, "\r\n"),
                       QStringLiteral("upper-case extension"), QString(), QString(), QString(),
                       QString(), QStringLiteral("listed"), {}});

    // An unreadable Date header also yields an empty date rather than an error.
    samples.push_back({QStringLiteral("z_last.eml"),
                       FileOf({"Subject: last", "Date: not a date at all", "", "end"}, "\n"),
                       QStringLiteral("last"), QString(), QString(), QString(), QString(),
                       QStringLiteral("end"), {}});

    // A Shift_JIS name as an archive made on Japanese Windows leaves it.
    samples.push_back({QString::fromUtf16(u"\u65E5.eml"),
                       FileOf({"Subject: " + EncodedWord("Shift_JIS", kNichiSjis), "", "windows name"}, "\r\n"),
                       QString::fromUtf16(u"\u65E5"), QString(), QString(), QString(), QString(),
                       QStringLiteral("windows name"), {}, kNichiSjis + ".eml"});
    return samples;
}

// True only when the file opens for writing and every byte is written; QFile closes the file when
// it goes out of scope.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The path is built from bytes, and rawName is appended unconverted, so names that are not valid
// UTF-8 reach the file system exactly as given.
bool WriteRawNamedFile(const QString& folder, const QByteArray& rawName, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    // O_EXCL makes an existing name a failure instead of overwriting it; the file is created with
    // mode 0600.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and nothing is retried.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    // The descriptor is closed even when the write failed, and a failing close also makes the
    // result false.
    return ::close(fd) == 0 && written;
}

const std::vector<TSampleEml>& SampleEmls()
{
    // A function-local static, built on the first call only; C++ guarantees that this
    // initialisation runs once, even under concurrent first calls.
    static const std::vector<TSampleEml> samples = MakeSamples();
    return samples;
}

bool WriteSampleEmlFolder(const QString& folder)
{
    bool ok = true;
    // Each failure is reported and recorded, but the work goes on, so one run shows every entry
    // that could not be made.
    auto check = [&ok](bool done, const char* what) {
        if (!done) {
            ADD_FAILURE() << "cannot make " << what;
            ok = false;
        }
    };
    for (const TSampleEml& sample : SampleEmls()) {
        // A sample without RawName is written under FileName; the others are written by their raw
        // bytes, because their FileName is only a display name.
        if (sample.RawName.isEmpty())
            check(WriteFile(folder + u'/' + sample.FileName, sample.Bytes), "a sample mail");
        else
            check(WriteRawNamedFile(folder, sample.RawName, sample.Bytes), "a sample mail with a raw name");
    }
    const QDir dir(folder);
    // This sub-folder, the FIFO and the two links are the four "*.eml" entries counted by
    // kSampleNonMailEmlEntries. The inner file must not be listed either.
    check(dir.mkdir(QStringLiteral("x.eml")), "the sub-folder");
    check(WriteFile(folder + QStringLiteral("/x.eml/inner.eml"), "Subject: not listed\n"), "inner file");
    check(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.eml")).constData(), 0600) == 0,
          "the FIFO");
    check(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/device.eml")), "device link");
    // The link target "nowhere" is never created, so the link stays dangling.
    check(QFile::link(folder + QStringLiteral("/nowhere"), folder + QStringLiteral("/dangling.eml")),
          "dangling link");
    // These three files are near misses: another extension, a longer one, and "eml" with no dot.
    check(WriteFile(folder + QStringLiteral("/notes.txt"), "Subject: no\n"), "a text file");
    check(WriteFile(folder + QStringLiteral("/a.emlx"), "Subject: no\n"), "an .emlx file");
    check(WriteFile(folder + QStringLiteral("/eml"), "Subject: no\n"), "a file named eml");
    return ok;
}

// The result of unlink is ignored, so an already missing file does not make the call fail.
void RemoveRawNamedSamples(const QString& folder)
{
    for (const TSampleEml& sample : SampleEmls()) {
        if (!sample.RawName.isEmpty())
            ::unlink((QFile::encodeName(folder) + '/' + sample.RawName).constData());
    }
}
