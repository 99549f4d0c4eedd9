/*
 * Tests the file exporter's settings, the output folder it picks for each mail source, and how one
 * file is written so that it stays inside the output folder. Mails are built from raw text with
 * Mail. Scratch folders are filled with files, folders and symbolic links, and the tests then
 * check the names MakeFileName returns, the paths GetExportFilePath returns, what LiesInside
 * decides, and what WriteConfinedFile leaves on disk or raises. Writes go through a
 * TConfinedFolder rooted at the scratch folder, with a callback that hands out one TOutputFile
 * target per call. Table-driven tests loop over rows under SCOPED_TRACE, so a failure names its
 * row.
 */
#include "project/TFileExporter.h"

#include "EmlMailSupport.h"
#include "mail/Mail.h"
#include "platform/Exception.h"
#include "TestSupport.h"
#include "project/ExportTestSupport.h"
#include "project/TFileExporter_p.h"
#include "project/TParsedMail.h"
#include "project/Tsequencenumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <sys/resource.h>

using namespace ExportTest;

namespace {

// Splits raw into lines with MailLines, parses them with EmlMail and wraps the result in the
// parsed mail that the exporter names files from.
TParsedMail Mail(QByteArrayView raw)
{
    return TParsedMail(EmlMail(MailLines(raw)));
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

TEST(TFileExporter, SetSaveDirAddsTheDelimiterButKeepsEmpty)
{
    // Each row gives the folder as passed in and as GetSaveDir must return it. A delimiter is
    // added only when one is missing and only to a non-empty value, so "" stays "" and does not
    // become the root "/".
    const struct {
        const char* name;
        QString given;
        QString stored;
    } rows[] = {
        {"folder gets a delimiter", "/out", "/out/"},
        {"folder with a delimiter", "/out/", "/out/"},
        {"empty stays empty", "", ""},
        {"relative folder", "out", "out/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new exporter for each row, so that one row's setting cannot carry over into the next.
        TFileExporter exporter;
        exporter.SetSaveDir(row.given);
        EXPECT_EQ(S(exporter.GetSaveDir()), S(row.stored));
    }
}

TEST(TFileExporter, SettingsAreStoredAsGiven)
{
    TFileExporter exporter;
    // The defaults are checked before anything is set: digit 0, an empty format and no folder per
    // source.
    EXPECT_EQ(exporter.GetDigit(), 0);
    EXPECT_TRUE(exporter.GetFormat().isEmpty());
    EXPECT_FALSE(exporter.GetMakeDir());
    // A value this large checks that the digit is stored as given, not clamped.
    exporter.SetDigit(2000000000);
    exporter.SetFormat(QStringLiteral("<n>.eml"));
    exporter.SetBaseFormat(QStringLiteral("<s>.txt"));
    exporter.SetParameter(QStringLiteral("Id: (.*)"));
    exporter.SetUseRegexp(true);
    exporter.SetMakeDir(true);
    exporter.SetAttachedFileDir(QStringLiteral("att"));
    EXPECT_EQ(exporter.GetDigit(), 2000000000);
    EXPECT_EQ(S(exporter.GetFormat()), "<n>.eml");
    EXPECT_EQ(S(exporter.GetBaseFormat()), "<s>.txt");
    EXPECT_EQ(S(exporter.GetParameter()), "Id: (.*)");
    EXPECT_TRUE(exporter.GetUseRegexp());
    EXPECT_TRUE(exporter.GetMakeDir());
    EXPECT_EQ(S(exporter.GetAttachedFileDir()), "att");
}

TEST(TFileExporter, NameTypeOutsideTheThreeIsIgnoredAndAChangeRestartsCounting)
{
    TScratchFolder folder;
    // An existing abc.eml makes the subject-based name taken, so the counter suffix appears from
    // the first subject-based call onwards.
    ASSERT_TRUE(WriteFile(folder / "abc.eml", ""));
    const TParsedMail mail = Mail("Subject: abc\n\nbody");
    TFileExporter exporter;
    exporter.SetFormat(QStringLiteral("<n>.eml"));
    exporter.SetBaseFormat(EmlBasePattern);

    // 5 and -1 lie outside 0..2 and are ignored. With the "<n>.eml" format the numbering goes on
    // from 1 to 2, so the ignored calls did not restart it.
    exporter.SetNameType(5);
    EXPECT_EQ(S(exporter.MakeFileName(folder.Path(), mail)), S(folder / "1.eml"));
    exporter.SetNameType(-1);
    EXPECT_EQ(S(exporter.MakeFileName(folder.Path(), mail)), S(folder / "2.eml"));

    // With the format cleared, the name comes from the base pattern under the chosen name type.
    // Here that is the subject "abc", which is taken, so the suffixes count (1), (2).
    exporter.SetFormat(QString());
    exporter.SetNameType(1);
    EXPECT_EQ(S(exporter.MakeFileName(folder.Path(), mail)), S(folder / "abc(1).eml"));
    EXPECT_EQ(S(exporter.MakeFileName(folder.Path(), mail)), S(folder / "abc(2).eml"));
    // No file named abc(1).eml is created on disk, so the rising suffix comes from the exporter's
    // own counter, not from the folder.
    exporter.SetNameType(1);  // no change: the counters go on
    EXPECT_EQ(S(exporter.MakeFileName(folder.Path(), mail)), S(folder / "abc(3).eml"));
    // Going to 0 and back to 1 counts as a change, so the next subject name starts again at (1).
    exporter.SetNameType(0);
    exporter.SetNameType(1);
    EXPECT_EQ(S(exporter.MakeFileName(folder.Path(), mail)), S(folder / "abc(1).eml"));

    // With regexp off, the body text after the parameter "Id:" becomes the name: "Id:77" gives
    // 77.eml.
    exporter.SetParameter(QStringLiteral("Id:"));
    exporter.SetNameType(2);
    const TParsedMail withId = Mail("Subject: abc\n\nId:77");
    EXPECT_EQ(S(exporter.MakeFileName(folder.Path(), withId)), S(folder / "77.eml"));
}

// ---------------------------------------------------------------------------
// Output folder per source
// ---------------------------------------------------------------------------

TEST(GetExportFilePath, OneSubFolderPerSourceThatNeverLeadsOut)
{
    // Every source is made on disk. The rows show that a file loses its last extension while a
    // folder keeps its dot.
    TScratchFolder stores;
    for (const char* file : {"Inbox.mbx", "Inbox", "a.b.mbx", "...", ".hidden"})
        ASSERT_TRUE(WriteFile(stores / file, ""));
    ASSERT_TRUE(QDir().mkpath(stores / "saved"));
    ASSERT_TRUE(QDir().mkpath(stores / "dot.dir"));

    // When the source's name reduces to "." or "..", it comes out as fullwidth full stops
    // (U+FF0E), so the sub-folder cannot climb out of /o. For example, "..." loses its last
    // extension "." and leaves "..". ".hidden" loses ".hidden" as its extension, leaves nothing,
    // and the save folder itself is used.
    const struct {
        const char* name;
        QString source;
        QString saveDir;
        bool makeDir;
        QString expected;
    } rows[] = {
        {"mbox file without its extension", stores / "Inbox.mbx", "/o", true, "/o/Inbox/"},
        {"thunderbird file without extension", stores / "Inbox", "/o/", true, "/o/Inbox/"},
        {"only the last extension goes", stores / "a.b.mbx", "/o", true, "/o/a.b/"},
        {"eml folder with a delimiter", stores / "saved/", "/o", true, "/o/saved/"},
        {"eml folder without a delimiter", stores / "saved", "/o", true, "/o/saved/"},
        {"a folder keeps its dot", stores / "dot.dir", "/o", true, "/o/dot.dir/"},
        {"a folder ending in .. stays inside", stores / "saved/..", "/o", true,
         QString::fromUtf16(u"/o/\uFF0E\uFF0E/")},
        {"a folder ending in . stays inside", stores / "saved/.", "/o", true, QString::fromUtf16(u"/o/\uFF0E/")},
        {"a store named ... gives .. , kept inside", stores / "...", "/o", true,
         QString::fromUtf16(u"/o/\uFF0E\uFF0E/")},
        {"a store named .hidden has no name left", stores / ".hidden", "/o", true, "/o/"},
        {"the root folder has no name", "/", "/o", true, "/o/"},
        {"without the flag the folder itself", stores / "Inbox.mbx", "/o", false, "/o/"},
        {"without the flag a delimiter is added", stores / "saved", "/o", false, "/o/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake source only supplies the path here; no mail is read.
        const TFakeMailSource source(row.source);
        EXPECT_EQ(S(GetExportFilePath(source, row.saveDir, row.makeDir)), S(row.expected));
    }
}

// ---------------------------------------------------------------------------
// Writing one file
// ---------------------------------------------------------------------------

TEST(LiesInside, OnlyNamesBelowTheFolder)
{
    // Paths are compared after "." and ".." are resolved, component by component. The folder
    // itself and its parent do not count as inside. "/out/a.eml" shares the text prefix "/o" with
    // the folder but must still be reported as outside.
    const struct {
        const char* name;
        QString path;
        QString folder;
        bool inside;
    } rows[] = {
        {"a file in the folder", "/o/a.eml", "/o/", true},
        {"a file in a sub-folder", "/o/s/a.eml", "/o/", true},
        {"a climb that comes back", "/o/s/../a.eml", "/o/", true},
        {"a doubled delimiter", "/o//a.eml", "/o/", true},
        {"the parent", "/o/../a.eml", "/o/", false},
        {"the folder itself", "/o/.", "/o/", false},
        {"the folder's parent by name", "/o/..", "/o/", false},
        {"a sibling sharing the prefix", "/out/a.eml", "/o/", false},
        {"relative folder", "o/a.eml", "o/", true},
        {"relative climb", "o/../a.eml", "o/", false},
        {"current folder", "./a.eml", "./", true},
        {"current folder climb", "./../a.eml", "./", false},
        {"root folder", "/a.eml", "/", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExportFile::LiesInside(row.path, row.folder), row.inside);
    }
}

// What sits at the target name before a write. UnderPlainFile puts a regular file where the
// target's parent folder would have to be.
enum class Kind { Nothing, File, Folder, LinkToOutside, DanglingLink, UnderPlainFile };

// Prepares "x.eml" in folder as kind and returns the path to write;
// `outside` is the file a link points at.
QString Prepare(const TScratchFolder& folder, const QString& outside, Kind kind)
{
    const QString path = folder / "x.eml";
    switch (kind) {
    case Kind::Nothing:
        break;
    case Kind::File:
        EXPECT_TRUE(WriteFile(path, "old"));
        break;
    case Kind::Folder:
        QDir().mkpath(path);
        break;
    case Kind::LinkToOutside:
        QFile::link(outside, path);
        break;
    case Kind::DanglingLink:
        // The link points at a name that does not exist, so only the link itself is present.
        QFile::link(folder / "missing", path);
        break;
    case Kind::UnderPlainFile:
        EXPECT_TRUE(WriteFile(folder / "plain", "plain"));
        // The returned path has the plain file "plain" as its parent folder, so no file can be
        // created at it.
        return folder / "plain/x.eml";
    }
    return path;
}

// The target "relative" below the scratch folder's root, as an export
// names one: the folder it goes into, its name, the path shown.
TOutputFile TargetIn(TConfinedFolder& root, const QString& relative, const QString& shown)
{
    // Splits the relative path at '/'. The last part becomes Name and the rest stays as FolderPath
    // below root. For example, "made/1.eml" gives FolderPath {"made"} and Name "1.eml". The shown
    // path is what the write reports back.
    TOutputFile target{&root, relative.split(u'/'), QString(), shown};
    target.Name = target.FolderPath.takeLast();
    return target;
}

// One file written as an export writes it: replacing what has the name, or
// only under a free name (false when it was taken).
bool WriteOne(const TScratchFolder& folder, const QString& path, const QByteArray& content, bool replace)
{
    // The root folder is required to exist already. The target is then named relative to it.
    TConfinedFolder root(folder.Path(), TConfinedFolder::TRoot::MustExist);
    const TOutputFile target = TargetIn(root, QDir(folder.Path()).relativeFilePath(path), path);
    bool asked = false;
    // Under KeepFree the first call hands out the target and later calls return nullopt, so a
    // taken name ends the write with no value (false) instead of trying another name. Under
    // Replace the same target is returned on every call.
    const auto once = [&]() -> std::optional<TOutputFile> {
        if (!replace && std::exchange(asked, true))
            return std::nullopt;
        return target;
    };
    // The result is a value only when a file was written; has_value turns that into the bool this
    // helper returns.
    return WriteConfinedFile(once, content, replace ? TConfinedFile::TPlace::Replace : TConfinedFile::TPlace::KeepFree,
                             false)
        .has_value();
}

struct WriteRow {
    const char* name;
    Kind kind;
    bool created;           // whether a write under a free name wrote
    bool createRaises;      // a write under a free name raises
    bool replaceRaises;     // a write that replaces raises
    QByteArray afterCreate; // what x.eml holds afterwards ("<dir>", "<link>")
    QByteArray afterReplace;
};

// A free name is written in both modes. Creating leaves any taken entry untouched, and replacing
// swaps a file or link for a new file without writing through to "outside". A folder cannot be
// replaced and raises.
const WriteRow kWrite[] = {
    {"a free name", Kind::Nothing, true, false, false, "new", "new"},
    {"an existing file", Kind::File, false, false, false, "old", "new"},
    {"a folder", Kind::Folder, false, false, true, "<dir>", "<dir>"},
    {"a link to a file outside", Kind::LinkToOutside, false, false, false, "<link>", "new"},
    {"a dangling link", Kind::DanglingLink, false, false, false, "<link>", "new"},
};

TEST(WriteConfinedFile, AFreeNameNeverOpensATakenOneAndReplacingNeverFollowsALink)
{
    for (const WriteRow& row : kWrite) {
        SCOPED_TRACE(row.name);
        for (bool replace : {false, true}) {
            SCOPED_TRACE(replace ? "replace" : "create");
            // A fresh scratch folder for each row and mode, so every write starts from one known
            // tree.
            TScratchFolder folder;
            ASSERT_TRUE(WriteFile(folder / "outside", "keep"));
            const QString path = Prepare(folder, folder / "outside", row.kind);
            bool raised = false;
            bool created = false;
            try {
                created = WriteOne(folder, path, "new", replace);
            } catch (const Exception& e) {
                raised = true;
                // The message starts with a fixed first line, then the path, then a newline. Any
                // system reason follows after that.
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ファイルの作成に失敗しました。\n") + path + u'\n'))
                    << S(e.Message());
            }
            EXPECT_EQ(raised, replace ? row.replaceRaises : row.createRaises);
            if (!replace) {
                EXPECT_EQ(created, row.created);
            }
            // Nothing else is left behind (no temporary file).
            EXPECT_EQ(FolderTree(folder.Path()),
                      (TFiles{{"x.eml", replace ? row.afterReplace : row.afterCreate}, {"outside", "keep"}}));
        }
    }
}

TEST(WriteConfinedFile, AFileUnderAPlainFileRaisesWithTheNameAndTheReason)
{
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "create");
        TScratchFolder folder;
        const QString path = Prepare(folder, QString(), Kind::UnderPlainFile);
        try {
            WriteOne(folder, path, "new", replace);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            const QString expected = QStringLiteral("ファイルの作成に失敗しました。\n") + path + u'\n';
            EXPECT_TRUE(e.Message().startsWith(expected)) << S(e.Message());
            // Anything after the fixed first line and the path is the system's reason, so the
            // message must be longer than that prefix.
            EXPECT_GT(e.Message().size(), expected.size()) << "the system's reason is missing";
        }
        EXPECT_EQ(FolderTree(folder.Path()), (TFiles{{"plain", "plain"}}));
    }
}

// The content is 4096 bytes, so that the write fails under the limit set below. The message must
// contain the path and the write failure text. Replacing keeps "old"; creating leaves no file
// behind.
TEST(WriteConfinedFile, AFailedWriteRaisesAndLeavesNothingHalfWritten)
{
    const QByteArray content(4096, 'm');
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "create");
        TScratchFolder folder;
        if (replace) {
            ASSERT_TRUE(WriteFile(folder / "x.eml", "old"));
        }
        QString message;
        {
            // The inner braces end the limit before the tree is read and checked.
            TFileSizeLimit limit(100);
            try {
                WriteOne(folder, folder / "x.eml", content, replace);
            } catch (const Exception& e) {
                message = e.Message();
            }
        }
        EXPECT_TRUE(message.contains(folder / "x.eml")) << S(message);
        EXPECT_TRUE(message.contains(QStringLiteral("書き込めません"))) << S(message);
        EXPECT_EQ(FolderTree(folder.Path()), (replace ? TFiles{{"x.eml", "old"}} : TFiles{}));
    }
}

