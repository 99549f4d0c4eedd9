// Where a part kept as stored (binary bytes, UTF-16 or UTF-32 text sent
// 8bit or binary) ends, held against a model of the mail's own line break
// written here in a few plain lines: every ending of up to four bytes of
// 'A', 00, CR and LF, for each kind of part, in each place of a mail, with
// CR LF and LF lines, in every kind of store. What each store reads, and
// what the .eml export and the failed mail's copy write and read back, must
// be what the model says; Python's email package must read an export as it
// reads its source.

#include "mail/Mail.h"
#include "mail/stores/DBXParser.h"
#include "mail/stores/DbxFileSupport.h"
#include "mail/stores/EMLParser.h"
#include "mail/stores/MBOXParser.h"
#include "mail/stores/ThunderbirdParser.h"
#include "mail/stores/WideTextSupport.h"
#include "text/ArchiveFixturesSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace fixtures;

namespace {

using Form = TBasicMailParser::TExportForm;

// ---------------------------------------------------------------------------
// The model.

// Where a part kept as stored ends among the bytes given: the first Size
// are the part's, and Break says whether reading took a line break after
// them (the rest of the bytes).
struct TPartEnd {
    qsizetype Size = 0;
    bool Break = false;
    bool CrTaken = false; // the part took the CR of a CR LF break
};

// `bytes` run from the part's first body line to the start of the delimiter
// line after it (delimiter) or to the end of what the store holds of the
// mail once its framing is off; k is the mail's own line break, f the break
// of an mbox's "From " lines (empty for other stores); unit 1 for bytes, 2
// or 4 for text in units.
TPartEnd EndOfPart(QByteArrayView bytes, QByteArrayView k, QByteArrayView f, bool delimiter, int unit)
{
    QByteArrayView taken;
    if (delimiter) {
        // The delimiter starts a line: the mail's break where the bytes end
        // in it, else the one the lines were split at.
        if (bytes.endsWith(k))
            taken = k;
        else if (bytes.endsWith('\n'))
            taken = "\n";
        else if (bytes.endsWith('\r'))
            taken = "\r";
    } else {
        for (const QByteArrayView candidate : {k, f}) {
            if (!candidate.isEmpty() && bytes.endsWith(candidate) && candidate.size() > taken.size())
                taken = candidate;
        }
    }
    if (taken.isEmpty())
        return {bytes.size(), false};
    const qsizetype content = bytes.size() - taken.size();
    if (content % unit == 0)
        return {content, true};
    // The LF of a CR LF, its CR the text's.
    if (taken == "\r\n" && (content + 1) % unit == 0)
        return {content + 1, true, true};
    return {bytes.size(), false};
}

// What an mbox holds of a mail after its "From " line, as the test's mbox
// writer (and Python's mailbox) writes it: the mail, f when the mail does
// not end in LF, and the blank line.
QByteArray MboxHeld(const QByteArray& mail, const QByteArray& f)
{
    return mail + (mail.endsWith('\n') ? QByteArray() : f) + f;
}

// How many of an mbox's bytes of a mail the reader keeps: the final f (the
// blank line) is taken off where the bytes before it end in k or f.
qsizetype KeptOfMbox(const QByteArray& held, const QByteArray& k, const QByteArray& f)
{
    const QByteArrayView before = QByteArrayView(held).chopped(f.size());
    return before.endsWith(k) || before.endsWith(f) ? before.size() : held.size();
}

// What the model says of a part and of writing it.
struct TModel {
    QByteArray Part;        // the part's bytes as read
    bool Break = false;     // reading took a break after them
    QByteArray After;       // what the writer writes after them
    bool AddedBreak = false; // CR LF written after a part that took no break
};

// The writer: CR LF after a part that took a break, but the LF alone
// where the part took the CR of its CR LF and the written mail reads the
// part back so (the break stays the one the store held, as in a CR LF
// .eml file); nothing after one that took none where the written mail (CR
// LF lines, no framing) reads back the part's bytes and a delimiter after
// it still starts a line; else CR LF.
TModel Written(TModel model, bool crTaken, bool delimiter, int unit)
{
    model.After = "\r\n";
    if (model.Break) {
        if (crTaken) {
            const TPartEnd back = EndOfPart(model.Part + "\n", "\r\n", {}, delimiter, unit);
            if (back.Break && back.Size == model.Part.size())
                model.After = "\n";
        }
        return model;
    }
    const bool lineStarts = !delimiter || model.Part.endsWith('\n');
    if (lineStarts && !EndOfPart(model.Part, "\r\n", {}, delimiter, unit).Break)
        model.After.clear();
    else
        model.AddedBreak = true;
    return model;
}

// The model of a part whose first body byte is at `body` of `held` (what
// the store keeps of the mail, framing off) and that runs to `delimiter`
// (the start of the delimiter line after it) or, at -1, to held's end.
TModel ModelOf(const QByteArray& held, qsizetype body, qsizetype delimiter, const QByteArray& k,
               const QByteArray& f, int unit)
{
    const QByteArrayView bytes =
        QByteArrayView(held).sliced(body, (delimiter < 0 ? held.size() : delimiter) - body);
    const TPartEnd end = EndOfPart(bytes, k, f, delimiter >= 0, unit);
    return Written({bytes.first(end.Size).toByteArray(), end.Break, {}, false}, end.CrTaken, delimiter >= 0,
                   unit);
}

// A text in units decoded by hand: a last incomplete unit dropped, what is
// no Unicode scalar value U+FFFD.
QString Decoded(QByteArrayView bytes, int unit, bool bigEndian)
{
    QList<char32_t> points;
    for (qsizetype at = 0; at + unit <= bytes.size(); at += unit) {
        char32_t value = 0;
        for (int k = 0; k < unit; ++k) {
            const int shift = 8 * (bigEndian ? unit - 1 - k : k);
            value |= char32_t(static_cast<unsigned char>(bytes[at + k])) << shift;
        }
        points << value;
    }
    QString text;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (unit == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < points.size() && points[i + 1] >= 0xDC00
            && points[i + 1] < 0xE000) {
            text += QChar(char16_t(c));
            text += QChar(char16_t(points[++i]));
        } else if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
            text += QChar(u'\uFFFD');
        } else {
            text += QString::fromUcs4(&c, 1);
        }
    }
    return text;
}

