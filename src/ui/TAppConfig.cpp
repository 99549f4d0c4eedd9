/*
 * Keeps the user's start-up preferences and two recent-path lists in memory and moves them whole
 * to and from one ini file. LoadSettings fills the fields only when the file exists. SaveSettings
 * clears the ini object and writes every field before a single UpdateFile, so sections this class
 * does not write vanish. Each list is stored as a Count key plus keys "0", "1", ...
 * AddToRecentList keeps lists newest first and within their limit.
 */
#include "ui/TAppConfig.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "text/StringUtility.h"
#include "text/Utility.Windows.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

// These names are the file format: load and save must use the same ones, or stored values are no
// longer found.
const QString SectionStartup = QStringLiteral("STARTUP");
const QString SectionWindow = QStringLiteral("WINDOW");
const QString SectionHistory = QStringLiteral("HISTORY");
const QString SectionTargetHistory = QStringLiteral("TARGET_HISTORY");
const QString KeyCount = QStringLiteral("Count");

// Sizes at or below this are no window anyone wants back.
constexpr int MinStoredSize = 100;

// The list position a key names: its exact decimal form "0", "1", ...; -1
// for any other key (Count, "01", "+1", " 1").
int ListPosition(const QString& key)
{
    // Nine digits stay below the int limit (999,999,999), and refusing leading zeros keeps "01"
    // from landing on the same position as "1".
    if (key.isEmpty() || key.size() > 9 || (key.size() > 1 && key.at(0) == QLatin1Char('0')))
        return -1;
    int value = 0;
    for (QChar c : key) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // For "12": 0*10+1 = 1, then 1*10+2 = 12.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

TAppConfig::TAppConfig()
{
    Clear();
}

void TAppConfig::Clear()
{
    FStartupResizeWindow = false;
    FStartupWindowTop = 0;
    FStartupWindowLeft = 0;
    FStartupWindowWidth = 0;
    FStartupWindowHeight = 0;
    FStartupLoadLastFile = false;
    FHistory.clear();
    FInTasktray = false;
    FTargetHistory.clear();
}

void TAppConfig::SetStartupWindowWidth(int value)
{
    // A width of 100 leaves the stored width as it was; 101 replaces it.
    if (value != FStartupWindowWidth && value > MinStoredSize)
        FStartupWindowWidth = value;
}

void TAppConfig::SetStartupWindowHeight(int value)
{
    if (value != FStartupWindowHeight && value > MinStoredSize)
        FStartupWindowHeight = value;
}

QString TAppConfig::GetSettingsFileName()
{
    return TFileUtils::GetSpecialFolderLocation(CSIDL_LOCAL_APPDATA)
        + QStringLiteral("/Pellisand/Quorvane/quorvane.ini");
}

void TAppConfig::LoadSettings()
{
    const QString fileName = GetSettingsFileName();
    // A FIFO or an oversized file in its place is refused by the ini, not
    // passed over in silence: the next save would stumble on it too.
    if (!QFileInfo::exists(fileName))
        return;
    // The fields are assigned only after the ini object is built, so a file refused here leaves
    // every field unchanged.
    const TMemIniFile ini(fileName, MaxSettingsFileSize);
    FStartupResizeWindow = ini.ReadBool(SectionStartup, QStringLiteral("StartupResizeWindow"), false);
    FStartupWindowTop = ini.ReadInteger(SectionStartup, QStringLiteral("StartupWindowTop"), 0);
    FStartupWindowLeft = ini.ReadInteger(SectionStartup, QStringLiteral("StartupWindowLeft"), 0);
    // Read straight into the field, bypassing the setter: a stored width of 50 comes back as 50.
    FStartupWindowWidth = ini.ReadInteger(SectionStartup, QStringLiteral("StartupWindowWidth"), 0);
    FStartupWindowHeight = ini.ReadInteger(SectionStartup, QStringLiteral("StartupWindowHeight"), 0);
    FStartupLoadLastFile = ini.ReadBool(SectionStartup, QStringLiteral("StartupLoadLastFile"), false);
    FInTasktray = ini.ReadBool(SectionWindow, QStringLiteral("InTasktray"), false);
    // Each list is replaced whole, not merged with what is in memory.
    FHistory = ReadRecentList(ini, SectionHistory);
    FTargetHistory = ReadRecentList(ini, SectionTargetHistory);
}

void TAppConfig::SaveSettings() const
{
    const QString fileName = GetSettingsFileName();
    const QString folder = QFileInfo(fileName).absolutePath();
    // An existing folder also counts as success.
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("フォルダの作成に失敗しました。") + QStringLiteral("\r\n") + folder);
    TMemIniFile ini(fileName, MaxSettingsFileSize);
    // Dropping what was read makes the file hold exactly the keys written below.
    ini.Clear();
    ini.WriteBool(SectionStartup, QStringLiteral("StartupResizeWindow"), FStartupResizeWindow);
    ini.WriteInteger(SectionStartup, QStringLiteral("StartupWindowTop"), FStartupWindowTop);
    ini.WriteInteger(SectionStartup, QStringLiteral("StartupWindowLeft"), FStartupWindowLeft);
    ini.WriteInteger(SectionStartup, QStringLiteral("StartupWindowWidth"), FStartupWindowWidth);
    ini.WriteInteger(SectionStartup, QStringLiteral("StartupWindowHeight"), FStartupWindowHeight);
    ini.WriteBool(SectionStartup, QStringLiteral("StartupLoadLastFile"), FStartupLoadLastFile);
    ini.WriteBool(SectionWindow, QStringLiteral("InTasktray"), FInTasktray);
    WriteRecentList(ini, SectionHistory, FHistory);
    WriteRecentList(ini, SectionTargetHistory, FTargetHistory);
    // Nothing reaches the disk before this call.
    ini.UpdateFile();
}

