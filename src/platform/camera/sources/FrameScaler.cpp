#include "platform/camera/sources/FrameScaler.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Reduces rows of pixels read through `pixel(x, y, rgb)` into an RGB24 Cairo surface.
template <typename Read>
BitmapDataPtr reduceWith(int width, int height, int factor, Read pixel) {
    factor = std::max(1, factor);
    int ow = std::max(1, width / factor), oh = std::max(1, height / factor);
    auto out = std::make_shared<BitmapData>(ow, oh, false, 0xFF000000);
    cairo_surface_t* s = out->surface();
    cairo_surface_flush(s);
    auto* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    const int area = factor * factor;
    std::vector<std::uint32_t> sums(std::size_t(ow) * 3);
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            int y = std::min(height - 1, oy * factor + dy);
            for (int ox = 0; ox < ow; ++ox) {
                std::uint32_t* acc = &sums[std::size_t(ox) * 3];
                for (int dx = 0; dx < factor; ++dx) pixel(std::min(width - 1, ox * factor + dx), y, acc);
            }
        }
        auto* row = reinterpret_cast<std::uint32_t*>(base + std::size_t(oy) * stride);
        for (int ox = 0; ox < ow; ++ox) {
            const std::uint32_t* acc = &sums[std::size_t(ox) * 3];
            row[ox] = 0xFF000000u | (acc[0] / area) << 16 | (acc[1] / area) << 8 | acc[2] / area;
        }
    }
    cairo_surface_mark_dirty(s);
    out->markChanged();
    return out;
}

}  // namespace

int FrameScaler::factorFor(int width, int height, int maxWidth, int maxHeight) {
    // The scale that fits the frame into the box, keeping its shape; the reduced frame is
    // not smaller than that.
    const double fit = std::min(double(std::max(1, maxWidth)) / width, double(std::max(1, maxHeight)) / height);
    return fit >= 1 ? 1 : std::max(1, int(1 / fit));
}

BitmapDataPtr FrameScaler::fromRgb24(const std::uint8_t* rgb, int width, int height, std::size_t stride, int factor) {
    if (factor <= 1) {
        // The common full-size case without the block loop.
        auto out = std::make_shared<BitmapData>(width, height, false, 0xFF000000);
        cairo_surface_t* s = out->surface();
        cairo_surface_flush(s);
        auto* base = cairo_image_surface_get_data(s);
        int outStride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = rgb + std::size_t(y) * stride;
            auto* row = reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * outStride);
            for (int x = 0; x < width; ++x, in += 3) row[x] = 0xFF000000u | in[0] << 16 | in[1] << 8 | in[2];
        }
        cairo_surface_mark_dirty(s);
        out->markChanged();
        return out;
    }
    return reduceWith(width, height, factor, [&](int x, int y, std::uint32_t* acc) {
        const std::uint8_t* p = rgb + std::size_t(y) * stride + std::size_t(x) * 3;
        acc[0] += p[0];
        acc[1] += p[1];
        acc[2] += p[2];
    });
}

BitmapDataPtr FrameScaler::reduce(const BitmapData& source, int factor) {
    cairo_surface_t* s = source.surface();
    cairo_surface_flush(s);
    const auto* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // Camera pictures are opaque, so the premultiplied channels are the colours.
    return reduceWith(source.width(), source.height(), factor, [&](int x, int y, std::uint32_t* acc) {
        std::uint32_t p = reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * stride)[x];
        acc[0] += (p >> 16) & 0xFF;
        acc[1] += (p >> 8) & 0xFF;
        acc[2] += p & 0xFF;
    });
}

}  // namespace platform
