/*
 * Forwards to TweenMax::to after refusing any nonzero repeat, so these tweens run once.
 */
#include "platform/tween/TweenLite.h"

#include "platform/tween/TweenMax.h"

#include <stdexcept>

namespace platform {

std::shared_ptr<Tween> TweenLite::to(Tweenable* target, double durationSeconds, TweenVars vars) {
    if (vars.repeat != 0) throw std::invalid_argument("repeating tweens need TweenMax");
    return TweenMax::to(target, durationSeconds, std::move(vars));
}

}  // namespace platform
