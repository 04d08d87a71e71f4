/*
 * Changes premultiplied ARGB32 image surfaces in place. The colour operations unpremultiply each
 * pixel, work on its straight channels and pack the result. Glow and drop shadow share
 * applyShadow: it builds a shifted alpha mask in mask_, blurs it with blur_, and composites a tint
 * over, under, inside or instead of the object. Every raw pixel pass is bracketed by a flush and a
 * mark_dirty, so cairo finishes pending drawing before the pass and drops any cached copy after
 * it.
 */
#include "platform/render/FilterEffects.h"

#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/render/Argb.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Every pixel of the surface in turn, as a premultiplied native value.
template <class F>
void forEachPixel(cairo_surface_t* image, F&& f) {
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        // Rows are found through the stride, which can be wider than four bytes times the width.
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) f(row[x]);
    }
    cairo_surface_mark_dirty(image);
}

// Each premultiplied channel times k/255.
std::uint32_t scaled(std::uint32_t p, std::uint32_t k) {
    if (k == 255) return p;
    if (k == 0) return 0;
    std::uint32_t out = 0;
    // Each byte is rounded as (c*k+127)/255; for c=200 and k=128 that gives 25727/255, which is
    // 100.
    for (int shift = 0; shift < 32; shift += 8) out |= ((((p >> shift) & 0xff) * k + 127) / 255) << shift;
    return out;
}

std::uint32_t addSaturated(std::uint32_t p, std::uint32_t q) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<std::uint32_t>(255, ((p >> shift) & 0xff) + ((q >> shift) & 0xff)) << shift;
    return out;
}

// Keeps absurd offsets from reaching the pixel loops; a shadow that far off is not visible.
int deviceOffset(double v) { return std::isfinite(v) ? int(std::lround(std::clamp(v, -4096.0, 4096.0))) : 0; }
}  // namespace

void FilterEffects::applyColorTransform(cairo_surface_t* image, const ColorTransform& ct) {
    // A fully clear pixel is skipped when the alpha offset cannot raise its alpha.
    bool keepsClear = ct.alphaOffset <= 0;
    forEachPixel(image, [&](std::uint32_t& p) {
        if (p == 0 && keepsClear) return;
        std::uint32_t s = Argb::unpremultiply(p);
        double a = s >> 24, r = (s >> 16) & 0xff, g = (s >> 8) & 0xff, b = s & 0xff;
        p = Argb::pack(a * ct.alphaMultiplier + ct.alphaOffset, r * ct.redMultiplier + ct.redOffset,
                       g * ct.greenMultiplier + ct.greenOffset, b * ct.blueMultiplier + ct.blueOffset);
    });
}

void FilterEffects::applyColorMatrix(cairo_surface_t* image, const std::array<double, 20>& m) {
    // m[19] is the constant term of the alpha row, which starts at 15.
    bool keepsClear = m[19] <= 0;
    forEachPixel(image, [&](std::uint32_t& p) {
        if (p == 0 && keepsClear) return;
        std::uint32_t s = Argb::unpremultiply(p);
        double a = s >> 24, r = (s >> 16) & 0xff, g = (s >> 8) & 0xff, b = s & 0xff;
        // row(i) takes the dot product of the five entries from i with straight r, g, b, a and 1;
        // rows 0, 5, 10 and 15 give red, green, blue and alpha.
        auto row = [&](int i) { return m[i] * r + m[i + 1] * g + m[i + 2] * b + m[i + 3] * a + m[i + 4]; };
        p = Argb::pack(row(15), row(0), row(5), row(10));
    });
}

void FilterEffects::apply(cairo_surface_t* image, const BitmapFilter& filter) {
    // The choice is made on the dynamic type. A glow has no offset and never hides the object.
    if (auto* cm = dynamic_cast<const ColorMatrixFilter*>(&filter)) {
        applyColorMatrix(image, cm->matrix());
    } else if (auto* g = dynamic_cast<const GlowFilter*>(&filter)) {
        applyShadow(image, {g->color, g->alpha, g->blurX, g->blurY, g->strength, g->quality, g->inner,
                            g->knockout, false, 0, 0});
    } else if (auto* d = dynamic_cast<const DropShadowFilter*>(&filter)) {
        applyShadow(image, {d->color, d->alpha, d->blurX, d->blurY, d->strength, d->quality, d->inner,
                            d->knockout, d->hideObject, deviceOffset(d->offsetX()), deviceOffset(d->offsetY())});
    }
}

void FilterEffects::applyShadow(cairo_surface_t* image, const Shadow& s) {
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    auto pixel = [&](int x, int y) -> std::uint32_t& {
        return reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride)[x];
    };

    // The shape's alpha (inner: its complement, the outside counting as empty), shifted.
    const std::uint8_t outside = s.inner ? 255 : 0;
    // Mask cells that the shift brings in from beyond the surface keep the outside value: empty
    // for an outer shadow, full for an inner one.
    mask_.assign(std::size_t(w) * h, outside);
    for (int y = 0; y < h; ++y) {
        // The destination (x, y) reads the source (x-dx, y-dy); with dx=3, column 5 takes column
        // 2, so the shadow moves 3 pixels right.
        int sy = y - s.dy;
        if (sy < 0 || sy >= h) continue;
        for (int x = 0; x < w; ++x) {
            int sx = x - s.dx;
            if (sx < 0 || sx >= w) continue;
            std::uint8_t a = std::uint8_t(pixel(sx, sy) >> 24);
            mask_[std::size_t(y) * w + x] = s.inner ? 255 - a : a;
        }
    }
    // The blur is given the same outside value, so the edges fade toward it.
    blur_.apply(mask_.data(), w, h, BitmapFilter::blurRadius(s.blurX), BitmapFilter::blurRadius(s.blurY),
                BitmapFilter::blurPasses(s.quality), outside);

    // A non-finite strength or alpha becomes 0, and the shadow then has no alpha.
    const double strength = std::isfinite(s.strength) ? std::clamp(s.strength, 0.0, 255.0) : 0.0;
    const double opacity = std::isfinite(s.alpha) ? std::clamp(s.alpha, 0.0, 1.0) : 0.0;
    const std::uint32_t tint = (s.color & 0xffffff) | 0xff000000;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t& p = pixel(x, y);
            const std::uint32_t objectAlpha = p >> 24;
            // For a mask value of 100, strength 2 and alpha 0.5, min(255, 200)*0.5 gives a shadow
            // alpha of 100.
            double m = std::min(255.0, mask_[std::size_t(y) * w + x] * strength) * opacity;
            std::uint32_t shadowAlpha = std::uint32_t(m + 0.5);
            // An inner shadow is scaled by the object's own alpha, so it stays inside the shape.
            if (s.inner) shadowAlpha = (shadowAlpha * objectAlpha + 127) / 255;
            // The tint is premultiplied at the shadow alpha.
            const std::uint32_t shade = scaled(tint, shadowAlpha);
            if (s.inner) {
                // Inside the edges, over the object (atop), or alone when the object goes.
                p = s.knockout || s.hideObject ? shade : addSaturated(shade, scaled(p, 255 - shadowAlpha));
            } else if (s.knockout) {
                p = scaled(shade, 255 - objectAlpha);  // only where the object is not
            } else if (s.hideObject) {
                p = shade;
            } else {
                // The object stays on top and the shade shows only where the object leaves room
                // for it, as with OVER.
                p = addSaturated(p, scaled(shade, 255 - objectAlpha));  // under the object
            }
        }
    }
    cairo_surface_mark_dirty(image);
}

}  // namespace platform
