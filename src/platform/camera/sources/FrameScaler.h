#pragma once

#include "platform/display/BitmapData.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// Turns camera frames into bitmaps. A viewfinder frame is reduced by a whole factor while it
// is converted (each output pixel the mean of a block), so that the screen draws a picture
// near its shown size instead of resampling a large one every frame.
class FrameScaler {
public:
    // The largest whole reduction factor that keeps width x height at least as large as it
    // is shown when fitted into maxWidth x maxHeight (never below 1).
    static int factorFor(int width, int height, int maxWidth, int maxHeight);
    // An opaque bitmap of packed 8-bit RGB rows (`stride` bytes apart), reduced by `factor`.
    static BitmapDataPtr fromRgb24(const std::uint8_t* rgb, int width, int height, std::size_t stride, int factor);
    // `source` reduced by `factor`, opaque.
    static BitmapDataPtr reduce(const BitmapData& source, int factor);
};

}  // namespace platform
