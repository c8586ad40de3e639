// Single taps and long presses of the month grid's day numbers and event labels.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

namespace velmora {

// Seconds on a monotonic clock; tests put a clock of their own in its place.
using MonotonicClock = std::function<double()>;
[[nodiscard]] MonotonicClock steadyClock();

// Turns a press and its release into a long press (at release, held 0.3 s or more) or a single
// tap that fires 0.2 s after the release, so that a double tap on the month screen can still
// cancel it. The waiting tap sits in the application's pending-tap slot; while it waits, other
// short releases are dropped, not queued.
class TapRecognizer
{
public:
    static constexpr double longpress_threshold = 0.3;
    static constexpr double doubletap_threshold = 0.2;

    enum class Outcome { LongPress, SingleTapScheduled, Dropped, NoPress };

    // `pendingSlot` is the application's pending_tap_event; the posted timers are children of
    // `timerParent`, so they die with it.
    TapRecognizer(QPointer<QTimer> &pendingSlot, QObject *timerParent, MonotonicClock clock = steadyClock());

    void setClock(MonotonicClock clock) { m_clock = std::move(clock); }
    [[nodiscard]] double now() const { return m_clock(); }

    // A press on the label that `key` names (its grid position).
    void press(int key);
    // Its release: a long press runs at once and leaves the slot alone; a short one is posted
    // through the slot, or dropped while another waits. A release without a press does nothing.
    Outcome release(int key, const std::function<void()> &onSingleTap, const std::function<void()> &onLongPress);
    // An event label's release: no long press, otherwise like a short release.
    Outcome releaseTapOnly(const std::function<void()> &onSingleTap);

    // Posts `action` 0.2 s from now through the slot; false (nothing posted) while a tap waits.
    bool schedule(const std::function<void()> &action);
    // Cancels a waiting tap and empties the slot; true if one was waiting.
    bool cancelPending() { return cancel(m_pendingSlot); }
    static bool cancel(QPointer<QTimer> &pendingSlot);
    [[nodiscard]] bool pending() const { return !m_pendingSlot.isNull(); }

private:
    QPointer<QTimer> &m_pendingSlot;
    QObject *m_timerParent;
    MonotonicClock m_clock;
    std::vector<std::pair<int, double>> m_pressTimes;
};

} // namespace velmora
