#pragma once

#include <algorithm>
#include <cstdint>

namespace platform {

// Conversions between Cairo's premultiplied native pixels and straight 32-bit ARGB.
struct Argb {
    static std::uint32_t unpremultiply(std::uint32_t p) {
        std::uint32_t a = p >> 24;
        if (a == 0) return 0;
        if (a == 255) return p;
        auto ch = [&](int shift) { return std::min<std::uint32_t>(255, (((p >> shift) & 0xff) * 255 + a / 2) / a); };
        return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }

    static std::uint32_t premultiply(std::uint32_t p) {
        std::uint32_t a = p >> 24;
        if (a == 255) return p;
        auto ch = [&](int shift) { return (((p >> shift) & 0xff) * a + 127) / 255; };
        return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }

    // Straight channels, each clamped to 0..255 and rounded, premultiplied into one pixel.
    static std::uint32_t pack(double a, double r, double g, double b) {
        auto q = [](double v) { return std::uint32_t(std::clamp(v, 0.0, 255.0) + 0.5); };
        return premultiply((q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b));
    }
};

}  // namespace platform
