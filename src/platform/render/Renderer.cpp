#include "platform/render/Renderer.h"

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObjectContainer.h"

namespace platform {

namespace {
void paintTree(cairo_t* cr, const DisplayObject& d, double alpha) {
    if (!d.visible() || d.alpha() <= 0) return;
    double a = alpha * d.alpha();
    d.paintContent(cr, a);
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&d)) {
        for (auto& child : c->children()) {
            cairo_save(cr);
            const Matrix& m = child->matrix();
            cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
            cairo_transform(cr, &cm);
            paintTree(cr, *child, a);
            cairo_restore(cr);
        }
    }
}
}  // namespace

void Renderer::drawInto(cairo_surface_t* target, const DisplayObject& source, const Matrix& m,
                        const ColorTransform* /*ct*/, bool /*smoothing*/) {
    cairo_t* cr = cairo_create(target);
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    paintTree(cr, source, 1.0);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void Renderer::drawBitmapInto(cairo_surface_t* target, const BitmapData& source, const Matrix& m,
                              const ColorTransform* /*ct*/, bool smoothing) {
    cairo_t* cr = cairo_create(target);
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    cairo_set_source_surface(cr, source.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

}  // namespace platform
