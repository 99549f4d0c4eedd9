#pragma once

#include <QString>

#include <optional>

class TProjectConf;

// The setting an export-settings problem is about, for the export window to
// put the focus on its control.
enum class TExportSetting { FileType, NamePattern, SaveFolder, CsvFileName, AttachmentFolder };

struct TExportSettingsProblem {
    TExportSetting Setting;
    QString Message;  // as the export window shows it
};

// The first problem of the settings of the project's file type that no
// export can run with: a name pattern without "<n>" where mails are
// numbered (every name type but the parameter: without it every mail would
// be written over the one before), an empty parameter or a broken regular
// expression for the parameter name type, no output folder, no CSV file. None
// when the settings can be used. The one check of the export window, the
// automatic run and quorvane-export. Reads nothing from the disk: a folder
// that does not exist yet is made by the export (the window asks first).
std::optional<TExportSettingsProblem> ExportSettingsProblem(const TProjectConf& project);
// Raises Exception with the message of ExportSettingsProblem, when there is
// one: for a run that has no window to point at the setting.
void RaiseExportSettingsProblem(const TProjectConf& project);