// ---------------------------------------------------------------------------
// The mails.

// Tight: the last part, its closing delimiter right after an ending that
// ends in LF, with no break of the mail's own before it.
enum class TPlace { Single, First, Last, Unclosed, Tight };
const char* const kPlaceNames[] = {"single", "first", "last", "unclosed", "last, delimiter right after"};

// A kind of part kept as stored: bytes saved as a file, inline text in
// units, or text in units saved as a file.
struct TKind {
    const char* Name;
    int Unit;
    bool BigEndian;
    const char* Charset;   // none for bytes
    const char* Transfer;
    const char* File;      // the file it is saved as; none for inline text
};
const TKind kKinds[] = {
    {"bytes", 1, false, nullptr, "binary", "b.bin"},
    {"UTF-16LE", 2, false, "utf-16le", "8bit", nullptr},
    {"UTF-16BE", 2, true, "UTF-16BE", "binary", nullptr},
    {"UTF-32LE", 4, false, "utf-32le", "binary", nullptr},
    {"UTF-32BE", 4, true, "UTF-32BE", "8bit", nullptr},
    {"UTF-16LE file", 2, false, "utf-16le", "binary", "t.txt"},
};
constexpr size_t kKindCount = std::size(kKinds);

// The part's first bytes: a few ordinary ones, a line break among the
// bytes.
QByteArray FirstBytes(const TKind& kind)
{
    if (kind.Unit == 1)
        return QByteArray("\x00\x01\r\n\x02PK\xFF\xFE", 9);
    return WideBytes(QStringLiteral("テス"), TWideForm{kind.Name, kind.Charset, kind.Unit, kind.BigEndian, false});
}

// One mail of the table: a kind of part, where it stands, the mail's own
// line break, and the bytes that end the part's content.
struct TSample {
    size_t Kind = 0;
    TPlace Place = TPlace::Single;
    bool CrLf = true;
    QByteArray Tail;

    const TKind& Info() const { return kKinds[Kind]; }
    QByteArray K() const { return CrLf ? "\r\n" : "\n"; }
    bool Delimited() const { return Place == TPlace::First || Place == TPlace::Last || Place == TPlace::Tight; }
    std::string Name() const
    {
        return std::string(Info().Name) + ", " + kPlaceNames[int(Place)] + (CrLf ? ", CR LF" : ", LF")
            + ", ending [" + Tail.toHex(' ').toStdString() + "]";
    }
};

// A mail's bytes: where the part's first body line starts, and where the
// delimiter line after it starts (-1: none follows).
struct TMailBytes {
    QByteArray Bytes;
    qsizetype Body = 0;
    qsizetype Delimiter = -1;
};

// The sample's mail with its lines ended by `end`. The part's content is
// its first bytes and the tail; a delimiter line follows it after `end`
// (the last part's closing delimiter with no break after it), or nothing.
TMailBytes MailOf(const TSample& s, const QByteArray& end)
{
    const TKind& kind = s.Info();
    QByteArray part;
    if (!kind.Charset) {
        part = "Content-Type: application/octet-stream" + end;
    } else {
        part = "Content-Type: text/plain; charset=\"" + QByteArray(kind.Charset) + "\"" + end;
    }
    if (kind.File)
        part += "Content-Disposition: attachment; filename=" + QByteArray(kind.File) + end;
    else if (s.Place != TPlace::Single)
        part += "Content-Disposition: inline" + end;
    part += "Content-Transfer-Encoding: " + QByteArray(kind.Transfer) + end + end;
    const QByteArray content = FirstBytes(kind) + s.Tail;
    TMailBytes mail;
    mail.Bytes = "From: sender@example.jp" + end + "Subject: model" + end + "MIME-Version: 1.0" + end;
    if (s.Place != TPlace::Single) {
        mail.Bytes += "Content-Type: multipart/mixed; boundary=\"b\"" + end + end;
        const QByteArray other =
            "--b" + end + "Content-Type: text/plain; charset=us-ascii" + end + end + "see" + end;
        if (s.Place != TPlace::First)
            mail.Bytes += other;
        mail.Bytes += "--b" + end;
    }
    mail.Bytes += part;
    mail.Body = mail.Bytes.size();
    mail.Bytes += content;
    if (s.Delimited()) {
        if (s.Place != TPlace::Tight)
            mail.Bytes += end;
        mail.Delimiter = mail.Bytes.size();
        if (s.Place == TPlace::First)
            mail.Bytes += "--b" + end + "Content-Type: text/plain; charset=us-ascii" + end + end + "see" + end
                + "--b--" + end;
        else
            mail.Bytes += "--b--";
    }
    return mail;
}

// Every ending of 0 to 4 bytes of 'A', 00, CR and LF: 341.
std::vector<QByteArray> Tails()
{
    std::vector<QByteArray> tails{QByteArray()};
    for (size_t from = 0; tails.back().size() < 4; ) {
        const size_t to = tails.size();
        for (size_t i = from; i < to; ++i) {
            for (const char c : {'A', '\0', '\r', '\n'})
                tails.push_back(tails[i] + c);
        }
        from = to;
    }
    return tails;
}

