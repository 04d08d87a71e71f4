/*
 * Holds the shared rules, used by both the painter and the damage tracker: whether an object
 * paints, its alpha, whether it goes through an offscreen image, whether clipping changes its
 * pixels, and where its offscreen image lies.
 */
#include "platform/render/PaintRules.h"

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/SvgDrawing.h"

#include <algorithm>
#include <cmath>

namespace platform {

bool PaintRules::invertible(const Matrix& m) {
    double det = m.a * m.d - m.b * m.c;
    // A zero or non-finite determinant, or a non-finite translation, makes the matrix unusable.
    return det != 0 && std::isfinite(det) && std::isfinite(m.tx) && std::isfinite(m.ty);
}

bool PaintRules::paints(const DisplayObject& d) { return d.visible() && d.alpha() > 0 && invertible(d.matrix()); }

bool PaintRules::clipUsable(const DisplayObject& d) {
    const auto& r = d.scrollRect();
    // The sum is non-finite when any of the four fields is NaN or infinite. An object with no clip
    // is usable.
    return !r || std::isfinite(r->x + r->y + r->width + r->height);
}

// An alpha above 1 counts as 1; an inherited 0.5 with an alpha of 1.5 gives 0.5.
double PaintRules::alpha(const DisplayObject& d, double inherited) { return inherited * std::min(d.alpha(), 1.0); }

bool PaintRules::offscreen(const DisplayObject& d) { return d.hasFilters() || !d.colorTransform().isIdentity(); }

bool PaintRules::clipSafe(const DisplayObject& d, const Matrix& device) {
    bool image = dynamic_cast<const Bitmap*>(&d) || dynamic_cast<const SvgDrawing*>(&d);
    // Only bitmaps and drawings qualify, and only when the transform has no shear or rotation.
    return image && device.b == 0 && device.c == 0;
}

bool PaintRules::clipExact(const DisplayObject& d, const Matrix& device) {
    if (d.paintBounds().isEmpty() || clipSafe(d, device)) return true;
    auto* drawing = dynamic_cast<const SvgDrawing*>(&d);
    return drawing && drawing->resampledAlone(device);
}

Matrix PaintRules::contentMatrix(const DisplayObject& d, const Matrix& body) {
    const auto& r = d.scrollRect();
    // A scroll rect at (10, 20) puts content point (10, 20) at the body's origin.
    return r ? Matrix{1, 0, 0, 1, -r->x, -r->y}.concatenated(body) : body;
}

PaintRules::Offscreen PaintRules::offscreenArea(const DisplayObject& d, const Matrix& device, const FilterList& filters) {
    Offscreen out;
    Rectangle local = d.getBounds(&d);
    if (local.isEmpty()) return out;
    out.area = device.transformRect(local);
    // Each filter grows the area by its padding. Its reach is the larger of its left or top growth
    // and its right or bottom growth; padding {-4, -4, 8, 8} grows every side by 4 and adds 4 to
    // the reach. Non-finite padding is skipped.
    for (const auto& f : filters) {
        Rectangle p = f->padding();
        if (!std::isfinite(p.x + p.y + p.width + p.height)) continue;
        out.area = {out.area.x + p.x, out.area.y + p.y, out.area.width + p.width, out.area.height + p.height};
        out.reachX += std::max(-p.x, p.right());
        out.reachY += std::max(-p.y, p.bottom());
    }
    return out;
}

}  // namespace platform
