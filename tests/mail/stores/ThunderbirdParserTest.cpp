/*
 * Tests the mbox parser variant that leaves out messages whose status header marks them deleted,
 * and the lookup of the mail folder of the first profile in profiles.ini below the home folder.
 * Each table row writes a store or a profile tree into a temporary folder, then checks which
 * messages the parser keeps or which path the lookup returns. HomeScope points HOME at a temporary
 * folder of its own for its lifetime, so the lookup reads only files the row made.
 */
#include "mail/stores/ThunderbirdParser.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Labels each message by its first line; every store here puts Subject first, so "Subject: b"
// names the second message. value(0) gives an empty array for a message with no lines.
QStringList Subjects(TMBOXParser& parser)
{
    QStringList subjects;
    for (int i = 0; i < parser.GetCount(); ++i)
        subjects << QString::fromLatin1(parser.GetLines(i).value(0));
    return subjects;
}

struct Row {
    const char* Row;
    QByteArray Store;
    QStringList Kept;
};

// The status is four hex digits, and a message is dropped when its last digit has bit 3 set: 0009,
// 000b and the body's 1238 delete, 0001 and 0007 keep.
const Row kRows[] = {
    {"0009 is deleted; 0001 and 0000 stay",
     "From - x\nSubject: a\nX-Mozilla-Status: 0009\n\nbody\n"
     "From - x\nSubject: b\nX-Mozilla-Status: 0001\n\nbody\n"
     "From - x\nSubject: c\nX-Mozilla-Status: 0000\n\nbody\n",
     {"Subject: b", "Subject: c"}},
    {"every digit with bit 3 set deletes",
     "From - x\nSubject: 8\nX-Mozilla-Status: 0008\n\n"
     "From - x\nSubject: f\nX-Mozilla-Status: 000f\n\n"
     "From - x\nSubject: F\nX-Mozilla-Status: 000F\n\n"
     "From - x\nSubject: 7\nX-Mozilla-Status: 0007\n\n",
     {"Subject: 7"}},
    {"a trailing blank after the digits keeps the message",
     "From - x\nSubject: a\nX-Mozilla-Status: 0009 \n\nbody\n", {"Subject: a"}},
    {"CR LF line ends: the CR is no digit and not the last byte",
     "From - x\r\nSubject: a\r\nX-Mozilla-Status: 0009\r\n\r\nbody\r\n"
     "From - x\r\nSubject: b\r\nX-Mozilla-Status: 0001\r\n\r\nbody\r\n",
     {"Subject: b"}},
    {"no status line: the message stays", "From - x\nSubject: a\n\nbody\n", {"Subject: a"}},
    {"a status line in the body counts when the headers have none",
     "From - x\nSubject: a\n\nX-Mozilla-Status: 1238\n", {}},
    {"only the first status line counts",
     "From - x\nSubject: a\nX-Mozilla-Status: 0001\nX-Mozilla-Status: 0009\n\n", {"Subject: a"}},
    {"the name is compared with its case", "From - x\nSubject: a\nx-mozilla-status: 0009\n\n",
     {"Subject: a"}},
    {"a status line without a value keeps the message",
     "From - x\nSubject: a\nX-Mozilla-Status: \n\nFrom - x\nSubject: b\nX-Mozilla-Status:\n\n",
     {"Subject: a", "Subject: b"}},
    {"a status line without LF at the very end is no complete line: the message stays",
     "From - x\nSubject: a\n\nFrom - x\nSubject: b\nX-Mozilla-Status: 0009",
     {"Subject: a", "Subject: b"}},
    {"every message deleted: an empty index",
     "From - x\nX-Mozilla-Status: 0009\n\nFrom - x\nX-Mozilla-Status: 000b\n\n", {}},
};

