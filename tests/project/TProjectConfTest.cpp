/*
 * Checks TProjectConf, the project settings kept in an INI file with TARGET, KEYWORD, EXPORT and
 * AUTOEXEC sections. The keyRows table gives, for every key, a setter and a getter rendered as
 * text. It also gives the value expected in a new project, when the file lacks the key, as written
 * in the file, and after a reload. SaveToFile and LoadFromFile repeat the save and open commands'
 * order of calls. FixedNow pins the clock so that default end dates stay stable. Further tables
 * check clamping of loaded values, targets following SIZE, refusals by Exception, the file
 * encodings chosen, and copies that do not share state.
 */
#include "project/TProjectConf.h"

#include "TestSupport.h"
#include "platform/Exception.h"
#include "platform/TMemIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The injected clock: 2014-11-23 13:45, so "today" is 2014/11/23 at midnight.
TDateTime FixedNow()
{
    // Adds the day value and the time-of-day value into the single number that TDateTime holds.
    return TDateTime(TDateTime::EncodeDate(2014, 11, 23).Value() + TDateTime::EncodeTime(13, 45, 0, 0).Value());
}

QString Day(TDateTime value)
{
    // Shows minutes as well as the day, so a test can see that a time of day was dropped. For
    // example, a start date set at 09:05 loads back as "2013/02/03 00:00".
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), value);
}

