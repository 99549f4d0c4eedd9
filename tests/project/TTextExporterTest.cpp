/*
 * Checks TTextExporter, which writes each mail of a source as one text file: the chosen header
 * lines, an empty line, then the body. The text is encoded as Shift_JIS for code page 932, or as
 * UTF-8 with a byte order mark for 65001. Exporter builds an exporter with the tests' defaults,
 * and ExportAll runs it over a fake store. The cases cover header selection, lost characters, file
 * naming, output and attachment folders, file times, and the failures ExportMail raises.
 */
#include "project/TTextExporter.h"

#include "TestSupport.h"
#include "platform/Exception.h"
#include "project/ExportTestSupport.h"

#include <QDir>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <memory>

using namespace ExportTest;

namespace {

// Header fields of every kind: a folded Received line, a lower-case
// "subject:" written as ISO-2022-JP encoded words (KONNICHIWA), a Cc line and
// a line without ":" (a broken continuation is kept as a line of its own).
const RawLines kMail = MailLines(
    "Received: from a\n"
    " by b\n"
    "From: a@example.com\n"
    "To: b@example.com\n"
    "Cc: c@example.com\n"
    "subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=\n"
    "Date: Sat, 01 Feb 2014 10:20:30 +0900\n"
    "\n"
    "body 1\n"
    "body 2");

// One selection of header flags and the decoded text it must produce.
struct FlagCase {
    const char* name;
    bool from, to, date, subject, other;
    QString expected;
};

class TextHeaderTest : public testing::TestWithParam<FlagCase> {};

// Sequence naming with a digit count of 1, so the first mail becomes 1.txt unless another format
// is given.
std::unique_ptr<TTextExporter> Exporter(const QString& saveDir, int nameType = 0,
                                        const QString& format = QStringLiteral("<n>.txt"))
{
    auto exporter = std::make_unique<TTextExporter>();
    exporter->SetNameType(nameType);
    exporter->SetDigit(1);
    exporter->SetFormat(format);
    exporter->SetSaveDir(saveDir);
    return exporter;
}

TEST_P(TextHeaderTest, WritesTheChosenHeaderLinesAnEmptyLineAndTheBody)
{
    const FlagCase& row = GetParam();
    // Each selection is checked in both code pages, and the decoded text must be the same in both.
    for (quint16 codePage : {quint16(932), quint16(65001)}) {
        SCOPED_TRACE(codePage);
        TScratchFolder out;
        TFakeMailSource source("/stores/Inbox.mbx", {kMail});
        auto exporter = Exporter(out.Path());
        exporter->SetHeaderFrom(row.from);
        exporter->SetHeaderTo(row.to);
        exporter->SetHeaderDate(row.date);
        exporter->SetHeaderSubject(row.subject);
        exporter->SetHeaderOther(row.other);
        exporter->SetCodePage(codePage);
        ExportAll(*exporter, source);

        QByteArray bytes = ReadFile(out / "1.txt");
        const QByteArray mark("\xEF\xBB\xBF");
        // The mark only for UTF-8.
        ASSERT_EQ(bytes.startsWith(mark), codePage == 65001);
        QStringDecoder decoder(codePage == 65001 ? "UTF-8" : "windows-31j");
        // The mark is stripped before decoding UTF-8. Decoding without error shows the bytes are
        // valid in the chosen encoding.
        const QString text = decoder.decode(codePage == 65001 ? bytes.mid(mark.size()) : bytes);
        EXPECT_FALSE(decoder.hasError());
        EXPECT_EQ(Units(text), Units(row.expected));
    }
}

// Output lines end in CRLF, and the body keeps no trailing line break.
const QString kBody = QStringLiteral("body 1\r\nbody 2");
const QString kSubjectLine = Text(u"Subject: こんにちは\r\n");

// Header lines keep the order they have in the mail, not the order of the flags, so in the all
// case Cc comes before Subject. The folded Received line is joined into one line, and Subject
// comes out with its capital S.
INSTANTIATE_TEST_SUITE_P(
    Flags, TextHeaderTest,
    testing::Values(
        FlagCase{"none_gives_the_body_alone", false, false, false, false, false, kBody},
        FlagCase{"subject_decoded_from_a_lower_case_name", false, false, false, true, false,
                 kSubjectLine + "\r\n" + kBody},
        FlagCase{"from_to_date", true, true, true, false, false,
                 "From: a@example.com\r\nTo: b@example.com\r\nDate: Sat, 01 Feb 2014 10:20:30 +0900\r\n\r\n"
                     + kBody},
        FlagCase{"other_takes_received_folded_and_cc", false, false, false, false, true,
                 "Received: from a by b\r\nCc: c@example.com\r\n\r\n" + kBody},
        FlagCase{"all", true, true, true, true, true,
                 "Received: from a by b\r\nFrom: a@example.com\r\nTo: b@example.com\r\nCc: c@example.com\r\n"
                     + kSubjectLine + "Date: Sat, 01 Feb 2014 10:20:30 +0900\r\n\r\n" + kBody}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// Only From is selected. The first mail's empty body leaves its header line and the empty line.
// The other two mails' ISO-2022-JP bodies become Shift_JIS bytes after an empty line that stands
// for their unselected headers.
TEST(TTextExporter, ShiftJisBytesAndAnEmptyBody)
{
    TScratchFolder out;
    // KONNICHIWA in Shift_JIS: 82 B1 82 F1 82 C9 82 BF 82 CD. The wave dash
    // (JIS 2141), the minus sign (215D) and a circled one (2D21) come back
    // as Shift_JIS 81 60, 81 7C and 87 40, not as "?".
    TFakeMailSource source("/stores/Inbox.mbx",
                           {MailLines("From: a@example.com\nSubject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=\n\n"),
                            MailLines("Subject: s\n\n\x1b$B$3$s$K$A$O\x1b(B"),
                            MailLines("Subject: s\n\n\x1b$B!A!]-!\x1b(B")});
    auto exporter = Exporter(out.Path());
    exporter->SetHeaderFrom(true);
    ExportAll(*exporter, source);
    EXPECT_EQ(FolderTree(out.Path()),
              (TFiles{{"1.txt", "From: a@example.com\r\n\r\n"},
                      {"2.txt", "\r\n\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD"},
                      {"3.txt", "\r\n\x81\x60\x81\x7C\x87\x40"}}));
}

// Characters Shift_JIS cannot hold are written as "?", as before, and the
// mail says so; in UTF-8 nothing is lost.
TEST(TTextExporter, TellsEachMailWhoseTextLostCharacters)
{
    // Mail 1 holds Japanese text Shift_JIS can hold. Mail 2 has a UTF-8 body character it cannot
    // hold, and mail 3 an encoded subject it cannot hold.
    TFakeMailSource source("/stores/Inbox.mbx",
                           {MailLines("Subject: s\n\n\x1b$B$3$s$K$A$O\x1b(B"),
                            MailLines("Subject: s\nContent-Type: text/plain; charset=UTF-8\n\ncaf\xC3\xA9"),
                            MailLines("Subject: =?UTF-8?B?8J+YgA==?=\n\nbody")});
    for (const quint16 codePage : {quint16(932), quint16(65001)}) {
        SCOPED_TRACE(codePage);
        TScratchFolder out;
        auto exporter = Exporter(out.Path());
        exporter->SetHeaderSubject(true);
        exporter->SetCodePage(codePage);
        std::vector<bool> lost;
        for (int i = 0; i < source.GetCount(); ++i) {
            exporter->ExportMail(&source, i);
            // LastMailLostCharacters only speaks of the most recent ExportMail, so it is read
            // after each one.
            lost.push_back(exporter->LastMailLostCharacters());
        }
        exporter->FinishExport();
        EXPECT_EQ(lost, (std::vector<bool>{false, codePage == 932, codePage == 932}));
        if (codePage == 932) {
            EXPECT_EQ(ReadFile(out / "2.txt"), "Subject: s\r\n\r\ncaf?");
            // Each character that cannot be held becomes a single "?", in the header as well as in
            // the body.
            EXPECT_EQ(ReadFile(out / "3.txt"), "Subject: ?\r\n\r\nbody");
        }
    }
}

// ---------------------------------------------------------------------------
// Names, folders, times
// ---------------------------------------------------------------------------

TEST(TTextExporter, NamesFilesByTheNamingType)
{
    const RawLines abc = MailLines("Subject: abc\n\nx");
    const struct {
        const char* name;
        int nameType;
        QString format;
        TFiles expected;
    } rows[] = {
        {"sequence", 0, "<n>.txt", {{"1.txt", "x"}, {"2.txt", "x"}, {"3.txt", "x"}}},
        {"subject", 1, "", {{"abc.txt", "x"}, {"abc(1).txt", "x"}, {"abc(2).txt", "x"}}},
        {"pattern naming a sub-folder", 0, "<n>/<n>.txt",
         {{"1", "<dir>"}, {"1/1.txt", "x"}, {"2", "<dir>"}, {"2/2.txt", "x"}, {"3", "<dir>"}, {"3/3.txt", "x"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TScratchFolder out;
        TFakeMailSource source("/stores/Inbox.mbx", {abc, abc, abc});
        ExportAll(*Exporter(out.Path(), row.nameType, row.format), source);
        EXPECT_EQ(FolderTree(out.Path()), row.expected);
    }
}

TEST(TTextExporter, APatternLeadingOutOfTheOutputFolderMakesNoFolderThere)
{
    TScratchFolder root;
    TFakeMailSource source("/stores/Inbox.mbx", {MailLines("Subject: s\n\nx")});
    // The pattern climbs out of the output folder. ExportMail must throw before creating anything,
    // so not even out appears under root.
    auto exporter = Exporter(root / "out", 0, "../escape/<n>.txt");
    EXPECT_THROW(exporter->ExportMail(&source, 0), Exception);
    EXPECT_TRUE(FolderTree(root.Path()).empty());
}

TEST(TTextExporter, MakeDirAndAttachments)
{
    TScratchFolder root;
    ASSERT_TRUE(WriteFile(root / "Inbox.mbx", ""));
    TFakeMailSource source(root / "Inbox.mbx",
                           {MailLines("Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                                      "Content-Type: text/plain\n\nbody\n--b\n"
                                      "Content-Disposition: attachment; filename=\"a.bin\"\n"
                                      "Content-Transfer-Encoding: base64\n\naGVsbG8=\n--b--")});
    auto exporter = Exporter(root / "out");
    exporter->SetMakeDir(true);
    // With MakeDir the text goes into a folder named after the store file without its extension.
    // The attachment is decoded from base64 into its own folder, and the text keeps only the plain
    // part of the body.
    exporter->SetAttachedFileDir(root / "att");
    ExportAll(*exporter, source);
    EXPECT_EQ(FolderTree(root.Path()), (TFiles{{"Inbox.mbx", ""},
                                              {"att", "<dir>"},
                                              {"att/a.bin", "hello"},
                                              {"out", "<dir>"},
                                              {"out/Inbox", "<dir>"},
                                              {"out/Inbox/1.txt", "body"}}));

    // Without an output folder only the attachments are saved.
    TScratchFolder second;
    // An empty save folder writes no text files, yet attachments are still saved.
    auto attachmentsOnly = Exporter(QString());
    attachmentsOnly->SetAttachedFileDir(second / "att");
    ExportAll(*attachmentsOnly, source);
    EXPECT_EQ(FolderTree(second.Path()), (TFiles{{"att", "<dir>"}, {"att/a.bin", "hello"}}));
}

TEST(TTextExporter, SetsFileTimesToTheMailDateWhenAsked)
{
    ExpectFileTimesOfTheMailDate(
        [](const QString& folder, bool timeStamp) {
            // The factory turns the time stamp option on or off as the shared check asks, and
            // returns the exporter as its base type.
            auto exporter = Exporter(folder);
            exporter->SetTimeStamp(timeStamp);
            return std::unique_ptr<TBasicExpoter>(std::move(exporter));
        },
        QStringLiteral("1.txt"));
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

TEST(TTextExporter, AFullDiskKeepsTheOldFileAndLeavesNoHalfFile)
{
    TScratchFolder out;
    // An old 1.txt exists so the test can see it survive the failed write unchanged.
    ASSERT_TRUE(WriteFile(out / "1.txt", "old"));
    TFakeMailSource source("/stores/Inbox.mbx", {MailLines("Subject: s\n\n" + QByteArray(500, 'x'))});
    auto exporter = Exporter(out.Path());
    {
        // While this limit is in scope the 500-byte body cannot be written in full. The error must
        // name the target file, and neither a half file nor a lost old file may remain.
        TFileSizeLimit limit(100);
        try {
            exporter->ExportMail(&source, 0);
            ADD_FAILURE() << "reported as written";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(out / "1.txt")) << S(e.Message());
        }
    }
    EXPECT_EQ(FolderTree(out.Path()), (TFiles{{"1.txt", "old"}}));
}

TEST(TTextExporter, AFileThatCannotBeCreatedIsRaised)
{
    TScratchFolder root;
    // root/plain is an ordinary file, so no folder can be made under it and creating 1.txt fails.
    // The message starts with the creation failure text followed by the full path, and nothing new
    // appears.
    ASSERT_TRUE(WriteFile(root / "plain", "plain"));
    TFakeMailSource source("/stores/Inbox.mbx", {MailLines("Subject: s\n\nx")});
    auto exporter = Exporter(root / "plain/out");
    try {
        exporter->ExportMail(&source, 0);
        ADD_FAILURE() << "reported as written";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ファイルの作成に失敗しました。\n") + root / "plain/out/1.txt"))
            << S(e.Message());
    }
    EXPECT_EQ(FolderTree(root.Path()), (TFiles{{"plain", "plain"}}));
}

TEST(TTextExporter, OnlyTheProgramsExceptionLeavesExportMail)
{
    TScratchFolder out;
    // A store whose reading throws; its Exception must leave ExportMail with the store's own
    // message unchanged.
    TBrokenMailSource source;
    auto exporter = Exporter(out.Path());
    try {
        exporter->ExportMail(&source, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(S(e.Message()), "broken store");
    }
}

} // namespace
