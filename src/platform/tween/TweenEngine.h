#pragma once

#include "platform/core/EventLoop.h"

#include <memory>
#include <vector>

namespace platform {

class Tween;

// Runs the tweens of one event loop. The loop's sync hook (after every manual advance and
// before every frame) brings all of them to the loop's time, so values are exact whenever
// they are read; completions run after all values of that step are set.
class TweenEngine {
public:
    // The engine of the current loop, made on first use; it lives as long as that loop.
    static TweenEngine& current();

    explicit TweenEngine(EventLoop& loop);
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    // Takes the properties of `tween` away from the other tweens of its target, then runs it.
    void add(std::shared_ptr<Tween> tween);
    // Brings every tween to the loop's time.
    void update();

private:
    EventLoop& loop_;
    std::vector<std::shared_ptr<Tween>> tweens_;
    EventLoop::TaskId frameHandler_ = 0;
};

}  // namespace platform