TEST(TThunderbirdParser, LeavesOutMessagesMarkedDeleted)
{
    for (const Row& row : kRows) {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("Inbox"));
        ASSERT_TRUE(WriteFile(path, row.Store));
        // Each row writes its own Inbox file in a fresh folder, so rows never share a store.
        TThunderbirdParser parser(path, {});
        EXPECT_EQ(Subjects(parser), row.Kept) << row.Row;
    }
}

TEST(TThunderbirdParser, TheMboxReaderKeepsDeletedMessages)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Inbox"));
    ASSERT_TRUE(WriteFile(path, kRows[0].Store));
    // The plain reader counts all three messages of the first row, including the one marked 0009
    // that the variant above drops.
    TMBOXParser parser(path, {});
    EXPECT_EQ(parser.GetCount(), 3);
}

// ~/.thunderbird/ is looked up in a home folder of the test's own.
class HomeScope {
public:
    // Joins a path relative to this scope's home folder.
    QString Path(const QString& relative) const { return FHome.path() + QLatin1Char('/') + relative; }

private:
    QTemporaryDir FHome;
    // Members are built in declaration order, so FHome's folder exists before its path goes into
    // HOME, and destroyed in reverse, so FVariable ends before the folder is removed.
    ScopedEnvironment FVariable{"HOME", FHome.path().toLocal8Bit()};
};

// An empty Expected stands for a null result; any other value is joined to the row's home folder
// before comparing.
struct ProfileRow {
    const char* Row;
    QByteArray ProfilesIni; // empty: no profiles.ini
    QString MailFolder;     // made below ~/.thunderbird/ when not empty
    QString Expected;       // relative to the home folder, "" for none
};

// Only a Profile0 section whose Path names a profile holding Mail gives a result; "xy.default/"
// yields xy.default/Mail with the slash not doubled.
const ProfileRow kProfileRows[] = {
    {"relative path with forward slashes",
     "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\nIsRelative=1\r\n"
     "Path=Profiles/ab12.default\r\n",
     "Profiles/ab12.default/Mail", ".thunderbird/Profiles/ab12.default/Mail"},
    {"section and key without regard to case, LF line ends",
     "[profile0]\npath=xy.default/\n", "xy.default/Mail", ".thunderbird/xy.default/Mail"},
    {"no Profile0: only the first profile is looked at",
     "[Profile1]\r\nPath=ab12.default\r\n", "ab12.default/Mail", ""},
    {"an empty path", "[Profile0]\r\nPath=\r\n", "Mail", ""},
    {"no Mail folder in the profile", "[Profile0]\r\nPath=ab12.default\r\n", "ab12.default/Other",
     ""},
    {"an absolute path is still taken below ~/.thunderbird/", "[Profile0]\r\nPath=/abs/p\r\n",
     "", ""},
    {"no profiles.ini", "", "ab12.default/Mail", ""},
};

TEST(TThunderbirdParser, MailFolderOfTheFirstProfile)
{
    for (const ProfileRow& row : kProfileRows) {
        HomeScope home;
        // The profiles folder exists in every row, so rows differ only by profiles.ini and the
        // folder made below it.
        ASSERT_TRUE(QDir().mkpath(home.Path(QStringLiteral(".thunderbird"))));
        if (!row.ProfilesIni.isEmpty()) {
            ASSERT_TRUE(WriteFile(home.Path(QStringLiteral(".thunderbird/profiles.ini")), row.ProfilesIni));
        }
        if (!row.MailFolder.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(home.Path(QStringLiteral(".thunderbird/") + row.MailFolder)));
        }
        // A null QString, not an empty join, is what the lookup returns when it finds nothing.
        const QString expected = row.Expected.isEmpty() ? QString() : home.Path(row.Expected);
        EXPECT_EQ(GetThunderbirdMailFolder(), expected) << row.Row;
    }
}

TEST(TThunderbirdParser, NoThunderbirdFolder)
{
    HomeScope home;
    // With no profiles folder at all, the lookup returns a null string.
    EXPECT_EQ(GetThunderbirdMailFolder(), QString());
}

} // namespace
