#pragma once

#include "platform/tween/Tweenable.h"
#include "platform/tween/TweenVars.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class TweenEngine;

// One running animation of a target's properties. Made by TweenLite::to and TweenMax::to;
// the engine keeps it until it completes, is killed, or loses all its properties to newer
// tweens of the same target.
class Tween {
public:
    // Validates everything and checks every property against the target; throws
    // std::invalid_argument on bad values or unknown properties.
    Tween(Tweenable& target, double durationSeconds, TweenVars vars);
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Stops the tween where it is; its onComplete never runs.
    void kill() { active_ = false; }
    // False once completed, killed, overwritten or its target destroyed.
    bool isActive() const { return active_ && !life_.expired(); }

private:
    friend class TweenEngine;
    enum class Step { Waiting, Running, Completed, Ended };

    struct Property {
        std::string name;
        double to;
        bool shortRotation;
        double from = 0;
    };

    // Sets the values for time `nowMs`; start values are read on the first step at or after
    // the start time.
    Step update(double nowMs);
    // Progress within the current run, and whether the last run is over.
    std::pair<double, bool> progressAt(double elapsedMs) const;
    // Gives up the properties a newer tween of the target takes; none left kills it.
    void yieldProperties(const Tween& newer);

    Tweenable* target_;
    std::weak_ptr<void> life_;
    double startMs_;
    double durationMs_;
    Ease ease_;
    int repeat_;
    std::function<void()> onComplete_;
    std::vector<Property> properties_;
    bool started_ = false;
    bool active_ = true;
};

}  // namespace platform
