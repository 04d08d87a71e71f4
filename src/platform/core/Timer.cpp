/*
 * Counts ticks on the current event loop. Each start() sets one timeout, and each tick() sets the
 * next before dispatching TIMER, then dispatches TIMER_COMPLETE after the last count. pending_
 * holds the timeout id and also serves as the running flag.
 */
#include "platform/core/Timer.h"

#include "platform/events/TimerEvent.h"

#include <stdexcept>

namespace platform {

Timer::Timer(double delayMs, int repeatCount) : delay_(delayMs), repeatCount_(repeatCount) {
    if (delayMs < 0) throw std::invalid_argument("Timer delay must not be negative");
}

Timer::~Timer() { stop(); }

void Timer::setDelay(double ms) {
    if (ms < 0) throw std::invalid_argument("Timer delay must not be negative");
    delay_ = ms;
    // Restarting makes the new delay count from now; the count is kept.
    if (running()) {
        stop();
        start();
    }
}

void Timer::start() {
    if (running()) return;
    schedule();
}

void Timer::stop() {
    if (pending_) {
        // The loop may already be gone when the timer is destroyed; then there is nothing to
        // clear.
        if (auto* loop = EventLoop::currentOrNull()) loop->clearTimeout(pending_);
        pending_ = 0;
    }
}

void Timer::reset() {
    stop();
    currentCount_ = 0;
}

void Timer::schedule() {
    pending_ = EventLoop::current().setTimeout([this] { tick(); }, delay_);
}

void Timer::tick() {
    pending_ = 0;
    ++currentCount_;
    // For example, with repeatCount 3, ticks 1 and 2 reschedule, and tick 3 is the last and also
    // sends TIMER_COMPLETE.
    bool last = repeatCount_ > 0 && currentCount_ >= repeatCount_;
    // Scheduled before the listeners run, so a listener's stop() takes effect.
    if (!last) schedule();
    // A TIMER listener may destroy the timer; the weak token shows whether this object still
    // exists before TIMER_COMPLETE.
    std::weak_ptr<void> alive = lifeToken();
    TimerEvent e(TimerEvent::TIMER);
    dispatchEvent(e);
    if (last && !alive.expired()) {
        TimerEvent done(TimerEvent::TIMER_COMPLETE);
        dispatchEvent(done);
    }
}

}  // namespace platform
