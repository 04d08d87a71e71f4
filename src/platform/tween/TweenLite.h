#pragma once

#include "platform/tween/Tween.h"
#include "platform/tween/TweenVars.h"
#include "platform/tween/Tweenable.h"

#include <concepts>
#include <memory>

namespace platform {

// Tweens a target's numeric properties from their values at the start to the given ends over
// `durationSeconds`. A new tween takes its properties away from the running tweens of the same
// target. The returned handle may be dropped: the engine keeps the tween running.
class TweenLite {
public:
    // Throws std::invalid_argument for a null target, bad values, unknown properties or a
    // repeat (which needs TweenMax).
    static std::shared_ptr<Tween> to(Tweenable* target, double durationSeconds, TweenVars vars);

    template <class T>
        requires std::derived_from<T, Tweenable>
    static std::shared_ptr<Tween> to(const std::shared_ptr<T>& target, double durationSeconds, TweenVars vars) {
        return to(static_cast<Tweenable*>(target.get()), durationSeconds, std::move(vars));
    }
};

}  // namespace platform
