/*
 * Keeps one timer slot and the last run's time; a request either runs at once or, within the
 * interval, schedules one run at its end.
 */
#include "data/SaveThrottle.h"

SaveThrottle::SaveThrottle(std::function<void()> save, double intervalMs)
    : _save(std::move(save)), _interval(intervalMs) {}

SaveThrottle::~SaveThrottle() {
    if (auto* loop = platform::EventLoop::currentOrNull(); loop && _pending) loop->clearTimeout(_pending);
}

void SaveThrottle::request() {
    // Later requests join the run already scheduled.
    if (_pending) return;
    auto& loop = platform::EventLoop::current();
    const double now = loop.now();
    if (!_last || now - *_last >= _interval) {
        run();
        return;
    }
    _pending = loop.setTimeout(
        [this] {
            _pending = 0;
            run();
        },
        *_last + _interval - now);
}

void SaveThrottle::run() {
    _last = platform::EventLoop::current().now();
    _save();
}
