// The program itself under a window manager that draws frames (openbox on a
// virtual X server, Xvfb), as a user meets it: the main window restored from
// the settings file start after start, each time closed through the window
// manager; the export-progress window opened right after the question
// whether to create the output folder; the main window and the target
// window dragged and resized by the user through the window manager, never
// clicked inside. What is checked is what the window manager reports (the
// client's place and _NET_FRAME_EXTENTS around it), read with the X tools,
// never what the program thinks.
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Far above what a start or an export takes on a loaded machine; only a
// window that never gets where it must is stopped by it.
constexpr int DeadlineMs = 30000;
// How often the X server is asked again while waiting.
constexpr int PollMs = 50;
// The virtual screen: the size the windows were seen on.
const QSize ScreenSize(1600, 1000);

const char* const Tools[] = {"Xvfb", "openbox", "xprop", "xwininfo", "wmctrl", "xdotool"};

// Asks until condition holds or the deadline has passed; true when it held.
bool PollUntil(const std::function<bool()>& condition, int deadlineMs = DeadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMs);
    }
}

QString Describe(const QRect& rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The virtual X server with openbox on it, and the X tools pointed at it.
class TDesktop {
public:
    ~TDesktop() { Stop(); }

    // Empty when the desktop is up, else why not.
    QString Start()
    {
        if (!FHome.isValid())
            return QStringLiteral("no temporary folder");
        QDir(FHome.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(FHome.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The server picks a free display and writes its number on the
        // descriptor given: standard output here.
        FServer.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(ScreenSize.width()).arg(ScreenSize.height())});
        if (!FServer.waitForStarted(DeadlineMs))
            return QStringLiteral("Xvfb did not start");
        QByteArray number;
        const QDeadlineTimer deadline(DeadlineMs);
        while (!number.contains('\n') && !deadline.hasExpired() && FServer.state() == QProcess::Running) {
            FServer.waitForReadyRead(PollMs);
            number += FServer.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb named no display: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
        FDisplay = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

        FWindowManager.setProcessEnvironment(Environment());
        FWindowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FWindowManager.start(QStringLiteral("openbox"), {});
        if (!FWindowManager.waitForStarted(DeadlineMs))
            return QStringLiteral("openbox did not start");
        // Up once it has named itself on the root window and says where
        // windows may go.
        if (!PollUntil([this] {
                return Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                           .contains("window id")
                    && WorkArea().isValid();
            }))
            return QStringLiteral("openbox did not take the screen");
        return QString();
    }

    void Stop()
    {
        for (QProcess* process : {&FWindowManager, &FServer}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(DeadlineMs)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString Folder() const { return FHome.path(); }

    // The environment of a program on this desktop, with its own home,
    // settings and temporary folders below the desktop's folder.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), FDisplay);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        environment.insert(QStringLiteral("HOME"), FHome.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FHome.path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
        return environment;
    }

    // What an X tool prints; empty when it fails.
    QByteArray Tool(const QString& program, const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(program, arguments);
        if (!tool.waitForFinished(DeadlineMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            tool.kill();
            tool.waitForFinished();
            return QByteArray();
        }
        return tool.readAllStandardOutput();
    }

    // The usable area the window manager announces (_NET_WORKAREA of the
    // first desktop); invalid while it has not.
    QRect WorkArea() const
    {
        const QList<int> values =
            Numbers(Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
        return values.size() >= 4 ? QRect(values[0], values[1], values[2], values[3]) : QRect();
    }

    // The window the window manager has made active; 0 for none.
    quint64 ActiveWindow() const
    {
        const QByteArray text =
            Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("window id # (0x[0-9a-fA-F]+)")).match(QString::fromLatin1(text));
        return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
    }

    // The managed window of process pid titled title, 0 while there is none.
    quint64 FindWindow(qint64 pid, const QString& title) const
    {
        const QString list = QString::fromUtf8(Tool(QStringLiteral("wmctrl"), {QStringLiteral("-l"), QStringLiteral("-p")}));
        // id, desktop, pid, host, then the title.
        const QRegularExpression line(QStringLiteral("^(0x[0-9a-fA-F]+)\\s+\\S+\\s+(\\d+)\\s+\\S+\\s(.*)$"));
        for (const QString& row : list.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = line.match(row);
            if (match.hasMatch() && match.captured(2).toLongLong() == pid && match.captured(3) == title)
                return match.captured(1).toULongLong(nullptr, 16);
        }
        return 0;
    }

    // Where the window manager has put a window: the client's own area and
    // the frame it reports around it (_NET_FRAME_EXTENTS); nothing while
    // either is not known.
    struct TPlacement {
        QRect Own;
        QMargins Extents;
        QRect Frame() const { return Own.marginsAdded(Extents); }
    };
    std::optional<TPlacement> Placement(quint64 window) const
    {
        const QString id = QStringLiteral("0x%1").arg(window, 0, 16);
        const QList<int> extents = Numbers(Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
        if (extents.size() != 4)
            return std::nullopt;
        const QString info = QString::fromUtf8(Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}));
        const auto field = [&info](const char* name) {
            const QRegularExpressionMatch match =
                QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
        };
        const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
        const auto width = field("Width"), height = field("Height");
        if (!x || !y || !width || !height)
            return std::nullopt;
        // _NET_FRAME_EXTENTS holds left, right, top, bottom.
        return TPlacement{QRect(*x, *y, *width, *height), QMargins(extents[0], extents[2], extents[1], extents[3])};
    }

    // Asks the window manager to close a window, as its close button does.
    bool CloseWindow(quint64 window) const
    {
        return Runs(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("0x%1").arg(window, 0, 16)});
    }

    // Presses a key in the active window, as a person at the keyboard does.
    bool PressKey(const QString& key) const { return Runs(QStringLiteral("xdotool"), {QStringLiteral("key"), key}); }

    // Presses the first mouse button at from, moves the pointer by by in
    // steps and lets go, as a person drags: what is under the pointer at
    // from (a title bar, a frame's corner) is the window manager's, so the
    // program sees no press at all.
    bool Drag(const QPoint& from, const QPoint& by) const
    {
        constexpr int Steps = 20;
        const auto at = [](const QPoint& point) { return QStringList{QString::number(point.x()), QString::number(point.y())}; };
        QStringList arguments = QStringList{QStringLiteral("mousemove")} + at(from);
        arguments << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousedown") << QStringLiteral("1");
        for (int step = 1; step <= Steps; ++step) {
            arguments << QStringLiteral("mousemove")
                      << at(from + QPoint(by.x() * step / Steps, by.y() * step / Steps));
            arguments << QStringLiteral("sleep") << QStringLiteral("0.02");
        }
        arguments << QStringLiteral("mouseup") << QStringLiteral("1");
        return Runs(QStringLiteral("xdotool"), arguments);
    }

private:
    // True when the tool ends well.
    bool Runs(const QString& program, const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(program, arguments);
        return tool.waitForFinished(DeadlineMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // The numbers after "=" in an xprop line ("NAME(CARDINAL) = 1, 1, 20, 5").
    static QList<int> Numbers(const QByteArray& text)
    {
        QList<int> values;
        const qsizetype equals = text.indexOf('=');
        if (equals < 0)
            return values;
        for (const QByteArray& part : text.mid(equals + 1).split(',')) {
            bool ok = false;
            const int value = part.trimmed().toInt(&ok);
            if (!ok)
                return {};
            values.append(value);
        }
        return values;
    }

    QTemporaryDir FHome;
    QProcess FServer;
    QProcess FWindowManager;
    QString FDisplay;
};

QString SettingsPath(const TDesktop& desktop)
{
    return desktop.Folder() + QStringLiteral("/config/Pellisand/Quorvane/quorvane.ini");
}

// The settings file as 設定 › 全般設定 writes it with 「終了時のウィンドウの
// 位置とサイズを記憶する」 on, the window last closed at bounds.
void WriteSettings(const TDesktop& desktop, const QRect& bounds)
{
    QDir().mkpath(QFileInfo(SettingsPath(desktop)).path());
    const QByteArray text = "[STARTUP]\r\nStartupResizeWindow=1\r\nStartupWindowTop=" + QByteArray::number(bounds.top())
        + "\r\nStartupWindowLeft=" + QByteArray::number(bounds.left()) + "\r\nStartupWindowWidth="
        + QByteArray::number(bounds.width()) + "\r\nStartupWindowHeight=" + QByteArray::number(bounds.height())
        + "\r\n\r\n";
    ASSERT_TRUE(WriteFile(SettingsPath(desktop), text));
}

// The bounds the program saved when it closed.
QRect SavedBounds(const TDesktop& desktop)
{
    const QString text = QString::fromUtf8(ReadFile(SettingsPath(desktop)));
    const auto value = [&text](const char* key) {
        const QRegularExpressionMatch match =
            QRegularExpression(QLatin1String(key) + QStringLiteral("=(-?\\d+)")).match(text);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return QRect(value("StartupWindowLeft"), value("StartupWindowTop"), value("StartupWindowWidth"),
                 value("StartupWindowHeight"));
}

// The program started on the desktop, ended when the test ends.
class TProgram {
public:
    TProgram(const TDesktop& desktop, const QStringList& arguments)
    {
        FProcess.setProcessEnvironment(desktop.Environment());
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(QStringLiteral(QV_PROGRAM), arguments);
        FProcess.waitForStarted(DeadlineMs);
    }
    ~TProgram()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    qint64 Pid() const { return FProcess.processId(); }
    // True when it ended by itself with status 0 before the deadline.
    bool EndsWell()
    {
        return FProcess.waitForFinished(DeadlineMs) && FProcess.exitStatus() == QProcess::NormalExit
            && FProcess.exitCode() == 0;
    }

private:
    QProcess FProcess;
};

// What a person does to a window with the mouse, through the window
// manager: a drag of its title bar, or of its frame's bottom-right corner,
// which resizes it.
struct TUserAction {
    enum class TKind { DragTitleBar, DragCorner };
    TKind Kind;
    QPoint By;
};
using TKind = TUserAction::TKind;

class WindowFrame : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : Tools) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                Missing = QLatin1String(tool);
                return;
            }
        }
    }

    void SetUp() override
    {
        if (!Missing.isEmpty()) {
            // Where the test packages are installed (./test, CI), a missing
            // tool is a fault of the installation, not a reason to pass.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << Missing.toStdString() << " is not installed (tools/packages.sh installs it)";
            GTEST_SKIP() << Missing.toStdString() << " is not installed (./test installs it)";
        }
        const QString failure = Desktop.Start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        WorkArea = Desktop.WorkArea();
        ASSERT_EQ(WorkArea, QRect(QPoint(0, 0), ScreenSize)) << "openbox reserves part of the screen";
    }

    // Waits for the process's window titled title.
    quint64 WaitForWindow(qint64 pid, const QString& title)
    {
        quint64 window = 0;
        PollUntil([&] { return (window = Desktop.FindWindow(pid, title)) != 0; });
        return window;
    }

    // Waits until the window manager has made window the active one, so
    // that a key goes to it.
    bool WaitUntilActive(quint64 window)
    {
        return PollUntil([&] { return Desktop.ActiveWindow() == window; });
    }

    // Waits until the frame the window manager reports around window lies
    // on the screen.
    void ExpectFrameOnScreen(quint64 window, const char* name)
    {
        std::optional<TDesktop::TPlacement> seen;
        EXPECT_TRUE(PollUntil([&] {
            seen = Desktop.Placement(window);
            return seen && WorkArea.contains(seen->Frame());
        })) << name << ": frame " << (seen ? Describe(seen->Frame()) : QStringLiteral("unknown")).toStdString()
            << " on " << Describe(WorkArea).toStdString();
    }

    // Waits until window stands still (two readings alike), and gives it.
    std::optional<TDesktop::TPlacement> Settled(quint64 window)
    {
        std::optional<TDesktop::TPlacement> last;
        PollUntil([&] {
            const std::optional<TDesktop::TPlacement> now = Desktop.Placement(window);
            const bool still = now && last && now->Own == last->Own && now->Extents == last->Extents;
            last = now;
            return still;
        });
        return last;
    }

    // Does actions to window, placed at from, and expects it where they
    // left it, and still there 3 s later: the program puts back nothing it
    // did not ask for. left is where it was left.
    void ExpectItStaysWhereTheUserPutsIt(quint64 window, const TDesktop::TPlacement& from,
                                         const std::vector<TUserAction>& actions, bool partlyOff,
                                         TDesktop::TPlacement& left)
    {
        TDesktop::TPlacement now = from;
        QPoint moved;
        QPoint grown;
        for (const TUserAction& action : actions) {
            const QRect frame = now.Frame();
            // The title bar left of its middle, clear of the buttons and of
            // the pointer's way to the screen's edge.
            const QPoint press = action.Kind == TKind::DragTitleBar
                ? QPoint(frame.left() + 60, frame.top() + now.Extents.top() / 2)
                : QPoint(frame.right() - 2, frame.bottom() - 2);
            // The pointer stops at the screen's edge: a drag past it would
            // move the window less than asked.
            ASSERT_TRUE(QRect(QPoint(0, 0), ScreenSize).contains(press + action.By));
            ASSERT_TRUE(Desktop.Drag(press, action.By));
            (action.Kind == TKind::DragTitleBar ? moved : grown) += action.By;
            const std::optional<TDesktop::TPlacement> settled = Settled(window);
            ASSERT_TRUE(settled.has_value());
            now = *settled;
        }
        // Where the drags took it; openbox holds a window at the screen's
        // edge for its first 20 pixels past it.
        constexpr int EdgeResistance = 20;
        const QPoint expected = from.Frame().topLeft() + moved;
        EXPECT_LE((now.Frame().topLeft() - expected).manhattanLength(), 2 * EdgeResistance)
            << "dragged to " << Describe(now.Frame()).toStdString() << ", not near " << expected.x() << ','
            << expected.y();
        const QSize size = from.Own.size() + QSize(grown.x(), grown.y());
        EXPECT_EQ(now.Own.size(), size) << "resized to " << Describe(now.Own).toStdString() << ", not to "
                                        << size.width() << 'x' << size.height();
        if (partlyOff) {
            EXPECT_GT(now.Frame().right(), WorkArea.right()) << Describe(now.Frame()).toStdString();
            EXPECT_GT(now.Frame().bottom(), WorkArea.bottom()) << Describe(now.Frame()).toStdString();
        } else {
            EXPECT_TRUE(WorkArea.contains(now.Frame())) << Describe(now.Frame()).toStdString();
        }
        // Long after a window manager has answered any request.
        QThread::sleep(3);
        const std::optional<TDesktop::TPlacement> later = Desktop.Placement(window);
        ASSERT_TRUE(later.has_value());
        EXPECT_EQ(later->Own, now.Own) << "put back from where the user left it";
        left = *later;
    }

    static QString Missing;
    TDesktop Desktop;
    QRect WorkArea;
};