// The callback hands out the names in turn. KeepFree moves past a file, a folder and a dangling
// link to the next name. When only a taken name is offered, it gives up after MaxCreateAttempts
// calls and raises with that name and the EEXIST text.
TEST(WriteConfinedFile, ANameTakenSinceItWasChosenMovesOnToTheNext)
{
    const struct {
        const char* name;
        QStringList names;     // handed out in turn; the last one again and again
        QString created;       // "" when the creation fails
        int asked;
    } rows[] = {
        {"a free name at once", {"a.eml"}, "a.eml", 1},
        {"a taken file, then a free name", {"file.eml", "a.eml"}, "a.eml", 2},
        {"a folder and a dangling link, then a free name", {"dir.eml", "link.eml", "a.eml"}, "a.eml", 3},
        {"every name taken gives up", {"file.eml"}, "", ExportFile::MaxCreateAttempts},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        ASSERT_TRUE(WriteFile(folder / "file.eml", "old"));
        ASSERT_TRUE(QDir().mkpath(folder / "dir.eml"));
        ASSERT_TRUE(QFile::link(folder / "missing", folder / "link.eml"));
        int asked = 0;
        TConfinedFolder root(folder.Path(), TConfinedFolder::TRoot::MustExist);
        const auto nextTarget = [&]() -> std::optional<TOutputFile> {
            // std::min clamps the index to the last name, so a one-name row repeats that name on
            // every call.
            const QString name = row.names[std::min<qsizetype>(asked++, row.names.size() - 1)];
            return TargetIn(root, name, folder / name);
        };
        try {
            EXPECT_EQ(S(WriteConfinedFile(nextTarget, "new", TConfinedFile::TPlace::KeepFree, false)->Shown),
                      S(folder / row.created));
            EXPECT_EQ(ReadFile(folder / row.created), "new");
        } catch (const Exception& e) {
            EXPECT_TRUE(row.created.isEmpty()) << S(e.Message());
            EXPECT_EQ(S(e.Message()), S(QStringLiteral("ファイルの作成に失敗しました。\n") + folder / "file.eml" + u'\n'
                                        + QString::fromLocal8Bit(strerror(EEXIST))));
        }
        EXPECT_EQ(asked, row.asked);
        // The taken file keeps its content in every row, so no attempt wrote into it.
        EXPECT_EQ(ReadFile(folder / "file.eml"), "old");
    }
}

