// A part kept as stored (UTF-16 or UTF-32 text sent 8bit or binary, a
// binary attachment) must read back from what is written of its mail as it
// reads from the store: the .eml export and the raw copy of a failed mail,
// from every kind of store, the part alone in its mail, first, last, or
// last with nothing closing it, with the mail's line break after it or
// without. Where the bytes say where the part ends, what is read is also
// what the test put in.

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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace fixtures;

namespace {

using Form = TBasicMailParser::TExportForm;

enum class TPlace { Single, First, Last, Unclosed };

// One mail of the table: its stored part and where it stands.
struct TCase {
    std::string Name;
    bool Wide = false;
    TWideForm WideForm{};
    const char* Transfer = "";
    QByteArray Content;        // the part's bytes as sent
    QString Text;              // the text they hold, for an inline text
    bool Attachment = false;   // saved as a file rather than read as text
    TPlace Place = TPlace::Single;
    bool Break = false;        // the mail's line break after the part
    bool Ambiguous = false;    // its last bytes may be read as that break

    const char* FileName() const { return Wide ? "t.txt" : "b.bin"; }

    // The mail with its lines ended by `end`, up to the part's last byte,
    // or to the mail's end when something follows the part.
    QByteArray Mail(const QByteArray& end) const
    {
        QByteArray part;
        if (Wide && !Attachment) {
            part = "Content-Type: text/plain; charset=\"" + QByteArray(WideForm.Charset) + "\"" + end
                + "Content-Disposition: inline" + end;
        } else {
            // A single-part text is the mail's body: as a file, its type
            // is no text/ one.
            part = "Content-Type: "
                + (Wide ? (Place == TPlace::Single ? "application/octet-stream; charset=" : "text/plain; charset=")
                              + QByteArray(WideForm.Charset)
                        : QByteArray("application/octet-stream"))
                + end + "Content-Disposition: " + (Attachment ? "attachment" : "inline")
                + "; filename=" + FileName() + end;
        }
        part += "Content-Transfer-Encoding: " + QByteArray(Transfer) + end + end + Content;
        QByteArray mail = "From: sender@example.jp" + end + "Subject: round trip" + end + "MIME-Version: 1.0" + end;
        if (Place == TPlace::Single)
            return mail + part;
        mail += "Content-Type: multipart/mixed; boundary=\"b\"" + end + end;
        const QByteArray other = "--b" + end + "Content-Type: text/plain; charset=us-ascii" + end + end + "see" + end;
        switch (Place) {
        case TPlace::First:
            return mail + "--b" + end + part + end + other + "--b--" + end;
        case TPlace::Last:
            return mail + other + "--b" + end + part + end + "--b--" + end;
        default:
            return mail + other + "--b" + end + part;
        }
    }
    // Whether the mail ends in the part, so that the break after it is the
    // mail's last.
    bool EndsInPart() const { return Place == TPlace::Single || Place == TPlace::Unclosed; }
};

// A code point whose bytes in the form end with `ending`, written after a
// line of text; none when the form has none (UTF-32LE ends in 00).
std::optional<QString> TextEndingIn(const TWideForm& form, const QByteArray& ending)
{
    static const char32_t candidates[] = {0x4E0A, 0x300D, 0x0D0A, 0x0A0D, 0x0A00, 0x000A, 0x0A05, 0x0D41,
                                          0x010A, 0x010D, 0x000D, 0x0A0A, 0x0D0D, 0xA0000, 0xD0000,
                                          0xA0D0A, 0xD0A0D, 0x10A0A, 0x0D00};
    TWideForm bare = form;
    bare.Mark = false;
    for (const char32_t c : candidates) {
        const QString text = QStringLiteral("«会議の資料") + QString::fromUcs4(&c, 1);
        if (WideBytes(text, bare).endsWith(ending))
            return text;
    }
    return std::nullopt;
}

std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    const QByteArray wideEndings[] = {"\x0A", "\x0D", "\x0D\x0A", "\x0A\x0D", QByteArray("\x0A\x00", 2),
                                      QByteArray("\x00\x0A", 2)};
    const QByteArray binaryEndings[] = {"\x0D", "\x0A", "\x0D\x0A", "\x0A\x0D", "\x0D\x0D", QByteArray(1, '\0')};
    const std::vector<std::string> forms = {"UTF-16LE", "UTF-16BE", "utf-16 with a little-endian mark",
                                            "Utf-16Be with a mark", "UTF-32LE", "UTF-32BE"};
    // Every place, the mail's break after the part where the part ends the
    // mail.
    std::vector<std::pair<TPlace, bool>> places = {{TPlace::Single, true},  {TPlace::Single, false},
                                                   {TPlace::First, true},   {TPlace::Last, true},
                                                   {TPlace::Unclosed, true}, {TPlace::Unclosed, false}};
    const auto placed = [&](TCase row) {
        for (const auto& [place, withBreak] : places) {
            row.Place = place;
            row.Break = withBreak;
            const char* names[] = {"single", "first", "last", "unclosed"};
            TCase one = row;
            one.Name += std::string(", ") + names[int(place)] + (withBreak ? ", with a break" : ", bare");
            // Bytes at the very end of a mail that are what ends a line
            // cannot be told from its last break.
            const QByteArray& c = one.Content;
            one.Ambiguous = !withBreak
                && (one.Wide ? one.WideForm.UnitBytes == 2 && c.endsWith("\r\n") : c.endsWith('\r') || c.endsWith('\n'));
            cases.push_back(one);
        }
    };
    for (const TWideForm& form : WideForms()) {
        if (std::find(forms.begin(), forms.end(), form.Name) == forms.end())
            continue;
        for (const QByteArray& ending : wideEndings) {
            const std::optional<QString> text = TextEndingIn(form, ending);
            if (!text)
                continue;
            for (const char* transfer : {"8bit", "binary"}) {
                for (const bool attachment : {false, true}) {
                    TCase row;
                    row.Name = std::string(form.Name) + " ending in " + ending.toHex(' ').toStdString() + ", "
                        + transfer + (attachment ? ", attachment" : ", inline");
                    row.Wide = true;
                    row.WideForm = form;
                    row.Transfer = transfer;
                    row.Content = WideBytes(*text, form);
                    row.Text = *text;
                    row.Attachment = attachment;
                    placed(row);
                }
            }
        }
    }
    std::mt19937 random(53);
    for (const QByteArray& ending : binaryEndings) {
        for (const char* transfer : {"binary", "8bit"}) {
            for (const bool attachment : {false, true}) {
                TCase row;
                row.Name = "binary ending in " + ending.toHex(' ').toStdString() + ", " + transfer
                    + (attachment ? ", attachment" : ", inline");
                row.Transfer = transfer;
                for (int i = 0; i < 300; ++i)
                    row.Content += char(random() & 0xFF);
                row.Content += "\r\n\n\r" + ending;
                row.Attachment = attachment;
                placed(row);
            }
        }
    }
    return cases;
}

