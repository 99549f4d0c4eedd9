/*
 * Checks TMemIniFile, which reads a whole INI file into memory on construction, answers and edits
 * it there, and writes it back only on UpdateFile. The tests cover encoding detection and round
 * trips, lenient parsing, and case-insensitive look-ups kept in step with edits. They also cover
 * typed values, the layout it writes, the move to UTF-8 when CP932 cannot hold the text, and saves
 * that fail under TFileSizeLimit while the old file stays whole.
 */
#include "platform/TMemIniFile.h"

#include "TestSupport.h"
#include "platform/Exception.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Splits each UTF-16 unit into its high and low byte in the order asked for and adds no byte-order
// mark; U+691C becomes 69 1C big-endian and 1C 69 little-endian.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// 検 U+691C, 索 U+7D22, ソ U+30BD in the code charts: CP932 8C 9F, 8D F5,
// 83 5C (the trail byte is the ASCII backslash); UTF-8 E6 A4 9C, E7 B4 A2,
// E3 82 BD.
const QString kensaku = QStringLiteral("\u691C\u7D22");
const QString so = QStringLiteral("\u30BD");

} // namespace

// Files already in the canonical layout come back byte for byte.
TEST(TMemIniFile, RoundTripsEveryEncodingItReads)
{
    // The value is ソ followed by a backslash, so in CP932 its backslash trail byte and the literal
    // backslash sit side by side, and both must come back as written. The trailing empty line is
    // the one the writer puts after every section.
    const QString text = u'[' + kensaku + QStringLiteral("]\r\nKEYWORD=") + so + QStringLiteral("\\x\r\n\r\n");
    struct Row {
        const char* Name;
        QByteArray Bytes;
        TMemIniFile::TEncoding Encoding;
    };
    const Row rows[] = {
        {"CP932 without a byte-order mark",
         QByteArray("[\x8C\x9F\x8D\xF5]\r\nKEYWORD=\x83\x5C\\x\r\n\r\n"), TMemIniFile::TEncoding::Ansi},
        {"UTF-8 with a byte-order mark",
         QByteArray("\xEF\xBB\xBF[\xE6\xA4\x9C\xE7\xB4\xA2]\r\nKEYWORD=\xE3\x82\xBD\\x\r\n\r\n"),
         TMemIniFile::TEncoding::Utf8},
        {"UTF-8 without a byte-order mark, as Linux editors save it",
         QByteArray("[\xE6\xA4\x9C\xE7\xB4\xA2]\r\nKEYWORD=\xE3\x82\xBD\\x\r\n\r\n"),
         TMemIniFile::TEncoding::Utf8WithoutMark},
        {"UTF-16LE with a byte-order mark", QByteArray("\xFF\xFE") + Utf16(text, false),
         TMemIniFile::TEncoding::Utf16LE},
        {"UTF-16BE with a byte-order mark", QByteArray("\xFE\xFF") + Utf16(text, true),
         TMemIniFile::TEncoding::Utf16BE},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString path = dir.filePath(QStringLiteral("project.qvn"));
        ASSERT_TRUE(WriteFile(path, row.Bytes));
        TMemIniFile ini(path);
        EXPECT_EQ(ini.Encoding(), row.Encoding);
        // The file's key is KEYWORD and the look-up asks for keyword, so this also checks
        // case-insensitive key matching in every encoding.
        EXPECT_EQ(ini.ReadString(kensaku, QStringLiteral("keyword"), QString()), so + QStringLiteral("\\x"));
        ini.UpdateFile();
        // Equal bytes show that the save kept both the encoding and the presence or absence of the
        // byte-order mark it found.
        EXPECT_EQ(ReadFile(path), row.Bytes);
    }
}

