#include "platform/render/TreePainter.h"

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/render/FilterEffects.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Cairo refuses a singular matrix for good, so such objects (scaled to 0) are not painted.
bool invertible(const Matrix& m) {
    double det = m.a * m.d - m.b * m.c;
    return det != 0 && std::isfinite(det) && std::isfinite(m.tx) && std::isfinite(m.ty);
}

bool sameLinear(const cairo_matrix_t& p, const cairo_matrix_t& q) {
    return p.xx == q.xx && p.yx == q.yx && p.xy == q.xy && p.yy == q.yy;
}

// A move by whole device pixels (and not absurdly far) keeps a cached image usable.
bool wholeShift(double v) { return v == std::floor(v) && std::abs(v) < 1e7; }

bool needsOffscreen(const DisplayObject& d) { return d.hasFilters() || !d.colorTransform().isIdentity(); }
}  // namespace

TreePainter::TreePainter(cairo_t* cr, FilterEffects& effects, FilterCache* cache,
                         std::vector<FilterCache::BitmapStamp>* shown)
    : cr_(cr), effects_(effects), cache_(cache), shown_(shown) {}

void TreePainter::paintRoot(const DisplayObject& root, const ColorTransform* ct) {
    if (root.hasFilters() || (ct && !ct->isIdentity())) {
        paintOffscreen(root, 1.0, ct);
    } else {
        paintBody(root, 1.0);
    }
}

void TreePainter::paintChild(const DisplayObject& d, double alpha) {
    if (!d.visible() || !(d.alpha() > 0)) return;
    const Matrix& m = d.matrix();
    if (!invertible(m)) return;
    double a = alpha * std::min(d.alpha(), 1.0);
    cairo_save(cr_);
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr_, &cm);
    if (needsOffscreen(d)) {
        paintOffscreen(d, a, &d.colorTransform());
    } else {
        paintBody(d, a);
    }
    cairo_restore(cr_);
}

void TreePainter::paintBody(const DisplayObject& d, double alpha) {
    cairo_save(cr_);
    if (const auto& r = d.scrollRect()) {
        if (!std::isfinite(r->x + r->y + r->width + r->height)) {
            cairo_restore(cr_);
            return;
        }
        cairo_rectangle(cr_, 0, 0, std::max(0.0, r->width), std::max(0.0, r->height));
        cairo_clip(cr_);
        cairo_translate(cr_, -r->x, -r->y);
    }
    d.paintContent(cr_, alpha);
    if (shown_) {
        if (auto* b = dynamic_cast<const Bitmap*>(&d); b && b->bitmapData())
            shown_->push_back({b->bitmapData(), b->bitmapData()->version()});
    }
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&d))
        for (const auto& child : c->children()) paintChild(*child, alpha);
    cairo_restore(cr_);
    if (cache_) d.clearChanged();
}

void TreePainter::paintOffscreen(const DisplayObject& d, double alpha, const ColorTransform* ct) {
    cairo_matrix_t device;
    cairo_get_matrix(cr_, &device);
    double cx1, cy1, cx2, cy2;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &cx1, &cy1, &cx2, &cy2);
    cairo_restore(cr_);
    const int region[4] = {int(std::floor(cx1)), int(std::floor(cy1)), int(std::ceil(cx2)), int(std::ceil(cy2))};

    FilterCache::Entry scratch;
    FilterCache::Entry& e = cache_ ? cache_->entry(d) : scratch;
    if (cache_ && e.image && !d.changed() && sameLinear(e.matrix, device) &&
        std::all_of(e.bitmaps.begin(), e.bitmaps.end(), [](auto& s) { return s.current(); })) {
        double dx = device.x0 - e.matrix.x0, dy = device.y0 - e.matrix.y0;
        bool sameRegion = std::equal(region, region + 4, e.region);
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
    Rectangle local = d.getBounds(&d);
    if (local.isEmpty()) return;
    Rectangle area = Matrix{device.xx, device.yx, device.xy, device.yy, device.x0, device.y0}.transformRect(local);
    FilterList filters = d.filters();
    double reachX = 0, reachY = 0;
    for (const auto& f : filters) {
        Rectangle p = f->padding();
        if (!std::isfinite(p.x + p.y + p.width + p.height)) continue;
        area = {area.x + p.x, area.y + p.y, area.width + p.width, area.height + p.height};
        reachX += std::max(-p.x, p.right());
        reachY += std::max(-p.y, p.bottom());
    }
    Rectangle visible{cx1 - reachX, cy1 - reachY, cx2 - cx1 + 2 * reachX, cy2 - cy1 + 2 * reachY};
    Rectangle part = area.intersection(visible);
    if (part.isEmpty() || !std::isfinite(part.x + part.y + part.width + part.height)) return;
    double x0 = std::floor(part.x), y0 = std::floor(part.y);
    double w = std::ceil(part.right()) - x0, h = std::ceil(part.bottom()) - y0;
    if (w > 32767 || h > 32767) return;
    cairo_surface_t* image = FilterCache::prepareImage(e, int(w), int(h));
    if (!image) return;

    cairo_t* oc = cairo_create(image);
    cairo_translate(oc, -x0, -y0);
    cairo_transform(oc, &device);
    e.bitmaps.clear();
    {
        TreePainter inner(oc, effects_, cache_, &e.bitmaps);
        inner.paintBody(d, 1.0);
    }
    cairo_destroy(oc);
    if (ct && !ct->isIdentity()) FilterEffects::applyColorTransform(image, *ct);
    for (const auto& f : filters) effects_.apply(image, *f);

    e.matrix = device;
    e.x = int(x0);
    e.y = int(y0);
    e.clipped = !(part == area);
    std::copy(region, region + 4, e.region);
    if (shown_) shown_->insert(shown_->end(), e.bitmaps.begin(), e.bitmaps.end());
    blit(image, e.x, e.y, alpha);
    if (!cache_) FilterCache::release(scratch);
}

void TreePainter::blit(cairo_surface_t* image, int x, int y, double alpha) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, image, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr_, x, y, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
}

}  // namespace platform