// What a reader gives of a mail: its text and the files it saves.
struct TRead {
    QStringList Text;
    TFiles Files;
    bool operator==(const TRead&) const = default;
};

void PrintTo(const TRead& read, std::ostream* os)
{
    *os << read.Text.join(QStringLiteral(" / ")).toStdString() << " |";
    for (const auto& [name, bytes] : read.Files)
        *os << " " << name.toStdString() << "=" << bytes.right(8).toHex(' ').toStdString();
}

// The text and the files of a mail made with an attachment folder.
template <typename Make>
TRead Read(const QString& folder, Make make)
{
    QDir(folder).removeRecursively();
    const std::unique_ptr<TBasicMail> mail = make(folder);
    TRead read{mail->GetAllText(), FolderContents(folder)};
    QDir(folder).removeRecursively();
    return read;
}

// Expects what the test put in: the attachment's bytes saved as they were,
// or the text among the mail's text lines.
void ExpectAsPutIn(const TCase& row, const TRead& read)
{
    if (row.Wide && !row.Attachment) {
        const QStringList lines = LinesOf(row.Text);
        const qsizetype at = read.Text.indexOf(lines[0]);
        ASSERT_GE(at, 0) << read.Text.join(u'/').toStdString();
        EXPECT_EQ(read.Text.mid(at, lines.size()), lines);
        return;
    }
    // An inline binary part of a multipart mail is neither text nor a file.
    if (!row.Wide && !row.Attachment && row.Place != TPlace::Single)
        return;
    const auto file = read.Files.find(QString::fromLatin1(row.FileName()));
    ASSERT_NE(file, read.Files.end());
    EXPECT_EQ(file->second.toHex(' '), row.Content.toHex(' '));
}

