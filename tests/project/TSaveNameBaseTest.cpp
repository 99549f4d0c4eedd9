/*
 * Tests the three save-name strategies (numbered, subject-based and body-parameter-based) and the
 * two body search helpers, mostly by running table rows through fresh objects. One TSettings
 * object implements every settings interface, and each strategy is built over a pointer to it.
 * Sequence tests only compare returned paths. Subject and parameter tests run in a scratch folder
 * and write each returned path before asking for the next name, because later names must avoid
 * files already on disk.
 */
#include "project/TSaveNameBase.h"

#include "platform/Exception.h"
#include "project/ExportTestSupport.h"
#include "project/Tsequencenumber.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using ExportTest::S;
using ExportTest::TScratchFolder;

namespace {

// The exporter's settings as the strategies read them.
struct TSettings : TSaveNameSequenceData, TSaveNameSubjectData, TSaveNameMailParameterData {
    QString Format;
    // Every table row leaves this default in place, and each expected subject or parameter name
    // ends in .eml.
    QString BaseFormat = EmlBasePattern;
    int Digit = 1;
    QString Parameter;
    bool UseRegexp = false;

    QString GetFormat() const override { return Format; }
    int GetDigit() const override { return Digit; }
    QString GetBaseFormat() const override { return BaseFormat; }
    QString GetParameter() const override { return Parameter; }
    bool GetUseRegexp() const override { return UseRegexp; }
};

// ---------------------------------------------------------------------------
// Sequence names
// ---------------------------------------------------------------------------

struct SequenceRow {
    const char* name;
    QString format;
    int digits;
    QStringList folders;  // one call per folder given
    QStringList expected;
};

// Each row gets its own strategy, so counters start at 1. The counter is kept per folder string,
// so "/o/a/" and "/o/A/" count separately even where the file system would treat them as one.
const SequenceRow kSequence[] = {
    {"three digits, numbered per folder", QStringLiteral("<n>.eml"), 3,
     {"/o/A/", "/o/A/", "/o/B/", "/o/A/"},
     {"/o/A/001.eml", "/o/A/002.eml", "/o/B/001.eml", "/o/A/003.eml"}},
    {"a pattern without <n> names every mail alike", QStringLiteral("mail.eml"), 1, {"/o/", "/o/"},
     {"/o/mail.eml", "/o/mail.eml"}},
    {"<s> is empty", QStringLiteral("<n><s>.txt"), 1, {"/o/"}, {"/o/1.txt"}},
    {"digit count 0", QStringLiteral("<n>.eml"), 0, {"/o/", "/o/"}, {"/o/1.eml", "/o/2.eml"}},
    {"digit count 12", QStringLiteral("<n>.eml"), 12, {"/o/"}, {"/o/000000000001.eml"}},
    {"folders are told apart by exact text", QStringLiteral("<n>"), 1, {"/o/a/", "/o/A/", "/o/a/"},
     {"/o/a/1", "/o/A/1", "/o/a/2"}},
};

TEST(TSaveNameSequence, NumbersEachFolderFromOne)
{
    // The "abc" subject passed below never shows up in the expected names, so these formats use
    // only the counter.
    for (const SequenceRow& row : kSequence) {
        SCOPED_TRACE(row.name);
        TSettings settings;
        settings.Format = row.format;
        // Digit is a minimum width: 3 turns 1 into "001" and 12 gives eleven zeros before the 1,
        // while 0 adds no padding.
        settings.Digit = row.digits;
        TSaveNameSequence strategy(&settings);
        for (qsizetype i = 0; i < row.folders.size(); ++i)
            EXPECT_EQ(S(strategy.GetSaveName(row.folders[i], QStringLiteral("abc"), QString())),
                      S(row.expected[i]));
    }
}

TEST(TSaveNameSequence, ReadsTheSettingsAtEveryCallAndPassesAThousand)
{
    TSettings settings;
    settings.Format = QStringLiteral("<n>.eml");
    settings.Digit = 3;
    TSaveNameSequence strategy(&settings);
    QString last;
    // With Digit 3, the thousandth call still yields "1000", so the width pads but never
    // truncates.
    for (int i = 1; i <= 1000; ++i)
        last = strategy.GetSaveName(QStringLiteral("/o/"), QString(), QString());
    EXPECT_EQ(S(last), "/o/1000.eml");
    // Format changes after the strategy was built and still takes effect on the next call. The
    // counter carries on to 1001, which shows the strategy reads the settings through its pointer
    // on each call.
    settings.Format = QStringLiteral("x<n>.txt");
    EXPECT_EQ(S(strategy.GetSaveName(QStringLiteral("/o/"), QString(), QString())), "/o/x1001.txt");
}

// ---------------------------------------------------------------------------
// Subject names against a real folder
// ---------------------------------------------------------------------------

enum class Kind { File, Folder, DanglingLink };

struct Existing {
    Kind kind;
    QString name;
};

struct SubjectRow {
    const char* name;
    std::vector<Existing> before;
    QString format;
    int digits;
    QStringList subjects;
    QStringList expected;  // names created in the folder, in order
};

// A 100-character subject made of one repeated character, long enough to force cutting.
const QString kJapanese = Repeat(u"\u3042", 100);

// With an empty format, the subject itself is the name and collisions add "(k)". For example,
// "abc" gives abc.eml, then abc(1).eml and abc(2).eml. With "<n>.eml", collisions use the counter
// as the whole name instead. In the cut rows, 83 characters plus ".eml" and 82 plus "(1).eml" both
// come to 253 UTF-8 bytes.
const SubjectRow kSubject[] = {
    {"collisions are numbered", {}, {}, 1, {"abc", "abc", "abc"}, {"abc.eml", "abc(1).eml", "abc(2).eml"}},
    {"names taken before the run are skipped",
     {{Kind::File, "abc.eml"}, {Kind::File, "abc(1).eml"}},
     {}, 1, {"abc", "abc"}, {"abc(2).eml", "abc(3).eml"}},
    {"a folder takes the name", {{Kind::Folder, "abc.eml"}}, {}, 1, {"abc"}, {"abc(1).eml"}},
    {"a dangling link takes the name", {{Kind::DanglingLink, "abc.eml"}}, {}, 1, {"abc"}, {"abc(1).eml"}},
    {"each text keeps its own counter", {}, {}, 1, {"abc", "xyz", "abc", "xyz", "abc"},
     {"abc.eml", "xyz.eml", "abc(1).eml", "xyz(1).eml", "abc(2).eml"}},
    {"a pattern with <n> names the collisions", {}, QStringLiteral("<n>.eml"), 1, {"abc", "abc", "abc"},
     {"abc.eml", "1.eml", "2.eml"}},
    {"collision digits", {}, {}, 3, {"abc", "abc"}, {"abc.eml", "abc(001).eml"}},
    {"empty subject is (noname)", {}, {}, 1, {"", ""}, {"(noname).eml", "(noname)(1).eml"}},
    {"subject .. stays in the folder", {}, {}, 1, {"..", ".."},
     {QString::fromUtf16(u"\uFF0E\uFF0E.eml"), QString::fromUtf16(u"\uFF0E\uFF0E(1).eml")}},
    {"subject of dots only stays in the folder", {}, {}, 1, {"...", "."},
     {QStringLiteral("....eml"), QString::fromUtf16(u"\uFF0E.eml")}},
    {"slash, colon, backslash and star replaced", {}, {}, 1, {"a/b:c\\d*"},
     {QString::fromUtf16(u"a\uFF0Fb\uFF1Ac\uFFE5d\uFF0A.eml")}},
    {"control characters become spaces", {}, {}, 1, {"a\tb\nc"}, {"a b c.eml"}},
    {"100 japanese characters cut to fit", {}, {}, 1, {kJapanese, kJapanese},
     {Repeat(u"\u3042", 83) + ".eml", Repeat(u"\u3042", 82) + "(1).eml"}},
    {"cut names skip a taken cut name", {{Kind::File, Repeat(u"\u3042", 83) + ".eml"}}, {}, 1, {kJapanese},
     {Repeat(u"\u3042", 82) + "(1).eml"}},
};

// Creates one pre-existing entry of the requested kind. A failing ASSERT_TRUE returns only from
// this function, not from the test that called it.
void Make(const QString& folder, const Existing& entry)
{
    const QString path = folder + entry.name;
    switch (entry.kind) {
    case Kind::File:
        ASSERT_TRUE(WriteFile(path, "old"));
        break;
    case Kind::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Kind::DanglingLink:
        // The link points at a path that is never created, so only the link itself exists at the
        // name.
        ASSERT_TRUE(QFile::link(folder + QStringLiteral("missing-target"), path));
        break;
    }
}

TEST(TSaveNameSubject, NeverNamesAnExistingEntry)
{
    // Each row gets a new empty scratch folder, so entries from one row cannot collide with the
    // next.
    for (const SubjectRow& row : kSubject) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        for (const Existing& entry : row.before)
            Make(folder.Path(), entry);
        TSettings settings;
        settings.Format = row.format;
        settings.Digit = row.digits;
        TSaveNameSubject strategy(&settings);
        for (qsizetype i = 0; i < row.subjects.size(); ++i) {
            const QString path = strategy.GetSaveName(folder.Path(), row.subjects[i], QString());
            EXPECT_EQ(S(path), S(folder / row.expected[i]));
            // Every returned path must be free of any file, folder or link at the moment it is
            // returned.
            EXPECT_FALSE(IsNameTaken(path));
            // The exporter creates the file before it asks for the next name.
            ASSERT_TRUE(WriteFile(path, "new"));
        }
        // Files that existed before the run must still hold "old", which shows no returned name
        // overwrote them.
        for (const Existing& entry : row.before) {
            if (entry.kind == Kind::File) {
                EXPECT_EQ(ReadFile(folder / entry.name), "old");
            }
        }
    }
}

