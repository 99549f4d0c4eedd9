// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:
// hand-written mails, headers and settings files, and stores and archives
// made by the generators the tests use. Run from the repository root after
// changing a case: build-fuzz/fuzz/fuzz_make_seeds fuzz/corpus
// Japanese text is given as bytes from the published code charts
// (JIS X 0208 row/cell, Shift_JIS, EUC-JP, UTF-8), never produced by the
// converters the targets exercise.

#include "mail/stores/DbxFileSupport.h"
#include "mail/stores/ExportTarget.h"
#include "platform/TMemIniFile.h"
#include "project/TProjectConf.h"
#include "text/ArchiveFixturesSupport.h"
#include "text/Base64.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Root folder of the corpus, set once in main from its argument; every Put writes below it, so it
// must be set before the first Put.
QString g_root;

// Writes one seed to <root>/<target>/<name>, making the folder on the way and truncating any older
// seed of that name. Any failed open or short write ends the process with status 1, so a run that
// returns 0 has written every seed.
void Put(const char* target, const char* name, const QByteArray& bytes)
{
    const QString folder = g_root + u'/' + QLatin1String(target);
    // The mkpath result is not checked; a folder that cannot be made shows up as the open failing
    // below.
    QDir().mkpath(folder);
    QFile file(folder + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        fprintf(stderr, "cannot write %s/%s\n", target, name);
        exit(1);
    }
}

// A literal with its NUL bytes, without the terminating one.
template <size_t N>
QByteArray Raw(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps embedded NULs that the const char*
    // constructor would stop at: Raw("a\0b") has N = 4 and gives 3 bytes.
    return QByteArray(text, N - 1);
}

// Selector byte first, as the targets read it.
QByteArray With(unsigned char selector, const QByteArray& bytes)
{
    // The result is one byte longer than the input, for example With(4, text) has size text.size()
    // + 1.
    return QByteArray(1, char(selector)) + bytes;
}

QByteArray Crlf(QByteArray text)
{
    // Every LF becomes CR LF, so it is only given LF-only text; a CR LF already present would
    // become CR CR LF.
    return text.replace("\n", "\r\n");
}

// "日本" and "あ" in each encoding.
const QByteArray JisNihon = QByteArray("\x1b$B\x46\x7c\x4b\x5c\x1b(B");
const QByteArray JisA = QByteArray("\x1b$B\x24\x22\x1b(B");
// These constants go through the const char* constructor, which stops at the first NUL, so none of
// them may hold a zero byte; the wide samples below use Raw for that reason.
const QByteArray SjisNihon = QByteArray("\x93\xfa\x96\x7b");
const QByteArray EucNihon = QByteArray("\xc6\xfc\xcb\xdc");
const QByteArray Utf8Nihon = QByteArray("\xe6\x97\xa5\xe6\x9c\xac");
const QByteArray SjisHalfKana = QByteArray("\xb1\xb2");       // half-width katakana a, i
const QByteArray SjisCircledOne = QByteArray("\x87\x40");      // NEC row 13
const QByteArray SjisWaveDash = QByteArray("\x81\x60");

QByteArray B64(const QByteArray& bytes)
{
    return TBase64::Encode(bytes, false);
}

QByteArray Word(const char* charset, const QByteArray& bytes)
{
    // Builds a B-encoded word: Word("UTF-8", x) gives "=?UTF-8?B?", the Base64 of x, then "?=".
    return QByteArray("=?") + charset + "?B?" + B64(bytes) + "?=";
}

// --- mails -----------------------------------------------------------------

struct Mail {
    // Used as the seed's file name in several targets, and its "wide-" prefix picks the mails that
    // Dbx and main reuse.
    const char* Name;
    QByteArray Text;
};