QString Bool(bool value)
{
    // Writes bools as the same "1" or "0" text the file holds, so the Written and Loaded columns
    // of a bool row read alike.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString TestData(const char* relative)
{
    // Golden files are looked up under the folder named by the QV_TEST_DATA environment variable.
    return QDir(qEnvironmentVariable("QV_TEST_DATA")).filePath(QString::fromUtf8(relative));
}

// Saves the project into a fresh file as the save command does: open, empty,
// save, write.
void SaveToFile(const TProjectConf& project, const QString& path)
{
    std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
    // Empties the content read from the old file before SaveProject fills it. The old file's
    // encoding still survives, as the UTF-16LE row in TextOutsideCp932IsWrittenAsUtf8 shows.
    ini->Clear();
    project.SaveProject(*ini);
    // SaveProject only fills the in-memory INI; the file on disk changes here.
    ini->UpdateFile();
}

// Opens a project file as the open command does: clear, then load.
void LoadFromFile(TProjectConf& project, const QString& path)
{
    std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(path);
    project.ClearProject();
    // LoadProject works on the INI already opened, so a refusal by OpenProjectIni happens before
    // the project is cleared.
    project.LoadProject(*ini);
}

std::unique_ptr<TMemIniFile> IniOf(const QString& path, const QStringList& lines)
{
    // The content is exactly the given lines. The path still matters, because error messages quote
    // it, as DamagedTargetCountIsRefused checks.
    auto ini = std::make_unique<TMemIniFile>(path);
    ini->SetStrings(lines);
    return ini;
}

// One row per key of the project file: how to give it a value that differs
// from both defaults, how to read it back, and what each stage must show.
struct KeyRow {
    // Section and key as they appear in the saved file. ValuesTheFileCannotHold... no;
    // ValuesFromTheFileAreReadAsTheSettersSay matches Key against its own rows without regard to
    // case.
    const char* Section;
    const char* Key;
    // Must move the value away from both defaults, so that the value coming back proves the key
    // was really written and read.
    void (*Set)(TProjectConf&);
    // Renders the value as text: ints through QString::number, bools through Bool, dates through
    // Day.
    QString (*Get)(const TProjectConf&);
    QString ClearDefault;  // a new project
    QString ReadDefault;   // a file without the key
    QString Written;       // the value text in the file after Set
    QString Loaded;        // Get after saving and loading again
};

// The date rows show the storage rules. The start date defaults to the zero day 1899/12/30, while
// the end date defaults to today from FixedNow, 2014/11/23 at midnight. Both are written as a bare
// y/m/d and load at midnight. EmlDigit and TextDigit are 1 in a new project but 0 when the file
// lacks the key.
const KeyRow keyRows[] = {
    {"KEYWORD", "KEYWORD", [](TProjectConf& p) { p.SetKeyword(Text(u"\u691C\u7D22 'a b'")); },
     [](const TProjectConf& p) { return p.GetKeyword(); }, "", "", Text(u"\u691C\u7D22 'a b'"), Text(u"\u691C\u7D22 'a b'")},
    {"KEYWORD", "ANYWORD", [](TProjectConf& p) { p.SetAnyWord("x y"); },
     [](const TProjectConf& p) { return p.GetAnyWord(); }, "", "", "x y", "x y"},
    {"KEYWORD", "NOWORD", [](TProjectConf& p) { p.SetNoWord("spam"); },
     [](const TProjectConf& p) { return p.GetNoWord(); }, "", "", "spam", "spam"},
    {"KEYWORD", "PLACE", [](TProjectConf& p) { p.SetPlace(5); },
     [](const TProjectConf& p) { return QString::number(p.GetPlace()); }, "0", "0", "5", "5"},
    {"KEYWORD", "START_DATE_ENABLED", [](TProjectConf& p) { p.SetStartDateEnabled(true); },
     [](const TProjectConf& p) { return Bool(p.GetStartDateEnabled()); }, "0", "0", "1", "1"},
    {"KEYWORD", "START_DATE",
     [](TProjectConf& p) {
         // Includes 09:05 on purpose: Written holds only "2013/02/03", so the time of day is not
         // kept.
         p.SetStartDate(TDateTime(TDateTime::EncodeDate(2013, 2, 3).Value()
                                  + TDateTime::EncodeTime(9, 5, 0, 0).Value()));
     },
     [](const TProjectConf& p) { return Day(p.GetStartDate()); }, "1899/12/30 00:00", "1899/12/30 00:00",
     "2013/02/03", "2013/02/03 00:00"},
    {"KEYWORD", "END_DATE_ENABLED", [](TProjectConf& p) { p.SetEndDateEnabled(true); },
     [](const TProjectConf& p) { return Bool(p.GetEndDateEnabled()); }, "0", "0", "1", "1"},
    {"KEYWORD", "END_DATE",
     [](TProjectConf& p) {
         // Even 23:59:59.999 saves as 2015/12/31, so the time is cut off rather than rounded up
         // into the next day.
         p.SetEndDate(TDateTime(TDateTime::EncodeDate(2015, 12, 31).Value()
                                + TDateTime::EncodeTime(23, 59, 59, 999).Value()));
     },
     [](const TProjectConf& p) { return Day(p.GetEndDate()); }, "2014/11/23 00:00", "2014/11/23 00:00",
     "2015/12/31", "2015/12/31 00:00"},
    {"EXPORT", "FileType", [](TProjectConf& p) { p.SetFileType(4); },
     [](const TProjectConf& p) { return QString::number(p.GetFileType()); }, "0", "0", "4", "4"},
    {"EXPORT", "EmlNameType", [](TProjectConf& p) { p.SetEmlNameType(2); },
     [](const TProjectConf& p) { return QString::number(p.GetEmlNameType()); }, "0", "0", "2", "2"},
    {"EXPORT", "EmlFormat", [](TProjectConf& p) { p.SetEmlFormat("mail_<n>_<s>.eml"); },
     [](const TProjectConf& p) { return p.GetEmlFormat(); }, "<n>.eml", "<n>.eml", "mail_<n>_<s>.eml", "mail_<n>_<s>.eml"},
    {"EXPORT", "EmlDigit", [](TProjectConf& p) { p.SetEmlDigit(5); },
     [](const TProjectConf& p) { return QString::number(p.GetEmlDigit()); }, "1", "0", "5", "5"},
    {"EXPORT", "EmlSaveDir", [](TProjectConf& p) { p.SetEmlSaveDir("/out/eml"); },
     [](const TProjectConf& p) { return p.GetEmlSaveDir(); }, "", "", "/out/eml", "/out/eml"},
    {"EXPORT", "EmlMakeDir", [](TProjectConf& p) { p.SetEmlMakeDir(true); },
     [](const TProjectConf& p) { return Bool(p.GetEmlMakeDir()); }, "0", "0", "1", "1"},
    {"EXPORT", "EmlTimeStamp", [](TProjectConf& p) { p.SetEmlTimeStamp(true); },
     [](const TProjectConf& p) { return Bool(p.GetEmlTimeStamp()); }, "0", "0", "1", "1"},
    {"EXPORT", "EmlUseParamRegexp", [](TProjectConf& p) { p.SetEmlUseParamRegexp(true); },
     [](const TProjectConf& p) { return Bool(p.GetEmlUseParamRegexp()); }, "0", "0", "1", "1"},
    {"EXPORT", "EmlSkipSameMail", [](TProjectConf& p) { p.SetEmlSkipSameMail(true); },
     [](const TProjectConf& p) { return Bool(p.GetEmlSkipSameMail()); }, "0", "0", "1", "1"},
    {"EXPORT", "EmlAttachedFileDir", [](TProjectConf& p) { p.SetEmlAttachedFileDir("/out/att"); },
     [](const TProjectConf& p) { return p.GetEmlAttachedFileDir(); }, "", "", "/out/att", "/out/att"},
    {"EXPORT", "TextNameType", [](TProjectConf& p) { p.SetTextNameType(2); },
     [](const TProjectConf& p) { return QString::number(p.GetTextNameType()); }, "0", "0", "2", "2"},
    {"EXPORT", "TextFormat", [](TProjectConf& p) { p.SetTextFormat("^Order: (\\d+)"); },
     [](const TProjectConf& p) { return p.GetTextFormat(); }, "<n>.txt", "<n>.txt", "^Order: (\\d+)", "^Order: (\\d+)"},
    {"EXPORT", "TextDigit", [](TProjectConf& p) { p.SetTextDigit(3); },
     [](const TProjectConf& p) { return QString::number(p.GetTextDigit()); }, "1", "0", "3", "3"},
    {"EXPORT", "TextSaveDir", [](TProjectConf& p) { p.SetTextSaveDir("/out/text"); },
     [](const TProjectConf& p) { return p.GetTextSaveDir(); }, "", "", "/out/text", "/out/text"},
    {"EXPORT", "TextMakeDir", [](TProjectConf& p) { p.SetTextMakeDir(true); },
     [](const TProjectConf& p) { return Bool(p.GetTextMakeDir()); }, "0", "0", "1", "1"},
    {"EXPORT", "TextTimeStamp", [](TProjectConf& p) { p.SetTextTimeStamp(true); },
     [](const TProjectConf& p) { return Bool(p.GetTextTimeStamp()); }, "0", "0", "1", "1"},
    {"EXPORT", "TextHeaderFrom", [](TProjectConf& p) { p.SetTextHeaderFrom(false); },
     [](const TProjectConf& p) { return Bool(p.GetTextHeaderFrom()); }, "1", "1", "0", "0"},
    {"EXPORT", "TextHeaderTo", [](TProjectConf& p) { p.SetTextHeaderTo(false); },
     [](const TProjectConf& p) { return Bool(p.GetTextHeaderTo()); }, "1", "1", "0", "0"},
    {"EXPORT", "TextHeaderDate", [](TProjectConf& p) { p.SetTextHeaderDate(false); },
     [](const TProjectConf& p) { return Bool(p.GetTextHeaderDate()); }, "1", "1", "0", "0"},
    {"EXPORT", "TextHeaderSubject", [](TProjectConf& p) { p.SetTextHeaderSubject(false); },
     [](const TProjectConf& p) { return Bool(p.GetTextHeaderSubject()); }, "1", "1", "0", "0"},
    {"EXPORT", "TextHeaderOther", [](TProjectConf& p) { p.SetTextHeaderOther(false); },
     [](const TProjectConf& p) { return Bool(p.GetTextHeaderOther()); }, "1", "1", "0", "0"},
    // The clear default (0) and the read default (1) differ, so a round trip
    // of 0 is the telling one.
    {"EXPORT", "TextCodePage", [](TProjectConf& p) { p.SetTextCodePage(0); },
     [](const TProjectConf& p) { return QString::number(p.GetTextCodePage()); }, "0", "1", "0", "0"},
    {"EXPORT", "TextParamRegex", [](TProjectConf& p) { p.SetTextParamRegex(true); },
     [](const TProjectConf& p) { return Bool(p.GetTextParamRegex()); }, "0", "0", "1", "1"},
    {"EXPORT", "TextAttachedFileDir", [](TProjectConf& p) { p.SetTextAttachedFileDir("/out/tatt"); },
     [](const TProjectConf& p) { return p.GetTextAttachedFileDir(); }, "", "", "/out/tatt", "/out/tatt"},
    {"EXPORT", "ExportCsvFileName", [](TProjectConf& p) { p.SetExportCsvFileName("/out/list.csv"); },
     [](const TProjectConf& p) { return p.GetExportCsvFileName(); }, "", "", "/out/list.csv", "/out/list.csv"},
    {"EXPORT", "ExportCsvAppend", [](TProjectConf& p) { p.SetExportCsvAppend(true); },
     [](const TProjectConf& p) { return Bool(p.GetExportCsvAppend()); }, "0", "0", "1", "1"},
    {"EXPORT", "ExportCsvCodepage", [](TProjectConf& p) { p.SetExportCsvCodepage(1); },
     [](const TProjectConf& p) { return QString::number(p.GetExportCsvCodepage()); }, "0", "0", "1", "1"},
    {"EXPORT", "ExportCsvLineFeed", [](TProjectConf& p) { p.SetExportCsvLineFeed(1); },
     [](const TProjectConf& p) { return QString::number(p.GetExportCsvLineFeed()); }, "0", "0", "1", "1"},
    {"EXPORT", "HtmlSaveDir", [](TProjectConf& p) { p.SetHtmlSaveDir("/out/html"); },
     [](const TProjectConf& p) { return p.GetHtmlSaveDir(); }, "", "", "/out/html", "/out/html"},
    {"EXPORT", "HtmlMakeDir", [](TProjectConf& p) { p.SetHtmlMakeDir(true); },
     [](const TProjectConf& p) { return Bool(p.GetHtmlMakeDir()); }, "0", "0", "1", "1"},
    {"EXPORT", "HtmlCodePage", [](TProjectConf& p) { p.SetHtmlCodePage(1); },
     [](const TProjectConf& p) { return QString::number(p.GetHtmlCodePage()); }, "0", "0", "1", "1"},
    {"EXPORT", "ExportAttachedFileOnly", [](TProjectConf& p) { p.ExportAttachedFileOnly = "/out/only"; },
     [](const TProjectConf& p) { return p.ExportAttachedFileOnly; }, "", "", "/out/only", "/out/only"},
    {"AUTOEXEC", "AutoExec", [](TProjectConf& p) { p.SetAutoExec(true); },
     [](const TProjectConf& p) { return Bool(p.GetAutoExec()); }, "0", "0", "1", "1"},
};

// Every key set to its row's value, with three targets.
TProjectConf FullProject()
{
    // The clock goes in as a function pointer, so any default that depends on today, such as the
    // end date, comes from FixedNow and not from the real time.
    TProjectConf project(&FixedNow);
    for (const KeyRow& row : keyRows)
        row.Set(project);
    // Three targets of three types, one path with a blank inside, so the round trip compares type
    // and path at each index.
    project.GetTargets()->emplace_back(TargetType::DBX, "/mail/Inbox.dbx");
    project.GetTargets()->emplace_back(TargetType::EML, "/mail/eml folder");
    project.GetTargets()->emplace_back(TargetType::THUNDERBIRD, "/mail/tb/INBOX");
    return project;
}

} // namespace

