#include "project/ExporterFactory.h"

#include "platform/Exception.h"
#include "project/TEmlExporter.h"
#include "project/THTMLExporter.h"
#include "project/TProjectConf.h"
#include "project/Tsequencenumber.h"

namespace {

const QString NotImplemented = QStringLiteral("実装されていません。");

// Naming type 2 names by text found in the body: the pattern setting is the
// text to look for, and collisions take the exporter's own base pattern.
void SetNaming(TFileExporter& exporter, int nameType, const QString& format, const QString& basePattern,
               bool useRegexp)
{
    switch (nameType) {
    case 0:
    case 1:
        exporter.SetFormat(format);
        break;
    case 2:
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
    exporter->SetNameType(project.GetEmlNameType());
    exporter->SetDigit(project.GetEmlDigit());
    exporter->SetSaveDir(project.GetEmlSaveDir());
    exporter->SetMakeDir(project.GetEmlMakeDir());
    exporter->SetTimeStamp(project.GetEmlTimeStamp());
    exporter->SetSkipSameMail(project.GetEmlSkipSameMail());
    exporter->SetAttachedFileDir(project.GetEmlAttachedFileDir());
    SetNaming(*exporter, project.GetEmlNameType(), project.GetEmlFormat(), EmlBasePattern,
              project.GetEmlUseParamRegexp());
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
    case TProjectConf::FileTypeHtml:
        return CreateHtmlExporter(project);
    default:
        throw Exception(NotImplemented);
    }
}

std::unique_ptr<TBasicExpoter> TProjectConf::CreateExporter() const
{
    return CreateExporterOfType(*this, GetFileType());
}