std::vector<TSample> Samples(bool crLf)
{
    std::vector<TSample> samples;
    const std::vector<QByteArray> tails = Tails();
    for (size_t kind = 0; kind < kKindCount; ++kind) {
        for (const TPlace place : {TPlace::Single, TPlace::First, TPlace::Last, TPlace::Unclosed, TPlace::Tight}) {
            // A single-part text is the mail's body, never a file.
            if (place == TPlace::Single && kKinds[kind].File && kKinds[kind].Charset)
                continue;
            // Right after an ending of LF, an LF mail's delimiter is where
            // the last part's would be after a shorter ending.
            if (place == TPlace::Tight && !crLf)
                continue;
            for (const QByteArray& tail : tails) {
                if (place != TPlace::Tight || tail.endsWith('\n'))
                    samples.push_back({kind, place, crLf, tail});
            }
        }
    }
    return samples;
}

std::vector<TSample> AllSamples()
{
    std::vector<TSample> all = Samples(true);
    const std::vector<TSample> lf = Samples(false);
    all.insert(all.end(), lf.begin(), lf.end());
    return all;
}

// What a reader gives of a mail: its text and the files it saves.
struct TRead {
    QStringList Text;
    TFiles Files;
    bool operator==(const TRead&) const = default;
};

std::string Describe(const TRead& read)
{
    std::string out;
    for (const QString& line : read.Text)
        out += "[" + QByteArray(reinterpret_cast<const char*>(line.utf16()), line.size() * 2).toHex(' ').toStdString()
            + "]";
    for (const auto& [name, bytes] : read.Files)
        out += " " + name.toStdString() + "=" + bytes.toHex(' ').toStdString();
    return out;
}

// What a reader must give of the sample's mail whose part reads as `part`:
// the text decoded from it among the other part's line, or the file.
TRead Expected(const TSample& s, const QByteArray& part)
{
    const TKind& kind = s.Info();
    TRead read;
    if (kind.File) {
        read.Files[QString::fromLatin1(kind.File)] = part;
    } else {
        read.Text = LinesOf(Decoded(part, kind.Unit, kind.BigEndian));
    }
    // The first text/plain part is the body, and an inline text's lines
    // follow the body's: the text twice where it is the first part.
    if (s.Place == TPlace::Single)
        return read;
    if (kind.File)
        read.Text = QStringList{QStringLiteral("see")};
    else if (s.Place == TPlace::First)
        read.Text += read.Text;
    else
        read.Text.prepend(QStringLiteral("see"));
    return read;
}

// The written mail as far as the model says what it holds: CR LF lines, the
// part's bytes and what the writer writes after them, then the delimiter
// line's "--b", or nothing when the part ends the mail.
QByteArray WrittenMail(const TSample& s, const TModel& model)
{
    const TMailBytes written = MailOf(s, "\r\n");
    return written.Bytes.first(written.Body) + model.Part + model.After + (s.Delimited() ? "--b" : "");
}

// How the written mail reads back, by the model: CR LF lines, no framing.
TModel ReadBack(const TSample& s, const TModel& model)
{
    const QByteArray written = WrittenMail(s, model);
    const qsizetype body = MailOf(s, "\r\n").Body;
    return ModelOf(written, body, s.Delimited() ? written.size() - 3 : -1, "\r\n", {}, s.Info().Unit);
}

// ---------------------------------------------------------------------------
// Reading and checking.

// Failed checks by what failed, with a few mails as examples; reported as
// one failure for each, so a run on a wrong reader stays readable.
class TTally {
public:
    explicit TTally(std::string store) : FStore(std::move(store)) {}
    ~TTally() { Report(); }
    TTally(const TTally&) = delete;
    TTally& operator=(const TTally&) = delete;

    void Check(bool ok, const TSample& s, const char* check, const std::function<std::string()>& detail)
    {
        ++FChecks;
        if (ok)
            return;
        TFailed& failed = FFailed[std::string(s.Info().Name) + ": " + check];
        if (++failed.Count <= 3)
            failed.Examples += "\n    " + s.Name() + ": " + detail();
    }
    void Mail() { ++FMails; }

    void Report()
    {
        for (const auto& [what, failed] : FFailed)
            ADD_FAILURE() << FStore << ", " << what << ": " << failed.Count << " mails, such as" << failed.Examples;
        std::cout << FStore << ": " << FMails << " mails, " << FChecks << " checks" << std::endl;
        FFailed.clear();
        FMails = 0;
        FChecks = 0;
    }

private:
    struct TFailed {
        int Count = 0;
        std::string Examples;
    };
    std::string FStore;
    std::map<std::string, TFailed> FFailed;
    int FMails = 0;
    int FChecks = 0;
};

std::string HexOf(QByteArrayView bytes)
{
    return bytes.toByteArray().toHex(' ').toStdString();
}

// Reads a mail with an attachment folder where the part is saved as a
// file, and gives what it read and the parts kept as stored.
template <typename Make>
TRead Read(const TSample& s, const QString& folder, Make make, TStoredRanges& ranges)
{
    const bool files = s.Info().File != nullptr;
    const std::unique_ptr<TBasicMail> mail = make(files ? folder : QString());
    ranges = mail->GetStoredRanges();
    TRead read{mail->GetAllText(), {}};
    if (files) {
        read.Files = FolderContents(folder);
        QDir(folder).removeRecursively();
    }
    return read;
}

// One mail of a store: what its reader split the message from (offsets of
// stored ranges are into these bytes), and the model's part.
struct TStoredMail {
    QByteArray Stored;
    TModel Model;
};

