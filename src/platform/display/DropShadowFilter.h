/*
 * Holds a drop shadow's settings as public fields and derives from them the shadow's offset and
 * how far the shadow reaches beyond the object.
 */
#pragma once

#include "platform/display/BitmapFilter.h"

#include <cmath>
#include <cstdint>

namespace platform {

// A blurred copy of the object's outline in one colour, offset by distance and angle.
class DropShadowFilter : public BitmapFilter {
public:
    explicit DropShadowFilter(double distance = 4, double angle = 45, std::uint32_t color = 0, double alpha = 1,
                              double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                              bool inner = false, bool knockout = false, bool hideObject = false)
        : distance(distance), angle(angle), color(color), alpha(alpha), blurX(blurX), blurY(blurY),
          strength(strength), quality(quality), inner(inner), knockout(knockout), hideObject(hideObject) {}
    std::shared_ptr<BitmapFilter> clone() const override { return std::make_shared<DropShadowFilter>(*this); }
    // The angle is in degrees with 0 along +x: the defaults, 4 at 45, give about 2.83 each way.
    double offsetX() const { return distance * std::cos(angle * M_PI / 180); }
    double offsetY() const { return distance * std::sin(angle * M_PI / 180); }
    Rectangle padding() const override {
        // Inner shadows stay inside the object, so they need no padding; otherwise the box spans
        // both the unshifted and the shifted image, widened by the blur reach. With the defaults
        // the reach is 2, giving {-2, -2, 6.83, 6.83}.
        if (inner) return {};
        double rx = blurReach(blurX, quality), ry = blurReach(blurY, quality);
        double l = std::min(0.0, offsetX()) - rx, t = std::min(0.0, offsetY()) - ry;
        double r = std::max(0.0, offsetX()) + rx, b = std::max(0.0, offsetY()) + ry;
        return {l, t, r - l, b - t};
    }

    double distance, angle;
    std::uint32_t color;
    double alpha, blurX, blurY, strength;
    int quality;
    bool inner, knockout, hideObject;
};

}  // namespace platform
