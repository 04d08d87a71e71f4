/*
 * Records vector drawing calls as a list of commands and replays that list through cairo for
 * painting, measuring and hit testing. Each drawing call appends one command and fires the change
 * callback. replay walks the commands in order, tracking the current fill and line style, and
 * hands each finished path to a fill and a stroke callback. paint, extents and hitTest differ only
 * in those callbacks: paint fills and strokes the path, extents measures it, and hitTest asks
 * whether a point lies in it. extents and hitTest run on a shared 1x1 scratch surface, so only
 * path geometry matters there.
 */
#include "platform/display/Graphics.h"

#include <cmath>

namespace platform {

namespace {
// Splits 0xRRGGBB into three channels from 0 to 1 and ignores the top byte, e.g. 0xFF8000 gives 1,
// about 0.5 and 0.
void setColor(cairo_t* cr, std::uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
                          alpha);
}

// Draws the unit circle under a translate and scale so that it fills the w×h box. save/restore
// undoes the transform but keeps the path. Sizes of zero or less add nothing, which also avoids a
// degenerate scale.
void ellipsePath(cairo_t* cr, double x, double y, double w, double h) {
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void roundRectPath(cairo_t* cr, double x, double y, double w, double h, double ew, double eh) {
    // Corner radii are half the ellipse size, capped at half the box, e.g. w=100 with ew=40 gives
    // rx=20, and with ew=300 gives rx=50.
    double rx = std::min(ew / 2, w / 2), ry = std::min(eh / 2, h / 2);
    // Without a positive radius on both axes the shape is a plain rectangle.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    // Each corner is a quarter of a unit circle scaled to rx×ry around its centre. cairo_arc joins
    // it to the previous corner with a straight edge.
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    // Corners go clockwise from the top right, starting at angle -π/2, so the four quarters trace
    // the outline as one continuous sub-path.
    corner(x + w - rx, y + ry, -M_PI / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, M_PI / 2);
    corner(x + rx, y + ry, M_PI);
    cairo_close_path(cr);
}

cairo_surface_t* scratchSurface() {
    // One shared A8 surface that is never freed; extents and hitTest need a cairo context only for
    // path geometry, not for pixels.
    static cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    return s;
}
}  // namespace

void Graphics::add(Cmd c) {
    ops_.push_back(std::move(c));
    // Every recorded change notifies the owner; Sprite, for one, invalidates its content here.
    if (onChange_) onChange_();
}

void Graphics::clear() {
    ops_.clear();
    if (onChange_) onChange_();
}

void Graphics::beginFill(std::uint32_t color, double alpha) {
    Cmd c{Op::Fill};
    c.color = color;
    // Alpha is clamped to 0..1 and kept in v[0]; paint later multiplies it by the object's alpha.
    c.v[0] = std::clamp(alpha, 0.0, 1.0);
    add(c);
}

void Graphics::endFill() { add({Op::EndFill}); }

void Graphics::lineStyle(double thickness, std::uint32_t color, double alpha, bool pixelHinting,
                         const std::string& /*scaleMode*/, const std::string& caps, const std::string& joints,
                         double miterLimit) {
    // v[0] is the thickness (NaN stops stroking, 0 or less is a hairline), v[1] the alpha and v[2]
    // the miter limit. scaleMode is accepted but not stored.
    Cmd c{Op::Line};
    c.v[0] = thickness;
    c.v[1] = std::clamp(alpha, 0.0, 1.0);
    c.v[2] = miterLimit;
    c.color = color;
    c.flag = pixelHinting;
    c.caps = caps;
    c.joints = joints;
    add(c);
}

void Graphics::moveTo(double x, double y) { add({Op::Move, {x, y}}); }
void Graphics::lineTo(double x, double y) { add({Op::LineTo, {x, y}}); }
void Graphics::drawRect(double x, double y, double w, double h) { add({Op::Rect, {x, y, w, h}}); }
void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
    // A negative ellipse height, the default, takes the width instead, which gives circular
    // corners.
    add({Op::RoundRect, {x, y, w, h, ew, eh < 0 ? ew : eh}});
}
// Stored as the circle's bounding box so that circles share the ellipse path.
void Graphics::drawCircle(double x, double y, double r) { add({Op::Ellipse, {x - r, y - r, 2 * r, 2 * r}}); }
void Graphics::drawEllipse(double x, double y, double w, double h) { add({Op::Ellipse, {x, y, w, h}}); }