// Builds the list again on each call. main indexes it by position (0, 1 and 6), so inserting or
// reordering entries changes those seeds.
std::vector<Mail> Mails()
{
    std::vector<Mail> mails;
    mails.push_back({"plain-iso2022jp",
                     "From: " + Word("ISO-2022-JP", JisNihon) + " <taro@example.jp>\n"
                     "To: a@example.jp, \"B, C\" <b@example.jp>, (comment) d@example.jp\n"
                     "Subject: " + Word("ISO-2022-JP", JisNihon) + " " + Word("iso-2022-jp", JisA) + "\n"
                     "Date: Fri, 7 Mar 2014 09:05:00 +0900 (JST)\n"
                     "MIME-Version: 1.0\n"
                     "Content-Type: text/plain; charset=ISO-2022-JP\n"
                     "Content-Transfer-Encoding: 7bit\n"
                     "\n" + JisNihon + "\n" + JisA + "\n"});
    // Index 1, reused as the detect-code-page seed: it has a Q-encoded subject and no charset
    // label on a body of raw Shift_JIS bytes.
    mails.push_back({"no-charset-sjis",
                     "Subject: =?SHIFT_JIS?Q?=93=FA=96=7B?=\nDate: 7 Mar 14 9:05 JST\n\n" + SjisNihon + SjisHalfKana
                         + SjisCircledOne + SjisWaveDash + "\n"});
    // The subject continues on lines that start with spaces and with a tab, one value is 300 bytes
    // long, and a line without a colon comes before the blank line.
    mails.push_back({"folded-headers",
                     "Subject: first\n  second\n\tthird\nX-Long: " + QByteArray(300, 'x') + "\n"
                     "Received: from a\n by b;\n Fri, 7 Mar 2014 09:05:00 +0900\n"
                     "no colon line\n\nbody\n"});
    // Holds a soft line break, an encoded CR LF, an escape that is not hex, and a lone "=" at the
    // very end.
    mails.push_back({"qp-utf8",
                     "Content-Type: text/plain; charset=\"utf-8\"\nContent-Transfer-Encoding: quoted-printable\n\n"
                     "=E6=97=A5=E6=9C=AC soft=\nbreak =3D=0D=0Aend =ZZ =\n"});
    mails.push_back({"base64-euc",
                     "Content-Type: text/plain; charset=euc-jp\nContent-Transfer-Encoding: base64\n\n"
                         + TBase64::Encode(EucNihon + "\r\n" + EucNihon, true) + "\n"});
    // Has a preamble and an epilogue, two parts that both claim the name a.bin, and a uuencoded
    // part with text before its begin line and after its end line.
    mails.push_back({"multipart-mixed",
                     "Subject: attachments\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
                     "preamble\n--b1\nContent-Type: text/plain; charset=iso-2022-jp\n\n" + JisNihon + "\n"
                     "--b1\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
                     "Content-Disposition: attachment; filename=\"a.bin\"\n"
                     "Content-Transfer-Encoding: base64\n\n" + TBase64::Encode(QByteArray(100, '\x01'), true) + "\n"
                     "--b1\nContent-Type: text/plain\nContent-Disposition: attachment; filename=a.bin\n"
                     "Content-Transfer-Encoding: quoted-printable\n\nline=3D1=\nstill\n"
                     "--b1\nContent-Type: application/octet-stream\n"
                     "Content-Disposition: attachment; filename=\"uu.txt\"\nContent-Transfer-Encoding: x-uuencode\n\n"
                     "before\nbegin 644 uu.txt\n#86)C\n`\nend\nafter\n"
                     "--b1\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"plain.txt\"\n\n"
                     "one\n\ntwo\n--b1--\nepilogue\n"});
    // Index 6: multipart/alternative inside multipart/related. main reuses it with selector 5 so
    // that the HTML preference is exercised.
    mails.push_back({"multipart-alternative-nested",
                     "Content-Type: multipart/related; boundary=r\n\n--r\n"
                     "Content-Type: multipart/alternative; boundary=\"alt\"\n\n--alt\n"
                     "Content-Type: text/plain; charset=utf-8\n\n" + Utf8Nihon + "\n--alt\n"
                     "Content-Type: text/html; charset=utf-8\n\n<p>" + Utf8Nihon + "</p>\n--alt--\n"
                     "--r\nContent-Type: image/png\nContent-Disposition: inline; filename=\"i.png\"\n"
                     "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--r--\n"});
    // Has raw 8-bit bytes in the subject, an encoded word on a continuation line, boundary lines
    // with trailing space and tab, Shift_JIS bytes under an iso-2022-jp label, and 12 UTF-16LE
    // bytes given with an explicit length because they contain NULs.
    mails.push_back({"digest-padded-mislabelled-wide",
                     "Subject: \xe6\x97\xa5 " + Word("UTF-8", Utf8Nihon) + "\n\t" + Word("ISO-2022-JP", JisA) + "\n"
                     "Content-Type: multipart/digest; boundary=d\n\n"
                     "--d \t\n\nSubject: digested\n\nbody\n"
                     "--d\nContent-Type: text/plain; charset=iso-2022-jp\n\n" + SjisNihon + "\n"
                     "--d\t\nContent-Type: text/plain; charset=utf-16le\nContent-Transfer-Encoding: binary\n\n"
                         + QByteArray("\xe5\x65\x0d\x00\x0a\x00\x0a\x4e\x0d\x00\x0a\x00", 12) + "\n"
                     "--d-- \n"});
    mails.push_back({"multipart-report",
                     "Content-Type: multipart/report; report-type=delivery-status; boundary=\"rep\"\n\n"
                     "--rep\nContent-Type: text/plain\n\nnot delivered\n--rep\n"
                     "Content-Type: message/delivery-status\n\nStatus: 5.0.0\n--rep\n"
                     "Content-Type: message/rfc822\n\nSubject: original\n\nbody\n--rep--\n"});
    // Filename forms: a single extended value, a value split over *0*, *1* and *2 segments, a
    // mixed-case parameter name holding an encoded word, and an unknown charset that ends in a
    // truncated percent escape.
    mails.push_back({"rfc2231-names",
                     "Content-Type: multipart/mixed; boundary=x\n\n--x\n"
                     "Content-Disposition: attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt\n\nA\n--x\n"
                     "Content-Disposition: attachment;\n filename*0*=ISO-2022-JP'ja'%1B%24B%46%7C;\n"
                     " filename*1*=%4B%5C%1B%28B;\n filename*2=\".txt\"\n\nB\n--x\n"
                     "Content-Disposition: attachment; FileName=\"" + Word("Shift_JIS", SjisNihon) + ".doc\"\n\nC\n--x\n"
                     "Content-Disposition: attachment; filename*=x-unknown'en'%41%42%4\n\nD\n--x--\n"});
    // Attachment names with parent and absolute paths, a backslash, control bytes, a 300-character
    // name and an empty name. In the mbox target these are written under the confinement check.
    mails.push_back({"hostile-names",
                     "Content-Type: multipart/mixed; boundary=h\n\n--h\n"
                     "Content-Disposition: attachment; filename=\"../../x\"\n\n1\n--h\n"
                     "Content-Disposition: attachment; filename=\"/etc/passwd\"\n\n2\n--h\n"
                     "Content-Disposition: attachment; filename=\"a\\b\"\n\n3\n--h\n"
                     "Content-Disposition: attachment; filename=\"..\"\n\n4\n--h\n"
                     "Content-Disposition: attachment; filename=\"\x01\x1f\x7f:*?.txt\"\n\n5\n--h\n"
                     "Content-Disposition: attachment; filename=\"" + QByteArray(300, 'n') + ".txt\"\n\n6\n--h\n"
                     "Content-Disposition: attachment; filename=\"\"\n\n7\n--h--\n"});
    mails.push_back({"single-part-attachment",
                     "Content-Type: application/pdf; name=\"d.pdf\"\nContent-Disposition: attachment; filename=\"d.pdf\"\n"
                     "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\nJSVFT0YK\n"});
    // The boundary quote is never closed, the charset is unknown, the Base64 is not valid, and a
    // nested part declares an empty boundary.
    mails.push_back({"broken-mime",
                     "Content-Type: multipart/mixed; boundary=\"unclosed\n\n--unclosed\n"
                     "Content-Type: text/plain; charset=\"unknown-charset\"\n"
                     "Content-Transfer-Encoding: base64\n\n!!!===\n--unclosed\n"
                     "Content-Type: multipart/alternative; boundary=\n\n--\n--\n"});
    // CR LF, a lone CR and LF are mixed in the headers, and the mail does not end with a line
    // break.
    mails.push_back({"mixed-line-ends", "Subject: a\r\nX: b\rY: c\n\r\nbody\r\rend"});
    // UTF-16 and UTF-32 whose characters hold CR and LF bytes: "「上」", a
    // line break, U+0D0A and U+010A; read whole, never split as bytes.
    const QByteArray utf16be = Raw("\x30\x0c\x4e\x0a\x30\x0d\x00\x0d\x00\x0a\x0d\x0a\x01\x0a\x30\x0d");
    const QByteArray utf32le = Raw("\xff\xfe\x00\x00\x0c\x30\x00\x00\x0a\x4e\x00\x00\x0d\x30\x00\x00"
                                   "\x0a\x00\x00\x00\x0a\x0d\x00\x00\x0a\x01\x00\x00");
    // Only the header text goes through Crlf. Applying it to the body would rewrite the 0x0a bytes
    // inside wide characters.
    mails.push_back({"wide-utf16-binary-crlf",
                     Crlf("Content-Type: text/plain; charset=UTF-16\nContent-Transfer-Encoding: binary\n\n")
                         + utf16be});
    QByteArray qp;
    // Every byte becomes an uppercase two-digit escape. The uchar cast keeps bytes of 0x80 and
    // above positive, and rightJustified pads 0x0a from "a" to "0A".
    for (const char c : utf32le)
        qp += "=" + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    // 28 bytes give 84 characters, split 60 + 24 with a soft break. 60 is a multiple of 3, so the
    // break falls between two escapes.
    mails.push_back({"wide-utf32-quoted-printable",
                     "Content-Type: text/plain; charset=utf-32\nContent-Transfer-Encoding: quoted-printable\n\n"
                         + qp.left(60) + "=\n" + qp.mid(60) + "\n"});
    // A Base64 UTF-16LE part with a byte order mark, followed by UTF-32BE sent as 8bit through Raw
    // so its zero bytes survive.
    mails.push_back({"wide-multipart-base64-8bit",
                     "Content-Type: multipart/mixed; boundary=w\n\n--w\n"
                     "Content-Type: text/plain; charset=utf-16le\nContent-Transfer-Encoding: base64\n\n"
                         + B64(Raw("\xff\xfe\x0d\x30\x0a\x0d\x0d\x00\x0a\x00")) + "\n--w\n"
                     "Content-Type: text/plain; charset=UTF-32BE\nContent-Transfer-Encoding: 8bit\n\n"
                         + Raw("\x00\x00\x30\x0d\x00\x00\x0d\x0a") + "\n--w--\n"});
    return mails;
}

