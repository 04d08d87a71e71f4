#pragma once

#include "platform/geom/Rectangle.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

// A filter applied to an object's rendered image.
class BitmapFilter {
public:
    virtual ~BitmapFilter() = default;
    virtual std::shared_ptr<BitmapFilter> clone() const = 0;
    // How far the filter's output reaches beyond the unfiltered image, in pixels.
    virtual Rectangle padding() const { return {}; }

    // The runtime's blur: `blurPasses(quality)` box passes of `blurRadius(blur)` pixels each
    // way. Blur amounts are capped at 255 and quality at 15, as the runtime caps them.
    static int blurRadius(double blur) {
        return std::isfinite(blur) ? int(std::clamp(blur, 0.0, 255.0) / 2) : 0;
    }
    static int blurPasses(int quality) { return std::clamp(quality, 0, 15); }
    // How far a blur reaches in one direction.
    static int blurReach(double blur, int quality) { return blurRadius(blur) * blurPasses(quality); }
};

}  // namespace platform
