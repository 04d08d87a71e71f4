/*
 * Walks a display tree onto one Cairo context, multiplying alpha down to the leaves. paintRoot
 * starts the walk. paintChild applies each child's transform and then sends it either to
 * paintOffscreen or to paintBody, and paintBody recurses over the children. view_ is narrowed by
 * scroll rectangles on the way down and restored on the way back up. paintOffscreen paints a
 * subtree into a device-space image with a nested painter, applies the colour transform and
 * filters, and blits the result. When there is a cache, it reuses the kept image if only a
 * whole-pixel move happened. limitTo must be called before paintRoot for the damage rules to take
 * effect.
 */
#include "platform/render/TreePainter.h"

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/render/DamageRegion.h"
#include "platform/render/FilterEffects.h"
#include "platform/render/PaintRules.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Compares only the linear part; the translations are compared separately, so that a cached image
// can follow a pure move.
bool sameLinear(const cairo_matrix_t& p, const cairo_matrix_t& q) {
    return p.xx == q.xx && p.yx == q.yx && p.xy == q.xy && p.yy == q.yy;
}

// A move by whole device pixels (and not absurdly far) keeps a cached image usable.
bool wholeShift(double v) { return v == std::floor(v) && std::abs(v) < 1e7; }

// Cairo's xx, yx, xy, yy, x0, y0 become Matrix a, b, c, d, tx, ty, the same pairing paintChild
// uses in the other direction.
Matrix fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }
}  // namespace

TreePainter::TreePainter(cairo_t* cr, FilterEffects& effects, FilterCache* cache,
                         std::vector<FilterCache::BitmapStamp>* shown)
    : cr_(cr), effects_(effects), cache_(cache), shown_(shown) {
    // Assumes an image surface: its size is the first visible region, before any clip.
    cairo_surface_t* target = cairo_get_target(cr);
    view_ = {0, 0, double(cairo_image_surface_get_width(target)), double(cairo_image_surface_get_height(target))};
}

// Only pointers are kept, so `damage` and `root` must outlive every later paint call.
void TreePainter::limitTo(const DamageRegion& damage, const Node& root, bool clipped) {
    damage_ = &damage;
    clipped_ = clipped;
    measuredRoot_ = &root;
}

// The root's own alpha is never applied here: an offscreen root is composited at 1, and the
// measured root is used only if it is this object's node.
void TreePainter::paintRoot(const DisplayObject& root, const ColorTransform* ct) {
    if (root.hasFilters() || (ct && !ct->isIdentity())) {
        paintOffscreen(root, 1.0, ct);
    } else {
        paintBody(root, 1.0, measuredRoot_ && measuredRoot_->object == &root ? measuredRoot_ : nullptr);
    }
}

void TreePainter::paintChild(const DisplayObject& d, double alpha, const Node* measured) {
    if (!PaintRules::paints(d)) return;
    // Offscreen images are kept alive by painting them, so subtrees holding one are entered.
    if (damage_ && measured && !measured->holdsImages && !damage_->touches(measured->bounds)) return;
    const Matrix& m = d.matrix();
    double a = PaintRules::alpha(d, alpha);
    cairo_save(cr_);
    // Only this child's matrix is appended; cairo_restore below removes it again for the next
    // sibling.
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr_, &cm);
    if (PaintRules::offscreen(d)) {
        paintOffscreen(d, a, &d.colorTransform());
    } else {
        paintBody(d, a, measured);
    }
    cairo_restore(cr_);
}

void TreePainter::paintBody(const DisplayObject& d, double alpha, const Node* measured) {
    // An unusable clip paints nothing, and the changed flag is then left set.
    if (!PaintRules::clipUsable(d)) return;
    // Saved so that siblings see the view of the parent, not the one narrowed by this object's
    // scroll rectangle.
    const Rectangle outerView = view_;
    cairo_save(cr_);
    if (const auto& r = d.scrollRect()) {
        // Negative sizes become 0, which makes the clip and the view empty.
        Rectangle window{0, 0, std::max(0.0, r->width), std::max(0.0, r->height)};
        view_ = view_.intersection(fromCairo(currentMatrix()).transformRect(window));
        cairo_rectangle(cr_, window.x, window.y, window.width, window.height);
        cairo_clip(cr_);
        // Shifts the content so that the scroll point (r->x, r->y) lands on the window's top-left
        // corner.
        cairo_translate(cr_, -r->x, -r->y);
    }
    // The nested save keeps the damage clip to this object's own content, so children decide for
    // themselves.
    if (damage_ && !clipped_ && PaintRules::clipSafe(d, fromCairo(currentMatrix()))) {
        cairo_save(cr_);
        damage_->clip(cr_);
        paintContent(d, alpha);
        cairo_restore(cr_);
    } else {
        paintContent(d, alpha);
    }
    // Every bitmap painted is recorded with its version, which lets a kept image be checked later
    // against the bitmaps it contains.
    if (shown_) {
        if (auto* b = dynamic_cast<const Bitmap*>(&d); b && b->bitmapData())
            shown_->push_back({b->bitmapData(), b->bitmapData()->version()});
    }
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&d)) {
        const auto& kids = c->children();
        // The measure matches the tree child for child; where it does not, nothing is passed over.
        bool aligned = measured && measured->children.size() == kids.size();
        for (std::size_t i = 0; i < kids.size(); ++i) {
            // The node is used only when it refers to this very child; otherwise the child gets
            // null and is painted in full.
            const Node* m = aligned && measured->children[i]->object == kids[i].get() ? measured->children[i].get() : nullptr;
            paintChild(*kids[i], alpha, m);
        }
    }
    cairo_restore(cr_);
    view_ = outerView;
    // Cleared after the children are painted, and only with a cache, because the flag is what
    // invalidates kept images.
    if (cache_) d.clearChanged();
}