// --- archives --------------------------------------------------------------

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so the seed written from it is only its selector
    // byte.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes each archive kind into one reused temporary path, once with normal entries and once with
// hostile entries, and stores the bytes as archive seeds. Plain zip, tgz and tar archives are also
// stored as mbox seeds.
void Archives(const QString& temp)
{
    using namespace fixtures;
    const QByteArray mbox = "From a@example.jp Fri Mar  7 09:05:00 2014\nSubject: x\n\nbody\n";
    // A folder entry, a file inside it, and a file whose name is raw Shift_JIS bytes.
    const std::vector<Entry> plain = {Entry("dir/", {}, EntryKind::Folder), Entry("dir/inbox.mbox", mbox),
                                      Entry(QByteArray("\x93\xfa\x96\x7b.mbx"), mbox)};
    // The FIFO is kept last so that pop_back removes exactly it for the zip kinds.
    const std::vector<Entry> hostile = {Entry("../up.mbox", mbox), Entry("/abs.mbox", mbox),
                                        Entry("link", {}, EntryKind::Symlink, "/etc/passwd"),
                                        Entry("hard", {}, EntryKind::Hardlink, "dir/inbox.mbox"),
                                        Entry("fifo", {}, EntryKind::Fifo)};
    struct Kind {
        LibarchiveKind Kind;
        const char* Name;
        // These selectors belong to the archive target's table and are separate from the mbox name
        // numbers below.
        unsigned char Selector;  // index into the target's extension table
    };
    const Kind kinds[] = {{LibarchiveKind::Zip, "zip", 3},        {LibarchiveKind::ZipUtf8, "zip-utf8", 4},
                          {LibarchiveKind::Tar, "tar", 6},        {LibarchiveKind::Tgz, "tgz", 7},
                          {LibarchiveKind::TarZ, "taz", 8},       {LibarchiveKind::GzipPlain, "gz", 9}};
    const std::vector<Entry> single = {Entry("inbox.mbox", mbox)};
    for (const Kind& k : kinds) {
        const QString path = temp + QStringLiteral("/a");
        for (bool bad : {false, true}) {
            std::vector<Entry> entries = bad ? hostile : plain;
            // A plain gzip stream holds one file, so it gets the single entry, or one traversal
            // name in the hostile case.
            if (k.Kind == LibarchiveKind::GzipPlain)
                entries = bad ? std::vector<Entry>{Entry("../up.mbox", mbox)} : single;
            else if (bad && (k.Kind == LibarchiveKind::Zip || k.Kind == LibarchiveKind::ZipUtf8))
                entries.pop_back();  // zip cannot hold a FIFO
            // Removes the previous iteration's archive before the next one is written.
            QFile::remove(path);
            // A kind that the writer cannot produce is skipped, not treated as an error.
            if (!WriteLibarchive(path, k.Kind, entries))
                continue;
            const QByteArray name = QByteArray(k.Name) + (bad ? "-hostile" : "");
            Put("archive", name.constData(), With(k.Selector, ReadAll(path)));
            // The mbox target reads the same bytes as a store named *.zip,
            // *.tgz or *.tar (its name table, bits 5-7 of the first byte).
            const int mboxName = k.Kind == LibarchiveKind::Zip ? 2 : k.Kind == LibarchiveKind::Tgz ? 3
                : k.Kind == LibarchiveKind::Tar ? 5 : 0;
            // Only the plain archives become mbox seeds.
            if (mboxName && !bad)
                Put("mbox", (QByteArray("archive-") + k.Name).constData(), With(mboxName << 5, ReadAll(path)));
        }
    }
    // One member for each LZH header level; the level-2 directory holds a byte outside ASCII.
    const QByteArray lzh = LzhArchive({LzhLevel0Member("inbox.mbx", mbox), LzhLevel1Member("dir", "b.mbx", mbox),
                                       LzhLevel2Member("d1\xff" "d2", "c.mbx", mbox)});
    Put("archive", "lzh-levels", With(0, lzh));
    // 4 << 5 selects name index 4, the .lzh name, with piece size 1.
    Put("mbox", "archive-lzh", With(4 << 5, lzh));
    Put("archive", "lzh-hostile",
        With(1, LzhArchive({LzhLevel0Member("..\\up.mbx", mbox), LzhLevel2Member("..", "x", mbox)})));
    QByteArray lh5 = LzhArchive({LzhLevel0Member("c.mbx", mbox)});
    // Only the method label in the header changes. The stored data stays as written, so a reader
    // expecting method 5 meets uncompressed bytes.
    lh5.replace("-lh0-", "-lh5-");
    Put("archive", "lzh-method5", With(2, lh5));
    Put("archive", "cab", With(5, CabArchive({Entry("a.mbx", mbox), Entry("sub\\b.mbx", mbox)})));
    Put("archive", "cab-utf8", With(5, CabArchive({Entry(Utf8Nihon + ".mbx", mbox)}, true)));
}

