/*
 * Tests that the attachment exporter writes only attachment parts into its chosen folder and
 * reports failures as the program's Exception. Each test builds mails in a TFakeMailSource, runs
 * the exporter on them, and compares the resulting folder tree with the expected files.
 */
#include "project/TAttachedFileExporter.h"

#include "platform/Exception.h"
#include "project/ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace ExportTest;

namespace {

// Builds a multipart/mixed mail with a plain text part and a base64 attachment part named name,
// closed by the "--b--" boundary.
RawLines WithAttachment(const QByteArray& name, const QByteArray& base64)
{
    return MailLines("Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n\nbody\n--b\n"
                     "Content-Disposition: attachment; filename=\"" + name + "\"\n"
                     "Content-Transfer-Encoding: base64\n\n" + base64 + "\n--b--");
}

TEST(TAttachedFileExporter, WritesOnlyTheAttachmentsIntoTheFolder)
{
    TScratchFolder root;
    // "hello" and "world".
    TFakeMailSource source("/stores/Inbox.mbx", {WithAttachment("a.bin", "aGVsbG8="), MailLines("Subject: none\n\nx"),
                                                 WithAttachment("b.bin", "d29ybGQ=")});
    TAttachedFileExporter exporter(root / "att");
    ExportAll(exporter, source);
    // The middle mail has no attachment, so it adds nothing to the folder.
    EXPECT_EQ(FolderTree(root.Path()), (TFiles{{"att", "<dir>"}, {"att/a.bin", "hello"}, {"att/b.bin", "world"}}));
}

TEST(TAttachedFileExporter, TheSameNameTwiceKeepsBothFiles)
{
    TScratchFolder root;
    TFakeMailSource source("/stores/Inbox.mbx", {WithAttachment("a.bin", "aGVsbG8="), WithAttachment("a.bin", "d29ybGQ=")});
    TAttachedFileExporter exporter;
    // The folder can be set after construction, before ExportMail.
    exporter.SetAttachedFileDir(root / "att");
    exporter.ExportMail(&source, 0);
    exporter.ExportMail(&source, 1);
    const TFiles files = FolderTree(root / "att");
    // Two attachments named a.bin both survive; the first keeps its name, and the second's name is
    // not checked.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("a.bin"), "hello");
}

TEST(TAttachedFileExporter, FailuresAreRaisedAsTheProgramsException)
{
    TScratchFolder root;
    ASSERT_TRUE(WriteFile(root / "plain", "plain"));
    TFakeMailSource attached("/stores/Inbox.mbx", {WithAttachment("a.bin", "aGVsbG8=")});
    TBrokenMailSource broken;
    const struct {
        const char* name;
        QString folder;
        TFakeMailSource* source;
        // Rows cover a fixed message for an empty folder, any message for a folder below a file,
        // and a source's own message passed through.
        QString message;  // "": any message
    } rows[] = {
        {"no folder chosen", "", &attached, QStringLiteral("添付ファイルの保存先が選択されていません。")},
        {"a folder below a file", root / "plain/att", &attached, ""},
        {"a store failing below", root / "att", &broken, "broken store"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TAttachedFileExporter exporter(row.folder);
        try {
            exporter.ExportMail(row.source, 0);
            ADD_FAILURE() << "reported as written";
        } catch (const Exception& e) {
            if (!row.message.isEmpty()) {
                EXPECT_EQ(S(e.Message()), S(row.message));
            }
        }
    }
    // Failed runs leave nothing behind, so no att folder is created in any row.
    EXPECT_EQ(FolderTree(root.Path()), (TFiles{{"plain", "plain"}}));
}

} // namespace