TEST(TSaveNameSubject, CountersRestartWithANewStrategy)
{
    TScratchFolder folder;
    TSettings settings;
    ASSERT_TRUE(WriteFile(folder / "abc.eml", ""));
    ASSERT_TRUE(WriteFile(folder / "abc(1).eml", ""));
    {
        // abc.eml and abc(1).eml already exist, so the first free name is abc(2).eml.
        TSaveNameSubject first(&settings);
        EXPECT_EQ(S(first.GetSaveName(folder.Path(), "abc", {})), S(folder / "abc(2).eml"));
        // Not created: the counter still moves on within one run.
        EXPECT_EQ(S(first.GetSaveName(folder.Path(), "abc", {})), S(folder / "abc(3).eml"));
    }
    // A new strategy starts its counter over. Since abc(2).eml was never written, it is handed out
    // again.
    TSaveNameSubject second(&settings);
    EXPECT_EQ(S(second.GetSaveName(folder.Path(), "abc", {})), S(folder / "abc(2).eml"));
}

// ---------------------------------------------------------------------------
// Body parameter
// ---------------------------------------------------------------------------

struct ParameterRow {
    const char* name;
    QString parameter;
    bool regex;
    QString body;
    QString expected;
};

// In literal mode, a line must begin with the parameter, and the rest of the first such line is
// returned as is, leading blank included. CR, LF and CRLF all end lines. In regex mode, capture
// group 1 is returned, dot also matches line breaks, and each break becomes one space, so CRLF
// turns into a single space. A regex with no group or no match gives an empty string.
const ParameterRow kParameter[] = {
    {"literal keeps the leading blank", "Order:", false, "Dear\r\nOrder: 123\r\nBye", " 123"},
    {"literal must begin the line", "Order:", false, "X Order: 9", ""},
    {"the first matching line wins", "No.", false, "No.1\nNo.2", "1"},
    {"lines broken by CR alone", "No.", false, "a\rNo.7\rb", "7"},
    {"the rest may be empty", "No.", false, "No.", ""},
    {"case matters", "order:", false, "Order: 1", ""},
    {"empty parameter finds nothing", "", false, "Order: 1", ""},
    {"empty body finds nothing", "Order:", false, "", ""},
    {"regex group 1", "Order: (\\d+)", true, "Dear\r\nOrder: 123\r\n", "123"},
    {"regex dot spans lines, breaks become spaces", "A(.*)Z", true, "A1\r\n2\r3\n4Z", "1 2 3 4"},
    {"regex without a group", "Order: \\d+", true, "Order: 123", ""},
    {"regex without a match", "Order: (\\d+)", true, "nothing", ""},
};

