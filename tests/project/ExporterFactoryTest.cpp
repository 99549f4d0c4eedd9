/*
 * Tests that settings loaded from the EXPORT section of a project file, the same way an opened
 * project is loaded, produce the exporter chosen by FileType with those settings in it.
 * ProjectFromFile writes the section into a scratch folder and loads it. CreateExporter builds the
 * exporter, and As checks its concrete type. Table rows cover the EML, text, CSV, HTML and
 * attachments-only exporters, defaults when name patterns are missing, exporters that are
 * unaffected by later project changes, and the exception for an unknown type. Several cases also
 * export fake mails and inspect the written files.
 */
#include "project/ExporterFactory.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "project/ExportTestSupport.h"
#include "project/TAttachedFileExporter.h"
#include "project/TCSVExporter.h"
#include "project/TEmlExporter.h"
#include "project/THTMLExporter.h"
#include "project/TProjectConf.h"
#include "project/TTextExporter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ExportTest;

namespace {

// A project loaded from a project file holding the lines of its EXPORT
// section, as the open command loads one.
std::unique_ptr<TProjectConf> ProjectFromFile(const TScratchFolder& folder, const QByteArray& exportLines)
{
    // The file lives in the caller's scratch folder and is removed with it.
    const QString path = folder / "project.qvn";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. Callers pass lines ending in CR LF, like this section header.
    EXPECT_TRUE(WriteFile(path, "[EXPORT]\r\n" + exportLines));
    auto project = std::make_unique<TProjectConf>();
    project->LoadProject(*TProjectConf::OpenProjectIni(path));
    return project;
}

template <typename T>
T* As(const std::unique_ptr<TBasicExpoter>& exporter)
{
    // dynamic_cast gives null for any other exporter type. EXPECT records the failure, and callers
    // then ASSERT_NE to stop before using the pointer.
    T* typed = dynamic_cast<T*>(exporter.get());
    EXPECT_NE(typed, nullptr);
    return typed;
}

TEST(ExporterFactory, CodePageIndexToCodePage)
{
    // Index 1 gives 65001; every other index tried, including 2 and -1, gives 932.
    EXPECT_EQ(CodePageIndexToCodePage(1), 65001);
    EXPECT_EQ(CodePageIndexToCodePage(0), 932);
    EXPECT_EQ(CodePageIndexToCodePage(2), 932);
    EXPECT_EQ(CodePageIndexToCodePage(-1), 932);
}

struct EmlRow {
    const char* name;
    QByteArray lines;
    int nameType;
    QString format;
    QString parameter;
    QString baseFormat;
    bool useRegexp;
};

// EmlUseParamRegexp=1 is in every row, but only the body-parameter row (name type 2) keeps it.
// That row also moves EmlFormat into the parameter and leaves the format empty. The base format is
// "<s>.eml" in every row.
const EmlRow kEml[] = {
    {"sequence", "FileType=0\r\nEmlNameType=0\r\nEmlFormat=<n>.eml\r\nEmlUseParamRegexp=1\r\n", 0, "<n>.eml", "",
     "<s>.eml", false},
    {"subject: the flag is not taken", "FileType=0\r\nEmlNameType=1\r\nEmlFormat=<s>-<n>.eml\r\nEmlUseParamRegexp=1\r\n",
     1, "<s>-<n>.eml", "", "<s>.eml", false},
    {"body parameter", "FileType=0\r\nEmlNameType=2\r\nEmlFormat=Order:(\\d+)\r\nEmlUseParamRegexp=1\r\n", 2, "",
     "Order:(\\d+)", "<s>.eml", true},
};

TEST(ExporterFactory, EmlExporterTakesTheEmlSettings)
{
    for (const EmlRow& row : kEml) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        auto project = ProjectFromFile(folder, row.lines + "EmlDigit=3\r\nEmlSaveDir=/out\r\nEmlMakeDir=1\r\n"
                                                          "EmlAttachedFileDir=/att\r\n");
        const auto exporter = project->CreateExporter();
        auto* eml = As<TEmlExporter>(exporter);
        ASSERT_NE(eml, nullptr);
        EXPECT_EQ(eml->GetFormat(), row.format);
        EXPECT_EQ(eml->GetParameter(), row.parameter);
        EXPECT_EQ(eml->GetBaseFormat(), row.baseFormat);
        EXPECT_EQ(eml->GetUseRegexp(), row.useRegexp);
        EXPECT_EQ(eml->GetDigit(), 3);
        // The save folder gains a trailing slash, while the attachment folder on the next line is
        // kept as written.
        EXPECT_EQ(eml->GetSaveDir(), QStringLiteral("/out/"));
        EXPECT_TRUE(eml->GetMakeDir());
        EXPECT_EQ(eml->GetAttachedFileDir(), QStringLiteral("/att"));
    }
}