// --- Outlook Express stores ------------------------------------------------

void Dbx()
{
    using namespace DbxGen;
    const QByteArray text1 = Crlf("From: a@example.jp\nSubject: " + Word("ISO-2022-JP", JisNihon) + "\n\nbody\n");
    const QByteArray text2 = Crlf("Content-Type: multipart/mixed; boundary=q\n\n--q\n"
                                  "Content-Disposition: attachment; filename=\"a.txt\"\n\nA\n--q--\n");
    File file;
    // One leaf holding three messages; the first uses MailMessage's default arguments.
    file.Root = Leaf({MailMessage(text1), MailMessage(text2, 16), MailMessage("X", 0x1F0, std::nullopt)});
    Put("dbx", "three-messages", Build(file).Bytes);

    File nested;
    Node root = Leaf({MailMessage(text1)});
    root.Left.push_back(Leaf({MailMessage(text2)}));
    // The root has both a left child and a child under its first entry, so a reader must follow
    // both links.
    root.Entries[0].Child.push_back(Leaf({MailMessage(text1, 8)}));
    nested.Root = root;
    Put("dbx", "nested-tree", Build(nested).Bytes);

    File hugeCount = file;
    // The count is 2^31, one more than the largest signed 32-bit value, while the tree still holds
    // three messages.
    hugeCount.MessageCount = 0x80000000u;
    Put("dbx", "count-2-31", Build(hugeCount).Bytes);

    File loop;
    Message looped = MailMessage(text1, 8);
    looped.Blocks[1].Next = 0;  // patched below
    loop.Root = Leaf({looped});
    // Built first so the block offsets are known. The message must span at least two blocks for
    // Blocks[0][1] to exist.
    Built built = Build(loop);
    // The second block's next field is set to the first block's offset, so the chain goes round in
    // a cycle.
    PatchU32(built.Bytes, built.Blocks[0][1] + BlockNextAt, built.Blocks[0][0]);
    Put("dbx", "block-chain-loop", built.Bytes);

    File empty;
    Put("dbx", "empty-store", Build(empty).Bytes);

    // UTF-16 and UTF-32 parts sent as 8bit or binary, whose NUL bytes are
    // text: "「上」" and a line break in UTF-16LE, then the wide mails.
    std::vector<Message> wide = {MailMessage(
        Crlf("Subject: wide\nContent-Type: text/plain; charset=utf-16le\nContent-Transfer-Encoding: 8bit\n\n")
            + Raw("\x0c\x30\x0a\x4e\x0d\x30\x0a\x00"))};
    // Adds the wide- mails from Mails() after the hand-made UTF-16LE message.
    for (const Mail& mail : Mails()) {
        if (QByteArray(mail.Name).startsWith("wide-"))
            wide.push_back(MailMessage(mail.Text, 16));
    }
    File wideFile;
    wideFile.Root = Leaf(std::move(wide));
    Put("dbx", "wide-text-parts", Build(wideFile).Bytes);
}

