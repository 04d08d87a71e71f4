#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/geom/Matrix.h"
#include "platform/render/FilterCache.h"
#include "platform/render/FilterEffects.h"

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class BitmapData;
class DisplayObject;
class Stage;

// Paints display trees with Cairo. One Renderer belongs to one stage and keeps what it can
// reuse between frames (filtered images, rasterised drawings).
class Renderer {
public:
    // Whether anything on the stage changed since the last paint.
    bool needsPaint(const Stage& stage) const;
    // Paints the stage (background colour, then the tree) onto an image surface of the
    // stage's size.
    void paintStage(cairo_surface_t* target, const Stage& stage);
    // Paints the stage into a new PNG file; throws std::runtime_error when it cannot be written.
    void writePng(const Stage& stage, const std::string& path);

    // Paints `source` and its subtree (without the source's own transform) through `m`
    // onto an image surface, as BitmapData.draw does.
    static void drawInto(cairo_surface_t* target, const DisplayObject& source, const Matrix& m,
                         const ColorTransform* ct, bool smoothing);
    static void drawBitmapInto(cairo_surface_t* target, const BitmapData& source, const Matrix& m,
                               const ColorTransform* ct, bool smoothing);

    // Filtered images kept for the next frame (for tests and diagnostics).
    std::size_t cachedImages() const { return cache_.size(); }

private:
    // Background and tree; with `cache` the images are reused and the changed flags settled.
    void paintTree(cairo_t* cr, const Stage& stage, FilterCache* cache);

    FilterEffects effects_;
    FilterCache cache_;
    std::vector<FilterCache::BitmapStamp> shown_;  // the bitmaps of the last paint
    std::uint64_t paintedGeneration_ = 0;
};

}  // namespace platform