void TreePainter::paintContent(const DisplayObject& d, double alpha) {
    // With smoothing forced, bitmaps bypass their own paintContent.
    if (auto* b = smoothBitmaps_ ? dynamic_cast<const Bitmap*>(&d) : nullptr)
        b->paintSmoothed(cr_, alpha, true);
    else
        d.paintContent(cr_, alpha);
}

void TreePainter::paintOffscreen(const DisplayObject& d, double alpha, const ColorTransform* ct) {
    cairo_matrix_t device;
    cairo_get_matrix(cr_, &device);
    // The visible region, not the clip: a damage clip must not cut the image kept for later frames.
    const double cx1 = std::floor(view_.x), cy1 = std::floor(view_.y);
    const double cx2 = std::ceil(view_.right()), cy2 = std::ceil(view_.bottom());
    const int region[4] = {int(cx1), int(cy1), int(cx2), int(cy2)};

    FilterCache::Entry scratch;
    // Without a cache, a local entry serves this one paint and is released at the end.
    FilterCache::Entry& e = cache_ ? cache_->entry(d) : scratch;
    if (cache_ && e.image && !d.changed() && sameLinear(e.matrix, device) &&
        std::all_of(e.bitmaps.begin(), e.bitmaps.end(), [](auto& s) { return s.current(); })) {
        double dx = device.x0 - e.matrix.x0, dy = device.y0 - e.matrix.y0;
        bool sameRegion = std::equal(region, region + 4, e.region);
        // A clipped image holds only what was visible, so it is reused only at the same position
        // and region; an unclipped one may move by any whole number of pixels, for example dx = 3
        // moves e.x by 3.
        if (wholeShift(dx) && wholeShift(dy) && (!e.clipped || (dx == 0 && dy == 0 && sameRegion))) {
            e.matrix = device;
            e.x += int(dx);
            e.y += int(dy);
            if (shown_) shown_->insert(shown_->end(), e.bitmaps.begin(), e.bitmaps.end());
            blit(e.image, e.x, e.y, alpha);
            return;
        }
    }

    // The device area of the object grown by its filters, limited to the visible region
    // grown by how far the filters reach into it from outside.
    FilterList filters = d.filters();
    auto [area, reachX, reachY] = PaintRules::offscreenArea(d, fromCairo(device), filters);
    if (area.isEmpty()) return;
    // The region is grown on each side by the filter reach: region x 0..100 with reachX 4 gives x
    // -4 and width 108.
    Rectangle visible{cx1 - reachX, cy1 - reachY, cx2 - cx1 + 2 * reachX, cy2 - cy1 + 2 * reachY};
    Rectangle part = area.intersection(visible);
    if (part.isEmpty() || !std::isfinite(part.x + part.y + part.width + part.height)) return;
    double x0 = std::floor(part.x), y0 = std::floor(part.y);
    double w = std::ceil(part.right()) - x0, h = std::ceil(part.bottom()) - y0;
    // Images wider or taller than 32767 pixels are not painted at all.
    if (w > 32767 || h > 32767) return;
    cairo_surface_t* image = FilterCache::prepareImage(e, int(w), int(h));
    if (!image) return;

    cairo_t* oc = cairo_create(image);
    // Image pixel = device pixel minus (x0, y0), so the object's coordinates land where they would
    // on the target.
    cairo_translate(oc, -x0, -y0);
    cairo_transform(oc, &device);
    e.bitmaps.clear();
    {
        // The inner painter has no damage limit and its view is the whole image, so the kept image
        // is complete. Alpha 1 is used so that `alpha` is applied only once, at the blit.
        TreePainter inner(oc, effects_, cache_, &e.bitmaps);
        inner.smoothBitmaps_ = smoothBitmaps_;
        inner.paintBody(d, 1.0, nullptr);
    }
    cairo_destroy(oc);
    // The colour transform is applied before the filters, so filters such as shadows see the
    // transformed colours.
    if (ct && !ct->isIdentity()) FilterEffects::applyColorTransform(image, *ct);
    for (const auto& f : filters) effects_.apply(image, *f);

    e.matrix = device;
    e.x = int(x0);
    e.y = int(y0);
    // The image is marked clipped when the visible part did not cover the whole filtered area.
    e.clipped = !(part == area);
    std::copy(region, region + 4, e.region);
    if (shown_) shown_->insert(shown_->end(), e.bitmaps.begin(), e.bitmaps.end());
    blit(image, e.x, e.y, alpha);
    if (!cache_) FilterCache::release(scratch);
}

cairo_matrix_t TreePainter::currentMatrix() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return m;
}

void TreePainter::blit(cairo_surface_t* image, int x, int y, double alpha) {
    cairo_save(cr_);
    // A copy on whole pixels: a damage clip leaves what it keeps exact.
    if (damage_ && !clipped_) damage_->clip(cr_);
    // The identity matrix puts x, y in device pixels; nearest filtering and the image rectangle as
    // clip keep the copy pixel-exact.
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, image, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr_, x, y, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
}

}  // namespace platform
