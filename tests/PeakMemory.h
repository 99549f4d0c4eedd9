#pragma once

// How far a piece of work raises the peak resident size of a process: the
// work runs in a forked child, so the figure is its own and not what the
// test process held before.

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// A "Vm...:" figure of /proc/self/status in bytes, -1 when it cannot be read.
inline qint64 StatusBytes(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

// How far the peak resident size of a child running work rose above its
// resident size at the start; -1 when the child failed. The child runs
// prepare first, unmeasured (a window's first search and paint, which
// start threads a parent must not have before it forks), then sets its
// peak back to what it holds (it starts as the parent's).
inline qint64 PeakGrowth(const std::function<bool()>& work, const std::function<bool()>& prepare = {})
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const bool prepared = !prepare || prepare();
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
        clear.close();
        const qint64 start = StatusBytes("VmRSS:");
        const bool done = prepared && reset && start > 0 && work();
        const qint64 peak = StatusBytes("VmHWM:");
        const qint64 grown = done && peak > 0 ? peak - start : -1;
        const bool sent = ::write(pipeEnds[1], &grown, sizeof grown) == sizeof grown;
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    qint64 grown = -1;
    if (child < 0 || ::read(pipeEnds[0], &grown, sizeof grown) != sizeof grown)
        grown = -1;
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return grown;
}
