/*
 * Holds one multiplier and one offset per colour channel. The transform can be set to a solid
 * colour, compared with the identity, and combined with another transform.
 */
#pragma once

#include <cstdint>

namespace platform {

// Per-channel multipliers and offsets applied to rendered colours.
struct ColorTransform {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    // Setting the colour makes every pixel that colour (multipliers 0, offsets from the colour).
    void setColor(std::uint32_t rgb) {
        // Alpha is left alone. 0x336699 gives offsets 0x33, 0x66 and 0x99 and keeps
        // alphaMultiplier and alphaOffset.
        redMultiplier = greenMultiplier = blueMultiplier = 0;
        redOffset = (rgb >> 16) & 0xff;
        greenOffset = (rgb >> 8) & 0xff;
        blueOffset = rgb & 0xff;
    }
    bool isIdentity() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && alphaMultiplier == 1 &&
               redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    void concat(const ColorTransform& o) {
        // Offsets are scaled by this transform's multipliers before those change below. With
        // redMultiplier 2 and o.redOffset 10, redOffset grows by 20.
        redOffset += o.redOffset * redMultiplier;
        greenOffset += o.greenOffset * greenMultiplier;
        blueOffset += o.blueOffset * blueMultiplier;
        alphaOffset += o.alphaOffset * alphaMultiplier;
        redMultiplier *= o.redMultiplier;
        greenMultiplier *= o.greenMultiplier;
        blueMultiplier *= o.blueMultiplier;
        alphaMultiplier *= o.alphaMultiplier;
    }
    bool operator==(const ColorTransform&) const = default;
};

}  // namespace platform
