#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/render/FilterCache.h"

#include <cairo.h>

#include <vector>

namespace platform {

class DisplayObject;
class FilterEffects;

// One walk of a display tree onto a Cairo context. Alpha multiplies down into the leaves;
// objects with filters or a colour transform are painted with their subtree into an
// offscreen image in device space, processed and composited. With a cache the images are
// kept between paints and the objects' changed flags are cleared as they are painted.
// cacheAsBitmap is not consulted: a cached group would composite its alpha once instead of
// per leaf, and the filter cache already keeps what is expensive.
class TreePainter {
public:
    // `cache` and `shown` (the bitmaps painted, with their versions) may be null.
    TreePainter(cairo_t* cr, FilterEffects& effects, FilterCache* cache,
                std::vector<FilterCache::BitmapStamp>* shown);

    // Paints `root` as the origin of the drawing: without its own transform, alpha,
    // visibility and colour transform; `ct` (may be null) applies instead.
    void paintRoot(const DisplayObject& root, const ColorTransform* ct);

private:
    // Paints a child with its transform, alpha and effects over `alpha` inherited.
    void paintChild(const DisplayObject& d, double alpha);
    // The object's clip, content and children in its own coordinates.
    void paintBody(const DisplayObject& d, double alpha);
    void paintOffscreen(const DisplayObject& d, double alpha, const ColorTransform* ct);
    void blit(cairo_surface_t* image, int x, int y, double alpha);

    cairo_t* cr_;
    FilterEffects& effects_;
    FilterCache* cache_;
    std::vector<FilterCache::BitmapStamp>* shown_;
};

}  // namespace platform