TEST(TProjectConf, NewProjectIsWrittenByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("new.qvn");
    // A new project saved by the save command's steps must match the golden file byte for byte.
    // One comparison thus fixes the section and key order, the CR LF line ends and every default
    // value as written.
    SaveToFile(TProjectConf(&FixedNow), path);
    const QByteArray golden = ReadFile(TestData("project/output/NewProject.qvn"));
    ASSERT_NE(golden, QByteArray("<unreadable>"));
    EXPECT_EQ(ReadFile(path), golden);
}

TEST(TProjectConf, EveryKeyHasItsClearDefault)
{
    TProjectConf project(&FixedNow);
    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(row.Key);
        // A fresh project shows the ClearDefault column for each key; SCOPED_TRACE names the
        // failing key.
        EXPECT_EQ(row.Get(project), row.ClearDefault);
    }
    EXPECT_TRUE(project.GetTargets()->empty());
    EXPECT_TRUE(project.GetProjectFileName().isEmpty());
}

TEST(TProjectConf, EveryKeyRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("full.qvn");
    TProjectConf original = FullProject();
    original.SetProjectFileName("/somewhere/else.qvn");
    SaveToFile(original, path);

    // Reads the saved file separately from the project, to check the raw value text of each key
    // before LoadProject interprets it.
    const TMemIniFile written(path);
    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(row.Key);
        // With "<absent>" as the fallback, a missing key fails visibly instead of matching a row
        // whose Written value is empty.
        EXPECT_EQ(written.ReadString(row.Section, row.Key, "<absent>"), row.Written);
    }

    TProjectConf loaded(&FixedNow);
    loaded.SetProjectFileName("/opened/by/the/caller.qvn");
    LoadFromFile(loaded, path);
    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(row.Key);
        EXPECT_EQ(row.Get(loaded), row.Loaded);
    }
    // Targets come back in saved order, with the same type and path at each index.
    ASSERT_EQ(loaded.GetTargets()->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*loaded.GetTargets())[i].GetType(), (*original.GetTargets())[i].GetType());
        EXPECT_EQ((*loaded.GetTargets())[i].GetPath(), (*original.GetTargets())[i].GetPath());
    }
    // ClearProject empties the file name; loading leaves it to the caller.
    EXPECT_TRUE(loaded.GetProjectFileName().isEmpty());
}

