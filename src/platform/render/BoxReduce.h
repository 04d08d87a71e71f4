#pragma once

#include <cairo.h>

namespace platform {

// Shrinks an image by a whole factor, each output pixel the mean of its block (edge blocks
// of what is there). Far cheaper than a resampling filter for large reductions, and as
// smooth: the rest of the way is left to a bilinear draw of at most 2 to 1.
class BoxReduce {
public:
    // A new image of the same format, ceil(width / factor) by ceil(height / factor); null
    // when it cannot be made. The caller owns it.
    static cairo_surface_t* reduce(cairo_surface_t* source, int factor);
};

}  // namespace platform
