/*
 * Box-blurs one 8-bit plane in place by running sums, so each pixel costs the same whatever the
 * radius. apply() alternates a row pass and a column pass for each of `passes`; both keep their
 * scratch in the member vectors, which are resized per call.
 */
#include "platform/render/BoxBlur.h"

#include <cstring>

namespace platform {

void BoxBlur::apply(std::uint8_t* plane, int w, int h, int rx, int ry, int passes, std::uint8_t outside) {
    // An empty plane is left alone; a zero radius skips that direction, so rx = ry = 0 does
    // nothing.
    if (w <= 0 || h <= 0) return;
    for (int i = 0; i < passes; ++i) {
        if (rx > 0) blurRows(plane, w, h, rx, outside);
        if (ry > 0) blurColumns(plane, w, h, ry, outside);
    }
}

void BoxBlur::blurRows(std::uint8_t* plane, int w, int h, int r, std::uint8_t outside) {
    // The row is padded with r outside values each side, so the running sum needs no tests.
    const std::uint32_t n = 2 * std::uint32_t(r) + 1;
    // Padding of r on each side plus one extra slot lets the sum slide once more after the last
    // pixel without reading past the end: for r = 1 and w = 4 the line has 7 entries and the final
    // update reads index 6.
    line_.assign(std::size_t(w) + 2 * r + 1, outside);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = plane + std::size_t(y) * w;
        std::memcpy(line_.data() + r, row, std::size_t(w));
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < n; ++i) sum += line_[i];
        for (int x = 0; x < w; ++x) {
            // Rounds to nearest: with n = 3 a sum of 5 gives (5 + 1) / 3 = 2.
            row[x] = std::uint8_t((sum + n / 2) / n);
            sum += line_[x + n] - line_[x];
        }
    }
}

void BoxBlur::blurColumns(std::uint8_t* plane, int w, int h, int r, std::uint8_t outside) {
    // Whole rows at a time: a running sum per column over a copy of the plane.
    const std::uint32_t n = 2 * std::uint32_t(r) + 1;
    // The copy is needed because output rows overwrite rows that later windows still add and
    // subtract.
    copy_.assign(plane, plane + std::size_t(w) * h);
    sums_.assign(std::size_t(w), 0);
    auto rowAt = [&](int y) -> const std::uint8_t* {
        return y >= 0 && y < h ? copy_.data() + std::size_t(y) * w : nullptr;
    };
    for (int y = -r; y <= r; ++y) {
        const std::uint8_t* src = rowAt(y);
        for (int x = 0; x < w; ++x) sums_[x] += src ? src[x] : outside;
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = plane + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) out[x] = std::uint8_t((sums_[x] + n / 2) / n);
        const std::uint8_t* add = rowAt(y + r + 1);
        const std::uint8_t* sub = rowAt(y - r);
        // The unsigned difference may wrap, but the sum it updates stays exact modulo 2^32 and is
        // never negative.
        for (int x = 0; x < w; ++x) sums_[x] += std::uint32_t(add ? add[x] : outside) - (sub ? sub[x] : outside);
    }
}

}  // namespace platform