TEST(TMemIniFile, ReadsTheLayoutLeniently)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("profiles.ini"));
    // The file mixes LF, CR LF and a lone CR after [General], puts spaces around the section name,
    // around = and after a value, and repeats Profile0 in lower case.
    ASSERT_TRUE(WriteFile(path, "orphan=before any section\n"
                                "; a comment\n"
                                "  [General]  \r"
                                "StartWithLastProfile = 1 \n"
                                "\n"
                                "[Profile0]\r\n"
                                "Name=default\r\n"
                                "IsRelative=1\r\n"
                                "Path=Profiles/ab.default\r\n"
                                "no equals sign here\r\n"
                                "Value=a=b\r\n"
                                "[profile0]\r\n"
                                "Extra=merged\r\n"));
    TMemIniFile ini(path);
    // The orphan line before any section and the comment belong to no section, and [profile0]
    // merges into Profile0, listed once under its first spelling.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("General"), QStringLiteral("Profile0")}));
    // Spaces around the key and the value are trimmed, so "StartWithLastProfile = 1 " reads as 1.
    EXPECT_EQ(ini.ReadString(QStringLiteral("general"), QStringLiteral("STARTWITHLASTPROFILE"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("PROFILE0"), QStringLiteral("path"), QString()),
              QStringLiteral("Profiles/ab.default"));
    // Only the first = splits key from value, so Value=a=b gives a=b.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Profile0"), QStringLiteral("Value"), QString()), QStringLiteral("a=b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Profile0"), QStringLiteral("Extra"), QString()), QStringLiteral("merged"));
    // A line without = is no key, so looking up its own text finds nothing and the default comes
    // back.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Profile0"), QStringLiteral("no equals sign here"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Profile0"), QStringLiteral("orphan")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Profile0")),
              (QStringList{QStringLiteral("Name"), QStringLiteral("IsRelative"), QStringLiteral("Path"),
                           QStringLiteral("Value"), QStringLiteral("Extra")}));
    // These are the lines held after loading: the orphan and the comment are gone, and the line
    // without = is kept. Each pair is rewritten as key=value without spaces, and every section
    // ends with one empty line.
    EXPECT_EQ(ini.GetStrings(),
              (QStringList{QStringLiteral("[General]"), QStringLiteral("StartWithLastProfile=1"), QString(),
                           QStringLiteral("[Profile0]"), QStringLiteral("Name=default"),
                           QStringLiteral("IsRelative=1"), QStringLiteral("Path=Profiles/ab.default"),
                           QStringLiteral("no equals sign here"), QStringLiteral("Value=a=b"),
                           QStringLiteral("Extra=merged"), QString()}));
}

TEST(TMemIniFile, IntegersAreReadAsTheRunTimeLibraryReadsThem)
{
    struct Row {
        const char* Value;
        int Expected;
    };
    // A malformed or out-of-range value gives the default -99. 010 is decimal 10, both $ and 0x
    // mean hex, and a sign may come before $. $FFFFFFFF wraps to -1, while $100000000 and
    // 2147483648 are out of range.
    const Row rows[] = {
        {"10", 10},
        {"010", 10},
        {"$10", 16},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-5", -5},
        {"+7", 7},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", -99},
        {"$100000000", -99},
        {"1.5", -99},
        {"abc", -99},
        {"0x", -99},
        {"$", -99},
        {"", -99},
        {"12abc", -99},
        {"1 2", -99},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMemIniFile ini(dir.filePath(QStringLiteral("new.ini")));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Value);
        // Each row overwrites the same key, so every read sees only that row's value.
        ini.WriteString(QStringLiteral("EXPORT"), QStringLiteral("FileType"), QString::fromLatin1(row.Value));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("EXPORT"), QStringLiteral("FileType"), -99), row.Expected);
    }
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("EXPORT"), QStringLiteral("missing"), 7), 7);
}

