#pragma once

#include "platform/core/EventLoop.h"

#include <functional>
#include <optional>

// Runs a save when asked, but at most once per interval: the first request after a quiet
// interval saves at once, and requests that come sooner are gathered into one save when the
// interval is over. So a change is on disk at once, and a burst of changes costs one write.
class SaveThrottle {
public:
    SaveThrottle(std::function<void()> save, double intervalMs);
    ~SaveThrottle();
    SaveThrottle(const SaveThrottle&) = delete;
    SaveThrottle& operator=(const SaveThrottle&) = delete;

    void request();
    // Whether a gathered save is still to come.
    bool pending() const { return _pending != 0; }

private:
    void run();

    std::function<void()> _save;
    double _interval;
    std::optional<double> _last;
    platform::EventLoop::TaskId _pending = 0;
};
