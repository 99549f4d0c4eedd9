/*
 * Checks, without reading the disk, whether the project's current file type can be exported, and
 * gives back only the first problem with the setting it concerns. ExportSettingsProblem picks the
 * test by file type. EML and text go through MailFileProblem, CSV tests its file name, the
 * attachments-only type tests its folder, HTML tests nothing, and any other type reports the type
 * itself. RaiseExportSettingsProblem turns the same result into an Exception.
 */
#include "project/ExportSettingsCheck.h"

#include "platform/Exception.h"
#include "project/TProjectConf.h"
#include "project/Tsequencenumber.h"
#include "text/StringUtility.h"

namespace {

const QString NoFolder = QStringLiteral("保存先フォルダが指定されていません。");

// For the parameter type, an empty pattern is reported before the regular expression, which is
// tested only when the flag is set. Every other type only needs NumberToken somewhere in the
// pattern.
std::optional<TExportSettingsProblem> NamingProblem(int nameType, const QString& pattern, bool regularExpression)
{
    QString message;
    if (nameType == TExportEmlConf::NameParameter) {
        if (pattern.isEmpty())
            message = QStringLiteral("パラメータ文字が入力されていません。");
        else if (regularExpression && !TUtility::ValidateRegexp(pattern))
            message = QStringLiteral("正規表現に間違いがあります。");
    } else if (!pattern.contains(NumberToken)) {
        message = QStringLiteral("フォーマット形式に連番記号(<n>)がありません。");
    }
    if (message.isEmpty())
        return std::nullopt;
    return TExportSettingsProblem{TExportSetting::NamePattern, message};
}

// The mail files go to the save folder; without one, only the attachments
// are written, to their own folder.
std::optional<TExportSettingsProblem> MailFileProblem(int nameType, const QString& pattern, bool regularExpression,
                                                      const QString& saveDir, const QString& attachmentDir)
{
    // The name pattern comes first, so a project that lacks both the number token and any folder
    // is sent to the pattern setting.
    if (auto problem = NamingProblem(nameType, pattern, regularExpression))
        return problem;
    if (saveDir.isEmpty() && attachmentDir.isEmpty())
        return TExportSettingsProblem{TExportSetting::SaveFolder, NoFolder};
    return std::nullopt;
}

} // namespace

std::optional<TExportSettingsProblem> ExportSettingsProblem(const TProjectConf& project)
{
    switch (project.GetFileType()) {
    case TProjectConf::FileTypeEml:
        return MailFileProblem(project.GetEmlNameType(), project.GetEmlFormat(), project.GetEmlUseParamRegexp(),
                               project.GetEmlSaveDir(), project.GetEmlAttachedFileDir());
    case TProjectConf::FileTypeText:
        return MailFileProblem(project.GetTextNameType(), project.GetTextFormat(), project.GetTextParamRegex(),
                               project.GetTextSaveDir(), project.GetTextAttachedFileDir());
    case TProjectConf::FileTypeCsv:
        // Only this check trims: a name of blanks alone counts as missing, while CreateCsvExporter
        // passes any other name on as written.
        if (TUtility::Trim(project.GetExportCsvFileName()).isEmpty())
            return TExportSettingsProblem{TExportSetting::CsvFileName,
                                          QStringLiteral("保存するCSVファイルのパスが指定されていません。")};
        return std::nullopt;
    case TProjectConf::FileTypeHtml:
        // Without a folder each page fails on its own ("出力先フォルダが指定
        // されていません。"), never counted as exported; the window asks to
        // make the folder first.
        return std::nullopt;
    case TProjectConf::FileTypeAttachedFile:
        // Unlike the CSV name, this folder is not trimmed, so a folder of blanks alone passes.
        if (project.ExportAttachedFileOnly.isEmpty())
            return TExportSettingsProblem{TExportSetting::AttachmentFolder,
                                          QStringLiteral("添付ファイルの保存先が選択されていません。")};
        return std::nullopt;
    // A file type outside the five cases is reported against the file type setting here, while
    // CreateExporterOfType throws for it instead.
    default:
        return TExportSettingsProblem{TExportSetting::FileType, QStringLiteral("実装されていません。")};
    }
}

void RaiseExportSettingsProblem(const TProjectConf& project)
{
    if (const std::optional<TExportSettingsProblem> problem = ExportSettingsProblem(project))
        throw Exception(problem->Message);
}
