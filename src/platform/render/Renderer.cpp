#include "platform/render/Renderer.h"

#include "platform/display/BitmapData.h"
#include "platform/display/Stage.h"
#include "platform/render/TreePainter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

namespace {
cairo_matrix_t toCairo(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

// Cairo refuses a singular matrix for good; such a draw shows nothing.
bool invertible(const Matrix& m) {
    double det = m.a * m.d - m.b * m.c;
    return det != 0 && std::isfinite(det) && std::isfinite(m.tx) && std::isfinite(m.ty);
}
}  // namespace

bool Renderer::needsPaint(const Stage& stage) const {
    if (DisplayObject::generation() == paintedGeneration_) return false;
    // Something changed somewhere: on this stage, or in the pixels of a bitmap it shows.
    if (stage.changed()) return true;
    return !std::all_of(shown_.begin(), shown_.end(), [](auto& s) { return s.current(); });
}

void Renderer::paintTree(cairo_t* cr, const Stage& stage, FilterCache* cache) {
    std::uint32_t c = stage.color();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    TreePainter painter(cr, effects_, cache, cache ? &shown_ : nullptr);
    painter.paintRoot(stage, nullptr);
}

void Renderer::paintStage(cairo_surface_t* target, const Stage& stage) {
    cache_.beginPaint();
    shown_.clear();
    cairo_t* cr = cairo_create(target);
    paintTree(cr, stage, &cache_);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cache_.endPaint();
    paintedGeneration_ = DisplayObject::generation();
}

void Renderer::writePng(const Stage& stage, const std::string& path) {
    // Painted apart from the frames, so that taking a picture changes nothing the host relies on.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, stage.stageWidth()),
                                                    std::max(1, stage.stageHeight()));
    cairo_t* cr = cairo_create(s);
    paintTree(cr, stage, nullptr);
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
}

void Renderer::drawInto(cairo_surface_t* target, const DisplayObject& source, const Matrix& m,
                        const ColorTransform* ct, bool /*smoothing: the bitmaps of a tree keep their own*/) {
    if (!invertible(m)) return;
    cairo_t* cr = cairo_create(target);
    cairo_matrix_t cm = toCairo(m);
    cairo_transform(cr, &cm);
    FilterEffects effects;
    TreePainter painter(cr, effects, nullptr, nullptr);
    painter.paintRoot(source, ct);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void Renderer::drawBitmapInto(cairo_surface_t* target, const BitmapData& source, const Matrix& m,
                              const ColorTransform* ct, bool smoothing) {
    if (!invertible(m)) return;
    cairo_surface_t* src = source.surface();
    cairo_surface_t* copy = nullptr;
    // A copy when the pixels are transformed, or when a bitmap is drawn onto itself.
    if ((ct && !ct->isIdentity()) || src == target) {
        copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, source.width(), source.height());
        cairo_t* c = cairo_create(copy);
        cairo_set_source_surface(c, src, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
        if (ct && !ct->isIdentity()) FilterEffects::applyColorTransform(copy, *ct);
        src = copy;
    }
    cairo_t* cr = cairo_create(target);
    cairo_matrix_t cm = toCairo(m);
    cairo_transform(cr, &cm);
    cairo_set_source_surface(cr, src, 0, 0);
    bool pixelExact = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == std::round(m.tx) &&
                      m.ty == std::round(m.ty);
    cairo_pattern_set_filter(cairo_get_source(cr), smoothing && !pixelExact ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, source.width(), source.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    if (copy) cairo_surface_destroy(copy);
    cairo_surface_flush(target);
}

}  // namespace platform
