/*
 * Times each press by its key and, at release, either runs the long-press action on the spot or
 * posts the tap as a one-shot timer. The timer sits in a slot held by reference, so the slot's
 * owner sees the same waiting tap and can cancel it. A filled slot turns new taps away.
 */
#include "taprecognizer.h"

#include <algorithm>
#include <chrono>

namespace velmora {

MonotonicClock steadyClock()
{
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

TapRecognizer::TapRecognizer(QPointer<QTimer> &pendingSlot, QObject *timerParent, MonotonicClock clock)
    : m_pendingSlot(pendingSlot), m_timerParent(timerParent), m_clock(std::move(clock))
{
}

void TapRecognizer::press(int key)
{
    const double t = m_clock();
    // Each key has at most one entry: a second press without a release restarts its time.
    const auto it = std::find_if(m_pressTimes.begin(), m_pressTimes.end(), [key](const auto &p) { return p.first == key; });
    if (it != m_pressTimes.end())
        it->second = t;
    else
        m_pressTimes.emplace_back(key, t);
}

TapRecognizer::Outcome TapRecognizer::release(int key, const std::function<void()> &onSingleTap,
                                              const std::function<void()> &onLongPress)
{
    const auto it = std::find_if(m_pressTimes.begin(), m_pressTimes.end(), [key](const auto &p) { return p.first == key; });
    if (it == m_pressTimes.end())
        return Outcome::NoPress;
    const double duration = m_clock() - it->second;
    // Erased before the action runs, so the action may press again, and a second release of this
    // key gives NoPress.
    m_pressTimes.erase(it);
    // A nanosecond of slack, so that a hold of exactly 0.3 s is not lost to rounding.
    if (duration >= longpress_threshold - 1e-9) {
        onLongPress();
        return Outcome::LongPress;
    }
    return schedule(onSingleTap) ? Outcome::SingleTapScheduled : Outcome::Dropped;
}

TapRecognizer::Outcome TapRecognizer::releaseTapOnly(const std::function<void()> &onSingleTap)
{
    return schedule(onSingleTap) ? Outcome::SingleTapScheduled : Outcome::Dropped;
}

bool TapRecognizer::schedule(const std::function<void()> &action)
{
    // The QPointer also turns null when the timer is destroyed with its parent, which frees the
    // slot.
    if (m_pendingSlot)
        return false;
    auto *timer = new QTimer(m_timerParent);
    timer->setSingleShot(true);
    timer->setInterval(int(doubletap_threshold * 1000));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        // Deferred, because the timer is still emitting its signal.
        timer->deleteLater();
        // The action empties the slot itself when it is done.
        action();
    });
    m_pendingSlot = timer;
    timer->start();
    return true;
}

bool TapRecognizer::cancel(QPointer<QTimer> &pendingSlot)
{
    if (!pendingSlot)
        return false;
    QTimer *timer = pendingSlot.data();
    pendingSlot = nullptr;
    // Stopped at once, since deleteLater leaves the timer alive until the event loop runs.
    timer->stop();
    timer->deleteLater();
    return true;
}

} // namespace velmora