TEST(FindParameter, LiteralPrefixOrRegexGroup)
{
    for (const ParameterRow& row : kParameter) {
        SCOPED_TRACE(row.name);
        const QString found = row.regex ? FindParameterRegex(row.parameter, row.body)
                                        : FindParameterLiteral(row.parameter, row.body);
        EXPECT_EQ(S(found), S(row.expected));
    }
}

TEST(FindParameter, AnInvalidRegexRaises)
{
    // The pattern has an unclosed parenthesis, so it is invalid. It must raise Exception rather
    // than quietly return an empty result.
    EXPECT_THROW(FindParameterRegex(QStringLiteral("Order: (\\d+"), QStringLiteral("Order: 1")), Exception);
}

struct ParameterNameRow {
    const char* name;
    QString parameter;
    bool regex;
    QStringList bodies;
    QStringList expected;
};

// An empty search result falls back to "(noname)", and repeats are numbered as in subject naming.
// Found text goes through the same name cleaning, so separators are replaced and the path stays
// inside the folder.
const ParameterNameRow kParameterNames[] = {
    {"literal text names the file", "Order:", false, {"Order: 123", "Order: 123"},
     {" 123.eml", " 123(1).eml"}},
    {"nothing found is (noname)", "Order:", false, {"no order", ""}, {"(noname).eml", "(noname)(1).eml"}},
    {"regex without a group is (noname)", "Order", true, {"Order"}, {"(noname).eml"}},
    {"found text is made a safe name", "File: (.*)", true, {"File: ../../etc/passwd"},
     {QString::fromUtf16(u"..\uFF0F..\uFF0Fetc\uFF0Fpasswd.eml")}},
    {"found text of two dots", "Id:", false, {"Id:.."}, {QString::fromUtf16(u"\uFF0E\uFF0E.eml")}},
};

TEST(TSaveNameMailParameter, NamesByTheTextFoundInTheBody)
{
    for (const ParameterNameRow& row : kParameterNames) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        TSettings settings;
        settings.Parameter = row.parameter;
        settings.UseRegexp = row.regex;
        TSaveNameMailParameter strategy(&settings);
        for (qsizetype i = 0; i < row.bodies.size(); ++i) {
            // The subject "subject" never appears in the expected names, so only the body decides
            // the name.
            const QString path = strategy.GetSaveName(folder.Path(), QStringLiteral("subject"), row.bodies[i]);
            EXPECT_EQ(S(path), S(folder / row.expected[i]));
            ASSERT_TRUE(WriteFile(path, ""));
        }
    }
}

} // namespace
