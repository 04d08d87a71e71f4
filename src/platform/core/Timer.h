#pragma once

#include "platform/core/EventLoop.h"
#include "platform/events/EventDispatcher.h"

namespace platform {

// A timer that sends TimerEvent.TIMER every `delay` ms, `repeatCount` times (0: forever),
// then TIMER_COMPLETE.
class Timer : public EventDispatcher {
public:
    explicit Timer(double delayMs, int repeatCount = 0);
    ~Timer() override;

    double delay() const { return delay_; }
    void setDelay(double ms);
    int repeatCount() const { return repeatCount_; }
    void setRepeatCount(int n) { repeatCount_ = n; }
    int currentCount() const { return currentCount_; }
    bool running() const { return pending_ != 0; }

    void start();
    void stop();
    // Stops and sets the count back to 0.
    void reset();

private:
    void schedule();
    void tick();

    double delay_;
    int repeatCount_;
    int currentCount_ = 0;
    EventLoop::TaskId pending_ = 0;
};

}  // namespace platform