// WriteMailFile refuses names that lead out of the output folder or name the folder itself, and it
// does not create a missing sub-folder. A name that climbs into a sub-folder and comes back down
// is accepted.
TEST(TFileExporter, WriteMailFileKeepsEveryNameInsideTheFolder)
{
    const struct {
        const char* name;
        QString format;
        const char* error;  // start of the message, nullptr when written
        QString written;    // relative to the output folder
    } rows[] = {
        {"a climbing pattern is refused", "../<n>.eml", "出力先フォルダの外にファイルを作成することはできません。", {}},
        {"a pattern naming the folder itself is refused", "<s>.", "出力先フォルダの外にファイルを作成することはできません。",
         {}},
        {"a missing sub-folder fails the create", "sub/<n>.eml", "ファイルの作成に失敗しました。", {}},
        {"an existing sub-folder is fine", "made/<n>.eml", nullptr, "made/1.eml"},
        {"a climb that comes back is fine", "made/../<n>.eml", nullptr, "1.eml"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TScratchFolder outer;
        // The output folder sits one level below the scratch root, so a write that climbed out
        // would land in outer and show up in the tree check.
        const QString out = outer / "out/";
        ASSERT_TRUE(QDir().mkpath(out + "made"));
        TFileExporter exporter;
        exporter.SetSaveDir(out);
        exporter.SetFormat(row.format);
        const TParsedMail mail = Mail("Subject: s\n\nbody");
        try {
            const QString path = exporter.WriteMailFile(out, mail, "content");
            EXPECT_EQ(row.error, nullptr) << "written to " << S(path);
            EXPECT_EQ(ReadFile(out + row.written), "content");
        } catch (const Exception& e) {
            ASSERT_NE(row.error, nullptr) << S(e.Message());
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(row.error))) << S(e.Message());
        }
        // After removing the output folder, made/ and the expected file, the tree must be empty,
        // so nothing else was written anywhere under outer.
        TFiles tree = FolderTree(outer.Path());
        tree.erase("out");
        tree.erase("out/made");
        if (row.written.size())
            tree.erase("out/" + row.written);
        EXPECT_TRUE(tree.empty()) << S(tree.empty() ? QString() : tree.begin()->first);
    }
}

} // namespace
