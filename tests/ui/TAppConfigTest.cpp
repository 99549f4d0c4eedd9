/*
 * Tests TAppConfig: adding to and reading the recent project and target lists, where the settings
 * file lives, and a full save and load round trip. It also covers the file's encoding and dropped
 * sections, values kept or zeroed on a missing or bad file, the size setters' rule, Clear, and
 * refusal of a FIFO or an oversized file. Each test that touches files opens a TUiTestScope, whose
 * ConfigHome the settings path lies under. Table-driven tests run each row under SCOPED_TRACE so a
 * failing row is named.
 */
#include "ui/TAppConfig.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Both ends are inclusive: Numbered("/p", 1, 3) gives /p1, /p2, /p3.
QStringList Numbered(const QString& prefix, int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << prefix + QString::number(i);
    return list;
}

// One AddToRecentList case: the list before, the path added, the limit, and the list expected
// after.
struct RecentRow {
    const char* Name;
    QStringList Start;
    QString Added;
    int Limit;
    QStringList Expected;
};

// The rows pin the rule: the added path goes to the head, the first entry equal to it ignoring
// case is removed, and the list is cut to Limit. For example, adding /p3 to /p1../p15 with limit
// 10 removes the old /p3 and leaves /p3, /p1, /p2, /p4../p10.
const RecentRow RecentRows[] = {
    {"added at the head", {QStringLiteral("/b")}, QStringLiteral("/a"), 10,
     {QStringLiteral("/a"), QStringLiteral("/b")}},
    {"an entry differing only in case is replaced by the new spelling",
     {QStringLiteral("/x"), QStringLiteral("/Mail/A.qvn"), QStringLiteral("/y")}, QStringLiteral("/mail/a.QVN"), 10,
     {QStringLiteral("/mail/a.QVN"), QStringLiteral("/x"), QStringLiteral("/y")}},
    {"re-adding the head keeps one entry", {QStringLiteral("/a"), QStringLiteral("/b")}, QStringLiteral("/a"), 10,
     {QStringLiteral("/a"), QStringLiteral("/b")}},
    {"the eleventh project pushes the oldest out", Numbered(QStringLiteral("/p"), 1, 10), QStringLiteral("/new"),
     10, QStringList{QStringLiteral("/new")} + Numbered(QStringLiteral("/p"), 1, 9)},
    {"the twenty-first target pushes the oldest out", Numbered(QStringLiteral("/t"), 1, 20),
     QStringLiteral("/new"), 20, QStringList{QStringLiteral("/new")} + Numbered(QStringLiteral("/t"), 1, 19)},
    {"a hand-edited list of 15 is cut to 10 at the next addition", Numbered(QStringLiteral("/p"), 1, 15),
     QStringLiteral("/p3"), 10,
     QStringList{QStringLiteral("/p3"), QStringLiteral("/p1"), QStringLiteral("/p2")} + Numbered(QStringLiteral("/p"), 4, 10)},
    {"only the first of equal entries is removed", {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b")},
     QStringLiteral("/B"), 10, {QStringLiteral("/B"), QStringLiteral("/a"), QStringLiteral("/b")}},
};

// One ReadRecentList case: the INI lines to load and the list expected from the HISTORY section.
struct ListSectionRow {
    const char* Name;
    QStringList Lines;
    QStringList Expected;
};

// Count bounds the positions read, but only keys that exist are read, in numeric order. Keys must
// be plain decimal numbers, and Count may be written in the $ hex form: Count=$2 reads positions 0
// and 1.
const ListSectionRow ListRows[] = {
    {"a gap closes up", {QStringLiteral("[HISTORY]"), QStringLiteral("Count=3"), QStringLiteral("0=/a"), QStringLiteral("2=/c")},
     {QStringLiteral("/a"), QStringLiteral("/c")}},
    {"numeric order, not file order",
     {QStringLiteral("[HISTORY]"), QStringLiteral("Count=11"), QStringLiteral("10=/k"), QStringLiteral("2=/c"), QStringLiteral("0=/a")},
     {QStringLiteral("/a"), QStringLiteral("/c"), QStringLiteral("/k")}},
    {"keys at or beyond Count are not read",
     {QStringLiteral("[HISTORY]"), QStringLiteral("Count=1"), QStringLiteral("0=/a"), QStringLiteral("1=/b")},
     {QStringLiteral("/a")}},
    {"no Count reads nothing", {QStringLiteral("[HISTORY]"), QStringLiteral("0=/a")}, {}},
    {"a negative Count reads nothing", {QStringLiteral("[HISTORY]"), QStringLiteral("Count=-5"), QStringLiteral("0=/a")}, {}},
    {"a non-numeric Count reads nothing", {QStringLiteral("[HISTORY]"), QStringLiteral("Count=x"), QStringLiteral("0=/a")}, {}},
    {"a hexadecimal Count", {QStringLiteral("[HISTORY]"), QStringLiteral("Count=$2"), QStringLiteral("0=/a"), QStringLiteral("1=/b")},
     {QStringLiteral("/a"), QStringLiteral("/b")}},
    {"a damaged huge Count costs only the keys present",
     {QStringLiteral("[HISTORY]"), QStringLiteral("Count=2147483647"), QStringLiteral("0=/a"), QStringLiteral("7=/h")},
     {QStringLiteral("/a"), QStringLiteral("/h")}},
    {"keys that are not plain positions are ignored",
     {QStringLiteral("[HISTORY]"), QStringLiteral("Count=3"), QStringLiteral("01=/x"), QStringLiteral("+1=/y"), QStringLiteral("a=/z"),
      QStringLiteral("1=/b")},
     {QStringLiteral("/b")}},
    {"empty values and duplicates stay",
     {QStringLiteral("[HISTORY]"), QStringLiteral("Count=3"), QStringLiteral("0="), QStringLiteral("1=/a"), QStringLiteral("2=/a")},
     {QString(), QStringLiteral("/a"), QStringLiteral("/a")}},
    {"no section", {QStringLiteral("[OTHER]"), QStringLiteral("Count=1"), QStringLiteral("0=/a")}, {}},
};

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    // An absent or unreadable file reads as empty bytes, so a check against it fails instead of
    // throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    // Makes the parent folders first, so a path under a folder not yet made can be written.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // Truncate keeps longer earlier contents from surviving past the new bytes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(TAppConfig, AddToRecentListMovesToTheHeadAndKeepsTheLimit)
{
    for (const RecentRow& row : RecentRows) {
        SCOPED_TRACE(row.Name);
        QStringList list = row.Start;
        TAppConfig::AddToRecentList(list, row.Added, row.Limit);
        EXPECT_EQ(list, row.Expected);
    }
}

TEST(TAppConfig, ReadRecentListReadsOnlyThePositionsPresent)
{
    TUiTestScope scope;
    const QString fileName = scope.ConfigHome() + QStringLiteral("/list.ini");
    for (const ListSectionRow& row : ListRows) {
        SCOPED_TRACE(row.Name);
        // A new TMemIniFile is made for each row, and SetStrings loads that row's lines into it,
        // so nothing carries over from an earlier row.
        TMemIniFile ini(fileName);
        ini.SetStrings(row.Lines);
        EXPECT_EQ(TAppConfig::ReadRecentList(ini, QStringLiteral("HISTORY")), row.Expected);
    }
}

TEST(TAppConfig, SettingsFileLivesInTheLocalApplicationDataFolder)
{
    TUiTestScope scope;
    EXPECT_EQ(TAppConfig::GetSettingsFileName(),
              scope.ConfigHome() + QStringLiteral("/Pellisand/Quorvane/quorvane.ini"));
}

TEST(TAppConfig, RoundTripOfEveryFieldAndBothListsAtTheirLimits)
{
    TUiTestScope scope;
    TAppConfig saved;
    saved.SetStartupResizeWindow(true);
    saved.SetStartupWindowTop(12);
    saved.SetStartupWindowLeft(-3);
    saved.SetStartupWindowWidth(800);
    saved.SetStartupWindowHeight(600);
    saved.SetStartupLoadLastFile(true);
    saved.SetInTasktray(true);
    // Twelve and twenty-five additions exceed the limits of 10 and 20, so the saved lists hold
    // only the newest 10 and 20.
    for (int i = 1; i <= 12; ++i)
        saved.AddHistory(QStringLiteral("/projects/p%1.qvn").arg(i));
    for (int i = 1; i <= 25; ++i)
        saved.AddTargetHistory(QStringLiteral("/mail/t%1").arg(i));
    ASSERT_EQ(saved.GetHistory().size(), 10);
    ASSERT_EQ(saved.GetTargetHistory().size(), 20);
    saved.SaveSettings();

    TAppConfig loaded;
    loaded.LoadSettings();
    EXPECT_TRUE(loaded.GetStartupResizeWindow());
    EXPECT_EQ(loaded.GetStartupWindowTop(), 12);
    EXPECT_EQ(loaded.GetStartupWindowLeft(), -3);
    EXPECT_EQ(loaded.GetStartupWindowWidth(), 800);
    EXPECT_EQ(loaded.GetStartupWindowHeight(), 600);
    EXPECT_TRUE(loaded.GetStartupLoadLastFile());
    EXPECT_TRUE(loaded.GetInTasktray());
    EXPECT_EQ(loaded.GetHistory(), saved.GetHistory());
    EXPECT_EQ(loaded.GetTargetHistory(), saved.GetTargetHistory());
    // Newest first: p12 heads the history, and targets t25 down to t6 are kept, so t6 is last.
    EXPECT_EQ(loaded.GetHistory().first(), QStringLiteral("/projects/p12.qvn"));
    EXPECT_EQ(loaded.GetTargetHistory().last(), QStringLiteral("/mail/t6"));

    const QByteArray text = ReadAll(TAppConfig::GetSettingsFileName());
    // The exact start pins section order, key order, CR LF line ends and the blank line between
    // sections; booleans are written as 1.
    EXPECT_TRUE(text.startsWith("[STARTUP]\r\nStartupResizeWindow=1\r\nStartupWindowTop=12\r\n"
                                "StartupWindowLeft=-3\r\nStartupWindowWidth=800\r\n"
                                "StartupWindowHeight=600\r\nStartupLoadLastFile=1\r\n\r\n"
                                "[WINDOW]\r\nInTasktray=1\r\n\r\n[HISTORY]\r\nCount=10\r\n"
                                "0=/projects/p12.qvn\r\n"))
        << text.left(300).toStdString();
    // The target list follows after a blank line, with its own Count of 20 and the newest entry at
    // position 0.
    EXPECT_TRUE(text.contains("\r\n\r\n[TARGET_HISTORY]\r\nCount=20\r\n0=/mail/t25\r\n"));
}

TEST(TAppConfig, WritingDropsUnknownSectionsAndKeepsTheFileEncoding)
{
    struct Row {
        const char* Name;
        QByteArray Before;        // existing file, or empty for none
        QString HistoryPath;
        QByteArray ExpectedStart;  // the first bytes written
        QByteArray ExpectedPath;   // the path's bytes in the file
    } const rows[] = {
        {"a new file with Japanese is CP932 without a byte-order mark", QByteArray(),
         QStringLiteral("/home/u/\u30C6\u30B9\u30C8.qvn"), QByteArray("[STARTUP]\r\n"),
         QByteArray("/home/u/\x83\x65\x83\x58\x83\x67.qvn")},
        {"a new file with a character CP932 lacks becomes UTF-8 with a mark", QByteArray(),
         QStringLiteral("/home/u/\uD55C.qvn"), QByteArray("\xEF\xBB\xBF[STARTUP]\r\n"),
         QByteArray("/home/u/\xED\x95\x9C.qvn")},
        {"an old CP932 file gets a mark once it needs UTF-8",
         QByteArray("[HISTORY]\r\nCount=1\r\n0=/a\r\n\r\n"), QStringLiteral("/home/u/\uD55C.qvn"),
         QByteArray("\xEF\xBB\xBF[STARTUP]\r\n"), QByteArray("/home/u/\xED\x95\x9C.qvn")},
        {"a UTF-8 file stays UTF-8", QByteArray("\xEF\xBB\xBF[HISTORY]\r\nCount=0\r\n\r\n"),
         QStringLiteral("/home/u/\u30C6\u30B9\u30C8.qvn"), QByteArray("\xEF\xBB\xBF[STARTUP]\r\n"),
         QByteArray("/home/u/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.qvn")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TUiTestScope scope;
        const QString fileName = TAppConfig::GetSettingsFileName();
        // A hand-made section is appended to each existing file so the test can check that saving
        // drops sections the class does not write.
        if (!row.Before.isEmpty())
            WriteAll(fileName, row.Before + "[HANDMADE]\r\nx=1\r\n\r\n");
        TAppConfig config;
        config.LoadSettings();
        config.AddHistory(row.HistoryPath);
        config.SaveSettings();
        const QByteArray text = ReadAll(fileName);
        // The expected start shows the encoding. A UTF-8 byte-order mark appears only when the
        // path has a character CP932 lacks, or when the earlier file already had the mark.
        EXPECT_TRUE(text.startsWith(row.ExpectedStart)) << text.left(20).toHex().toStdString();
        EXPECT_TRUE(text.contains(row.ExpectedPath));
        EXPECT_FALSE(text.contains("HANDMADE"));
        TAppConfig again;
        again.LoadSettings();
        // Loading again must give back the same path, so the encoding written is also read back
        // correctly.
        EXPECT_EQ(again.GetHistory().first(), row.HistoryPath);
    }
}

TEST(TAppConfig, LoadingWithoutAFileKeepsTheValuesAndBadNumbersReadAsZero)
{
    TUiTestScope scope;
    TAppConfig config;
    config.SetStartupWindowTop(55);
    config.AddHistory(QStringLiteral("/kept"));
    // Without a settings file, LoadSettings leaves the values set earlier in place.
    config.LoadSettings();
    EXPECT_EQ(config.GetStartupWindowTop(), 55);
    EXPECT_EQ(config.GetHistory(), QStringList{QStringLiteral("/kept")});

    // Bad numbers: abc reads as 0, 2 for a boolean reads as true, and 0x20 reads as 32.
    WriteAll(TAppConfig::GetSettingsFileName(),
             "[STARTUP]\r\nStartupWindowTop=abc\r\nStartupResizeWindow=2\r\n"
             "StartupWindowWidth=0x20\r\n");
    config.LoadSettings();
    EXPECT_EQ(config.GetStartupWindowTop(), 0);
    EXPECT_TRUE(config.GetStartupResizeWindow());
    // Read as stored, without the setters' rule.
    EXPECT_EQ(config.GetStartupWindowWidth(), 32);
    // History is empty after loading a file with no HISTORY section, so a load that finds a file
    // replaces the lists too.
    EXPECT_TRUE(config.GetHistory().isEmpty());
}

TEST(TAppConfig, SizeSettersKeepOnlySizesAbove100)
{
    const struct {
        int Stored;
        int Set;
        int Expected;
    } rows[] = {{640, 100, 640}, {640, 101, 101}, {640, 0, 640}, {640, -5, 640}, {640, 1280, 1280}};
    for (const auto& row : rows) {
        TAppConfig config;
        // Setting a valid 640 first gives each row a known stored value to keep or replace.
        config.SetStartupWindowWidth(row.Stored);
        config.SetStartupWindowHeight(row.Stored);
        config.SetStartupWindowWidth(row.Set);
        config.SetStartupWindowHeight(row.Set);
        EXPECT_EQ(config.GetStartupWindowWidth(), row.Expected) << row.Set;
        EXPECT_EQ(config.GetStartupWindowHeight(), row.Expected) << row.Set;
    }
}

TEST(TAppConfig, ClearResetsEveryField)
{
    TAppConfig config;
    config.SetStartupResizeWindow(true);
    config.SetStartupWindowTop(1);
    config.SetStartupWindowLeft(1);
    config.SetStartupWindowWidth(500);
    config.SetStartupWindowHeight(500);
    config.SetStartupLoadLastFile(true);
    config.SetInTasktray(true);
    config.AddHistory(QStringLiteral("/a"));
    config.AddTargetHistory(QStringLiteral("/b"));
    config.Clear();
    EXPECT_FALSE(config.GetStartupResizeWindow());
    EXPECT_EQ(config.GetStartupWindowTop(), 0);
    EXPECT_EQ(config.GetStartupWindowLeft(), 0);
    // Clear sets the sizes to 0, below what the setters accept.
    EXPECT_EQ(config.GetStartupWindowWidth(), 0);
    EXPECT_EQ(config.GetStartupWindowHeight(), 0);
    EXPECT_FALSE(config.GetStartupLoadLastFile());
    EXPECT_FALSE(config.GetInTasktray());
    EXPECT_TRUE(config.GetHistory().isEmpty());
    EXPECT_TRUE(config.GetTargetHistory().isEmpty());
}

// A settings file that is a FIFO (it would block the program as it closes)
// or far too large (millions of keys) is refused with a message, on reading
// and on writing, and the file is left as it was.
TEST(TAppConfig, SettingsFileThatIsNoFileOrTooLargeIsRefused)
{
    struct Row {
        const char* Name;
        std::function<void(const QString&)> Make;
        const char16_t* Says;
    };
    // Each row makes the bad file at the settings path; Says is a fragment the error message must
    // contain.
    const Row rows[] = {
        {"a FIFO",
         [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         u"は通常のファイルではありません。"},
        {"larger than the limit",
         [](const QString& path) {
             // The header plus MaxSettingsFileSize filler bytes exceeds the limit by the header's
             // 11 bytes.
             WriteAll(path, "[STARTUP]\r\n" + QByteArray(TAppConfig::MaxSettingsFileSize, ';'));
         },
         u"は大きすぎます"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TUiTestScope scope;
        const QString path = TAppConfig::GetSettingsFileName();
        // The folder must exist before mkfifo or the write can make the file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        row.Make(path);
        const QFileInfo before(path);
        TAppConfig config;
        // One config tries reading first and then writing; each must throw an Exception naming the
        // path and the reason.
        for (int writing = 0; writing < 2; ++writing) {
            try {
                if (writing)
                    config.SaveSettings();
                else
                    config.LoadSettings();
                // Reached only when the call returned without throwing.
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(path)) << e.what();
                EXPECT_TRUE(e.Message().contains(Text(row.Says))) << e.what();
            }
        }
        // The same kind and size afterwards show that neither attempt replaced or truncated the
        // file.
        const QFileInfo after(path);
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.size(), before.size());
    }
}
