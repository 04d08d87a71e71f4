/*
 * Paints a stage onto a cairo image surface frame by frame. When the surface still holds this
 * renderer's last frame, only what DamageTracker reports is repainted. paintStage updates the
 * tracker and then either paints whole or calls repaintDamage. That method paints in place under
 * the damage clip when exactUnderClip holds; otherwise it paints into a scratch surface and copies
 * the damaged rectangles across. A mark stored as cairo user data on the surface records which
 * renderer painted it and which frame. Screenshots, pixel reads and the draw calls paint without
 * the cache or the tracker.
 */
#include "platform/render/Renderer.h"

#include "platform/display/BitmapData.h"
#include "platform/display/Stage.h"
#include "platform/display/SvgDrawing.h"
#include "platform/render/PaintRules.h"
#include "platform/render/TreePainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {
cairo_matrix_t toCairo(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

// What a surface carries of the frame painted on it.
struct FrameMark {
    std::uint64_t renderer, frame;
};
// Only the key's address identifies the user data; its contents are never read.
const cairo_user_data_key_t kFrameMark{};

// Whether everything under `n` that paints into the damage paints the same pixels there with
// the damage as its clip as without it.
bool exactUnderClip(const DamageTracker::Node& n, const DamageRegion& damage) {
    // Objects not shown, nodes without an object, and subtrees whose bounds miss the damage cannot
    // change pixels in it.
    if (!n.shown || !n.object || !damage.touches(n.bounds)) return true;
    const DisplayObject& d = *n.object;
    // An offscreen image is made whole and copied on whole pixels.
    if (PaintRules::offscreen(d)) return true;
    // A scroll rect adds a clip of its own, so its subtree is not treated as exact.
    if (d.scrollRect()) return false;
    if (damage.touches(n.own) && !PaintRules::clipExact(d, n.device)) return false;
    return std::all_of(n.children.begin(), n.children.end(),
                       [&](const auto& c) { return exactUnderClip(*c, damage); });
}

std::uint64_t nextRendererId() {
    // Each renderer takes the next number, so marks left by different renderers differ.
    static std::uint64_t last = 0;
    return ++last;
}
}  // namespace

Renderer::Renderer() : id_(nextRendererId()) {}

Renderer::~Renderer() {
    if (scratch_) cairo_surface_destroy(scratch_);
}

bool Renderer::needsPaint(const Stage& stage) const {
    // An unchanged generation since the last paint means nothing changed anywhere.
    if (DisplayObject::generation() == paintedGeneration_) return false;
    // Something changed somewhere: on this stage, or in the pixels of a bitmap it shows.
    return stage.changed() || tracker_.bitmapsChanged();
}

bool Renderer::holdsLastFrame(cairo_surface_t* target) const {
    auto* mark = static_cast<const FrameMark*>(cairo_surface_get_user_data(target, &kFrameMark));
    // Any later frame painted by this renderer raises frames_, so an older mark no longer matches.
    return mark && mark->renderer == id_ && mark->frame == frames_;
}

void Renderer::markLastFrame(cairo_surface_t* target) {
    // The frame number is raised before it is stored, so the mark equals frames_ afterwards; cairo
    // destroys the mark it replaces.
    auto* mark = new FrameMark{id_, ++frames_};
    if (cairo_surface_set_user_data(target, &kFrameMark, mark, [](void* p) { delete static_cast<FrameMark*>(p); }) !=
        CAIRO_STATUS_SUCCESS) {
        delete mark;  // unmarked, the surface is painted whole next time
    }
}

void Renderer::paintTree(cairo_t* cr, const Stage& stage, FilterCache* cache, const DamageRegion* damage,
                         double scale, bool clipped) {
    std::uint32_t c = stage.color();
    // SOURCE makes the background replace pixels, alpha included.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
    if (damage) {
        // Where an object will cover the damage with opaque pixels the background is not seen.
        Rectangle cover;
        if (tracker_.root()) DamageTracker::opaqueCover(*tracker_.root(), damage, cover);
        cairo_save(cr);
        if (!clipped) damage->clip(cr);
        cairo_identity_matrix(cr);
        // The surface rectangle plus the cover traced backwards, with negative width from its
        // right edge: under the winding fill rule the cover becomes a hole and is left unpainted.
        cairo_rectangle(cr, 0, 0, damage->width(), damage->height());
        if (!cover.isEmpty()) cairo_rectangle(cr, cover.right(), cover.y, -cover.width, cover.height);
        cairo_fill(cr);
        cairo_restore(cr);
    } else {
        cairo_paint(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Scaling comes after the background, so only the tree is painted in stage units.
    if (scale != 1) cairo_scale(cr, scale, scale);
    TreePainter painter(cr, effects_, cache, nullptr);
    if (damage && tracker_.root()) painter.limitTo(*damage, *tracker_.root(), clipped);
    painter.paintRoot(stage, nullptr);
}

void Renderer::paintStage(cairo_surface_t* target, const Stage& stage) {
    const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    const cairo_format_t format = cairo_image_surface_get_format(target);
    // The surface is painted whole when its mark is not this renderer's last frame, or when its
    // format is not one of the two 32-bit formats.
    const bool whole = !holdsLastFrame(target) || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24);
    // After forget() the update damages the whole surface.
    if (whole) tracker_.forget();
    damage_ = DamageRegion(w, h);
    tracker_.update(stage, w, h, damage_, scale_);
    damage_.simplify();
    // This is recorded before the early return on empty damage, so needsPaint() stays false until
    // something changes again.
    paintedGeneration_ = DisplayObject::generation();
    markLastFrame(target);
    if (damage_.empty()) return;

    // beginPaint and endPaint bracket each paint, so cache entries this frame did not use are
    // freed.
    cache_.beginPaint();
    if (whole) {
        cairo_t* cr = cairo_create(target);
        paintTree(cr, stage, &cache_, nullptr, scale_);
        cairo_destroy(cr);
    } else {
        repaintDamage(target, stage);
    }
    cairo_surface_flush(target);
    cache_.endPaint();
}

bool Renderer::prepareScratch(cairo_surface_t* target) {
    const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    const cairo_format_t format = cairo_image_surface_get_format(target);
    // The copy below assumes four bytes per pixel, which only these two formats have.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    if (!scratch_ || cairo_image_surface_get_width(scratch_) != w || cairo_image_surface_get_height(scratch_) != h ||
        cairo_image_surface_get_format(scratch_) != format) {
        if (scratch_) cairo_surface_destroy(scratch_);
        scratch_ = cairo_image_surface_create(format, w, h);
    }
    // A failed create leaves a surface in an error state; it is destroyed and the scratch stays
    // null.
    if (cairo_surface_status(scratch_) == CAIRO_STATUS_SUCCESS) return true;
    cairo_surface_destroy(scratch_);
    scratch_ = nullptr;
    return false;
}

