/*
 * Defines three ease curves, each taking 0 to 0 and 1 to 1.
 */
#include "platform/tween/Ease.h"

namespace platform {

double Quad::easeOut(double t) { return 1 - (1 - t) * (1 - t); }

double Back::easeOut(double t) {
    const double s = defaultOvershoot;
    t -= 1;
    return t * t * ((s + 1) * t + s) + 1;
}

double None::easeNone(double t) { return t; }

}  // namespace platform
