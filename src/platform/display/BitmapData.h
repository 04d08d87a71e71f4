#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/geom/Matrix.h"
#include "platform/geom/Rectangle.h"
#include "platform/utils/ByteArray.h"

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class DisplayObject;

// A pixel buffer. Pixels are kept premultiplied for Cairo and handed out as 32-bit ARGB.
class BitmapData {
public:
    BitmapData(int width, int height, bool transparent = true, std::uint32_t fillColor = 0xFFFFFFFF);
    // Takes ownership of an image surface (ARGB32 or RGB24).
    explicit BitmapData(cairo_surface_t* surface);
    ~BitmapData();
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    Rectangle rect() const { return {0, 0, double(width_), double(height_)}; }

    std::uint32_t getPixel32(int x, int y) const;
    void setPixel32(int x, int y, std::uint32_t argb);
    // Pixels of `r` (clipped to the bitmap), 4 bytes each: alpha, red, green, blue.
    ByteArray getPixels(const Rectangle& r) const;
    // Reads pixels from `in` at its position into `r`, row by row.
    void setPixels(const Rectangle& r, ByteArray& in);
    void fillRect(const Rectangle& r, std::uint32_t argb);
    // Renders `source` (with its children, without its own transform) through `m`; with
    // `smoothing` its bitmaps are resampled smoothly whatever their own setting.
    void draw(const DisplayObject& source, const std::optional<Matrix>& m = std::nullopt,
              const ColorTransform* ct = nullptr, bool smoothing = false);
    void draw(const BitmapData& source, const std::optional<Matrix>& m = std::nullopt,
              const ColorTransform* ct = nullptr, bool smoothing = false);
    std::shared_ptr<BitmapData> clone() const;

    cairo_surface_t* surface() const { return surface_; }
    // Bumped on every change of the pixels.
    std::uint64_t version() const { return version_; }
    void markChanged();

private:
    // The whole pixels of `r` inside the bitmap: x, y, width, height.
    std::array<int, 4> pixelArea(const Rectangle& r) const;

    int width_, height_;
    bool transparent_;
    cairo_surface_t* surface_;
    std::uint64_t version_ = 1;
};

using BitmapDataPtr = std::shared_ptr<BitmapData>;

}  // namespace platform
