#pragma once

#include "platform/tween/Ease.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// What a tween does, written at the call site with designated initialisers. Every member has
// an initialiser, so leaving any out stays quiet under -Wextra:
//   TweenLite::to(menu, 0.5, {.props = {{"x", 10}, {"y", 170}}, .onComplete = [this] { hide(); }});
struct TweenVars {
    // End values of the target's numeric properties.
    std::vector<std::pair<std::string, double>> props{};
    // End values reached by the shorter turn (needs ShortRotationPlugin activated).
    std::vector<std::pair<std::string, double>> shortRotation{};
    // Seconds from creation to start.
    double delay = 0;
    // Empty: Quad::easeOut.
    Ease ease{};
    // Further runs after the first; -1 repeats without end. TweenMax only.
    int repeat = 0;
    // Runs once after the final values are set; parameters are captured by the callable.
    std::function<void()> onComplete{};
};

}  // namespace platform
