/*
 * Keeps one process-wide pump that MessagePump creates lazily as TQtMessagePump and SetMessagePump
 * can replace. ProcessMessages runs Qt's pending events at most once per MinIntervalMs;
 * ProcessMessagesNow runs them at once and restarts that interval.
 */
#include "ui/TMessagePump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

TMessagePump::~TMessagePump() = default;

TQtMessagePump::TQtMessagePump(std::function<qint64()> clockMs)
    : FClockMs(std::move(clockMs))
{
    // Without an injected clock, a started QElapsedTimer is kept alive by the lambda's shared_ptr
    // copy.
    if (!FClockMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        FClockMs = [timer] { return timer->elapsed(); };
    }
}

void TQtMessagePump::ProcessMessages()
{
    const qint64 now = FClockMs();
    // The first call runs in every case; after that, calls within MinIntervalMs of the last run
    // return without processing.
    if (FHasRun && now - FLastMs < MinIntervalMs)
        return;
    ProcessMessagesNow();
}

void TQtMessagePump::ProcessMessagesNow()
{
    FLastMs = FClockMs();
    FHasRun = true;
    QCoreApplication::processEvents();
}

namespace {

std::unique_ptr<TMessagePump>& PumpSlot()
{
    static std::unique_ptr<TMessagePump> slot;
    return slot;
}

} // namespace

TMessagePump& MessagePump()
{
    auto& slot = PumpSlot();
    if (!slot)
        slot = std::make_unique<TQtMessagePump>();
    return *slot;
}

std::unique_ptr<TMessagePump> SetMessagePump(std::unique_ptr<TMessagePump> pump)
{
    // Returns the previous pump, possibly null, so a caller can restore it later.
    auto previous = std::move(PumpSlot());
    PumpSlot() = std::move(pump);
    return previous;
}