// Checks the mail at `index` of parser, the sample's, against the model:
// the store's reading, the .eml export and the copy (their bytes and how
// they read back).
void CheckMail(TBasicMailParser& parser, int index, const TSample& s, const TStoredMail& held, const QString& folder,
               TTally& tally)
{
    tally.Mail();
    const TModel& model = held.Model;
    TStoredRanges ranges;
    TRead read;
    try {
        read = Read(s, folder, [&](const QString& files) { return parser.CreateMail(index, files); }, ranges);
    } catch (const std::exception& e) {
        tally.Check(false, s, "the store's reading", [&] { return std::string("raised ") + e.what(); });
        return;
    }
    tally.Check(ranges.size() == 1, s, "one part kept as stored", [&] { return std::to_string(ranges.size()); });
    if (ranges.size() == 1) {
        const QByteArray part = held.Stored.mid(ranges[0].Begin, ranges[0].End - ranges[0].Begin);
        tally.Check(part == model.Part, s, "the part's bytes in the store", [&] {
            return "read [" + HexOf(part) + "], model [" + HexOf(model.Part) + "]";
        });
    }
    const TRead expected = Expected(s, model.Part);
    tally.Check(read == expected, s, "the store's reading",
                [&] { return "read " + Describe(read) + ", model " + Describe(expected); });

    const qsizetype body = MailOf(s, "\r\n").Body;
    const QByteArray expectedBytes = WrittenMail(s, model);
    const TModel again = ReadBack(s, model);
    const TRead readAgain = Expected(s, again.Part);
    for (const Form form : {Form::Eml, Form::FailedMailCopy}) {
        const char* name = form == Form::Eml ? "the export" : "the copy";
        QByteArray bytes;
        try {
            bytes = parser.GetExportBytes(index, ranges, form);
        } catch (const std::exception& e) {
            tally.Check(false, s, name, [&] { return std::string("raised ") + e.what(); });
            continue;
        }
        const bool asModel = s.Delimited() ? bytes.startsWith(expectedBytes) : bytes == expectedBytes;
        tally.Check(asModel, s, form == Form::Eml ? "the export's bytes" : "the copy's bytes", [&] {
            const qsizetype from = body;
            return "after the part's headers [" + HexOf(bytes.mid(from, expectedBytes.size() - from + 4))
                + "], model [" + HexOf(expectedBytes.mid(from)) + "]";
        });
        TStoredRanges rangesAgain;
        TRead back;
        try {
            back = Read(s, folder,
                        [&](const QString& files) { return TEMLMail::FromFileBytes(bytes, {}, files); },
                        rangesAgain);
        } catch (const std::exception& e) {
            tally.Check(false, s, name, [&] { return std::string("raised ") + e.what(); });
            continue;
        }
        const bool onePart = rangesAgain.size() == 1;
        const QByteArray partAgain =
            onePart ? bytes.mid(rangesAgain[0].Begin, rangesAgain[0].End - rangesAgain[0].Begin) : QByteArray();
        tally.Check(onePart && partAgain == again.Part, s,
                    form == Form::Eml ? "the part read back from the export" : "the part read back from the copy",
                    [&] { return "read [" + HexOf(partAgain) + "], model [" + HexOf(again.Part) + "]"; });
        tally.Check(back == readAgain, s,
                    form == Form::Eml ? "the export read back" : "the copy read back",
                    [&] { return "read " + Describe(back) + ", model " + Describe(readAgain); });
    }
}

// ---------------------------------------------------------------------------
// The stores.

// A temporary folder in memory where there is one: thousands of attachments
// are saved, each synced to disk.
QTemporaryDir FastTemporaryDir()
{
    const QString memory = QStringLiteral("/dev/shm");
    if (QFileInfo(memory).isDir() && QFileInfo(memory).isWritable())
        return QTemporaryDir(memory + QStringLiteral("/quorvane-test-XXXXXX"));
    return QTemporaryDir();
}

const QByteArray kFromLine = "From sender@example.jp Sat Jan  1 00:00:00 2000";

// A mail that only follows the others, so that each of them is a middle one.
const QByteArray kLastMail = "From: sender@example.jp\nSubject: last\n\nlast\n";

enum class TStoreKind { Eml, Mbox, MboxLast, Zip, Tgz, Thunderbird, OutlookExpress };

struct TStoreRow {
    const char* Name;
    TStoreKind Kind;
    const char* From;   // the break of the "From " lines
};

const TStoreRow kStores[] = {
    {"eml", TStoreKind::Eml, ""},
    {"mbox_LF", TStoreKind::Mbox, "\n"},
    {"mbox_CRLF", TStoreKind::Mbox, "\r\n"},
    {"mbox_LF_last_mail", TStoreKind::MboxLast, "\n"},
    {"mbox_CRLF_last_mail", TStoreKind::MboxLast, "\r\n"},
    {"zip_LF", TStoreKind::Zip, "\n"},
    {"zip_CRLF", TStoreKind::Zip, "\r\n"},
    {"tgz_LF", TStoreKind::Tgz, "\n"},
    {"tgz_CRLF", TStoreKind::Tgz, "\r\n"},
    {"Thunderbird_LF", TStoreKind::Thunderbird, "\n"},
    {"Thunderbird_CRLF", TStoreKind::Thunderbird, "\r\n"},
    {"Outlook_Express", TStoreKind::OutlookExpress, ""},
};

void PrintTo(const TStoreRow& row, std::ostream* os)
{
    *os << row.Name;
}

// The stored bytes of a mail and its model in a store whose "From " lines
// end in f (none: an .eml file or Outlook Express).
TStoredMail Held(const TSample& s, const QByteArray& f)
{
    const TMailBytes mail = MailOf(s, s.K());
    TStoredMail held;
    held.Stored = f.isEmpty() ? mail.Bytes : MboxHeld(mail.Bytes, f);
    const QByteArray kept = f.isEmpty() ? held.Stored : held.Stored.first(KeptOfMbox(held.Stored, s.K(), f));
    held.Model = ModelOf(kept, mail.Body, mail.Delimiter, s.K(), f, s.Info().Unit);
    return held;
}

