#include "QuorvaneExport.h"

#include "JsonLines.h"

#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "project/ExportRun.h"
#include "project/ExportSettingsCheck.h"
#include "project/TSearchDriver.h"
#include "project/TProjectConf.h"

#include <QFileInfo>

#include <exception>

namespace {

const char kUsage[] = "usage: quorvane-export PROJECT_FILE\n";

const QString NoProjectFile = QStringLiteral("プロジェクトファイルが見つかりません。\n");
const QString LostCharactersWarning =
    QStringLiteral("Shift_JIS で表せない文字を「?」で書き出しました。UTF-8 ならそのまま書き出せます。");

// Prints every failure as it happens; every failed mail is answered "go on".
class TPrintedProgress : public TExportProgress {
public:
    explicit TPrintedProgress(QIODevice& out) : FOut(out) {}

    void SearchFailed(const QString& targetPath, int mailIndex, const QString& message) override
    {
        TJsonLine()
            .Add("stage", QStringLiteral("search"))
            .Add("target", targetPath)
            .Add("index", mailIndex)
            .Add("error", message)
            .WriteTo(FOut);
    }
    bool MailFailed(int position, const TSearchResultData& hit, const QString& message) override
    {
        ExportLine(position, hit).Add("error", message).WriteTo(FOut);
        return true;
    }
    void MailLostCharacters(int position, const TSearchResultData& hit) override
    {
        ExportLine(position, hit).Add("warning", LostCharactersWarning).WriteTo(FOut);
    }

private:
    // The start of a line about one exported mail.
    static TJsonLine ExportLine(int position, const TSearchResultData& hit)
    {
        TJsonLine line;
        line.Add("stage", QStringLiteral("export"))
            .Add("position", position)
            .Add("target", hit.Parser ? hit.Parser->GetPath() : QString())
            .Add("index", hit.MailIndex)
            .Add("subject", ReadHitTexts(hit).Subject);
        return line;
    }

    QIODevice& FOut;
};

// Header-decoding warnings go to err.
TMailParseOptions WarningsTo(QIODevice& err)
{
    TMailParseOptions options;
    options.HeaderWarning = [&err](const QString& message) {
        err.write("warning: " + message.toUtf8() + '\n');
    };
    return options;
}

void WriteSummary(QIODevice& out, int hits, int exported, int failed, int lostCharacters = 0)
{
    TJsonLine line;
    line.Add("hits", hits).Add("exported", exported).Add("failed", failed);
    if (lostCharacters > 0)
        line.Add("lost_characters", lostCharacters);
    line.WriteTo(out);
}

} // namespace

int RunQuorvaneExport(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    if (arguments.size() != 1 || arguments[0].isEmpty() || arguments[0].startsWith(u'-')) {
        err.write(kUsage);
        return 2;
    }
    const QString fileName = arguments[0];

    TProjectConf project;
    try {
        // A name that is no file would load as an empty new project.
        if (!QFileInfo(fileName).isFile())
            throw Exception(NoProjectFile + fileName);
        const std::unique_ptr<TMemIniFile> ini = TProjectConf::OpenProjectIni(fileName);
        project.LoadProject(*ini);
        project.SetProjectFileName(fileName);
        // Checked before anything is read, as the window's automatic run
        // checks them: a name pattern without "<n>" would write every mail
        // over the one before and still count each as exported.
        RaiseExportSettingsProblem(project);
    } catch (const std::exception& e) {
        TJsonLine().Add("error", FailureText(e)).WriteTo(out);
        WriteSummary(out, 0, 0, 0);
        return 1;
    }

    TPrintedProgress progress(out);
    const bool cancel = false;
    TSearchExportResult search;
    try {
        search = SearchProject(project, progress, cancel, DefaultSearchThreads(), WarningsTo(err));
    } catch (const std::exception& e) {
        // A source could not be made: the run ends here.
        TJsonLine().Add("error", FailureText(e)).WriteTo(out);
        WriteSummary(out, search.Hits, 0, 0);
        return 1;
    }
    if (!search.SearchComplete) {
        WriteSummary(out, search.Hits, 0, 0);
        return 1;
    }
    const TExportRunResult exported = RunExport(project, search.Search->GetCheckedResults(), progress, cancel);
    const int failed = int(exported.FailedPositions.size());
    if (exported.End == TExportEnd::Failed) {
        // The exporter could not be made, started or finished, or a mail
        // failed in a way no exporter reports: the run ended there. Mails
        // written before it still count (pages whose list page failed).
        TJsonLine().Add("error", exported.Error).WriteTo(out);
        WriteSummary(out, search.Hits, exported.Exported, failed, int(exported.LostCharacterPositions.size()));
        return 1;
    }
    WriteSummary(out, search.Hits, exported.Exported, failed, int(exported.LostCharacterPositions.size()));
    return exported.End == TExportEnd::Complete && search.SearchErrors == 0 && failed == 0 ? 0 : 1;
}