// --- projects --------------------------------------------------------------

void Projects(const QString& temp)
{
    // A fixed today function makes the saved file come out the same on every run.
    TProjectConf project([] { return TDateTime::EncodeDate(2014, 3, 7); });
    project.SetKeyword(QString::fromUtf8(Utf8Nihon) + QStringLiteral(" \"quoted words\""));
    project.SetAnyWord(QStringLiteral("a|b"));
    project.SetNoWord(QStringLiteral("spam"));
    project.SetPlace(3);
    project.SetStartDateEnabled(true);
    project.SetStartDate(TDateTime::EncodeDate(2001, 2, 3));
    project.SetFileType(TProjectConf::FileTypeHtml);
    // One target of each of four types, including a path with non-ASCII characters and an archive
    // path.
    project.GetTargets()->push_back(TExportTarget(TargetType::EML, QStringLiteral("/home/u/mail")));
    project.GetTargets()->push_back(TExportTarget(TargetType::DBX, QStringLiteral("/d/") + QString::fromUtf8(Utf8Nihon) + QStringLiteral(".dbx")));
    project.GetTargets()->push_back(TExportTarget(TargetType::MBOX, QStringLiteral("/m/inbox.tgz")));
    project.GetTargets()->push_back(TExportTarget(TargetType::THUNDERBIRD, QStringLiteral("/t/Inbox")));
    project.SetTextFormat(QStringLiteral("%Y%m%d_%SUBJECT%"));
    project.SetExportCsvFileName(QStringLiteral("/out/list.csv"));
    project.ExportAttachedFileOnly = QStringLiteral("/out/att");
    const QString path = temp + QStringLiteral("/p.qvn");
    // Variant 0 is saved before SetAutoExec is called, so all-fields has auto-run off and the
    // second file has it on.
    for (int variant = 0; variant < 2; ++variant) {
        // Removes the previous variant's file before this save.
        QFile::remove(path);
        TMemIniFile ini(path);
        project.SaveProject(ini);
        ini.UpdateFile();
        Put("project", variant ? "auto-run" : "all-fields", ReadAll(path));
        project.SetAutoExec(true);
    }
    // The declared SIZE is 2^31 - 1, while only one target's keys follow.
    Put("project", "huge-target-count", Crlf("[TARGET]\nSIZE=2147483647\nTYPE0=9\nPATH0= x \n"));
    // Found by the project target: 10,000 targets saved and read again took
    // half a minute while every key was looked up by a scan of its section.
    Put("project", "regress-slow-10000-targets", Crlf("[TARGET]\nSIZE=10000\n"));
}

} // namespace