TEST(TMemIniFile, BoolsAndDates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMemIniFile ini(dir.filePath(QStringLiteral("new.ini")));
    struct BoolRow {
        const char* Value;
        bool Default;
        bool Expected;
    };
    // Any integer other than 0 reads as true (2 gives true), and a non-integer gives back
    // whichever default is passed.
    const BoolRow bools[] = {
        {"1", false, true}, {"0", true, false}, {"2", false, true}, {"x", true, true}, {"x", false, false},
    };
    for (const auto& row : bools) {
        SCOPED_TRACE(row.Value);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("B"), QString::fromLatin1(row.Value));
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("B"), row.Default), row.Expected);
    }
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("B"), true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("B"), QString()), QStringLiteral("1"));

    const TDateTime day = TDateTime::EncodeDate(2014, 11, 23);
    const TDateTime fallback = TDateTime::EncodeDate(2000, 1, 1);
    // The value written carries 10:30 on top of the date, but only the date is stored, and it
    // reads back as the date alone.
    ini.WriteDate(QStringLiteral("KEYWORD"), QStringLiteral("START_DATE"),
                  TDateTime(day.Value() + TDateTime::EncodeTime(10, 30, 0, 0).Value()));
    EXPECT_EQ(ini.ReadString(QStringLiteral("KEYWORD"), QStringLiteral("START_DATE"), QString()),
              QStringLiteral("2014/11/23"));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("KEYWORD"), QStringLiteral("START_DATE"), fallback), day);
    struct DateRow {
        const char* Value;
        TDateTime Expected;
    };
    // A single-digit month or day is accepted; an impossible date, a trailing time, a word or an
    // empty string gives the fallback.
    const DateRow dates[] = {
        {"2014/1/5", TDateTime::EncodeDate(2014, 1, 5)},
        {"2014/02/30", fallback},
        {"2014/11/23 10:00", fallback},
        {"yesterday", fallback},
        {"", fallback},
    };
    for (const auto& row : dates) {
        SCOPED_TRACE(row.Value);
        ini.WriteString(QStringLiteral("KEYWORD"), QStringLiteral("END_DATE"), QString::fromLatin1(row.Value));
        EXPECT_EQ(ini.ReadDate(QStringLiteral("KEYWORD"), QStringLiteral("END_DATE"), fallback), row.Expected);
    }
}

TEST(TMemIniFile, WritesSectionsInOrderWithCrLfAndAnEmptyLineAfterEach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quorvane.ini"));
    {
        TMemIniFile ini(path);
        // The file does not exist yet, and such a new file starts as Ansi.
        EXPECT_EQ(ini.Encoding(), TMemIniFile::TEncoding::Ansi);
        ini.WriteInteger(QStringLiteral("HISTORY"), QStringLiteral("Count"), 1);
        ini.WriteString(QStringLiteral("STARTUP"), QStringLiteral("StartupResizeWindow"), QStringLiteral("0"));
        ini.WriteString(QStringLiteral("HISTORY"), QStringLiteral("0"), QStringLiteral("C:\\a.qvn"));
        // Section and key match regardless of case, so this replaces Count=1 in place. It keeps
        // the spellings HISTORY and Count and keeps the key first in its section.
        ini.WriteString(QStringLiteral("history"), QStringLiteral("COUNT"), QStringLiteral("2"));
        ini.WriteString(QStringLiteral("GONE"), QStringLiteral("x"), QStringLiteral("y"));
        // Erasing by the lower-case name removes GONE with its key, and DeleteKey below removes
        // drop the same way, so neither reaches the file.
        ini.EraseSection(QStringLiteral("gone"));
        ini.WriteString(QStringLiteral("STARTUP"), QStringLiteral("drop"), QStringLiteral("me"));
        ini.DeleteKey(QStringLiteral("startup"), QStringLiteral("DROP"));
        ini.UpdateFile();
    }
    // Sections come out in the order they were first written and keys in insertion order, each
    // line ending in CR LF with an empty line after each section.
    EXPECT_EQ(ReadFile(path), QByteArray("[HISTORY]\r\nCount=2\r\n0=C:\\a.qvn\r\n\r\n"
                                         "[STARTUP]\r\nStartupResizeWindow=0\r\n\r\n"));
    TMemIniFile again(path);
    // After Clear, the saved file is empty, with no empty line or mark.
    again.Clear();
    again.UpdateFile();
    EXPECT_EQ(ReadFile(path), QByteArray());
}

