#pragma once

#include "platform/tween/Tween.h"
#include "platform/tween/TweenVars.h"
#include "platform/tween/Tweenable.h"

#include <concepts>
#include <memory>

namespace platform {

// TweenLite::to that also repeats (TweenVars::repeat, -1 without end); each run starts again
// from the values read when the tween started.
class TweenMax {
public:
    static std::shared_ptr<Tween> to(Tweenable* target, double durationSeconds, TweenVars vars);

    template <class T>
        requires std::derived_from<T, Tweenable>
    static std::shared_ptr<Tween> to(const std::shared_ptr<T>& target, double durationSeconds, TweenVars vars) {
        return to(static_cast<Tweenable*>(target.get()), durationSeconds, std::move(vars));
    }
};

}  // namespace platform