void TAppConfig::AddHistory(const QString& path)
{
    AddToRecentList(FHistory, path, HistoryLimit);
}

void TAppConfig::AddTargetHistory(const QString& path)
{
    AddToRecentList(FTargetHistory, path, TargetHistoryLimit);
}

void TAppConfig::AddToRecentList(QStringList& list, const QString& text, int limit)
{
    // Only the first match is removed: ["a.txt","B.TXT"] plus "b.txt" gives ["b.txt","a.txt"].
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).compare(text, Qt::CaseInsensitive) == 0) {
            list.removeAt(i);
            break;
        }
    }
    list.insert(0, text);
    // Trimming from the tail drops the oldest entries; at limit 10, an eleventh entry removes the
    // last one.
    while (list.size() > limit)
        list.removeLast();
}

QStringList TAppConfig::ReadRecentList(const TMemIniFile& ini, const QString& section)
{
    const int count = ini.ReadInteger(section, KeyCount, 0);
    std::map<int, QString> entries;
    for (const QString& key : ini.ReadSection(section)) {
        const int position = ListPosition(key);
        // With Count 3 and keys "0", "2", "5" and "Count", positions 0 and 2 are kept and 5 is
        // dropped; a position seen again keeps its first text.
        if (position >= 0 && position < count && entries.find(position) == entries.end())
            entries.emplace(position, ini.ReadString(section, key, QString()));
    }
    QStringList list;
    list.reserve(static_cast<qsizetype>(entries.size()));
    // The map walks positions in ascending order, so gaps close: positions 0 and 2 become entries
    // 0 and 1.
    for (const auto& [position, text] : entries)
        list.append(text);
    return list;
}

void TAppConfig::WriteRecentList(TMemIniFile& ini, const QString& section, const QStringList& list)
{
    // Higher keys from an older, longer list do not survive, because SaveSettings cleared the ini
    // before this call.
    ini.WriteInteger(section, KeyCount, static_cast<int>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        ini.WriteString(section, QString::number(i), list.at(i));
}
