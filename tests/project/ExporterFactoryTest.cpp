#include "project/ExporterFactory.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "project/ExportTestSupport.h"
#include "project/TEmlExporter.h"
#include "project/THTMLExporter.h"
#include "project/TProjectConf.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ExportTest;

namespace {

// A project loaded from a project file holding the lines of its EXPORT
// section, as the open command loads one.
std::unique_ptr<TProjectConf> ProjectFromFile(const TScratchFolder& folder, const QByteArray& exportLines)
{
    const QString path = folder / "project.qvn";
    EXPECT_TRUE(WriteFile(path, "[EXPORT]\r\n" + exportLines));
    auto project = std::make_unique<TProjectConf>();
    project->LoadProject(*TProjectConf::OpenProjectIni(path));
    return project;
}

template <typename T>
T* As(const std::unique_ptr<TBasicExpoter>& exporter)
{
    T* typed = dynamic_cast<T*>(exporter.get());
    EXPECT_NE(typed, nullptr);
    return typed;
}

TEST(ExporterFactory, CodePageIndexToCodePage)
{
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
        EXPECT_EQ(eml->GetSaveDir(), QStringLiteral("/out/"));
        EXPECT_TRUE(eml->GetMakeDir());
        EXPECT_EQ(eml->GetAttachedFileDir(), QStringLiteral("/att"));
    }
}

TEST(ExporterFactory, HtmlExporterTakesTheHtmlSettings)
{
    struct Row {
        QByteArray codePageLine;
        quint16 codePage;
    };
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
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(As<THTMLExporter>(first)->GetSaveDir(), QStringLiteral("/first/"));
    EXPECT_EQ(As<THTMLExporter>(second)->GetSaveDir(), QStringLiteral("/second/"));
}

TEST(ExporterFactory, AnUnknownFileTypeRaisesAndMakesNothing)
{
    TProjectConf project;
    for (int type : {-1, 5, 99}) {
        SCOPED_TRACE(type);
        try {
            CreateExporterOfType(project, type);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(S(e.Message()), S(QStringLiteral("実装されていません。")));
        }
    }
}

} // namespace