struct TextRow {
    const char* name;
    QByteArray lines;
    QString format;
    QString parameter;
    bool useRegexp;
    QByteArray start;  // how the file of the one mail begins
};

// The rows keep only the From header (TextHeaderFrom=1, the others 0), so each file starts with
// the From line, a blank line and the body.
const QByteArray kTextMail = "From: a@example.jp\nTo: b@example.jp\nSubject: s\n\nbody";

// The first row expects a UTF-8 byte order mark before the CR LF lines. The Shift_JIS row expects
// none. Name type 7 is not one the factory knows, so it gives an empty format and parameter, and
// its empty start skips the export.
const TextRow kText[] = {
    {"UTF-8, sequence names", "TextCodePage=1\r\nTextNameType=0\r\nTextFormat=<n>.txt\r\nTextParamRegex=1\r\n",
     "<n>.txt", "", false, "\xEF\xBB\xBF" "From: a@example.jp\r\n\r\nbody"},
    {"Shift_JIS, body parameter", "TextCodePage=0\r\nTextNameType=2\r\nTextFormat=Order:\r\nTextParamRegex=1\r\n",
     "", "Order:", true, "From: a@example.jp\r\n\r\nbody"},
    {"a naming type from an edited file", "TextCodePage=0\r\nTextNameType=7\r\nTextFormat=<n>.txt\r\n", "", "",
     false, ""},
};

TEST(ExporterFactory, TextExporterTakesTheTextSettings)
{
    for (const TextRow& row : kText) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        auto project = ProjectFromFile(
            folder, "FileType=1\r\nTextDigit=2\r\nTextSaveDir=" + folder.Path().toUtf8()
                        + "out\r\nTextHeaderFrom=1\r\nTextHeaderTo=0\r\nTextHeaderDate=0\r\n"
                          "TextHeaderSubject=0\r\nTextHeaderOther=0\r\nTextAttachedFileDir=/att\r\n"
                        + row.lines);
        const auto exporter = project->CreateExporter();
        auto* text = As<TTextExporter>(exporter);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetFormat(), row.format);
        EXPECT_EQ(text->GetParameter(), row.parameter);
        EXPECT_EQ(text->GetBaseFormat(), QStringLiteral("<s>.txt"));
        EXPECT_EQ(text->GetUseRegexp(), row.useRegexp);
        EXPECT_EQ(text->GetDigit(), 2);
        EXPECT_EQ(text->GetSaveDir(), folder.Path() + "out/");
        EXPECT_EQ(text->GetAttachedFileDir(), QStringLiteral("/att"));
        if (row.start.isEmpty())
            continue;
        // Adds a line to the body-parameter row's mail that matches its parameter "Order:".
        TFakeMailSource source(QStringLiteral("/stores/Inbox"), {MailLines(kTextMail + (row.parameter.isEmpty() ? "" : "\nOrder:7"))});
        // ExportMail is called alone, with neither StartExport nor FinishExport.
        text->ExportMail(&source, 0);
        const TFiles files = FolderContents(folder.Path() + "out");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files.begin()->second.startsWith(row.start)) << Hex(files.begin()->second);
    }
}