void Renderer::repaintDamage(cairo_surface_t* target, const Stage& stage) {
    if (tracker_.root() && exactUnderClip(*tracker_.root(), damage_)) {
        // Nothing in the damage would come out otherwise under a clip: painted in place.
        cairo_t* cr = cairo_create(target);
        damage_.clip(cr);
        paintTree(cr, stage, &cache_, &damage_, scale_, true);
        cairo_destroy(cr);
        return;
    }
    // With no scratch surface, the whole stage is painted directly.
    if (!prepareScratch(target)) {
        cairo_t* cr = cairo_create(target);
        paintTree(cr, stage, &cache_, nullptr, scale_);
        cairo_destroy(cr);
        return;
    }
    cairo_t* cr = cairo_create(scratch_);
    // The scratch is not pre-clipped, so paintTree clips its background fill to the damage, and
    // the painter is limited to it.
    paintTree(cr, stage, &cache_, &damage_, scale_);
    cairo_destroy(cr);
    cairo_surface_flush(scratch_);
    cairo_surface_flush(target);

    // Outside the rectangles the scratch holds only the objects that reach into them: not copied.
    const unsigned char* from = cairo_image_surface_get_data(scratch_);
    unsigned char* to = cairo_image_surface_get_data(target);
    const int fromStride = cairo_image_surface_get_stride(scratch_), toStride = cairo_image_surface_get_stride(target);
    for (const auto& r : damage_.rects())
        for (int y = r.y; y < r.y + r.height; ++y)
            std::memcpy(to + std::size_t(y) * toStride + std::size_t(r.x) * 4,
                        from + std::size_t(y) * fromStride + std::size_t(r.x) * 4, std::size_t(r.width) * 4);
    cairo_surface_mark_dirty(target);
}

void Renderer::writePng(const Stage& stage, const std::string& path) {
    // Painted apart from the frames, so that taking a picture changes nothing the host relies on.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, stage.stageWidth()),
                                                    std::max(1, stage.stageHeight()));
    cairo_t* cr = cairo_create(s);
    // This paint uses no cache, no damage and a scale of 1.
    paintTree(cr, stage, nullptr, nullptr, 1);
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
}

std::uint32_t Renderer::pixelAt(const Stage& stage, int x, int y) {
    if (x < 0 || y < 0 || x >= stage.stageWidth() || y >= stage.stageHeight()) return 0;
    // The stage painted through a one-pixel window, apart from the frames as a screenshot is.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(s);
    // The translation puts stage point (x, y) on the single pixel.
    cairo_translate(cr, -x, -y);
    paintTree(cr, stage, nullptr, nullptr, 1);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
    cairo_surface_destroy(s);
    // In RGB24 the top byte is unused, so only the colour is kept.
    return pixel & 0xFFFFFF;
}

void Renderer::drawInto(cairo_surface_t* target, const DisplayObject& source, const Matrix& m,
                        const ColorTransform* ct, bool smoothing) {
    if (!PaintRules::invertible(m)) return;
    cairo_t* cr = cairo_create(target);
    cairo_matrix_t cm = toCairo(m);
    cairo_transform(cr, &cm);
    // A local FilterEffects keeps this draw's scratch planes apart from the renderer's.
    FilterEffects effects;
    TreePainter painter(cr, effects, nullptr, nullptr);
    if (smoothing) painter.smoothBitmaps();
    painter.paintRoot(source, ct);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void Renderer::drawBitmapInto(cairo_surface_t* target, const BitmapData& source, const Matrix& m,
                              const ColorTransform* ct, bool smoothing) {
    if (!PaintRules::invertible(m)) return;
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
    // With an identity scale and whole-pixel offsets, each source pixel lands on exactly one
    // target pixel, so nearest sampling is used even when smoothing is asked for.
    bool pixelExact = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == std::round(m.tx) &&
                      m.ty == std::round(m.ty);
    cairo_pattern_set_filter(cairo_get_source(cr), smoothing && !pixelExact ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Filling only the source's own rectangle keeps the pattern from painting beyond the bitmap.
    cairo_rectangle(cr, 0, 0, source.width(), source.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    if (copy) cairo_surface_destroy(copy);
    cairo_surface_flush(target);
}

}  // namespace platform