void Graphics::replay(cairo_t* cr, const std::function<void(cairo_t*, const Cmd&)>& fill,
                      const std::function<void(cairo_t*, const Cmd&)>& stroke) const {
    // The current styles point at the commands that set them. A null fill means nothing is filled,
    // and a null line style means nothing is stroked.
    const Cmd* fillStyle = nullptr;
    const Cmd* lineStyle = nullptr;
    bool linePath = false;  // a moveTo/lineTo path is open
    double penX = 0, penY = 0;
    cairo_new_path(cr);

    // Fills the current path with the fill style, strokes it with the line style, clears it.
    auto fillAndStroke = [&] {
        if (fillStyle) {
            // A fill callback may clear the path, as cairo_fill does, so the path is copied first
            // and restored for the stroke.
            cairo_path_t* p = cairo_copy_path(cr);
            fill(cr, *fillStyle);
            cairo_new_path(cr);
            cairo_append_path(cr, p);
            cairo_path_destroy(p);
        }
        // A NaN thickness comes from lineStyle() called without one, so nothing is stroked.
        if (lineStyle && !std::isnan(lineStyle->v[0])) stroke(cr, *lineStyle);
        cairo_new_path(cr);
    };
    // Closed shapes are filled and stroked at once; line paths are filled when the fill ends.
    auto finishLines = [&] {
        if (!linePath) return;
        fillAndStroke();
        linePath = false;
    };
    for (const Cmd& c : ops_) {
        switch (c.op) {
        case Op::Fill:
            // A new fill first finishes any open line path under the previous fill.
            finishLines();
            fillStyle = &c;
            break;
        case Op::EndFill:
            finishLines();
            fillStyle = nullptr;
            break;
        case Op::Line:
            // A style change does not finish the path: the whole open path is stroked later with
            // whatever style is current then.
            lineStyle = &c;
            break;
        case Op::Move:
            // With no fill, each moveTo ends the previous polyline so that it is stroked on its
            // own. Inside a fill, moves start sub-paths of one shape, which can cut holes under
            // the even-odd rule that paint uses.
            if (!fillStyle) finishLines();
            cairo_move_to(cr, c.v[0], c.v[1]);
            penX = c.v[0], penY = c.v[1];
            linePath = true;
            break;
        case Op::LineTo:
            // A lineTo with no open path starts from the last pen point, which is 0,0 at first.
            if (!linePath) cairo_move_to(cr, penX, penY);
            cairo_line_to(cr, c.v[0], c.v[1]);
            penX = c.v[0], penY = c.v[1];
            linePath = true;
            break;
        case Op::Rect:
        case Op::RoundRect:
        case Op::Ellipse: {
            // Closed shapes end any open line path and are filled and stroked alone, so they never
            // join a polyline's fill.
            finishLines();
            cairo_new_path(cr);
            if (c.op == Op::Rect) cairo_rectangle(cr, c.v[0], c.v[1], c.v[2], c.v[3]);
            if (c.op == Op::RoundRect) roundRectPath(cr, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
            if (c.op == Op::Ellipse) ellipsePath(cr, c.v[0], c.v[1], c.v[2], c.v[3]);
            fillAndStroke();
            break;
        }
        }
    }
    // A path still open at the end is flushed, even inside a fill that was never ended.
    finishLines();
}

namespace {
void applyLine(cairo_t* cr, double thickness, const std::string& caps, const std::string& joints, double miter) {
    // A hairline (0) is one device pixel wide.
    if (thickness <= 0) {
        // Measures one device pixel in user units, and the larger axis wins, e.g. under a scale of
        // 0.5 a hairline is 2 units wide.
        double ux = 1, uy = 1;
        cairo_device_to_user_distance(cr, &ux, &uy);
        thickness = std::max(std::abs(ux), std::abs(uy));
    }
    cairo_set_line_width(cr, thickness);
    // Unknown cap names fall back to round, and so do unknown joint names.
    cairo_set_line_cap(cr, caps == CapsStyle::NONE ? CAIRO_LINE_CAP_BUTT
                           : caps == CapsStyle::SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, joints == JointStyle::MITER   ? CAIRO_LINE_JOIN_MITER
                            : joints == JointStyle::BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, miter);
}
}  // namespace

void Graphics::paint(cairo_t* cr, double alpha) const {
    if (ops_.empty()) return;
    cairo_save(cr);
    replay(
        cr,
        [&](cairo_t* c, const Cmd& f) {
            setColor(c, f.color, f.v[0] * alpha);
            // Even-odd means overlapping sub-paths of one fill leave holes, matching hitTest.
            cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(c);
        },
        [&](cairo_t* c, const Cmd& l) {
            setColor(c, l.color, l.v[1] * alpha);
            // Width, caps and joins are set just before each stroke because the line style can
            // differ per path.
            applyLine(c, l.v[0], l.caps, l.joints, l.v[2]);
            cairo_stroke(c);
        });
    cairo_restore(cr);
}

Rectangle Graphics::bounds() const { return extents(false); }

Rectangle Graphics::paintBounds() const { return extents(true); }

Rectangle Graphics::extents(bool painted) const {
    if (ops_.empty()) return {};
    cairo_t* cr = cairo_create(scratchSurface());
    Rectangle r;
    auto unite = [&](double x1, double y1, double x2, double y2) {
        // An empty box, as cairo reports for an empty path, is skipped. A flat side keeps 1e-9
        // instead of zero, e.g. a line from 0,5 to 10,5 adds {0, 5, 10, 1e-9}.
        if (x2 > x1 || y2 > y1) r = r.united({x1, y1, std::max(x2 - x1, 1e-9), std::max(y2 - y1, 1e-9)});
    };
    replay(
        cr,
        [&](cairo_t* c, const Cmd&) {
            double x1, y1, x2, y2;
            cairo_path_extents(c, &x1, &y1, &x2, &y2);
            unite(x1, y1, x2, y2);
        },
        [&](cairo_t* c, const Cmd& l) {
            double x1, y1, x2, y2;
            // For paint bounds a real stroke is measured with its caps and joins. A hairline falls
            // through and counts as its path, since its width is in device pixels.
            if (painted && l.v[0] > 0) {
                applyLine(c, l.v[0], l.caps, l.joints, l.v[2]);
                cairo_stroke_extents(c, &x1, &y1, &x2, &y2);
                unite(x1, y1, x2, y2);
                return;
            }
            cairo_path_extents(c, &x1, &y1, &x2, &y2);
            // For plain bounds the stroke adds half its width on each side, e.g. thickness 4
            // around 0..10 gives -2..12. Hairlines, and any stroke when painted is set, add
            // nothing here.
            double half = painted ? 0 : std::max(l.v[0], 0.0) / 2;
            unite(x1 - half, y1 - half, x2 + half, y2 + half);
        });
    cairo_destroy(cr);
    return r;
}

bool Graphics::hitTest(double x, double y) const {
    if (ops_.empty()) return false;
    cairo_t* cr = cairo_create(scratchSurface());
    // Replay continues after a hit; any fill or stroke containing the point counts.
    bool hit = false;
    replay(
        cr,
        [&](cairo_t* c, const Cmd&) {
            cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
            if (cairo_in_fill(c, x, y)) hit = true;  // transparent fills still take touches
        },
        [&](cairo_t* c, const Cmd& l) {
            // Strokes are tested at their real width, caps and joins. On the scratch context's
            // identity matrix a hairline is one unit wide.
            applyLine(c, l.v[0], l.caps, l.joints, l.v[2]);
            if (cairo_in_stroke(c, x, y)) hit = true;
        });
    cairo_destroy(cr);
    return hit;
}

}  // namespace platform
