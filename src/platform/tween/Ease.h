#pragma once

#include <functional>

namespace platform {

// Maps the progress of a tween (0 to 1) to the share of the way gone.
using Ease = std::function<double(double)>;

// Quadratic: the default of every tween.
namespace Quad {
double easeOut(double t);
}

// Overshoots the end a little and settles back.
namespace Back {
inline constexpr double defaultOvershoot = 1.70158;
double easeOut(double t);
}

// No easing: constant speed.
namespace None {
double easeNone(double t);
}
namespace Linear = None;

}  // namespace platform
