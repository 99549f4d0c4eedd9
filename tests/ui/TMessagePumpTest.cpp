/*
 * Tests the throttle and global swap of the message pump. The first test drives TQtMessagePump
 * with an injected clock. Each step posts one User event to a counting receiver, sets the fake
 * time and calls the pump. It then checks whether the event arrived and flushes what is left so
 * the next step starts empty. The second test swaps the global pump through SetMessagePump, checks
 * that the old pump comes back and the new one is current, and then restores the original.
 */
#include "ui/TMessagePump.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

class EventCounter : public QObject {
public:
    // Counts only User events and marks them handled; every other event goes to QObject, so the
    // receiver still behaves as a normal object.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++Count;
            return true;
        }
        return QObject::event(e);
    }
    int Count = 0;
};

struct PumpStep {
    const char* Name;
    qint64 ClockMs;
    bool Forced;
    bool ExpectProcessed;
};

// The throttle lets a loop call the pump for every mail while the queue is
// served at most once per MinIntervalMs.
const PumpStep Steps[] = {
    {"first call always runs", 1000, false, true},
    {"10 ms later is too soon", 1010, false, false},
    {"29 ms later is still too soon", 1029, false, false},
    {"30 ms after the last run", 1030, false, true},
    {"1 ms after that", 1031, false, false},
    {"a forced run ignores the throttle", 1032, true, true},
    {"the forced run restarts the interval", 1061, false, false},
    {"a long pause", 5000, false, true},
};

} // namespace

TEST(TQtMessagePump, ServesTheQueueAtMostOncePerInterval)
{
    qint64 now = 0;
    // The lambda reads `now` by reference, so setting `now` before each call moves the pump's
    // clock without any real waiting.
    TQtMessagePump pump([&now] { return now; });
    EventCounter receiver;
    for (const PumpStep& step : Steps) {
        SCOPED_TRACE(step.Name);
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        const int before = receiver.Count;
        now = step.ClockMs;
        if (step.Forced)
            pump.ProcessMessagesNow();
        else
            pump.ProcessMessages();
        EXPECT_EQ(receiver.Count > before, step.ExpectProcessed);
        // Leave nothing queued for the next step.
        QCoreApplication::sendPostedEvents(&receiver);
    }
}

TEST(MessagePump, SetMessagePumpHandsBackThePreviousPump)
{
    TMessagePump& original = MessagePump();
    auto replacement = std::make_unique<TQtMessagePump>();
    TMessagePump* raw = replacement.get();
    auto previous = SetMessagePump(std::move(replacement));
    EXPECT_EQ(previous.get(), &original);
    EXPECT_EQ(&MessagePump(), raw);
    SetMessagePump(std::move(previous));
    EXPECT_EQ(&MessagePump(), &original);
}