TEST(TProjectConf, MissingKeysGiveTheReadDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file with only a TARGET section. Every other key is missing, so each getter must show
    // ReadDefault, which differs from a new project for EmlDigit, TextDigit (0) and TextCodePage
    // (1).
    const auto ini = IniOf(dir.filePath("only-targets.qvn"), {"[TARGET]", "SIZE=1", "TYPE_0=2", "PATH_0=/mail/mbox"});
    // Starting from a full project shows that ClearProject followed by LoadProject leaves no
    // earlier value behind.
    TProjectConf project = FullProject();
    project.ClearProject();
    project.LoadProject(*ini);
    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(row.Key);
        EXPECT_EQ(row.Get(project), row.ReadDefault);
    }
    ASSERT_EQ(project.GetTargets()->size(), 1u);
    // TYPE_0=2 reads as TargetType::MBOX.
    EXPECT_EQ(project.GetTargets()->front().GetType(), TargetType::MBOX);
}

TEST(TProjectConf, ValuesFromTheFileAreReadAsTheSettersSay)
{
    struct Row {
        const char* Name;
        const char* Section;
        const char* Key;
        QString Value;
        QString Expected;  // the row's Get after loading
    };
    // Worked cases. An out-of-range FileType, EmlNameType, code page or line feed reads as 0, and
    // TextCodePage reads any non-zero or non-numeric text as 1. PLACE accepts hexadecimal written
    // with $ or 0x ($A is 10, 0x10 is 16). A date must be exactly y/m/d and a real day, otherwise
    // it reads as the zero day. An unreadable END_DATE falls back to today, 2014/11/23. Values are
    // trimmed, and section and key names match regardless of case.
    const Row rows[] = {
        {"file type outside 0..4 ignored", "EXPORT", "FileType", "9", "0"},
        {"negative file type ignored", "EXPORT", "FileType", "-1", "0"},
        {"naming type outside 0..2 ignored", "EXPORT", "EmlNameType", "5", "0"},
        {"HTML code page 2 becomes 0", "EXPORT", "HtmlCodePage", "2", "0"},
        {"CSV code page -1 becomes 0", "EXPORT", "ExportCsvCodepage", "-1", "0"},
        {"CSV line feed 7 becomes 0", "EXPORT", "ExportCsvLineFeed", "7", "0"},
        {"text code page is a bool: 2 reads as UTF-8", "EXPORT", "TextCodePage", "2", "1"},
        {"text code page 0 is Shift_JIS", "EXPORT", "TextCodePage", "0", "0"},
        {"text code page not a number reads as UTF-8", "EXPORT", "TextCodePage", "utf8", "1"},
        {"place 9 kept", "KEYWORD", "PLACE", "9", "9"},
        {"place in $ hexadecimal", "KEYWORD", "PLACE", "$A", "10"},
        {"place in 0x hexadecimal", "KEYWORD", "PLACE", "0x10", "16"},
        {"text naming type not validated", "EXPORT", "TextNameType", "7", "7"},
        {"digit count not a number", "EXPORT", "EmlDigit", "three", "0"},
        {"bool not a number keeps its read default", "EXPORT", "TextHeaderFrom", "yes", "1"},
        {"bool any non-zero number is true", "EXPORT", "EmlMakeDir", "-3", "1"},
        {"date with one-digit month and day", "KEYWORD", "START_DATE", "2014/1/5", "2014/01/05 00:00"},
        {"date with a time is no short date", "KEYWORD", "START_DATE", "2014/01/05 10:00", "1899/12/30 00:00"},
        {"date in another format reads as 0", "KEYWORD", "START_DATE", "2014-01-05", "1899/12/30 00:00"},
        {"impossible date reads as 0", "KEYWORD", "START_DATE", "2014/02/30", "1899/12/30 00:00"},
        {"end date that does not parse is today", "KEYWORD", "END_DATE", "05.01.2014", "2014/11/23 00:00"},
        {"value trimmed of blanks", "KEYWORD", "KEYWORD", "  abc\t", "abc"},
        {"key matched without regard to case", "keyword", "nOwOrD", "x", "x"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Finds the keyRows entry whose key matches, ignoring case, so the "nOwOrD" row still gets
        // the NOWORD getter.
        const KeyRow* keyRow = nullptr;
        for (const KeyRow& k : keyRows) {
            if (QString::fromLatin1(k.Key).compare(QString::fromLatin1(row.Key), Qt::CaseInsensitive) == 0)
                keyRow = &k;
        }
        // A row naming no known key cannot be checked, so the test stops here.
        ASSERT_NE(keyRow, nullptr);
        // The file holds only this one key; every other key takes its read default.
        const auto ini = IniOf(dir.filePath("values.qvn"),
                               {QStringLiteral("[%1]").arg(QString::fromLatin1(row.Section)),
                                QString::fromLatin1(row.Key) + u'=' + row.Value});
        TProjectConf project(&FixedNow);
        project.LoadProject(*ini);
        EXPECT_EQ(keyRow->Get(project), row.Expected);
    }
}

TEST(TProjectConf, SettersKeepTheirInvariants)
{
    struct Row {
        const char* Name;
        void (*Apply)(TProjectConf&);
        int (*Get)(const TProjectConf&);
        int Expected;
    };
    // Setters handle bad values in three ways. FileType and EmlNameType ignore an out-of-range
    // value and keep the previous one. TextCodePage and the CSV code page and line feed set 0
    // instead. PLACE and TextNameType take any int. Rows that first set a valid value can tell a
    // kept old value from a reset to 0.
    const Row rows[] = {
        {"file type 9 keeps the old value",
         [](TProjectConf& p) { p.SetFileType(3); p.SetFileType(9); }, [](const TProjectConf& p) { return p.GetFileType(); }, 3},
        {"file type 5 keeps the old value",
         [](TProjectConf& p) { p.SetFileType(2); p.SetFileType(5); }, [](const TProjectConf& p) { return p.GetFileType(); }, 2},
        {"naming type 5 keeps the old value",
         [](TProjectConf& p) { p.SetEmlNameType(1); p.SetEmlNameType(5); }, [](const TProjectConf& p) { return p.GetEmlNameType(); }, 1},
        {"naming type -1 keeps the old value",
         [](TProjectConf& p) { p.SetEmlNameType(2); p.SetEmlNameType(-1); }, [](const TProjectConf& p) { return p.GetEmlNameType(); }, 2},
        {"text code page 2 becomes 0",
         [](TProjectConf& p) { p.SetTextCodePage(1); p.SetTextCodePage(2); }, [](const TProjectConf& p) { return p.GetTextCodePage(); }, 0},
        {"CSV code page 65001 becomes 0",
         [](TProjectConf& p) { p.SetExportCsvCodepage(65001); }, [](const TProjectConf& p) { return p.GetExportCsvCodepage(); }, 0},
        {"CSV line feed -1 becomes 0",
         [](TProjectConf& p) { p.SetExportCsvLineFeed(1); p.SetExportCsvLineFeed(-1); }, [](const TProjectConf& p) { return p.GetExportCsvLineFeed(); }, 0},
        {"HTML code page 1 kept",
         [](TProjectConf& p) { p.SetHtmlCodePage(1); }, [](const TProjectConf& p) { return p.GetHtmlCodePage(); }, 1},
        {"place not validated",
         [](TProjectConf& p) { p.SetPlace(-4); }, [](const TProjectConf& p) { return p.GetPlace(); }, -4},
        {"text naming type not validated",
         [](TProjectConf& p) { p.SetTextNameType(42); }, [](const TProjectConf& p) { return p.GetTextNameType(); }, 42},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh project for each row, so one row's values cannot carry into the next.
        TProjectConf project(&FixedNow);
        row.Apply(project);
        EXPECT_EQ(row.Get(project), row.Expected);
    }
}

TEST(TProjectConf, TargetsFollowSize)
{
    struct Row {
        const char* Name;
        QStringList Lines;
        std::vector<std::pair<int, QString>> Expected;
    };
    // SIZE alone decides the count. Missing entries below it become EML targets (type 0) with an
    // empty path, and entries at or above it are ignored. A negative or missing SIZE, or no TARGET
    // section, gives no targets, and types such as 7 or -2 become 0.
    const Row rows[] = {
        {"three listed", {"[TARGET]", "SIZE=3", "TYPE_0=1", "PATH_0=/a.dbx", "TYPE_1=0", "PATH_1=/eml", "TYPE_2=3", "PATH_2=/tb"},
         {{1, "/a.dbx"}, {0, "/eml"}, {3, "/tb"}}},
        {"missing entries give EML targets with empty paths", {"[TARGET]", "SIZE=3", "TYPE_0=2", "PATH_0=/m"},
         {{2, "/m"}, {0, ""}, {0, ""}}},
        {"entries beyond SIZE ignored", {"[TARGET]", "SIZE=1", "TYPE_0=2", "PATH_0=/m", "TYPE_1=2", "PATH_1=/n"}, {{2, "/m"}}},
        {"negative SIZE", {"[TARGET]", "SIZE=-1", "TYPE_0=2", "PATH_0=/m"}, {}},
        {"missing SIZE", {"[TARGET]", "TYPE_0=2", "PATH_0=/m"}, {}},
        {"unknown type becomes EML", {"[TARGET]", "SIZE=2", "TYPE_0=7", "PATH_0=/x", "TYPE_1=-2", "PATH_1=/y"},
         {{0, "/x"}, {0, "/y"}}},
        {"no section at all", {"[KEYWORD]", "PLACE=1"}, {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto ini = IniOf(dir.filePath("targets.qvn"), row.Lines);
        TProjectConf project(&FixedNow);
        // A leftover target before loading shows that LoadProject replaces the list rather than
        // adding to it, even when the file has no TARGET section.
        project.GetTargets()->emplace_back(1, "/left/over");
        project.LoadProject(*ini);
        ASSERT_EQ(project.GetTargets()->size(), row.Expected.size());
        for (size_t i = 0; i < row.Expected.size(); ++i) {
            EXPECT_EQ((*project.GetTargets())[i].GetType(), row.Expected[i].first);
            EXPECT_EQ((*project.GetTargets())[i].GetPath(), row.Expected[i].second);
        }
    }
}

TEST(TProjectConf, DamagedTargetCountIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char* Name;
        int Size;
        bool Refused;
    };
    // MaxTargets itself loads; one above it, and the largest int, are refused.
    const Row rows[] = {
        {"at the bound", TProjectConf::MaxTargets, false},
        {"one above the bound", TProjectConf::MaxTargets + 1, true},
        {"largest int", 2147483647, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The KEYWORD section after TARGET lets the test see whether anything at all was taken
        // from a refused file.
        const auto ini = IniOf(dir.filePath("damaged.qvn"),
                               {"[TARGET]", "SIZE=" + QString::number(row.Size), "[KEYWORD]", "KEYWORD=new"});
        TProjectConf project(&FixedNow);
        // Old values that a refused load must leave untouched.
        project.SetKeyword("old");
        project.GetTargets()->emplace_back(2, "/old");
        if (!row.Refused) {
            project.LoadProject(*ini);
            // At the bound, every SIZE entry becomes a target, the missing ones filled in, and the
            // rest of the file loads too.
            EXPECT_EQ(project.GetTargets()->size(), size_t(row.Size));
            EXPECT_EQ(project.GetKeyword(), "new");
            continue;
        }
        try {
            project.LoadProject(*ini);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The message begins with the damaged-file text and names the file's path.
            EXPECT_TRUE(e.Message().startsWith(Text(u"プロジェクトファイルが壊れているため読み込めません"))) << e.what();
            EXPECT_TRUE(e.Message().contains(dir.filePath("damaged.qvn"))) << e.what();
        }
        // Nothing changed.
        ASSERT_EQ(project.GetTargets()->size(), 1u);
        EXPECT_EQ(project.GetTargets()->front().GetPath(), "/old");
        EXPECT_EQ(project.GetKeyword(), "old");
    }
}

TEST(TProjectConf, OpenProjectIniRefusesWhatIsNoProjectFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString huge = dir.filePath("huge.qvn");
    {
        // A sparse file: its size is above the bound, its blocks are not.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over MaxProjectFileSize is the smallest size that must be refused.
        ASSERT_TRUE(f.resize(TProjectConf::MaxProjectFileSize + 1));
    }
    const QString fifo = dir.filePath("fifo.qvn");
    // A FIFO with no writer would make a plain open wait, so this row passes only if
    // OpenProjectIni refuses it without blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString small = dir.filePath("small.qvn");
    ASSERT_TRUE(WriteFile(small, "[KEYWORD]\r\nPLACE=3\r\n"));

    struct Row {
        const char* Name;
        QString Path;
        const char16_t* MessageStart;  // nullptr: opens
    };
    // A file that is too large gets the damaged-file message; a FIFO or a folder gets the other
    // message. An ordinary file and a path that does not exist yet both open, the second as a new
    // file is saved through SaveToFile.
    const Row rows[] = {
        {"larger than the bound", huge, u"プロジェクトファイルが壊れているため読み込めません"},
        {"a FIFO would block", fifo, u"プロジェクトファイルではないため読み込めません"},
        {"a folder", dir.path(), u"プロジェクトファイルではないため読み込めません"},
        {"an ordinary file", small, nullptr},
        {"a file not yet there", dir.filePath("new.qvn"), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        if (!row.MessageStart) {
            EXPECT_NO_THROW(TProjectConf::OpenProjectIni(row.Path));
            continue;
        }
        try {
            TProjectConf::OpenProjectIni(row.Path);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(Text(row.MessageStart))) << e.what();
            // Each message ends with the path it refuses.
            EXPECT_TRUE(e.Message().endsWith(row.Path)) << e.what();
        }
    }
    // The small file is really read: its PLACE comes back as 3.
    const auto ini = TProjectConf::OpenProjectIni(small);
    EXPECT_EQ(ini->ReadInteger("KEYWORD", "PLACE", 0), 3);
}

TEST(TProjectConf, ValuesTheFileCannotHoldAreRefusedOnSaving)
{
    struct Row {
        const char* Name;
        void (*Apply)(TProjectConf&);
        const char16_t* MessageStart;  // nullptr: saved
    };
    // lineBreak is expected for CR or LF in a plain setting. path is expected for a target path or
    // folder setting with a line break, or with a blank or tab at either end.
    const char16_t* lineBreak = u"改行を含む設定はプロジェクトファイルに保存できません。";
    const char16_t* path = u"改行や前後の空白を含むパスはプロジェクトファイルに保存できません。";
    // A line break would end the INI value early and could add keys or sections, as the EML folder
    // row shows. Paths also may not start or end with a blank or tab, since values are read back
    // trimmed. An ideographic space at the end is kept by the reader and so allowed. A keyword
    // with outer blanks is saved as typed. More than MaxTargets targets are refused on saving.
    const Row rows[] = {
        {"keyword with LF", [](TProjectConf& p) { p.SetKeyword("a\nb"); }, lineBreak},
        {"any-word with CR", [](TProjectConf& p) { p.SetAnyWord("a\rb"); }, lineBreak},
        {"no-word with CR LF", [](TProjectConf& p) { p.SetNoWord("a\r\n"); }, lineBreak},
        {"EML folder that would add a section",
         [](TProjectConf& p) { p.SetEmlSaveDir("/out\r\n[AUTOEXEC]\r\nAutoExec=1"); }, lineBreak},
        {"EML pattern", [](TProjectConf& p) { p.SetEmlFormat("<n>\n.eml"); }, lineBreak},
        {"EML attachment folder", [](TProjectConf& p) { p.SetEmlAttachedFileDir("/a\n"); }, lineBreak},
        {"text pattern", [](TProjectConf& p) { p.SetTextFormat("\n"); }, lineBreak},
        {"text folder", [](TProjectConf& p) { p.SetTextSaveDir("/t\r"); }, lineBreak},
        {"text attachment folder", [](TProjectConf& p) { p.SetTextAttachedFileDir("/t\n"); }, lineBreak},
        {"CSV file", [](TProjectConf& p) { p.SetExportCsvFileName("/c\n.csv"); }, lineBreak},
        {"HTML folder", [](TProjectConf& p) { p.SetHtmlSaveDir("/h\n"); }, lineBreak},
        {"attachments-only folder", [](TProjectConf& p) { p.ExportAttachedFileOnly = "/o\r"; }, lineBreak},
        {"target path with LF", [](TProjectConf& p) { p.GetTargets()->emplace_back(0, "/mail\nbox"); }, path},
        {"target path with a leading blank", [](TProjectConf& p) { p.GetTargets()->emplace_back(0, " /mail"); }, path},
        {"target path with a trailing blank", [](TProjectConf& p) { p.GetTargets()->emplace_back(2, "/mail "); }, path},
        {"target path with a trailing tab", [](TProjectConf& p) { p.GetTargets()->emplace_back(2, "/mail\t"); }, path},
        {"second target refused too",
         [](TProjectConf& p) {
             p.GetTargets()->emplace_back(0, "/ok");
             p.GetTargets()->emplace_back(0, "/bad ");
         },
         path},
        {"blank inside a target path is fine", [](TProjectConf& p) { p.GetTargets()->emplace_back(0, "/my mail"); }, nullptr},
        {"ideographic space at the end is kept by the reader",
         [](TProjectConf& p) { p.GetTargets()->emplace_back(0, Text(u"/mail\u3000")); }, nullptr},
        {"keyword with blanks around is saved as typed", [](TProjectConf& p) { p.SetKeyword("  a b  "); }, nullptr},
        {"tab inside a keyword is fine", [](TProjectConf& p) { p.SetKeyword("a\tb"); }, nullptr},
        {"EML folder with a trailing blank", [](TProjectConf& p) { p.SetEmlSaveDir("/out "); }, path},
        {"EML attachment folder with a leading blank", [](TProjectConf& p) { p.SetEmlAttachedFileDir(" /a"); }, path},
        {"text folder with a trailing tab", [](TProjectConf& p) { p.SetTextSaveDir("/t\t"); }, path},
        {"text attachment folder with a trailing blank", [](TProjectConf& p) { p.SetTextAttachedFileDir("/t "); }, path},
        {"CSV file with a trailing blank", [](TProjectConf& p) { p.SetExportCsvFileName("/c.csv "); }, path},
        {"HTML folder with a leading blank", [](TProjectConf& p) { p.SetHtmlSaveDir(" /h"); }, path},
        {"attachments-only folder with a trailing blank", [](TProjectConf& p) { p.ExportAttachedFileOnly = "/o "; }, path},
        {"blank inside a folder is fine", [](TProjectConf& p) { p.SetHtmlSaveDir("/my out"); }, nullptr},
        {"more targets than the file can be opened with",
         [](TProjectConf& p) { p.GetTargets()->resize(TProjectConf::MaxTargets + 1, TExportTarget(0, "/m")); },
         u"変換対象が多すぎるためプロジェクトファイルに保存できません"},
        {"targets at the bound",
         [](TProjectConf& p) { p.GetTargets()->resize(TProjectConf::MaxTargets, TExportTarget(0, "/m")); }, nullptr},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TProjectConf project(&FixedNow);
        row.Apply(project);
        // A fresh in-memory INI for each row; UpdateFile is never called, so nothing reaches the
        // disk.
        TMemIniFile ini(dir.filePath("refused.qvn"));
        if (!row.MessageStart) {
            EXPECT_NO_THROW(project.SaveProject(ini));
            continue;
        }
        try {
            project.SaveProject(ini);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Only the start of the message is compared; the rows do not check the text after it.
            EXPECT_TRUE(e.Message().startsWith(Text(row.MessageStart))) << e.what();
        }
        // Refused before anything was written.
        EXPECT_TRUE(ini.GetStrings().isEmpty());
    }
}

// A project file as the Windows program writes it on a Japanese system:
// CP932 without a byte-order mark, CR LF. 検索 U+691C U+7D22 is CP932 8C 9F
// 8D F5; ソフト U+30BD U+30D5 U+30C8 is 83 5C, 83 74, 83 67 (the first trail
// byte is the ASCII backslash).
TEST(TProjectConf, Cp932FileLoadsAndIsWrittenBackUnchanged)
{
    // The file is the NewProject golden file with its TARGET and KEYWORD head replaced. mid()
    // skips the head of a new project's file by that head's length, and the test's own CP932 head
    // takes its place.
    const QByteArray file = QByteArray("[TARGET]\r\n"
                                       "SIZE=2\r\n"
                                       "TYPE_0=0\r\n"
                                       "PATH_0=C:\\\x83\x5C\x83\x74\x83\x67\\eml\r\n"
                                       "TYPE_1=2\r\n"
                                       "PATH_1=C:\\mail\\inbox\r\n"
                                       "\r\n"
                                       "[KEYWORD]\r\n"
                                       "KEYWORD=\x8C\x9F\x8D\xF5 \"a b\"\r\n"
                                       "ANYWORD=\r\n"
                                       "NOWORD=\r\n"
                                       "PLACE=2\r\n"
                                       "START_DATE_ENABLED=1\r\n"
                                       "START_DATE=2014/01/05\r\n"
                                       "END_DATE_ENABLED=0\r\n"
                                       "END_DATE=2014/11/23\r\n"
                                       "\r\n")
                             + ReadFile(TestData("project/output/NewProject.qvn")).mid(QByteArray(
                                   "[TARGET]\r\nSIZE=0\r\n\r\n[KEYWORD]\r\nKEYWORD=\r\nANYWORD=\r\nNOWORD=\r\n"
                                   "PLACE=0\r\nSTART_DATE_ENABLED=0\r\nSTART_DATE=1899/12/30\r\n"
                                   "END_DATE_ENABLED=0\r\nEND_DATE=2014/11/23\r\n\r\n").size());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("windows.qvn");
    ASSERT_TRUE(WriteFile(path, file));

    TProjectConf project(&FixedNow);
    LoadFromFile(project, path);
    ASSERT_EQ(project.GetTargets()->size(), 2u);
    // The path loads whole, with the trail byte that equals a backslash kept inside its character.
    EXPECT_EQ(project.GetTargets()->at(0).GetPath(), Text(u"C:\\\u30BD\u30D5\u30C8\\eml"));
    EXPECT_EQ(project.GetTargets()->at(1).GetType(), TargetType::MBOX);
    EXPECT_EQ(project.GetKeyword(), Text(u"\u691C\u7D22 \"a b\""));
    EXPECT_EQ(project.GetPlace(), 2);
    EXPECT_TRUE(project.GetStartDateEnabled());
    // The start date reads back as the day only, 2014/01/05 at midnight.
    EXPECT_EQ(project.GetStartDate(), TDateTime::EncodeDate(2014, 1, 5));

    SaveToFile(project, path);
    // Saving over the file must give every byte back: still CP932 with no byte-order mark, the
    // same CR LF line ends, the same key order.
    EXPECT_EQ(ReadFile(path), file);
}

// 한 U+D55C (Hangul) has no CP932 form; UTF-8 ED 95 9C.
TEST(TProjectConf, TextOutsideCp932IsWrittenAsUtf8)
{
    const QString hangulPath = Text(u"/home/user/\uD55C/mail");
    struct Row {
        const char* Name;
        QByteArray Existing;  // the file's bytes before saving; empty: no file
        void (*Apply)(TProjectConf&, const QString&);
        QByteArray ExpectedStart;
    };
    // Any text without a CP932 form makes the whole file UTF-8 with a byte-order mark, even when
    // saved over a CP932 file. ASCII-only content in a new file stays CP932, with no mark. An
    // existing UTF-8 or UTF-16LE file keeps its encoding.
    const Row rows[] = {
        {"new file with a target path outside CP932", {},
         [](TProjectConf& p, const QString& s) { p.GetTargets()->emplace_back(0, s); }, "\xEF\xBB\xBF[TARGET]\r\n"},
        {"keyword outside CP932", {}, [](TProjectConf& p, const QString& s) { p.SetKeyword(s); }, "\xEF\xBB\xBF[TARGET]\r\n"},
        {"CP932 file saved over with such a path", "[TARGET]\r\nSIZE=0\r\n",
         [](TProjectConf& p, const QString& s) { p.GetTargets()->emplace_back(0, s); }, "\xEF\xBB\xBF[TARGET]\r\n"},
        {"plain ASCII stays CP932", {}, [](TProjectConf& p, const QString&) { p.SetKeyword("abc"); }, "[TARGET]\r\n"},
        {"UTF-8 file keeps its byte-order mark with ASCII content", "\xEF\xBB\xBF[TARGET]\r\nSIZE=0\r\n",
         [](TProjectConf& p, const QString&) { p.SetKeyword("abc"); }, "\xEF\xBB\xBF[TARGET]\r\n"},
        {"UTF-16LE file keeps its encoding", QByteArray("\xFF\xFE[\0T\0]\0", 8),
         [](TProjectConf& p, const QString&) { p.SetKeyword("abc"); }, QByteArray("\xFF\xFE[\0T\0A\0", 8)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A separate numbered file for each row, so a file left by one row does not change the
        // next one.
        const QString path = dir.filePath(QStringLiteral("enc%1.qvn").arg(n++));
        if (!row.Existing.isEmpty()) {
            ASSERT_TRUE(WriteFile(path, row.Existing));
        }
        TProjectConf project(&FixedNow);
        row.Apply(project, hangulPath);
        SaveToFile(project, path);
        const QByteArray bytes = ReadFile(path);
        EXPECT_TRUE(bytes.startsWith(row.ExpectedStart)) << bytes.left(16).toHex().constData();
        // No '?' anywhere, so no character was replaced while encoding.
        EXPECT_FALSE(bytes.contains('?'));

        TProjectConf loaded(&FixedNow);
        // Reading the file back gives the same keyword and target path, so the encoding chosen on
        // saving is also recognised on loading.
        LoadFromFile(loaded, path);
        EXPECT_EQ(loaded.GetKeyword(), project.GetKeyword());
        ASSERT_EQ(loaded.GetTargets()->size(), project.GetTargets()->size());
        if (!project.GetTargets()->empty()) {
            EXPECT_EQ(loaded.GetTargets()->front().GetPath(), hangulPath);
        }
    }
}

TEST(TProjectConf, CopyIsCompleteAndIndependent)
{
    TProjectConf original = FullProject();
    original.SetProjectFileName("/p/a.qvn");
    // The copy is changed after it is made. The original must keep its auto-exec flag, its three
    // targets and its EML pattern, so the two do not share a target list.
    TProjectConf copy(original);
    copy.SetAutoExec(false);
    copy.GetTargets()->clear();
    copy.SetEmlFormat("changed");
    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(row.Key);
        // Each key is compared on a fresh copy of the original; the project file name is copied
        // too.
        TProjectConf again(original);
        EXPECT_EQ(row.Get(again), row.Get(original));
    }
    EXPECT_EQ(TProjectConf(original).GetProjectFileName(), "/p/a.qvn");
    EXPECT_TRUE(original.GetAutoExec());
    EXPECT_EQ(original.GetTargets()->size(), 3u);
    EXPECT_EQ(original.GetEmlFormat(), "mail_<n>_<s>.eml");

    TExportEmlConf eml;
    // TExportEmlConf takes the EML settings from a project through Assign. Its Clear returns them
    // to the new-project values, "<n>.eml" with digit count 1.
    eml.Assign(original);
    EXPECT_EQ(eml.GetEmlFormat(), "mail_<n>_<s>.eml");
    EXPECT_EQ(eml.GetEmlNameType(), 2);
    EXPECT_TRUE(eml.GetEmlSkipSameMail());
    eml.Clear();
    EXPECT_EQ(eml.GetEmlFormat(), "<n>.eml");
    EXPECT_EQ(eml.GetEmlDigit(), 1);
}
