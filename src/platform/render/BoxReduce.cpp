/*
 * Averages each factor x factor block of an image into one pixel of a new image of the same
 * format. For blocks of up to 16 x 16 pixels, two 8-bit channels are summed side by side in one
 * 32-bit word. Larger blocks fall back to four separate sums. Each output row is built from its
 * block of input rows, then divided by the block's true pixel count.
 */
#include "platform/render/BoxReduce.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

cairo_surface_t* BoxReduce::reduce(cairo_surface_t* source, int factor) {
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    // A factor below 1 is treated as 1, which copies the image.
    factor = std::max(1, factor);
    const int ow = (w + factor - 1) / factor, oh = (h + factor - 1) / factor;
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(cairo_image_surface_get_format(source), ow, oh);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    // Cairo requires a flush before the pixel data is read directly; mark_dirty afterwards tells
    // it the output data was written behind its back.
    cairo_surface_flush(source);
    const auto* in = cairo_image_surface_get_data(source);
    const int inStride = cairo_image_surface_get_stride(source);
    auto* to = cairo_image_surface_get_data(out);
    const int outStride = cairo_image_surface_get_stride(out);
    // Premultiplied channels average correctly as they are. Two channels share one 32-bit
    // sum (alpha and green, red and blue, 16 bits each), which holds blocks of up to 16 x 16.
    const bool paired = factor <= 16;
    std::vector<std::uint32_t> ag(ow), rb(ow);
    std::vector<std::uint32_t> sums(paired ? 0 : std::size_t(ow) * 4);
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(ag.begin(), ag.end(), 0);
        std::fill(rb.begin(), rb.end(), 0);
        std::fill(sums.begin(), sums.end(), 0);
        // The last row of blocks may be shorter: h = 10 with factor 4 gives y1 = 10 for oy = 2,
        // two rows.
        const int y0 = oy * factor, y1 = std::min(h, y0 + factor);
        for (int y = y0; y < y1; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(in + std::size_t(y) * inStride);
            // `x` is not reset per block: it runs on from where the previous block ended.
            for (int ox = 0, x = 0; ox < ow; ++ox) {
                const int end = std::min(w, x + factor);
                if (paired) {
                    std::uint32_t a = 0, r = 0;
                    for (; x < end; ++x) {
                        // Shifting down by 8 and masking puts alpha in the high lane and green in
                        // the low; the unshifted mask gives red and blue. 256 pixels of 255 sum to
                        // 65280, which still fits a 16-bit lane.
                        a += (row[x] >> 8) & 0x00FF00FF;
                        r += row[x] & 0x00FF00FF;
                    }
                    ag[ox] += a;
                    rb[ox] += r;
                } else {
                    std::uint32_t* acc = &sums[std::size_t(ox) * 4];
                    for (; x < end; ++x) {
                        acc[0] += row[x] >> 24;
                        acc[1] += (row[x] >> 16) & 0xFF;
                        acc[2] += (row[x] >> 8) & 0xFF;
                        acc[3] += row[x] & 0xFF;
                    }
                }
            }
        }
        auto* row = reinterpret_cast<std::uint32_t*>(to + std::size_t(oy) * outStride);
        for (int ox = 0; ox < ow; ++ox) {
            // The pixel count of this block, smaller at the right and bottom edges: w = 10, factor
            // 4, ox = 2 gives width min(10, 12) - 8 = 2.
            const std::uint32_t n = std::uint32_t((y1 - y0) * (std::min(w, (ox + 1) * factor) - ox * factor));
            if (paired) {
                // Division by a multiplication: exact for every sum a block can have.
                const std::uint64_t m = ((std::uint64_t(1) << 32) + n - 1) / n;
                auto mean = [m](std::uint32_t sum) { return std::uint32_t((sum * m) >> 32); };
                // The lanes are unpacked back into ARGB order: alpha from ag's high lane, red from
                // rb's high, green from ag's low, blue from rb's low. Both paths round down.
                row[ox] = mean(ag[ox] >> 16) << 24 | mean(rb[ox] >> 16) << 16 | mean(ag[ox] & 0xFFFF) << 8 |
                          mean(rb[ox] & 0xFFFF);
            } else {
                const std::uint32_t* acc = &sums[std::size_t(ox) * 4];
                row[ox] = (acc[0] / n) << 24 | (acc[1] / n) << 16 | (acc[2] / n) << 8 | acc[3] / n;
            }
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

}  // namespace platform
