// What the window costs when F5 finds one large mail and previews it: run
// under a real X server (Xvfb), it opens a project, shows the main window,
// and prints its resident size idle, the peak of the search with its
// preview of the first hit over that, and the time to show the preview of
// the current hit again, best of --runs:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bigmail/qv_bench_preview /tmp/big/body80-preview.QVN
// Settings go to a temporary folder; any message box is printed instead.
#include "ui/ProgramEntry.h"
#include "ui/TDialogs.h"
#include "ui/UnitFormMain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

class TPrintedDialogs : public TQtDialogs {
public:
    TMessageAnswer ShowMessage(QWidget*, TMessageKind, const QString& text, TMessageButtons) override
    {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
        return TMessageAnswer::Ok;
    }
};

// A "Vm...:" figure of /proc/self/status in MiB.
double StatusMiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').front().toDouble() / 1024;
    }
    return -1;
}

bool ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

void Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Until what the window was told to draw is on the screen.
void Show(TFormMain& form)
{
    QCoreApplication::processEvents();
    form.repaint();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_bench_preview PROJECT [--runs N]\n");
        return 2;
    }
    const QString project = QString::fromLocal8Bit(argv[1]);
    const int runs = argc >= 4 && std::strcmp(argv[2], "--runs") == 0 ? std::max(1, std::atoi(argv[3])) : 3;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    TApplication application(argc, argv);
    SetUpApplication(application);
    SetDialogs(std::make_unique<TPrintedDialogs>());

    TFormMain form;
    form.SetCommandLine({project});
    form.show();
    Wait(1000);
    const double idle = StatusMiB("VmRSS:");
    if (!ResetPeak())
        return 1;
    QElapsedTimer timer;
    timer.start();
    form.ActionStartSearch->trigger();
    Show(form);
    const qint64 searched = timer.elapsed();
    const double peak = StatusMiB("VmHWM:");
    Wait(500);
    const double after = StatusMiB("VmRSS:");
    std::printf("idle window: %.1f MiB resident\n", idle);
    std::printf("search and preview: %lld ms, peak %.1f MiB over the idle window, %.1f MiB held after\n",
                static_cast<long long>(searched), peak - idle, after - idle);
    double best = -1;
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        form.ActionResultMailPreview->trigger();
        Show(form);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        best = best < 0 ? elapsed : std::min(best, elapsed);
        if (runs <= 10)
            std::printf("preview run %d: %.2f ms\n", run + 1, elapsed);
    }
    std::printf("preview, best of %d: %.2f ms\n", runs, best);
    return 0;
}