QByteArray Mbox(const std::vector<TSample>& samples, size_t from, size_t to, const QByteArray& f, bool lastMail)
{
    QByteArray bytes;
    for (size_t i = from; i < to; ++i)
        bytes += kFromLine + f + Held(samples[i], f).Stored;
    if (!lastMail)
        bytes += kFromLine + f + MboxHeld(kLastMail, f);
    return bytes;
}

class StoredPartModel : public ::testing::TestWithParam<TStoreRow> {
protected:
    static void SetUpTestSuite() { FSamples = new std::vector<TSample>(AllSamples()); }
    static void TearDownTestSuite() { delete FSamples; }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    // Checks the samples [from, to) read from parser, sample i at index i - from.
    void CheckStore(TBasicMailParser& parser, size_t from, size_t to, const QByteArray& f, TTally& tally)
    {
        ASSERT_GE(parser.GetCount(), int(to - from));
        for (size_t i = from; i < to; ++i)
            CheckMail(parser, int(i - from), (*FSamples)[i], Held((*FSamples)[i], f), FFiles, tally);
    }

    static std::vector<TSample>* FSamples;
    QTemporaryDir FDir = FastTemporaryDir();
    const QString FFiles = FDir.filePath(QStringLiteral("files"));
};

std::vector<TSample>* StoredPartModel::FSamples = nullptr;

// The model itself, on endings whose reading the rules state outright.
TEST(StoredPartModelRules, EndsWhereTheRulesSay)
{
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* K;
        const char* F;
        bool Delimiter;
        int Unit;
        qsizetype Size;
        bool Break;
    } rows[] = {
        {"the mail's CR LF before a delimiter", "ab\r\n", "\r\n", "", true, 1, 2, true},
        {"a CR before the LF of an LF mail is content", "ab\r\n", "\n", "", true, 1, 3, true},
        {"a lone LF in a CR LF mail before a delimiter", "ab\n", "\r\n", "", true, 1, 2, true},
        {"a lone LF ending a CR LF .eml is content", "ab\n", "\r\n", "", false, 1, 3, false},
        {"a lone CR ending a mail is content", "ab\r", "\r\n", "\n", false, 1, 3, false},
        {"the widest of K and F", "ab\r\n", "\n", "\r\n", false, 1, 2, true},
        {"F alone", "ab\n", "\r\n", "\n", false, 1, 2, true},
        {"UTF-16: the LF of a CR LF, the CR the text's", "abc\r\n", "\r\n", "", false, 2, 4, true},
        {"UTF-16: no break leaves whole units", "abc\n", "\n", "", true, 2, 4, false},
        {"UTF-32: no break leaves whole units", "abcde\r\n", "\r\n", "", true, 4, 7, false},
        {"UTF-32: whole units", "abcd\r\n", "\r\n", "", false, 4, 4, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const TPartEnd end = EndOfPart(row.Bytes, row.K, row.F, row.Delimiter, row.Unit);
        EXPECT_EQ(end.Size, row.Size);
        EXPECT_EQ(end.Break, row.Break);
    }
}

// What the model writes reads back by the model as the part it wrote, but
// where it has to add CR LF after a part that took no break. That happens
// only to text in units of an LF mail, whose bytes end in a lone LF that
// the written CR LF lines would read as a break; the part then reads back
// as the same text, but for UTF-32, where the added CR LF completes a unit
// that is no character (U+FFFD after the text).
TEST(StoredPartModelRules, WhatIsWrittenReadsBack)
{
    std::map<std::string, int> added;
    for (const TSample& s : AllSamples()) {
        for (const QByteArray& f : {QByteArray(), QByteArray("\n"), QByteArray("\r\n")}) {
            const TStoredMail held = Held(s, f);
            const TModel again = ReadBack(s, held.Model);
            SCOPED_TRACE(s.Name() + ", \"From \" lines ending [" + f.toHex(' ').toStdString() + "]");
            if (held.Model.AddedBreak) {
                ++added[std::string(s.Info().Name) + (s.CrLf ? ", CR LF" : ", LF") + (f.isEmpty() ? "" : ", mbox")];
                EXPECT_TRUE(!s.CrLf && s.Info().Unit > 1);
                const TKind& kind = s.Info();
                QString text = Decoded(held.Model.Part, kind.Unit, kind.BigEndian);
                if (kind.Unit == 4)
                    text += u'\uFFFD';
                EXPECT_EQ(Decoded(again.Part, kind.Unit, kind.BigEndian), text);
            } else {
                EXPECT_EQ(again.Part.toHex(' '), held.Model.Part.toHex(' '));
            }
        }
    }
    for (const auto& [what, count] : added)
        std::cout << "CR LF added after a part that took no break: " << what << ": " << count << std::endl;
}

