/*
 * Builds a validated tween for a non-null target and hands it to the current loop's engine.
 */
#include "platform/tween/TweenMax.h"

#include "platform/tween/TweenEngine.h"

#include <stdexcept>

namespace platform {

std::shared_ptr<Tween> TweenMax::to(Tweenable* target, double durationSeconds, TweenVars vars) {
    if (!target) throw std::invalid_argument("tween target is null");
    auto tween = std::make_shared<Tween>(*target, durationSeconds, std::move(vars));
    TweenEngine::current().add(tween);
    return tween;
}

}  // namespace platform