QString WindowFrame::Missing;

// Each row's window is started and closed three times; the bounds it closes
// at are the bounds the next start must show.
TEST_F(WindowFrame, TheMainWindowComesBackWithItsWholeFrameOnTheScreenStartAfterStart)
{
    enum class TFirstStart {
        FillsTheScreen,     // made to fit: its frame is the screen
        AsStored,           // exactly the bounds stored
        StoredSizeOnScreen, // the stored size, where the frame is on the screen
        InTheCorner,        // the stored size, its frame moved into the top-left corner
    };
    const struct {
        const char* Name;
        QRect Stored;
        TFirstStart Expected;
    } rows[] = {
        {"larger than the screen", QRect(0, 0, 2500, 1400), TFirstStart::FillsTheScreen},
        {"larger than the screen, in its corner", QRect(800, 500, 1600, 1000), TFirstStart::FillsTheScreen},
        {"as large as the screen", QRect(QPoint(0, 0), ScreenSize), TFirstStart::FillsTheScreen},
        // A place left or above the screen is not taken: the window opens
        // where it opens unrestored, with the stored size.
        {"partly above and left of the screen", QRect(-200, -150, 900, 700), TFirstStart::StoredSizeOnScreen},
        // Its own area in the corner puts the title bar and the left
        // border above and left of the screen.
        {"its own area in the screen's corner", QRect(0, 0, 900, 700), TFirstStart::InTheCorner},
        {"an ordinary window", QRect(100, 120, 800, 600), TFirstStart::AsStored},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteSettings(Desktop, row.Stored);
        QRect closedAt;
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(start);
            TProgram program(Desktop, {});
            const quint64 window = WaitForWindow(program.Pid(), QStringLiteral("Quorvane"));
            ASSERT_NE(window, 0u) << "no main window";
            std::optional<TDesktop::TPlacement> seen;
            const auto placed = [&] {
                seen = Desktop.Placement(window);
                if (!seen || !WorkArea.contains(seen->Frame()))
                    return false;
                if (start > 1)
                    return seen->Own == closedAt;
                switch (row.Expected) {
                case TFirstStart::FillsTheScreen: return seen->Frame() == WorkArea;
                case TFirstStart::AsStored: return seen->Own == row.Stored;
                case TFirstStart::StoredSizeOnScreen: return seen->Own.size() == row.Stored.size();
                case TFirstStart::InTheCorner:
                    return seen->Own.size() == row.Stored.size() && seen->Frame().topLeft() == WorkArea.topLeft();
                }
                return false;
            };
            const bool wasPlaced = PollUntil(placed);
            EXPECT_TRUE(wasPlaced) << "frame " << (seen ? Describe(seen->Frame()) : QStringLiteral("unknown")).toStdString()
                                   << " own area " << (seen ? Describe(seen->Own) : QString()).toStdString() << " on "
                                   << Describe(WorkArea).toStdString()
                                   << (start > 1 ? " after closing at " + Describe(closedAt).toStdString() : "");
            ASSERT_TRUE(seen.has_value());
            ASSERT_TRUE(Desktop.CloseWindow(window));
            ASSERT_TRUE(program.EndsWell());
            // Saved as it was seen last: nothing moved it after.
            closedAt = SavedBounds(Desktop);
            EXPECT_EQ(closedAt, seen->Own);
            // The starts after a misplaced one would only wait as long again.
            if (!wasPlaced)
                break;
        }
    }
}

