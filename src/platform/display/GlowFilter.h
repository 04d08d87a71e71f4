#pragma once

#include "platform/display/BitmapFilter.h"

#include <cstdint>

namespace platform {

class GlowFilter : public BitmapFilter {
public:
    explicit GlowFilter(std::uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                        double strength = 2, int quality = 1, bool inner = false, bool knockout = false)
        : color(color), alpha(alpha), blurX(blurX), blurY(blurY), strength(strength), quality(quality),
          inner(inner), knockout(knockout) {}
    std::shared_ptr<BitmapFilter> clone() const override { return std::make_shared<GlowFilter>(*this); }
    Rectangle padding() const override {
        return inner ? Rectangle{} : Rectangle{-blurX, -blurY, 2 * blurX, 2 * blurY};
    }

    std::uint32_t color;
    double alpha, blurX, blurY, strength;
    int quality;
    bool inner, knockout;
};

}  // namespace platform