TEST_P(StoredPartModel, EverySampleReadsAndIsWrittenAsTheModelSays)
{
    const TStoreRow& row = GetParam();
    const std::vector<TSample>& samples = *FSamples;
    const QByteArray f(row.From);
    TTally tally(row.Name);
    switch (row.Kind) {
    case TStoreKind::Eml: {
        const QString folder = FDir.filePath(QStringLiteral("eml"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_TRUE(WriteFile(folder + QStringLiteral("/%1.eml").arg(i, 5, 10, QChar(u'0')),
                                  MailOf(samples[i], samples[i].K()).Bytes));
        TEMLParser parser(folder, {});
        ASSERT_EQ(parser.GetCount(), int(samples.size()));
        // The reader lists in the folder's order: found by name.
        for (int k = 0; k < parser.GetCount(); ++k) {
            const size_t i = size_t(parser.CreateMail(k, QString())->GetFileName().section(u'/', -1).left(5).toInt());
            CheckMail(parser, k, samples[i], Held(samples[i], {}), FFiles, tally);
        }
        break;
    }
    case TStoreKind::Mbox: {
        TMBOXParser parser(Write(QStringLiteral("a.mbox"), Mbox(samples, 0, samples.size(), f, false)), {});
        CheckStore(parser, 0, samples.size(), f, tally);
        break;
    }
    case TStoreKind::MboxLast:
        for (size_t i = 0; i < samples.size(); ++i) {
            TMBOXParser parser(Write(QStringLiteral("last.mbox"), Mbox(samples, i, i + 1, f, true)), {});
            CheckStore(parser, i, i + 1, f, tally);
        }
        break;
    case TStoreKind::Zip:
    case TStoreKind::Tgz: {
        const bool zip = row.Kind == TStoreKind::Zip;
        const QString path = FDir.filePath(zip ? QStringLiteral("a.zip") : QStringLiteral("a.tgz"));
        ASSERT_TRUE(WriteLibarchive(path, zip ? LibarchiveKind::Zip : LibarchiveKind::Tgz,
                                    {{"a.mbox", Mbox(samples, 0, samples.size(), f, false)}}));
        TMBOXParser parser(path, {});
        CheckStore(parser, 0, samples.size(), f, tally);
        break;
    }
    case TStoreKind::Thunderbird: {
        TThunderbirdParser parser(Write(QStringLiteral("Inbox"), Mbox(samples, 0, samples.size(), f, false)), {});
        CheckStore(parser, 0, samples.size(), f, tally);
        break;
    }
    case TStoreKind::OutlookExpress: {
        // Blocks of 7 bytes, so that a part's last bytes and its break
        // straddle blocks; a folder holds what one leaf of its tree holds.
        constexpr size_t kPerFolder = 50;
        for (size_t from = 0; from < samples.size(); from += kPerFolder) {
            const size_t to = std::min(samples.size(), from + kPerFolder);
            std::vector<DbxGen::Message> messages;
            for (size_t i = from; i < to; ++i)
                messages.push_back(DbxGen::MailMessage(MailOf(samples[i], samples[i].K()).Bytes, 7));
            TDBXParser parser(
                Write(QStringLiteral("folder.dbx"), DbxGen::Build(DbxGen::File{DbxGen::Leaf(std::move(messages))}).Bytes),
                {});
            CheckStore(parser, from, to, {}, tally);
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoredPartModel, ::testing::ValuesIn(kStores),
                         [](const ::testing::TestParamInfo<TStoreRow>& info) { return std::string(info.param.Name); });


// Python's email package reads the .eml export of each .eml file of CR LF
// lines as it reads the file: every leaf part's payload alike. Left out are
// the parts after which the model has to add a CR LF that reading took
// off nowhere (none among CR LF mails).
TEST(StoredPartModelPython, ReadsEachExportAsItsSource)
{
    QTemporaryDir dir = FastTemporaryDir();
    const std::vector<TSample> samples = Samples(true);
    const QString sources = dir.filePath(QStringLiteral("sources"));
    const QString pairs = dir.filePath(QStringLiteral("pairs"));
    ASSERT_TRUE(QDir().mkpath(sources));
    ASSERT_TRUE(QDir().mkpath(pairs));
    const auto name = [](size_t i) { return QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')); };
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_TRUE(WriteFile(sources + u'/' + name(i) + QStringLiteral(".eml"), MailOf(samples[i], "\r\n").Bytes));
    TEMLParser parser(sources, {});
    ASSERT_EQ(parser.GetCount(), int(samples.size()));
    int compared = 0;
    int excepted = 0;
    for (int k = 0; k < parser.GetCount(); ++k) {
        const std::unique_ptr<TBasicMail> mail = parser.CreateMail(k, QString());
        const size_t i = size_t(mail->GetFileName().section(u'/', -1).left(5).toInt());
        if (Held(samples[i], {}).Model.AddedBreak) {
            ++excepted;
            continue;
        }
        const QString pair = pairs + u'/' + name(i);
        ASSERT_TRUE(WriteFile(pair + QStringLiteral(".source.eml"), MailOf(samples[i], "\r\n").Bytes));
        ASSERT_TRUE(WriteFile(pair + QStringLiteral(".export.eml"),
                              parser.GetExportBytes(k, mail->GetStoredRanges(), Form::Eml)));
        ++compared;
    }
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(QV_PYTHON_EMAIL_READER), pairs});
    ASSERT_TRUE(python.waitForStarted()) << "python3 cannot be started; ./test installs it";
    ASSERT_TRUE(python.waitForFinished(240000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "compared " + QByteArray::number(compared));
    std::map<std::string, std::vector<std::string>> differing;
    for (const QByteArray& line : lines) {
        if (!line.startsWith("differs "))
            continue;
        const TSample& s = samples[size_t(line.mid(8).toInt())];
        differing[s.Info().Name].push_back(s.Name());
    }
    for (const auto& [kind, names] : differing) {
        std::string examples;
        for (size_t n = 0; n < std::min<size_t>(3, names.size()); ++n)
            examples += "\n    " + names[n];
        ADD_FAILURE() << kind << ": Python reads " << names.size() << " exports otherwise than their sources, such as"
                      << examples;
    }
    std::cout << compared << " exports compared, " << excepted << " left out" << std::endl;
}

// The cases a user met, each with what it must read as.
enum class TIssueStore { Eml, MboxLf, MboxCrLf, ZipLf, ThunderbirdLf, OutlookExpress };

struct TIssueRow {
    const char* Name = "";
    TIssueStore Store = TIssueStore::Eml;
    QByteArray Mail;
    bool Middle = false;        // another mail follows it in its store
    const char* File = nullptr; // the file it saves, with FileBytes
    QByteArray FileBytes;
    QStringList Text;           // lines among its text
    QByteArray Part;            // the part's bytes as the export reads back (when given)
    bool WrittenAsHeld = false; // the export and the copy are the mail's bytes
};

// The lines each followed by end.
QByteArray Joined(const QByteArray& end, std::initializer_list<const char*> lines)
{
    QByteArray bytes;
    for (const char* line : lines)
        bytes += line + end;
    return bytes;
}

QByteArray Utf16(const QString& text, bool bigEndian)
{
    return WideBytes(text, TWideForm{"", "", 2, bigEndian, false});
}

TIssueRow Row(const char* name, TIssueStore store, const QByteArray& mail)
{
    TIssueRow row;
    row.Name = name;
    row.Store = store;
    row.Mail = mail;
    return row;
}

const QByteArray kPk("\x00\x01\x02PK\xFF\xFE", 7);

std::vector<TIssueRow> IssueRows()
{
    const QByteArray crlf = "\r\n";
    const QByteArray lf = "\n";
    const auto single = [](const QByteArray& end, const char* type, const char* transfer, const char* disposition) {
        QByteArray head = Joined(end, {"From: sender@example.jp", "Subject: issue", "MIME-Version: 1.0"})
            + "Content-Type: " + type + end;
        if (disposition)
            head += QByteArray("Content-Disposition: ") + disposition + end;
        return head + "Content-Transfer-Encoding: " + transfer + end + end;
    };
    // A multipart mail's start up to its last part's first body line.
    const auto lastPart = [](const QByteArray& end, const char* type, const char* disposition, const char* transfer) {
        return Joined(end, {"From: sender@example.jp", "Subject: issue", "MIME-Version: 1.0",
                            "Content-Type: multipart/mixed; boundary=\"b\"", "", "--b",
                            "Content-Type: text/plain; charset=us-ascii", "", "see", "--b"})
            + "Content-Type: " + type + end + "Content-Disposition: " + disposition + end
            + "Content-Transfer-Encoding: " + transfer + end + end;
    };
    const QByteArray pkMail =
        lastPart(crlf, "application/octet-stream", "attachment; filename=b.bin", "binary") + kPk + "\r\n\r\n--b--";
    const QByteArray lfPkMail = single(lf, "application/octet-stream", "binary", "attachment; filename=b.bin") + kPk
        + "\n\n";
    std::vector<TIssueRow> rows;
    rows.push_back(Row("1: a UTF-16LE body ending an .eml is written as held", TIssueStore::Eml,
                    single(crlf, "text/plain; charset=utf-16le", "binary", nullptr)
                        + Utf16(QStringLiteral("上end\r\n二行目"), false)));
    rows.back().Text = {QStringLiteral("上end"), QStringLiteral("二行目")};
    rows.back().WrittenAsHeld = true;
    rows.push_back(Row("2: UTF-16BE 30 42 41 ending an .eml is written as held", TIssueStore::Eml,
                    single(crlf, "text/plain; charset=UTF-16BE", "binary", nullptr) + "\x30\x42\x41"));
    rows.back().Text = {QStringLiteral("あ")};
    rows.back().WrittenAsHeld = true;
    rows.push_back(Row("2: UTF-16BE 30 42 41 as the unclosed last part of an Outlook Express message",
                    TIssueStore::OutlookExpress,
                    lastPart(crlf, "text/plain; charset=UTF-16BE", "inline", "binary") + "\x30\x42\x41"));
    rows.back().Text = {QStringLiteral("あ")};
    rows.back().Part = "\x30\x42\x41";
    rows.push_back(Row("2: UTF-32BE 00 00 00 41 41 before the closing delimiter of a CR LF .eml", TIssueStore::Eml,
                    lastPart(crlf, "text/plain; charset=UTF-32BE", "inline", "binary")
                        + QByteArray("\x00\x00\x00\x41\x41", 5) + "\r\n--b--\r\n"));
    rows.back().Text = {QStringLiteral("A")};
    // No break leaves whole units: the CR LF is the text's.
    rows.back().Part = QByteArray("\x00\x00\x00\x41\x41\r\n", 7);
    rows.push_back(Row("3: Outlook Express, CR LF header lines and a lone LF for the empty line",
                    TIssueStore::OutlookExpress,
                    Joined(crlf, {"From: sender@example.jp", "Subject: issue", "MIME-Version: 1.0",
                                  "Content-Type: application/octet-stream",
                                  "Content-Disposition: attachment; filename=a.bin",
                                  "Content-Transfer-Encoding: binary"})
                        + "\n\x01\x02XA\r\n"));
    rows.back().File = "a.bin";
    rows.back().FileBytes = "\x01\x02XA";
    rows.push_back(Row("4: a CR LF mail with a bare closing delimiter in an mbox of LF \"From \" lines",
                    TIssueStore::MboxLf, pkMail));
    rows.back().File = "b.bin";
    rows.back().FileBytes = kPk + "\r\n";
    rows.push_back(rows.back());
    rows.back().Name = "4: the same inside a zip";
    rows.back().Store = TIssueStore::ZipLf;
    rows.push_back(rows.back());
    rows.back().Name = "4: the same in a Thunderbird folder";
    rows.back().Store = TIssueStore::ThunderbirdLf;
    rows.push_back(Row("4: UTF-16LE テスト before a bare closing delimiter in an mbox of LF \"From \" lines",
                    TIssueStore::MboxLf,
                    lastPart(crlf, "text/plain; charset=utf-16le", "inline", "8bit")
                        + Utf16(QStringLiteral("テスト"), false) + "\r\n--b--"));
    rows.back().Text = {QStringLiteral("テスト")};
    rows.push_back(Row("5: an LF mail between CR LF \"From \" lines", TIssueStore::MboxCrLf, lfPkMail));
    rows.back().File = "b.bin";
    rows.back().FileBytes = kPk + "\n";
    rows.push_back(rows.back());
    rows.back().Name = "5: the same as a middle mail";
    rows.back().Middle = true;
    rows.push_back(Row("5: UTF-16BE テスト in an LF mail between CR LF \"From \" lines", TIssueStore::MboxCrLf,
                    single(lf, "text/plain; charset=UTF-16BE", "binary", nullptr)
                        + Utf16(QStringLiteral("テスト"), true) + "\n"));
    rows.back().Text = {QStringLiteral("テスト")};
    rows.push_back(Row("6: an LF .eml's attachment ending in 0D before a bare closing delimiter", TIssueStore::Eml,
                    lastPart(lf, "application/octet-stream", "attachment; filename=b.bin", "binary") + kPk
                        + "\r\n--b--"));
    rows.back().File = "b.bin";
    rows.back().FileBytes = kPk + "\r";
    rows.push_back(Row("7: a body without a charset taken for UTF-16 by its mark", TIssueStore::Eml,
                    single(crlf, "text/plain", "8bit", nullptr) + "\xFF\xFE"
                        + Utf16(QStringLiteral("会議の資料\n明日\r\n送ります"), false)));
    rows.back().Text = {QStringLiteral("会議の資料"), QStringLiteral("明日"), QStringLiteral("送ります")};
    rows.back().WrittenAsHeld = true;
    return rows;
}

class StoredPartIssue : public ::testing::TestWithParam<TIssueRow> {
protected:
    // The row's store and the index of its mail there.
    std::unique_ptr<TBasicMailParser> Store(const TIssueRow& row)
    {
        const QString path = FDir.filePath(QStringLiteral("store"));
        const QByteArray f = row.Store == TIssueStore::MboxCrLf ? "\r\n" : "\n";
        QByteArray mbox = kFromLine + f + MboxHeld(row.Mail, f);
        if (row.Middle)
            mbox += kFromLine + f + MboxHeld(kLastMail, f);
        switch (row.Store) {
        case TIssueStore::Eml:
            EXPECT_TRUE(QDir().mkpath(path));
            EXPECT_TRUE(WriteFile(path + QStringLiteral("/m.eml"), row.Mail));
            return std::make_unique<TEMLParser>(path, TMailParseOptions());
        case TIssueStore::MboxLf:
        case TIssueStore::MboxCrLf:
            EXPECT_TRUE(WriteFile(path, mbox));
            return std::make_unique<TMBOXParser>(path, TMailParseOptions());
        case TIssueStore::ZipLf:
            EXPECT_TRUE(WriteLibarchive(path + QStringLiteral(".zip"), LibarchiveKind::Zip, {{"a.mbox", mbox}}));
            return std::make_unique<TMBOXParser>(path + QStringLiteral(".zip"), TMailParseOptions());
        case TIssueStore::ThunderbirdLf:
            EXPECT_TRUE(WriteFile(path, mbox));
            return std::make_unique<TThunderbirdParser>(path, TMailParseOptions());
        case TIssueStore::OutlookExpress:
            EXPECT_TRUE(WriteFile(path, DbxGen::Build(DbxGen::File{DbxGen::Leaf({DbxGen::MailMessage(row.Mail, 7)})}).Bytes));
            return std::make_unique<TDBXParser>(path, TMailParseOptions());
        }
        return nullptr;
    }
    // Expects what the row says of a mail's reading.
    void ExpectRead(const TIssueRow& row, const TBasicMail& mail, const QString& files)
    {
        if (row.File) {
            EXPECT_EQ(ReadFile(QDir(files).filePath(QString::fromLatin1(row.File))).toHex(' '), row.FileBytes.toHex(' '));
        }
        if (!row.Text.isEmpty()) {
            const QStringList text = mail.GetAllText();
            const qsizetype at = text.indexOf(row.Text.first());
            EXPECT_TRUE(at >= 0 && text.mid(at, row.Text.size()) == row.Text)
                << text.join(u'|').toStdString();
        }
        QDir(files).removeRecursively();
    }

    QTemporaryDir FDir;
};

TEST_P(StoredPartIssue, ReadsAndIsWrittenAsTheRowSays)
{
    const TIssueRow& row = GetParam();
    const std::unique_ptr<TBasicMailParser> parser = Store(row);
    ASSERT_EQ(parser->GetCount(), row.Middle ? 2 : 1);
    const QString files = FDir.filePath(QStringLiteral("files"));
    TStoredRanges kept;
    {
        SCOPED_TRACE("the store");
        const std::unique_ptr<TBasicMail> mail = parser->CreateMail(0, files);
        kept = mail->GetStoredRanges();
        ExpectRead(row, *mail, files);
    }
    for (const Form form : {Form::Eml, Form::FailedMailCopy}) {
        SCOPED_TRACE(form == Form::Eml ? "the export" : "the copy");
        const QByteArray written = parser->GetExportBytes(0, kept, form);
        if (row.WrittenAsHeld) {
            EXPECT_EQ(written.toHex(' '), row.Mail.toHex(' '));
        }
        const std::unique_ptr<TEMLMail> mail = TEMLMail::FromFileBytes(written, {}, files);
        ExpectRead(row, *mail, files);
        if (!row.Part.isEmpty()) {
            const TStoredRanges again = mail->GetStoredRanges();
            ASSERT_EQ(again.size(), 1u);
            EXPECT_EQ(written.mid(again[0].Begin, again[0].End - again[0].Begin).toHex(' '), row.Part.toHex(' '));
        }
    }
}

void PrintTo(const TIssueRow& row, std::ostream* os)
{
    *os << row.Name;
}

INSTANTIATE_TEST_SUITE_P(Issue, StoredPartIssue, ::testing::ValuesIn(IssueRows()),
                         [](const ::testing::TestParamInfo<TIssueRow>& info) {
                             return std::to_string(info.index) + "_" + TestNameOf(info.param.Name);
                         });

} // namespace
