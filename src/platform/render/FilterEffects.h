#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/render/BoxBlur.h"

#include <cairo.h>

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

class BitmapFilter;

// Per-pixel effects on an ARGB32 image surface (premultiplied), in place. Keeps its scratch
// planes between calls.
class FilterEffects {
public:
    static void applyColorTransform(cairo_surface_t* image, const ColorTransform& ct);
    // A 4x5 matrix over straight red, green, blue, alpha and 1 (offsets in 0..255).
    static void applyColorMatrix(cairo_surface_t* image, const std::array<double, 20>& m);
    // Applies a colour-matrix, glow or drop-shadow filter; other filters change nothing.
    void apply(cairo_surface_t* image, const BitmapFilter& filter);

private:
    // What glow and drop shadow have in common: a blurred, tinted copy of the alpha channel,
    // shifted by (dx, dy) device pixels, outside or inside the object.
    struct Shadow {
        std::uint32_t color;
        double alpha, blurX, blurY, strength;
        int quality;
        bool inner, knockout, hideObject;
        int dx, dy;
    };
    void applyShadow(cairo_surface_t* image, const Shadow& s);

    BoxBlur blur_;
    std::vector<std::uint8_t> mask_;
};

}  // namespace platform
