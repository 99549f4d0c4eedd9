/*
 * Checks ExportSettingsProblem from both sides. Each row of BadExportSettings::kRows is applied to
 * a fresh project with the output folder, and it must yield a problem whose message equals the
 * row's expected text. Each row of a local table holds settings an export can run with, and it
 * must yield no problem. Both loops mark their row with SCOPED_TRACE, so a failure names the case.
 */
#include "project/ExportSettingsCheck.h"

#include "project/BadExportSettings.h"
#include "project/TProjectConf.h"

#include <gtest/gtest.h>

namespace {

// The output folder every row uses. The passing rows show that the check accepts it without
// requiring the folder to exist.
const QString kOut = QStringLiteral("/nonexistent/out");

TEST(ExportSettingsCheck, RefusesWhatNoExportCanRunWith)
{
    for (const BadExportSettings::TRow& row : BadExportSettings::kRows) {
        SCOPED_TRACE(row.Name);
        TProjectConf project;
        row.Apply(project, kOut);
        const std::optional<TExportSettingsProblem> problem = ExportSettingsProblem(project);
        // ASSERT rather than EXPECT, because the next line dereferences problem, which must not
        // happen when it is empty.
        ASSERT_TRUE(problem.has_value());
        // Said is a UTF-16 string, so it is converted before it is compared with the QString
        // message.
        EXPECT_EQ(problem->Message, QString::fromStdU16String(row.Said));
    }
}

TEST(ExportSettingsCheck, PassesWhatCanRun)
{
    // The appliers are plain function pointers, so the lambdas must be captureless; they reach
    // kOut because it is a namespace-scope constant, not a capture.
    const struct {
        const char* name;
        void (*apply)(TProjectConf&);
    } rows[] = {
        {"a new project (EML, <n>.eml) with a folder",
         [](TProjectConf& p) { p.SetEmlSaveDir(kOut); }},
        {"text numbered into a sub-folder", [](TProjectConf& p) {
             p.SetFileType(TProjectConf::FileTypeText);
             p.SetTextFormat(QStringLiteral("$Y/<n>.txt"));
             p.SetTextSaveDir(kOut);
         }},
        {"a parameter needs no <n> (names are kept apart)", [](TProjectConf& p) {
             // Name type 2 names files from a parameter found in the mail, so this format needs no
             // <n>.
             p.SetEmlNameType(2);
             p.SetEmlFormat(QStringLiteral("Order-(\\d+)"));
             p.SetEmlUseParamRegexp(true);
             p.SetEmlSaveDir(kOut);
         }},
        {"a parameter that is no regular expression unless asked", [](TProjectConf& p) {
             p.SetEmlNameType(2);
             // An unbalanced parenthesis that would be an invalid expression. It passes because
             // EmlUseParamRegexp is left unset.
             p.SetEmlFormat(QStringLiteral("(Order"));
             p.SetEmlSaveDir(kOut);
         }},
        {"attachments only, through the text export", [](TProjectConf& p) {
             p.SetFileType(TProjectConf::FileTypeText);
             p.SetTextFormat(QStringLiteral("<n>.txt"));
             // Only the attachment folder is set; the text save folder is left empty.
             p.SetTextAttachedFileDir(kOut);
         }},
        {"a folder that does not exist yet (the export makes it)", [](TProjectConf& p) {
             p.SetFileType(TProjectConf::FileTypeAttachedFile);
             p.ExportAttachedFileOnly = kOut;
         }},
        {"CSV", [](TProjectConf& p) {
             p.SetFileType(TProjectConf::FileTypeCsv);
             p.SetExportCsvFileName(kOut + QStringLiteral("/a.csv"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TProjectConf project;
        row.apply(project);
        const std::optional<TExportSettingsProblem> problem = ExportSettingsProblem(project);
        // Streams the message so that a wrong refusal shows what the check said.
        EXPECT_FALSE(problem.has_value()) << (problem ? problem->Message.toStdString() : std::string());
    }
}

} // namespace
