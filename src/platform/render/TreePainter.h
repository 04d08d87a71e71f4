#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/geom/Rectangle.h"
#include "platform/render/DamageTracker.h"
#include "platform/render/FilterCache.h"

#include <cairo.h>

#include <vector>

namespace platform {

class DamageRegion;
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
    using Node = DamageTracker::Node;

    // `cache` and `shown` (the bitmaps painted, with their versions) may be null. The whole
    // target surface counts as visible, whatever clip the context gets later.
    TreePainter(cairo_t* cr, FilterEffects& effects, FilterCache* cache,
                std::vector<FilterCache::BitmapStamp>* shown);

    // Paints only for `damage`: subtrees whose measured area misses it are passed over, and
    // what can be clipped to it exactly is (unless the context is `clipped` to it already).
    // `root` is the tracker's measure of the tree.
    void limitTo(const DamageRegion& damage, const Node& root, bool clipped = false);
    // Paints `root` as the origin of the drawing: without its own transform, alpha,
    // visibility and colour transform; `ct` (may be null) applies instead.
    void paintRoot(const DisplayObject& root, const ColorTransform* ct);
    // Every bitmap of the tree is resampled smoothly, whatever its own smoothing says.
    void smoothBitmaps() { smoothBitmaps_ = true; }

private:
    // Paints a child with its transform, alpha and effects over `alpha` inherited; `measured`
    // (may be null) is its node.
    void paintChild(const DisplayObject& d, double alpha, const Node* measured);
    // The object's clip, content and children in its own coordinates.
    void paintBody(const DisplayObject& d, double alpha, const Node* measured);
    void paintOffscreen(const DisplayObject& d, double alpha, const ColorTransform* ct);
    void paintContent(const DisplayObject& d, double alpha);
    void blit(cairo_surface_t* image, int x, int y, double alpha);
    cairo_matrix_t currentMatrix() const;

    cairo_t* cr_;
    FilterEffects& effects_;
    FilterCache* cache_;
    std::vector<FilterCache::BitmapStamp>* shown_;
    const DamageRegion* damage_ = nullptr;
    const Node* measuredRoot_ = nullptr;
    bool clipped_ = false;
    // The device area that can be seen: the target within the clips of the objects entered.
    Rectangle view_;
    bool smoothBitmaps_ = false;
};

}  // namespace platform