// A mail with one attachment, attachment-<number>.txt.
QByteArray MailWithAttachment(int number)
{
    const QByteArray name = "attachment-" + QByteArray::number(number) + ".txt";
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: mail " + QByteArray::number(number)
        + "\r\nDate: Mon, 3 Mar 2025 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
          "--b\r\nContent-Type: text/plain; name=\"" + name + "\"\r\nContent-Disposition: attachment; filename=\""
        + name + "\"\r\n\r\ncontent\r\n--b--\r\n";
}

// Search and export (F6) of the attachments into a folder not there yet:
// OK in the export window, Yes to the question whether to create the folder,
// then the export-progress window opens and runs.
TEST_F(WindowFrame, TheExportWindowOpensWithItsWholeFrameOnTheScreenAfterTheFolderQuestion)
{
    const QString store = Desktop.Folder() + QStringLiteral("/store");
    const QString out = Desktop.Folder() + QStringLiteral("/out/attachments");
    constexpr int Mails = 3;
    ASSERT_TRUE(QDir().mkpath(store));
    for (int i = 0; i < Mails; ++i)
        ASSERT_TRUE(WriteFile(store + QStringLiteral("/%1.eml").arg(i), MailWithAttachment(i)));
    const QString project = Desktop.Folder() + QStringLiteral("/attachments.QVN");
    ASSERT_TRUE(WriteFile(project, "[TARGET]\r\nSIZE=1\r\nTYPE_0=0\r\nPATH_0=" + QFile::encodeName(store)
                                       + "\r\n\r\n[EXPORT]\r\nFileType=4\r\nExportAttachedFileOnly="
                                       + QFile::encodeName(out) + "\r\n\r\n[AUTOEXEC]\r\nAutoExec=0\r\n\r\n"));

    TProgram program(Desktop, {project});
    const quint64 main = WaitForWindow(program.Pid(), QStringLiteral("Quorvane - attachments.QVN"));
    ASSERT_NE(main, 0u) << "the project did not open";
    ASSERT_TRUE(WaitUntilActive(main));
    ASSERT_TRUE(Desktop.PressKey(QStringLiteral("F6")));
    const quint64 settings = WaitForWindow(program.Pid(), QStringLiteral("エクスポート条件"));
    ASSERT_NE(settings, 0u) << "no export window";
    ASSERT_TRUE(WaitUntilActive(settings));
    ExpectFrameOnScreen(settings, "the export window");
    ASSERT_TRUE(Desktop.PressKey(QStringLiteral("Return")));
    const quint64 question = WaitForWindow(program.Pid(), QStringLiteral("Quorvane"));
    ASSERT_NE(question, 0u) << "no question whether to create the folder";
    ASSERT_TRUE(WaitUntilActive(question));
    ExpectFrameOnScreen(question, "the question");
    ASSERT_TRUE(Desktop.PressKey(QStringLiteral("Return")));

    const quint64 status = WaitForWindow(program.Pid(), QStringLiteral("エクスポート"));
    ASSERT_NE(status, 0u) << "no export-progress window";
    const auto exported = [&] {
        for (int i = 0; i < Mails; ++i)
            if (!QFileInfo(out + QStringLiteral("/attachment-%1.txt").arg(i)).isFile())
                return false;
        return true;
    };
    EXPECT_TRUE(PollUntil(exported)) << "the attachments were not written";
    ExpectFrameOnScreen(status, "the export-progress window");

    ASSERT_TRUE(Desktop.CloseWindow(status));
    ASSERT_TRUE(PollUntil([&] { return Desktop.FindWindow(program.Pid(), QStringLiteral("エクスポート")) == 0; }));
    ASSERT_TRUE(Desktop.CloseWindow(main));
    EXPECT_TRUE(program.EndsWell());
}

