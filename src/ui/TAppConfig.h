#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

class TMemIniFile;

// The user's preferences that outlive a run: restoring the window bounds,
// opening the newest project at start-up, hiding in the task tray, and the
// recent project files and target paths. Read from and written to the
// settings file whole; the main window owns one, the settings window makes
// its own.
class TAppConfig {
public:
    static constexpr int HistoryLimit = 10;
    static constexpr int TargetHistoryLimit = 20;
    // Largest settings file read or replaced: thirty recent paths take a few
    // KiB; a file of millions of keys would keep the window from appearing.
    static constexpr qint64 MaxSettingsFileSize = 1024 * 1024;

    // Every field cleared; nothing is read.
    TAppConfig();

    // Both flags of the start-up section and InTasktray false, the four
    // numbers 0, both lists empty.
    void Clear();

    bool GetStartupResizeWindow() const { return FStartupResizeWindow; }
    int GetStartupWindowTop() const { return FStartupWindowTop; }
    int GetStartupWindowLeft() const { return FStartupWindowLeft; }
    int GetStartupWindowWidth() const { return FStartupWindowWidth; }
    int GetStartupWindowHeight() const { return FStartupWindowHeight; }
    bool GetStartupLoadLastFile() const { return FStartupLoadLastFile; }
    bool GetInTasktray() const { return FInTasktray; }
    // The lists themselves, newest first.
    QStringList& GetHistory() { return FHistory; }
    QStringList& GetTargetHistory() { return FTargetHistory; }

    void SetStartupResizeWindow(bool value) { FStartupResizeWindow = value; }
    void SetStartupWindowTop(int value) { FStartupWindowTop = value; }
    void SetStartupWindowLeft(int value) { FStartupWindowLeft = value; }
    // Width and height are kept only when above 100 and different from the
    // stored value (100 itself is refused).
    void SetStartupWindowWidth(int value);
    void SetStartupWindowHeight(int value);
    void SetStartupLoadLastFile(bool value) { FStartupLoadLastFile = value; }
    void SetInTasktray(bool value) { FInTasktray = value; }

    // "<local application data>/Pellisand/Quorvane/quorvane.ini".
    static QString GetSettingsFileName();

    // Reads the settings file when it exists; without one every field keeps
    // its value. Raises Exception when the file exists but cannot be read,
    // is no regular file (a FIFO would block) or is larger than
    // MaxSettingsFileSize.
    void LoadSettings();
    // Writes the whole file (its folder made when missing); sections this
    // class does not know are dropped. Raises Exception when the folder or the
    // file cannot be written, or the file is refused as LoadSettings refuses
    // it; the old file then stays as it was.
    void SaveSettings() const;

    // Puts path at the head of the list, removing an entry equal to it
    // without regard to case, and cuts the list to its limit.
    void AddHistory(const QString& path);
    void AddTargetHistory(const QString& path);

    // The same rule for any list.
    static void AddToRecentList(QStringList& list, const QString& text, int limit);
    // The entries of a list section: the keys "0" .. "Count-1" that are
    // present, in numeric order; a missing key closes the gap. Only keys in
    // the file are visited, so a damaged Count costs nothing.
    static QStringList ReadRecentList(const TMemIniFile& ini, const QString& section);
    static void WriteRecentList(TMemIniFile& ini, const QString& section, const QStringList& list);

private:
    bool FStartupResizeWindow = false;
    int FStartupWindowTop = 0;
    int FStartupWindowLeft = 0;
    int FStartupWindowWidth = 0;
    int FStartupWindowHeight = 0;
    bool FStartupLoadLastFile = false;
    QStringList FHistory;
    bool FInTasktray = false;
    QStringList FTargetHistory;
};