// Look-ups go through an index by case-folded name, which every edit keeps
// in step: a deleted key reveals the next key of the same name, an erased
// section moves the ones after it.
TEST(TMemIniFile, LookUpsFollowEveryEdit)
{
    TMemIniFile ini(QString{});
    // SetStrings supplies the lines in place of a file.
    ini.SetStrings({QStringLiteral("[S]"), QStringLiteral("Key=first"), QStringLiteral("KEY=second"),
                    QStringLiteral("x=1"), QStringLiteral("[T]"), QStringLiteral("a=1"), QStringLiteral("[U]"),
                    QStringLiteral("b=2")});
    const QString none = QStringLiteral("<none>");
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("kEy"), none), QStringLiteral("first"));
    // Key and KEY are the same name and DeleteKey removes only the first, so the look-up now finds
    // second.
    ini.DeleteKey(QStringLiteral("S"), QStringLiteral("key"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("key"), none), QStringLiteral("second"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("X"), none), QStringLiteral("1"));
    ini.EraseSection(QStringLiteral("t"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("T")));
    // Erasing T shifts where U sits, yet U's key is still found.
    EXPECT_EQ(ini.ReadString(QStringLiteral("u"), QStringLiteral("B"), none), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("T"), QStringLiteral("a"), QStringLiteral("again"));
    // Writing to the erased T makes a new section at the end, after U.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("S"), QStringLiteral("U"), QStringLiteral("T")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("t"), QStringLiteral("A"), none), QStringLiteral("again"));
    // Letters beyond ASCII match without regard to case as well (U+00C4/U+00E4).
    ini.WriteString(QStringLiteral("\u00C4"), QStringLiteral("\u00C4b"), QStringLiteral("umlaut"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("\u00E4"), QStringLiteral("\u00E4B"), none), QStringLiteral("umlaut"));
    ini.Clear();
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("key"), none), none);

    // A project at its limit of 10,000 targets holds 20,000 keys in one section.
    for (int i = 0; i < 20000; ++i)
        ini.WriteInteger(QStringLiteral("TARGET"), QStringLiteral("TYPE%1").arg(i), i);
    // Steps of 1999 sample eleven keys, 0 to 19990, each found through lower-case section and key
    // names.
    for (int i = 0; i < 20000; i += 1999)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("target"), QStringLiteral("type%1").arg(i), -1), i);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("TARGET")).size(), 20000);
}