// Where a window closed at bounds opens again: there when its frame lies on
// area, else with its frame moved onto area the least.
QRect Reopened(const QRect& bounds, const QMargins& extents, const QRect& area)
{
    QRect frame = bounds.marginsAdded(extents);
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame.marginsRemoved(extents);
}

// The window: saved half past the right edge, so fitted when it
// opens; then, without a click inside it, made smaller and dragged partly
// off the screen, made larger on it, dragged off again, start after start.
TEST_F(WindowFrame, TheMainWindowStaysWhereTheUserDragsItAndOpensThereAgain)
{
    const struct {
        const char* Name;
        std::vector<TUserAction> Actions;
        bool PartlyOff;
    } starts[] = {
        {"made smaller, then dragged partly past the right and bottom edges",
         {{TKind::DragCorner, QPoint(-100, -50)}, {TKind::DragTitleBar, QPoint(500, 500)}}, true},
        {"dragged onto the screen, then made larger",
         {{TKind::DragTitleBar, QPoint(-700, -400)}, {TKind::DragCorner, QPoint(120, 80)}}, false},
        {"dragged partly past the right and bottom edges again", {{TKind::DragTitleBar, QPoint(700, 450)}}, true},
    };
    QRect closedAt(1200, 100, 798, 475);
    WriteSettings(Desktop, closedAt);
    for (const auto& start : starts) {
        SCOPED_TRACE(start.Name);
        TProgram program(Desktop, {});
        const quint64 window = WaitForWindow(program.Pid(), QStringLiteral("Quorvane"));
        ASSERT_NE(window, 0u) << "no main window";
        // Opened where it was closed, fitted only when that is off the screen.
        std::optional<TDesktop::TPlacement> seen;
        EXPECT_TRUE(PollUntil([&] {
            seen = Desktop.Placement(window);
            return seen && seen->Own == Reopened(closedAt, seen->Extents, WorkArea);
        })) << "own area " << (seen ? Describe(seen->Own) : QStringLiteral("unknown")).toStdString() << " closed at "
            << Describe(closedAt).toStdString();
        seen = Settled(window);
        ASSERT_TRUE(seen.has_value());
        TDesktop::TPlacement left;
        ExpectItStaysWhereTheUserPutsIt(window, *seen, start.Actions, start.PartlyOff, left);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Desktop.CloseWindow(window));
        ASSERT_TRUE(program.EndsWell());
        closedAt = SavedBounds(Desktop);
        EXPECT_EQ(closedAt, left.Own) << "saved elsewhere than the user left it";
    }
}

