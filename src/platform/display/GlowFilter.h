/*
 * Holds the parameters of a glow effect as plain public fields, copied whole by clone. padding
 * tells how far the effect reaches past the object's bounds.
 */
#pragma once

#include "platform/display/BitmapFilter.h"

#include <cstdint>

namespace platform {

// A blurred copy of the object's outline in one colour, around it or inside its edges.
class GlowFilter : public BitmapFilter {
public:
    explicit GlowFilter(std::uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                        double strength = 2, int quality = 1, bool inner = false, bool knockout = false)
        : color(color), alpha(alpha), blurX(blurX), blurY(blurY), strength(strength), quality(quality),
          inner(inner), knockout(knockout) {}
    std::shared_ptr<BitmapFilter> clone() const override { return std::make_shared<GlowFilter>(*this); }
    Rectangle padding() const override {
        // An inner glow stays inside the object's edges, so it needs no extra room.
        if (inner) return {};
        double rx = blurReach(blurX, quality), ry = blurReach(blurY, quality);
        // The reach is added on every side, e.g. a reach of 4 on both axes gives {-4, -4, 8, 8}.
        return {-rx, -ry, 2 * rx, 2 * ry};
    }

    std::uint32_t color;
    double alpha, blurX, blurY, strength;
    int quality;
    bool inner, knockout;
};

}  // namespace platform
