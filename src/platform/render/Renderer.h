#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/geom/Matrix.h"
#include "platform/render/DamageRegion.h"
#include "platform/render/DamageTracker.h"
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
// reuse between frames (filtered images, rasterised drawings, the last frame itself).
class Renderer {
public:
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    ~Renderer();

    // Stage pixels to surface pixels for paintStage: the tree is drawn at that size, not
    // scaled as a picture, so that it stays sharp. 1 unless the host zooms.
    void setScale(double scale) { scale_ = scale; }
    double scale() const { return scale_; }

    // Whether anything on the stage changed since the last paint.
    bool needsPaint(const Stage& stage) const;
    // Paints the stage (background colour, then the tree) onto an image surface of the
    // stage's size times the scale. A surface that still holds this renderer's last frame is painted again
    // only where something changed; any other surface is painted whole.
    void paintStage(cairo_surface_t* target, const Stage& stage);
    // The device rectangles the last paintStage painted (none when nothing changed).
    const std::vector<cairo_rectangle_int_t>& damaged() const { return damage_.rects(); }
    // Paints the stage into a new PNG file; throws std::runtime_error when it cannot be written.
    void writePng(const Stage& stage, const std::string& path);
    // The colour (0xRRGGBB) a screenshot would show at stage pixel (x, y); 0 off the stage.
    std::uint32_t pixelAt(const Stage& stage, int x, int y);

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
    // With `damage` only what lies in it is painted; `clipped` says the context is clipped to it.
    void paintTree(cairo_t* cr, const Stage& stage, FilterCache* cache, const DamageRegion* damage,
                   double scale, bool clipped = false);
    // Whether `target` holds what this renderer painted last, untouched by another paint.
    bool holdsLastFrame(cairo_surface_t* target) const;
    void markLastFrame(cairo_surface_t* target);
    // A scratch image like `target` (32 bits a pixel, same size); false when none can be made.
    bool prepareScratch(cairo_surface_t* target);
    // Paints the damage of `target`. Where everything that reaches it paints the same pixels
    // under a clip, in place with the damage as the clip; else into the scratch image, whose
    // damaged rectangles are then copied to `target`. There only objects that reach the damage
    // are painted, and only images are clipped to it: cut by a clip, other drawing would not
    // match a full paint pixel for pixel.
    void repaintDamage(cairo_surface_t* target, const Stage& stage);

    FilterEffects effects_;
    FilterCache cache_;
    DamageTracker tracker_;
    DamageRegion damage_{0, 0};
    // Where damage is painted, whole rows at a time, before its rectangles go to the frame.
    cairo_surface_t* scratch_ = nullptr;
    std::uint64_t paintedGeneration_ = 0;
    double scale_ = 1;
    const std::uint64_t id_;     // tells this renderer's frames from another's
    std::uint64_t frames_ = 0;   // frames painted; the last one is marked on its surface
};

}  // namespace platform