// The window for choosing a target opens over the main window, which
// stands in the screen's bottom-right corner: partly past the edges, so
// fitted; then dragged and resized by the user, opening after opening.
TEST_F(WindowFrame, TheTargetWindowStaysWhereTheUserDragsIt)
{
    WriteSettings(Desktop, QRect(1300, 800, 300, 150));
    TProgram program(Desktop, {});
    const quint64 main = WaitForWindow(program.Pid(), QStringLiteral("Quorvane"));
    ASSERT_NE(main, 0u) << "no main window";
    const std::optional<TDesktop::TPlacement> mainAt = Settled(main);
    ASSERT_TRUE(mainAt.has_value());
    const QString title = QStringLiteral("変換対象選択");
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(WaitUntilActive(main));
        ASSERT_TRUE(Desktop.PressKey(QStringLiteral("alt+i")));
        const quint64 dialog = WaitForWindow(program.Pid(), title);
        ASSERT_NE(dialog, 0u) << "the target window did not open";
        ExpectFrameOnScreen(dialog, "the target window");
        const std::optional<TDesktop::TPlacement> seen = Settled(dialog);
        ASSERT_TRUE(seen.has_value());
        TDesktop::TPlacement left;
        ExpectItStaysWhereTheUserPutsIt(dialog, *seen,
                                        {{TKind::DragTitleBar, QPoint(-500, -400)},
                                         {TKind::DragCorner, QPoint(100, 60)},
                                         {TKind::DragTitleBar, QPoint(700, 500)}},
                                        true, left);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Desktop.CloseWindow(dialog));
        ASSERT_TRUE(PollUntil([&] { return Desktop.FindWindow(program.Pid(), title) == 0; }));
    }
    const std::optional<TDesktop::TPlacement> mainLater = Desktop.Placement(main);
    ASSERT_TRUE(mainLater.has_value());
    EXPECT_EQ(mainLater->Own, mainAt->Own) << "the main window moved";
    ASSERT_TRUE(Desktop.CloseWindow(main));
    EXPECT_TRUE(program.EndsWell());
}

} // namespace
