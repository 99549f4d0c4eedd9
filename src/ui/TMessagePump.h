#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// Lets the window system handle pending input, painting and timers from
// inside a long loop on the user-interface thread (search, export, listing a
// folder). Loops call it between mails and still test their cancel flag on
// every mail themselves.
class TMessagePump {
public:
    virtual ~TMessagePump();
    // Processes pending messages, or does nothing when called too soon after
    // the last time (implementations may throttle).
    virtual void ProcessMessages() = 0;
    // Processes pending messages now, whatever the throttle says; for the
    // moments that must show a state change at once (start and end of a run).
    virtual void ProcessMessagesNow() = 0;
};

// The real pump: QCoreApplication::processEvents at most once per
// MinIntervalMs, so that a loop over thousands of small mails spends its time
// on the mails and not on the event queue, while the window still answers
// a few dozen times a second.
class TQtMessagePump : public TMessagePump {
public:
    static constexpr qint64 MinIntervalMs = 30;

    // clockMs gives a monotonic time in milliseconds; the default reads
    // QElapsedTimer. Tests pass their own clock.
    explicit TQtMessagePump(std::function<qint64()> clockMs = {});

    void ProcessMessages() override;
    void ProcessMessagesNow() override;

private:
    std::function<qint64()> FClockMs;
    qint64 FLastMs = 0;
    bool FHasRun = false;
};

// The process-wide pump; a TQtMessagePump until replaced.
TMessagePump& MessagePump();
// Installs a new pump and hands the previous one back to the caller.
std::unique_ptr<TMessagePump> SetMessagePump(std::unique_ptr<TMessagePump> pump);
