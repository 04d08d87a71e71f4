#pragma once

#include <cairo.h>

#include <vector>

namespace platform {

// Paints an image through a turned or fractionally moved transform with bilinear filtering,
// as Cairo's good filter does at such scales, but without Cairo's general resampling path:
// each target pixel is sampled from its own position alone, so a clip changes none of the
// pixels it keeps. Only the source's pixels that can reach a target pixel are visited.
class BilinearBlit {
public:
    // The images must not change once painted: where they are clear is kept with them.
    //
    // Paints `image` (premultiplied ARGB32, its origin at the user origin) through the current
    // transform of `cr`, within its clip, over the target with `alpha`. Returns false, having
    // painted nothing, where it cannot stand in for Cairo: a target that is not a 32-bit image
    // or is a group, a clip that is not whole pixels, a scale that Cairo filters otherwise.
    static bool paint(cairo_t* cr, cairo_surface_t* image, double alpha);
    // Whether `paint` resamples through `m` (Cairo's good filter is bilinear there), given a
    // target it can paint on.
    static bool takes(const cairo_matrix_t& m);
    // The blocks of `image` (ARGB32), kBlock pixels on a side and cut at its edges, that hold a
    // pixel that is not transparent, in its pixels; null for an image it cannot read. Painted,
    // the image reaches only a pixel around them. Kept with the image.
    static constexpr int kBlock = 16;
    static const std::vector<cairo_rectangle_int_t>* usedBlocks(cairo_surface_t* image);

    // Whether `m` only moves (no turn, no scale) and where to: the whole device pixels `dx`, `dy`
    // and the filter's weights `wx`, `wy` (0..127) for the fraction, as `paint` would sample.
    struct Shift {
        int dx, dy, wx, wy;
    };
    static bool shiftOf(const cairo_matrix_t& m, Shift& shift);
    // `image` (premultiplied ARGB32) resampled at a fraction of a pixel: a new image a pixel
    // wider and higher whose pixel (i, j) is what `paint` gives device pixel (i + dx - 1,
    // j + dy - 1) for the weights of `shift`. Drawn at (dx - 1, dy - 1) on whole pixels, it
    // shows what `paint` would; null when no image can be made. Takes `reuse` (an earlier
    // result, or null): its memory is used again when it fits, else it is released.
    static cairo_surface_t* shifted(cairo_surface_t* image, const Shift& shift, cairo_surface_t* reuse);
    // Paints onto `cr` (within its clip, over the target, with `alpha`) exactly what drawing
    // shifted(image, shift) at (dx - 1, dy - 1) on whole pixels gives, without making that
    // image: for a drawing that moves on, each fraction is used once. Returns false, having
    // painted nothing, where `paint` would.
    static bool paintShifted(cairo_t* cr, cairo_surface_t* image, const Shift& shift, double alpha);
    // A rectangle of `image` (ARGB32) whose pixels are all opaque: a large one, not always the
    // largest; empty when there is none.
    static cairo_rectangle_int_t opaqueArea(cairo_surface_t* image);
    // Draws `shiftedImage` (what shifted(image, shift) gave) at (dx - 1, dy - 1) on whole pixels
    // through Cairo, with `alpha` and the context's operator; where `image` is opaque and the
    // operator is OVER the pixels are copied rather than blended (the same result).
    static void paintShiftedCopy(cairo_t* cr, cairo_surface_t* image, cairo_surface_t* shiftedImage,
                                 const Shift& shift, double alpha);
    // Draws `image` at whole device pixels (x, y) through Cairo, with `alpha` and the context's
    // operator, copying where it is opaque as paintShiftedCopy does.
    static void paintCopy(cairo_t* cr, cairo_surface_t* image, int x, int y, double alpha);
};

}  // namespace platform