TEST(TMemIniFile, TextCp932CannotHoldIsWrittenAsUtf8WithAMark)
{
    struct Row {
        const char* Name;
        QString Value;
        QByteArray Expected;
    };
    // CP932 is kept only while it can hold every value. é cannot be held, and the wave dash would
    // not read back as the same character, so both of those files are saved as UTF-8 with the EF
    // BB BF mark.
    const Row rows[] = {
        {"Japanese fits CP932", kensaku, QByteArray("[T]\r\nPATH_0=\x8C\x9F\x8D\xF5\r\n\r\n")},
        {"Latin letter with accent", QStringLiteral("/home/ren\u00E9e/mail"),
         QByteArray("\xEF\xBB\xBF[T]\r\nPATH_0=/home/ren\xC3\xA9" "e/mail\r\n\r\n")},
        {"wave dash CP932 maps one way only", QStringLiteral("a\u301Cb"),
         QByteArray("\xEF\xBB\xBF[T]\r\nPATH_0=a\xE3\x80\x9C" "b\r\n\r\n")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString path = dir.filePath(QStringLiteral("p.qvn"));
        // Removing the file first makes each row start from a new Ansi file rather than from the
        // encoding the previous row chose.
        QFile::remove(path);
        TMemIniFile ini(path);
        ini.WriteString(QStringLiteral("T"), QStringLiteral("PATH_0"), row.Value);
        ini.UpdateFile();
        EXPECT_EQ(ReadFile(path), row.Expected);
        // Reading the saved file back gives the value unchanged, so the mark is recognised on
        // load.
        EXPECT_EQ(TMemIniFile(path).ReadString(QStringLiteral("T"), QStringLiteral("PATH_0"), QString()), row.Value);
    }
}

TEST(TMemIniFile, FailuresRaiseAndLeaveTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMemIniFile missing(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    // A path in a missing folder reads as empty without raising; only the save raises.
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    missing.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_THROW(missing.UpdateFile(), Exception);

    // A folder where the file should be: unreadable as a file.
    EXPECT_THROW(TMemIniFile{dir.path()}, Exception);

    // A disk that fills up under a small file: the write fails while the
    // text is still in the buffer, and the old file stays whole.
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    ASSERT_TRUE(WriteFile(settings, "[A]\r\nb=old\r\n\r\n"));
    TMemIniFile ini(settings);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("b"), QString(200, u'x'));
    {
        // The limit applies only inside this block, so the check of the old file below runs
        // without it.
        const TFileSizeLimit full(64);
        EXPECT_THROW(ini.UpdateFile(), Exception);
    }
    // The old contents survive the failed save byte for byte.
    EXPECT_EQ(ReadFile(settings), "[A]\r\nb=old\r\n\r\n");
}

// A full disk: the write fails when the buffer is flushed (a small file) or
// at once (a large one); either way the save raises and the old file stays.
TEST(TMemIniFile, AFullDiskRaisesAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("p.qvn"));
    const QByteArray old("[TARGET]\r\nSIZE=1\r\nPATH_0=/mail\r\n\r\n");
    for (const int size : {200, 64 * 1024}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteFile(path, old));
        TMemIniFile ini(path);
        ini.WriteString(QStringLiteral("KEYWORD"), QStringLiteral("KEYWORD"), QString(size, u'x'));
        {
            TFileSizeLimit limit(16);
            EXPECT_THROW(ini.UpdateFile(), Exception);
        }
        EXPECT_EQ(ReadFile(path), old);
        // After the failed save, the folder still holds just the one file, so nothing else is left
        // beside it.
        EXPECT_EQ(FolderContents(dir.path()).size(), 1u);
    }
}

// A file without a mark is UTF-8 only when it is valid UTF-8 with non-ASCII
// text; a later save of text CP932 cannot hold keeps it UTF-8 without a mark
// instead of writing UTF-8 of text read as CP932.
TEST(TMemIniFile, UnmarkedUtf8StaysUtf8WhenSavedAgain)
{
    const QString nihongo = QStringLiteral("\u65E5\u672C\u8A9E");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quorvane.ini"));
    ASSERT_TRUE(WriteFile(path, QByteArray("[HISTORY]\r\n0=/home/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.qvn\r\n")));
    {
        TMemIniFile ini(path);
        // é does not fit CP932, and the save keeps UTF-8 without a mark rather than adding one.
        ini.WriteString(QStringLiteral("HISTORY"), QStringLiteral("1"), QStringLiteral("/home/ren\u00E9e.qvn"));
        ini.UpdateFile();
    }
    // The saved file also gains the empty line that ends a section, which the original file
    // lacked.
    EXPECT_EQ(ReadFile(path), QByteArray("[HISTORY]\r\n0=/home/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.qvn\r\n"
                                         "1=/home/ren\xC3\xA9" "e.qvn\r\n\r\n"));
    const TMemIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("HISTORY"), QStringLiteral("0"), QString()),
              QStringLiteral("/home/") + nihongo + QStringLiteral(".qvn"));

    // CP932 bytes that are no UTF-8 ("日本" is 93 FA 96 7B) stay CP932.
    ASSERT_TRUE(WriteFile(path, QByteArray("[A]\r\nb=\x93\xFA\x96\x7B\r\n")));
    const TMemIniFile cp932(path);
    // These bytes are not valid UTF-8, so the file is read as Ansi and its value is the first two
    // characters of nihongo.
    EXPECT_EQ(cp932.Encoding(), TMemIniFile::TEncoding::Ansi);
    EXPECT_EQ(cp932.ReadString(QStringLiteral("A"), QStringLiteral("b"), QString()), nihongo.left(2));
}