int main(int argc, char** argv)
{
    // Exits with 2 on a wrong argument count and writes nothing.
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // The temporary folder holds the intermediate archive and project files and is deleted when
    // main returns.
    QTemporaryDir temp;

    // mail: selector bit 2 writes attachments, bit 0 prefers HTML.
    for (const Mail& mail : Mails()) {
        // Each mail becomes a mail seed with selector 4, so attachments are written, and a header
        // seed with selector 0.
        Put("mail", mail.Name, With(4, mail.Text));
        Put("header", mail.Name, With(0, mail.Text));
    }
    // 5 sets bit 0 (prefer HTML) and bit 2 (write attachments) on the nested alternative mail.
    Put("mail", "multipart-alternative-html", With(5, Mails()[6].Text));
    Put("mail", "eml-crlf", With(6, Crlf(Mails()[0].Text)));
    // Selector 8 has neither bit 0 nor bit 2 set, on the mail whose body has no charset label.
    Put("mail", "detect-code-page", With(8, Mails()[1].Text));

    // Mixes B and Q words with double spaces between them, trailing spaces inside the Q word, and
    // plain text after.
    Put("encoded_word", "b-and-q", With(0, Word("ISO-2022-JP", JisNihon) + " " + "=?utf-8?Q?=E6=97=A5_x?=  "
                                                + Word("SHIFT_JIS", SjisNihon) + " tail"));
    // Holds truncated words, words with unknown parts, and two words run together without a space.
    Put("encoded_word", "broken-words", With(1, "=?ISO-2022-JP?B?GyRC?= =?x?y?z?= =?utf-8?B?5pel?==?? =?"));
    Put("encoded_word", "rfc2231", With(3, "attachment; filename*0*=UTF-8''%E6%97%A5;\nfilename*1*=%E6%9C%AC\n"
                                           "filename*2=.txt; filename*=bad'%ZZ"));

    // The appended "==" padding comes after a CR LF, outside the encoded lines.
    Put("transfer", "base64-lines", With(3, TBase64::Encode(Raw("\x00\xff\x10 binary"), true) + "\r\n=="));
    Put("transfer", "quoted-printable", With(7, "a=3Db =\r\nsoft =E6=97=A5=0D=0A =zz ="));
    Put("transfer", "uuencode", With(0, "begin 644 x\n#86)C\nM" + QByteArray(60, 'A') + "\n`\nend\n"));

    Put("charset", "jis", With(3, JisNihon + "ascii" + JisA + "\x1b(J~\x1b(I\x31\x1b(B"));
    Put("charset", "sjis", With(0, SjisNihon + SjisHalfKana + SjisCircledOne + SjisWaveDash));
    Put("charset", "euc", With(1, EucNihon + "\x8e\xb1\x8f\xb0\xa1"));
    Put("charset", "utf8-bom", With(7, "\xef\xbb\xbf" + Utf8Nihon));
    Put("charset", "utf7", With(6, "+ZeVnLA- +AGEAYg-"));
    // These go through Raw because UTF-16 and UTF-32 bytes include zeros.
    Put("charset", "utf16le-bom", With(8, Raw("\xff\xfe\xe5\x65\x2c\x67")));
    Put("charset", "utf32be-bom", With(16, Raw("\x00\x00\xfe\xff\x00\x00\x65\xe5")));

    const QByteArray mbox = "From a@example.jp Fri Mar  7 09:05:00 2014\nSubject: one\n\nbody\n>From quoted\n\n"
                            "From b@example.jp Fri Mar  7 09:06:00 2014\r\nX-Mozilla-Status: 0009\r\n\r\nsecond\r\n";
    // With selector 3 the mbox target feeds pieces of (3 & 31) + 1 = 4 bytes and names the store
    // by index 0.
    Put("mbox", "two-messages", With(3, mbox));
    // The first line is no separator, and the later lines starting with From are short forms.
    Put("mbox", "no-separator-first", With(0, "Subject: first line is a separator\n\nFrom x\nFrom \n"));
    // Lone CRs stand just before a From line, and the input ends with no line break.
    Put("mbox", "cr-before-from", With(1, "x\n\r\rFrom a\nb\nFrom c"));
    // UTF-16 and UTF-32 text parts, through the EML reader and in an mbox.
    QByteArray wideMbox;
    for (const Mail& mail : Mails()) {
        if (!QByteArray(mail.Name).startsWith("wide-"))
            continue;
        Put("mail", (QByteArray(mail.Name) + "-eml").constData(), With(6, mail.Text));
        // Each wide mail is put after its own separator line and followed by one LF.
        wideMbox += "From w@example.jp Fri Mar  7 09:05:00 2014\n" + mail.Text + "\n";
    }
    Put("mbox", "wide-text-parts", With(3, wideMbox));

    // No selector byte: the ini seeds are whole settings files. They include a $ hex value, a
    // comment, a line without "=", and a blank line.
    Put("ini", "settings-cp932", Crlf("[Settings]\nPath=C:\\" + SjisNihon + "\\mail\nCount=$7F\nFlag=1\n"
                                      "Date=2014/03/07\n; comment\nno equals\n\n[Recent]\n0=a.qvn\n"));
    // Two sections whose names differ only by case each hold the same key in a different case.
    Put("ini", "settings-utf8-bom", "\xef\xbb\xbf[S]\r\nName=" + Utf8Nihon + "\r\nHex=0x10\r\n[s]\r\nname=dup\r\n");
    Put("ini", "settings-utf16le", Raw("\xff\xfe[\0S\0]\0\r\0\n\0k\0=\0v\0"));
    // "\0" and "2" are separate literals because "\02" would be read as one octal escape.
    Put("ini", "settings-utf16be", Raw("\xfe\xff\0[\0S\0]\0\n\0k\0=\0-\0" "2"));

    const QByteArray status = "From a Fri Mar  7 09:05:00 2014\nX-Mozilla-Status: 0009\n\nbody\n";
    Put("thunderbird", "deleted", With(0, status));
    // The same status mail with the status value changed, written under a different selector.
    Put("thunderbird", "kept", With(3, QByteArray(status).replace("0009", "0001")));
    // Crlf runs after the replace, so the status value with a trailing space ends in CR LF.
    Put("thunderbird", "trailing-blank", With(5, Crlf(QByteArray(status).replace("0009", "000F "))));
    Put("thunderbird", "status-in-body", With(7, "From a\nSubject: s\n\nX-Mozilla-Status: 8\nX-Mozilla-Status: 0\n"));
    Put("thunderbird", "short-status-and-cr", With(1, "X-Mozilla-Status:\rX\r\nX-Mozilla-Status:8\n"));

    // csv: selector bits 0-1 header row, bit 2 UTF-16 code units, bit 3 through a file, bit 5 title row.
    Put("csv", "export-cp932", With(0x08, Crlf("\"Subject\",From,Date\n\"" + SjisNihon + ", \"\"q\"\"\",a@example.jp,"
                                                "2014/3/7 9:05:00\n\"line1\nline2\",,\n")));
    // 0x21 sets bit 0 and bit 5: a header row mode and the title row.
    Put("csv", "utf8-bom-ragged", With(0x21, "\xef\xbb\xbf" + Utf8Nihon + ",b,c\r\n\r\n\"x\"y\"z\",\n,,\n\"\"\"\"\n1"));
    // Bit 2 reads UTF-16 code units; the input includes a lone high surrogate byte pair and
    // control characters.
    Put("csv", "utf16-controls", With(0x04, Raw("a\0,\0\"\0\v\0\"\0\r\0\n\0\0\0\x01\0=\xd8\0\xde\x7f\0\x80\0\t\0")));
    Put("csv", "sort-keys", With(0x20, "3,1,0,0\n$A,0x1 \"5\",\nb,a\nXFD,xfe\n"));
    // "x," repeated 16384 times plus a final "x" gives one row of 16385 fields.
    Put("csv", "too-wide", With(0x00, QByteArray("x,").repeated(16384) + "x\n"));

    // Archives and Projects need the temporary folder for their intermediate files; Dbx builds its
    // stores in memory.
    Archives(temp.path());
    Projects(temp.path());
    Dbx();
    return 0;
}