// A store of the cases' mails and how to make its reader; `index` gives the
// reader's index of case i.
struct TStore {
    std::string Name;
    std::function<std::unique_ptr<TBasicMailParser>()> Reader;
    std::function<int(size_t)> Index = [](size_t i) { return int(i); };
};

// Reads case i from the store, from its .eml export and from its copy:
// the text and the files alike, and the part's bytes as the export and the
// copy hold them (an inline binary part is seen nowhere else).
void ExpectRoundTrip(TBasicMailParser& parser, int index, const TCase& row, const QString& folder)
{
    TStoredRanges kept;
    const TRead stored = Read(folder, [&](const QString& files) {
        std::unique_ptr<TBasicMail> mail = parser.CreateMail(index, files);
        kept = mail->GetStoredRanges();
        return mail;
    });
    ASSERT_FALSE(kept.empty());
    if (!row.Ambiguous)
        ExpectAsPutIn(row, stored);
    std::vector<QByteArray> parts[2];
    for (const Form form : {Form::Eml, Form::FailedMailCopy}) {
        SCOPED_TRACE(form == Form::Eml ? "the .eml export" : "the failed mail's copy");
        const QByteArray written = parser.GetExportBytes(index, kept, form);
        const TRead again = Read(folder, [&](const QString& files) {
            std::unique_ptr<TEMLMail> mail = TEMLMail::FromFileBytes(written, TMailParseOptions(), files);
            for (const TStoredRange& range : mail->GetStoredRanges())
                parts[int(form)].push_back(written.sliced(range.Begin, range.End - range.Begin));
            return mail;
        });
        EXPECT_EQ(again, stored);
        EXPECT_EQ(parts[int(form)].size(), kept.size());
        if (!row.Ambiguous) {
            const std::vector<QByteArray>& read = parts[int(form)];
            EXPECT_NE(std::find(read.begin(), read.end(), row.Content), read.end());
        }
    }
    EXPECT_EQ(parts[0], parts[1]);
}

class StoredPartRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FCases = new std::vector<TCase>(Cases()); }
    static void TearDownTestSuite() { delete FCases; }

    // Every case read from the stores, each holding the mails of `cases`.
    void Expect(const std::vector<TStore>& stores, const std::vector<size_t>& cases)
    {
        const QString folder = FDir.filePath(QStringLiteral("files"));
        for (const TStore& store : stores) {
            SCOPED_TRACE(store.Name);
            const std::unique_ptr<TBasicMailParser> parser = store.Reader();
            ASSERT_EQ(parser->GetCount(), int(cases.size()));
            for (size_t i = 0; i < cases.size(); ++i) {
                const TCase& row = (*FCases)[cases[i]];
                SCOPED_TRACE(row.Name);
                ExpectRoundTrip(*parser, store.Index(i), row, folder);
            }
        }
    }
    std::vector<size_t> All() const
    {
        std::vector<size_t> all(FCases->size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    static std::vector<TCase>* FCases;
    QTemporaryDir FDir;
};

std::vector<TCase>* StoredPartRoundTrip::FCases = nullptr;

TEST_F(StoredPartRoundTrip, EmlFiles)
{
    for (const char* end : {"\r\n", "\n"}) {
        const QString folder = FDir.filePath(QString::fromLatin1(end[0] == '\r' ? "crlf" : "lf"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (size_t i = 0; i < FCases->size(); ++i) {
            const TCase& row = (*FCases)[i];
            ASSERT_TRUE(WriteFile(folder + QStringLiteral("/%1.eml").arg(i, 5, 10, QChar(u'0')),
                                  row.Mail(end) + (row.Break ? end : "")));
        }
        // The reader lists in the folder's order: indexes by name.
        const auto parser = std::make_shared<TEMLParser>(folder, TMailParseOptions());
        std::vector<int> byName(FCases->size());
        for (int k = 0; k < parser->GetCount(); ++k)
            byName[size_t(parser->CreateMail(k, QString())->GetFileName().section(u'/', -1).left(5).toInt())] = k;
        Expect({{end[0] == '\r' ? "EML, CR LF" : "EML, LF",
                 [parser]() { return std::unique_ptr<TBasicMailParser>(new TEMLParser(parser->GetPath(), {})); },
                 [byName](size_t i) { return byName[i]; }}},
               All());
    }
}

// An mbox whose mails' lines end with `end`, its "From " lines and the
// blank line after each mail with `separator`.
QByteArray Mbox(const std::vector<TCase>& cases, const std::vector<size_t>& which, const QByteArray& end,
                const QByteArray& separator, bool lastBare = false)
{
    QByteArray store;
    for (const size_t i : which) {
        const TCase& row = cases[i];
        store += "From sender@example.jp Sat Jan  1 00:00:00 2000" + separator + row.Mail(end);
        if (row.Break)
            store += end;
        // Nothing after the last mail when it ends bare.
        if (!(lastBare && !row.Break && i == which.back()))
            store += separator;
    }
    return store;
}

const struct {
    const char* Name;
    const char* End;
    const char* Separator;
} kMboxKinds[] = {
    {"mbox, LF", "\n", "\n"},
    {"mbox, CR LF", "\r\n", "\r\n"},
    {"mbox, CR LF mails between LF separator lines", "\r\n", "\n"},
};

TEST_F(StoredPartRoundTrip, MboxFilesArchivesAndThunderbirdFolders)
{
    for (const auto& kind : kMboxKinds) {
        const QByteArray bytes = Mbox(*FCases, All(), kind.End, kind.Separator);
        const QString name = QString::fromLatin1(kind.Name).replace(u' ', u'-').replace(u',', u'-');
        const QString plain = Write(name + QStringLiteral(".mbox"), bytes);
        const QString zip = FDir.filePath(name + QStringLiteral(".zip"));
        ASSERT_TRUE(WriteLibarchive(zip, LibarchiveKind::Zip, {{"a.mbox", bytes}}));
        const QString tgz = FDir.filePath(name + QStringLiteral(".tgz"));
        ASSERT_TRUE(WriteLibarchive(tgz, LibarchiveKind::Tgz, {{"a.mbox", bytes}}));
        const QString lzh = Write(name + QStringLiteral(".lzh"), LzhArchive({LzhLevel0Member("a.mbox", bytes)}));
        const QString folder = Write(name + QStringLiteral("-Inbox"), bytes);
        const auto mbox = [](const QString& path) {
            return [path]() { return std::unique_ptr<TBasicMailParser>(new TMBOXParser(path, {})); };
        };
        const std::string prefix(kind.Name);
        Expect({{prefix, mbox(plain)},
                {prefix + ", zip", mbox(zip)},
                {prefix + ", tar.gz", mbox(tgz)},
                {prefix + ", lzh", mbox(lzh)},
                {prefix + ", Thunderbird folder",
                 [folder]() { return std::unique_ptr<TBasicMailParser>(new TThunderbirdParser(folder, {})); }}},
               All());
    }
}

// Each mail as the last of its store, with nothing after it when it ends
// bare: the line break the reader takes off is then the mail's own.
TEST_F(StoredPartRoundTrip, TheLastMailOfAnMbox)
{
    for (const auto& kind : kMboxKinds) {
        for (size_t i = 0; i < FCases->size(); ++i) {
            const QString path = Write(QStringLiteral("last.mbox"), Mbox(*FCases, {i}, kind.End, kind.Separator, true));
            Expect({{std::string(kind.Name) + ", the last mail",
                     [path]() { return std::unique_ptr<TBasicMailParser>(new TMBOXParser(path, {})); }}},
                   {i});
        }
    }
}

// Outlook Express keeps CR LF lines, in blocks of 7 bytes so that the
// part's last bytes and its break straddle blocks.
TEST_F(StoredPartRoundTrip, OutlookExpressFolders)
{
    constexpr size_t kPerFolder = 50;
    for (size_t first = 0; first < FCases->size(); first += kPerFolder) {
        std::vector<DbxGen::Message> messages;
        std::vector<size_t> which;
        for (size_t i = first; i < std::min(FCases->size(), first + kPerFolder); ++i) {
            const TCase& row = (*FCases)[i];
            messages.push_back(DbxGen::MailMessage(row.Mail("\r\n") + (row.Break ? "\r\n" : ""), 7));
            which.push_back(i);
        }
        const QString path = Write(QStringLiteral("folder.dbx"), DbxGen::Build(DbxGen::File{DbxGen::Leaf(std::move(messages))}).Bytes);
        Expect({{"Outlook Express", [path]() { return std::unique_ptr<TBasicMailParser>(new TDBXParser(path, {})); }}},
               which);
    }
}

// Where the store's lines end in CR LF, what is written of a mail that ends
// in a part kept as stored is the mail as the store holds it: the .eml
// export and the copy of an mbox message, from its first header line to its
// last line break, and the copy of an .eml file byte for byte.
TEST_F(StoredPartRoundTrip, ACrLfStoresMailIsWrittenAsHeld)
{
    std::vector<size_t> endingInPart;
    for (size_t i = 0; i < FCases->size(); ++i) {
        if ((*FCases)[i].EndsInPart() && (*FCases)[i].Break)
            endingInPart.push_back(i);
    }
    const QString mbox = Write(QStringLiteral("held.mbox"), Mbox(*FCases, endingInPart, "\r\n", "\r\n"));
    TMBOXParser parser(mbox, {});
    ASSERT_EQ(parser.GetCount(), int(endingInPart.size()));
    const QString folder = FDir.filePath(QStringLiteral("held"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int k = 0; k < parser.GetCount(); ++k) {
        const TCase& row = (*FCases)[endingInPart[size_t(k)]];
        SCOPED_TRACE(row.Name);
        const QByteArray held = row.Mail("\r\n") + "\r\n";
        const TStoredRanges kept = parser.CreateMail(k, QString())->GetStoredRanges();
        EXPECT_EQ(parser.GetExportBytes(k, kept).toHex(' '), held.toHex(' '));
        EXPECT_EQ(parser.GetExportBytes(k, kept, Form::FailedMailCopy).toHex(' '), held.toHex(' '));
        // The same mail as an .eml file of its own.
        const QString sub = folder + QStringLiteral("/%1").arg(k);
        ASSERT_TRUE(QDir().mkpath(sub));
        ASSERT_TRUE(WriteFile(sub + QStringLiteral("/m.eml"), held));
        TEMLParser eml(sub, {});
        ASSERT_EQ(eml.GetCount(), 1);
        const TStoredRanges emlKept = eml.CreateMail(0, QString())->GetStoredRanges();
        EXPECT_EQ(eml.GetExportBytes(0, emlKept, Form::FailedMailCopy).toHex(' '), held.toHex(' '));
        EXPECT_EQ(eml.GetExportBytes(0, emlKept).toHex(' '), held.toHex(' '));
    }
}

} // namespace
