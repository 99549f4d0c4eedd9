/*
 * Turns a project's settings into a ready exporter for one run. CreateExporterOfType picks a
 * builder by file type, and each builder makes the concrete exporter and copies that type's
 * settings into it through setters. EML and text share SetNaming for their name type, pattern and
 * base pattern. TProjectConf::CreateExporter is the same call for the project's own type, and
 * CodePageIndexToCodePage turns the text and HTML code-page index into a code page.
 */
#include "project/ExporterFactory.h"

#include "platform/Exception.h"
#include "project/TAttachedFileExporter.h"
#include "project/TCSVExporter.h"
#include "project/TEmlExporter.h"
#include "project/THTMLExporter.h"
#include "project/TTextExporter.h"
#include "project/TProjectConf.h"
#include "project/Tsequencenumber.h"

namespace {

const QString NotImplemented = QStringLiteral("実装されていません。");

// Naming type 2 names by text found in the body: the pattern setting is the
// text to look for, and collisions take the exporter's own base pattern. A
// naming type from an edited file outside 0..2 leaves the exporter with
// sequence names and no pattern.
void SetNaming(TFileExporter& exporter, int nameType, const QString& format, const QString& basePattern,
               bool useRegexp)
{
    // The name type is stored even when it is outside 0..2, so the exporter sees the raw value.
    exporter.SetNameType(nameType);
    switch (nameType) {
    case 0:
    case 1:
        exporter.SetFormat(format);
        break;
    case 2:
        // Here the pattern setting becomes the search text, and SetFormat is never called.
        exporter.SetParameter(format);
        exporter.SetBaseFormat(basePattern);
        exporter.SetUseRegexp(useRegexp);
        break;
    default:
        break;
    }
}

std::unique_ptr<TBasicExpoter> CreateEmlExporter(const TProjectConf& project)
{
    auto exporter = std::make_unique<TEmlExporter>();
    exporter->SetDigit(project.GetEmlDigit());
    exporter->SetSaveDir(project.GetEmlSaveDir());
    exporter->SetMakeDir(project.GetEmlMakeDir());
    exporter->SetTimeStamp(project.GetEmlTimeStamp());
    exporter->SetSkipSameMail(project.GetEmlSkipSameMail());
    exporter->SetAttachedFileDir(project.GetEmlAttachedFileDir());
    // This is the same base pattern the EML constructor already sets, so name type 2 sets it again
    // unchanged.
    SetNaming(*exporter, project.GetEmlNameType(), project.GetEmlFormat(), EmlBasePattern,
              project.GetEmlUseParamRegexp());
    return exporter;
}

std::unique_ptr<TBasicExpoter> CreateTextExporter(const TProjectConf& project)
{
    auto exporter = std::make_unique<TTextExporter>();
    exporter->SetSaveDir(project.GetTextSaveDir());
    exporter->SetMakeDir(project.GetTextMakeDir());
    exporter->SetTimeStamp(project.GetTextTimeStamp());
    exporter->SetHeaderFrom(project.GetTextHeaderFrom());
    exporter->SetHeaderTo(project.GetTextHeaderTo());
    exporter->SetHeaderDate(project.GetTextHeaderDate());
    exporter->SetHeaderSubject(project.GetTextHeaderSubject());
    exporter->SetHeaderOther(project.GetTextHeaderOther());
    // The index is mapped here: index 1 gives 65001, while index 0 or 3 gives 932.
    exporter->SetCodePage(CodePageIndexToCodePage(project.GetTextCodePage()));
    exporter->SetDigit(project.GetTextDigit());
    exporter->SetAttachedFileDir(project.GetTextAttachedFileDir());
    SetNaming(*exporter, project.GetTextNameType(), project.GetTextFormat(), TextBasePattern,
              project.GetTextParamRegex());
    return exporter;
}

std::unique_ptr<TBasicExpoter> CreateCsvExporter(const TProjectConf& project)
{
    auto exporter = std::make_unique<TCSVExporter>();
    exporter->SetFileName(project.GetExportCsvFileName());
    exporter->SetAppend(project.GetExportCsvAppend());
    // The CSV exporter takes the raw index and maps it itself with CsvCodePageOfIndex. There, 0
    // means the system ANSI code page, not 932.
    exporter->SetCodePage(project.GetExportCsvCodepage());
    exporter->SetLineFeed(project.GetExportCsvLineFeed());
    return exporter;
}

std::unique_ptr<TBasicExpoter> CreateHtmlExporter(const TProjectConf& project)
{
    auto exporter = std::make_unique<THTMLExporter>();
    exporter->SetSaveDir(project.GetHtmlSaveDir());
    exporter->SetMakeDir(project.GetHtmlMakeDir());
    exporter->SetCodePage(CodePageIndexToCodePage(project.GetHtmlCodePage()));
    return exporter;
}

} // namespace

quint16 CodePageIndexToCodePage(int index)
{
    return index == 1 ? 65001 : 932;
}

std::unique_ptr<TBasicExpoter> CreateExporterOfType(const TProjectConf& project, int fileType)
{
    switch (fileType) {
    case TProjectConf::FileTypeEml:
        return CreateEmlExporter(project);
    case TProjectConf::FileTypeText:
        return CreateTextExporter(project);
    case TProjectConf::FileTypeCsv:
        return CreateCsvExporter(project);
    case TProjectConf::FileTypeHtml:
        return CreateHtmlExporter(project);
    case TProjectConf::FileTypeAttachedFile:
        // The folder goes in through the constructor. An empty one is accepted here and refused
        // later, when ExportMail runs.
        return std::make_unique<TAttachedFileExporter>(project.ExportAttachedFileOnly);
    default:
        // Nothing has been created when this throws, so the caller gets no exporter to delete.
        throw Exception(NotImplemented);
    }
}

std::unique_ptr<TBasicExpoter> TProjectConf::CreateExporter() const
{
    return CreateExporterOfType(*this, GetFileType());
}
