#include "platform/camera/sources/FrameScaler.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Reduces a picture by `factor` into an RGB24 Cairo surface. `pixel(row, x, acc)` adds the
// three channels of pixel x of a source row to acc. Only whole blocks are used (the output is
// width / factor by height / factor), so no index needs clamping.
template <typename RowOf, typename Add>
BitmapDataPtr reduceWith(int width, int height, int factor, RowOf rowOf, Add add) {
    factor = std::max(1, factor);
    const int ow = std::max(1, width / factor), oh = std::max(1, height / factor);
    const int fx = std::min(factor, width), fy = std::min(factor, height);
    auto out = std::make_shared<BitmapData>(ow, oh, false, 0xFF000000);
    cairo_surface_t* s = out->surface();
    cairo_surface_flush(s);
    auto* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The mean by a multiplication, exact for every sum of a block.
    const std::uint64_t inverse = ((std::uint64_t(1) << 32) + fx * fy - 1) / std::uint64_t(fx * fy);
    std::vector<std::uint32_t> sums(std::size_t(ow) * 3);
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < fy; ++dy) {
            const auto* src = rowOf(oy * factor + dy);
            std::uint32_t* acc = sums.data();
            for (int ox = 0, x = 0; ox < ow; ++ox, acc += 3)
                for (int dx = 0; dx < fx; ++dx, ++x) add(src, x, acc);
        }
        auto* row = reinterpret_cast<std::uint32_t*>(base + std::size_t(oy) * stride);
        const std::uint32_t* acc = sums.data();
        for (int ox = 0; ox < ow; ++ox, acc += 3) {
            auto mean = [inverse](std::uint32_t v) { return std::uint32_t((v * inverse) >> 32); };
            row[ox] = 0xFF000000u | mean(acc[0]) << 16 | mean(acc[1]) << 8 | mean(acc[2]);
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
    return reduceWith(
        width, height, factor, [&](int y) { return rgb + std::size_t(y) * stride; },
        [](const std::uint8_t* row, int x, std::uint32_t* acc) {
            const std::uint8_t* p = row + std::size_t(x) * 3;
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
    return reduceWith(
        source.width(), source.height(), factor,
        [&](int y) { return reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * stride); },
        [](const std::uint32_t* row, int x, std::uint32_t* acc) {
            const std::uint32_t p = row[x];
            acc[0] += (p >> 16) & 0xFF;
            acc[1] += (p >> 8) & 0xFF;
            acc[2] += p & 0xFF;
        });
}

}  // namespace platform