TEST(ExporterFactory, AProjectWithoutNamePatternsExportsUnderTheNewProjectsDefaults)
{
    // Project files written by hand or by an older tool that leave the name
    // patterns out: every mail still gets its numbered file.
    const struct {
        const char* name;
        QByteArray lines;
        TFiles names;
    } rows[] = {
        {"EML without EmlFormat", "FileType=0\r\nEmlSaveDir=", {{"1.eml", ""}, {"2.eml", ""}}},
        {"EML without EmlFormat, three digits", "FileType=0\r\nEmlDigit=3\r\nEmlSaveDir=",
         {{"001.eml", ""}, {"002.eml", ""}}},
        {"text without TextFormat", "FileType=1\r\nTextSaveDir=", {{"1.txt", ""}, {"2.txt", ""}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TScratchFolder folder;
        // Each row's lines end with a save-folder key, so this path completes that line.
        auto project = ProjectFromFile(folder, row.lines + folder.Path().toUtf8() + "out\r\n");
        const auto exporter = project->CreateExporter();
        TFakeMailSource source(QStringLiteral("/stores/Inbox"), {MailLines(kTextMail), MailLines(kTextMail)});
        ExportAll(*exporter, source);
        TFiles names;
        // Contents are blanked, so only the file names are compared.
        for (const auto& [name, content] : FolderContents(folder.Path() + "out"))
            names[name] = "";
        // For example, EmlDigit=3 pads the first number to "001.eml", and without it the name is
        // "1.eml".
        EXPECT_EQ(names, row.names);
    }
}

TEST(ExporterFactory, CsvExporterTakesTheCsvIndexes)
{
    struct Row {
        QByteArray lines;
        QByteArray start;     // the file's first bytes
        QByteArray bodyCell;  // the body cell of the row
    };
    // The body "a\nb" must appear as a quoted cell, with its line break as CR LF when
    // ExportCsvLineFeed is 1 and as LF when it is 0. Code page index 1 must start the file with a
    // UTF-8 byte order mark.
    const Row rows[] = {
        {"ExportCsvCodepage=1\r\nExportCsvLineFeed=1\r\n", "\xEF\xBB\xBF", "\"a\r\nb\""},
        {"ExportCsvCodepage=0\r\nExportCsvLineFeed=0\r\n", "\x8C\x8F", "\"a\nb\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines.toStdString());
        TScratchFolder folder;
        // ExportCsvAppend=0, so the file holds only this run's output.
        auto project = ProjectFromFile(folder, "FileType=2\r\nExportCsvAppend=0\r\nExportCsvFileName="
                                                   + folder.Path().toUtf8() + "out.csv\r\n" + row.lines);
        const auto exporter = project->CreateExporter();
        ASSERT_NE(As<TCSVExporter>(exporter), nullptr);
        TFakeMailSource source(QStringLiteral("/stores/Inbox"), {MailLines("Subject: s\n\na\nb")});
        ExportAll(*exporter, source);
        const QByteArray csv = ReadFile(folder / "out.csv");
        EXPECT_TRUE(csv.startsWith(row.start)) << Hex(csv);
        EXPECT_TRUE(csv.contains(row.bodyCell)) << Hex(csv);
    }
}

TEST(ExporterFactory, AttachmentsOnlyExporterTakesItsFolderAsStored)
{
    TScratchFolder folder;
    // Unlike the save folders of the other exporters, this folder gets no trailing slash.
    auto project = ProjectFromFile(folder, "FileType=4\r\nExportAttachedFileOnly=/att/dir\r\n");
    const auto exporter = project->CreateExporter();
    auto* attached = As<TAttachedFileExporter>(exporter);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->GetAttachedFileDir(), QStringLiteral("/att/dir"));
}

TEST(ExporterFactory, HtmlExporterTakesTheHtmlSettings)
{
    struct Row {
        QByteArray codePageLine;
        quint16 codePage;
    };
    // The third row has no HtmlCodePage line, and it gets 932, the same as index 0.
    for (const Row& row : {Row{"HtmlCodePage=0\r\n", 932}, Row{"HtmlCodePage=1\r\n", 65001}, Row{"", 932}}) {
        SCOPED_TRACE(row.codePageLine.toStdString());
        TScratchFolder folder;
        auto project = ProjectFromFile(folder, "FileType=3\r\nHtmlSaveDir=/web\r\nHtmlMakeDir=1\r\n" + row.codePageLine);
        const auto exporter = project->CreateExporter();
        auto* html = As<THTMLExporter>(exporter);
        ASSERT_NE(html, nullptr);
        EXPECT_EQ(html->GetSaveDir(), QStringLiteral("/web/"));
        EXPECT_TRUE(html->GetMakeDir());
        EXPECT_EQ(html->GetCodePage(), row.codePage);
    }
}

TEST(ExporterFactory, TheExporterKeepsCopiesAndTwoCallsMakeTwoExporters)
{
    TProjectConf project;
    project.SetFileType(TProjectConf::FileTypeHtml);
    project.SetHtmlSaveDir(QStringLiteral("/first"));
    const auto first = project.CreateExporter();
    project.SetHtmlSaveDir(QStringLiteral("/second"));
    const auto second = project.CreateExporter();
    // Each call builds a new exporter.
    EXPECT_NE(first.get(), second.get());
    // The first exporter keeps "/first", so changing the project afterwards does not reach an
    // exporter that already exists.
    EXPECT_EQ(As<THTMLExporter>(first)->GetSaveDir(), QStringLiteral("/first/"));
    EXPECT_EQ(As<THTMLExporter>(second)->GetSaveDir(), QStringLiteral("/second/"));
}

TEST(ExporterFactory, AnUnknownFileTypeRaisesAndMakesNothing)
{
    TProjectConf project;
    // Values outside 0 to 4, the file types the tests above use.
    for (int type : {-1, 5, 99}) {
        SCOPED_TRACE(type);
        try {
            // The result is discarded; reaching the next line means nothing was thrown.
            CreateExporterOfType(project, type);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Compared through S, so a mismatch prints both messages as readable UTF-8.
            EXPECT_EQ(S(e.Message()), S(QStringLiteral("実装されていません。")));
        }
    }
}

} // namespace
