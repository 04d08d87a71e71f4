/*
 * Keeps the damaged area of a surface as whole-pixel rectangles. add() rounds areas out with a
 * margin, and cut() removes pixels hidden under opaque covers. simplify() merges rectangles
 * greedily, or grids them into cells when there are many; clip() and fill() then trace them in
 * device space. Indices from mark() are only meaningful until simplify(), because merging and
 * snapping reorder and replace the list.
 */
#include "platform/render/DamageRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {
using Box = cairo_rectangle_int_t;

// 64-bit, so the area of a surface-sized box cannot overflow.
std::int64_t area(const Box& b) { return std::int64_t(b.width) * b.height; }

// The bounding box of both, even where they are far apart.
Box unite(const Box& p, const Box& q) {
    int x1 = std::min(p.x, q.x), y1 = std::min(p.y, q.y);
    int x2 = std::max(p.x + p.width, q.x + q.width), y2 = std::max(p.y + p.height, q.y + q.height);
    return {x1, y1, x2 - x1, y2 - y1};
}

std::int64_t overlap(const Box& p, const Box& q) {
    std::int64_t w = std::min(p.x + p.width, q.x + q.width) - std::max(p.x, q.x);
    std::int64_t h = std::min(p.y + p.height, q.y + q.height) - std::max(p.y, q.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Pixels a merged box paints that neither of its parts needed.
std::int64_t waste(const Box& p, const Box& q) { return area(unite(p, q)) - area(p) - area(q) + overlap(p, q); }
}  // namespace

cairo_rectangle_int_t DamageRegion::pixels(const Rectangle& a) const {
    // A non-finite area means the whole surface.
    if (!std::isfinite(a.x + a.y + a.width + a.height)) return {0, 0, width_, height_};
    if (a.isEmpty()) return {0, 0, 0, 0};
    // Clamped before the conversion, so that far-off areas cannot overflow an int.
    auto clampX = [&](double v) { return int(std::clamp(v, 0.0, double(width_))); };
    auto clampY = [&](double v) { return int(std::clamp(v, 0.0, double(height_))); };
    // Rounding outward, then the margin: x = 3.4, width 2 gives x1 = floor(3.4) - 2 = 1 and x2 =
    // ceil(5.4) + 2 = 8.
    int x1 = clampX(std::floor(a.x) - kMargin), x2 = clampX(std::ceil(a.right()) + kMargin);
    int y1 = clampY(std::floor(a.y) - kMargin), y2 = clampY(std::ceil(a.bottom()) + kMargin);
    if (x2 <= x1 || y2 <= y1) return {0, 0, 0, 0};
    return {x1, y1, x2 - x1, y2 - y1};
}

void DamageRegion::add(const Rectangle& a) {
    Box b = pixels(a);
    if (b.width > 0 && b.height > 0) rects_.push_back(b);
}

std::size_t DamageRegion::cut(std::size_t from, std::size_t to, const Rectangle& cover) {
    if (!std::isfinite(cover.x + cover.y + cover.width + cover.height)) return to;
    // The cover is rounded inward, so only pixels it fully covers are removed.
    const double cx1 = std::max(std::ceil(cover.x), 0.0), cy1 = std::max(std::ceil(cover.y), 0.0);
    const double cx2 = std::min(std::floor(cover.right()), double(width_)), cy2 = std::min(std::floor(cover.bottom()), double(height_));
    if (cx2 <= cx1 || cy2 <= cy1) return to;
    const Box c{int(cx1), int(cy1), int(cx2 - cx1), int(cy2 - cy1)};
    // Returning early leaves the rectangles, and their order, untouched when nothing overlaps.
    if (std::none_of(rects_.begin() + std::ptrdiff_t(from), rects_.begin() + std::ptrdiff_t(to),
                     [&](const Box& r) { return overlap(r, c) > 0; }))
        return to;
    std::vector<Box> pieces;
    for (std::size_t i = from; i < to; ++i) {
        const Box& r = rects_[i];
        if (overlap(r, c) == 0) {
            pieces.push_back(r);
            continue;
        }
        const int rx2 = r.x + r.width, ry2 = r.y + r.height, x2 = c.x + c.width, y2 = c.y + c.height;
        const int top = std::max(r.y, c.y), bottom = std::min(ry2, y2);
        // A hit rectangle becomes up to four pieces around the cover: full-width bands above and
        // below, then left and right strips over just the rows they share. None of the pieces
        // overlaps the cover.
        if (c.y > r.y) pieces.push_back({r.x, r.y, r.width, c.y - r.y});
        if (y2 < ry2) pieces.push_back({r.x, y2, r.width, ry2 - y2});
        if (c.x > r.x) pieces.push_back({r.x, top, c.x - r.x, bottom - top});
        if (x2 < rx2) pieces.push_back({x2, top, rx2 - x2, bottom - top});
    }
    rects_.erase(rects_.begin() + std::ptrdiff_t(from), rects_.begin() + std::ptrdiff_t(to));
    // The pieces take the place of [from, to). Entries after that range shift, which is why the
    // new end is returned.
    rects_.insert(rects_.begin() + std::ptrdiff_t(from), pieces.begin(), pieces.end());
    return from + pieces.size();
}

bool DamageRegion::touches(const Rectangle& a) const {
    // Uses the same rounding and margin as add(), so an area added now would be reported as
    // touching.
    Box b = pixels(a);
    if (b.width <= 0 || b.height <= 0) return false;
    return std::any_of(rects_.begin(), rects_.end(), [&](const Box& r) { return overlap(r, b) > 0; });
}

void DamageRegion::snapToCells() {
    const int columns = (width_ + kCell - 1) / kCell, rows = (height_ + kCell - 1) / kCell;
    std::vector<std::uint8_t> marked(std::size_t(columns) * std::size_t(rows), 0);
    for (const Box& b : rects_) {
        // Column and row ranges are rounded outward, so a box marks every cell it enters.
        const int c1 = b.x / kCell, c2 = (b.x + b.width + kCell - 1) / kCell;
        const int r1 = b.y / kCell, r2 = (b.y + b.height + kCell - 1) / kCell;
        for (int r = r1; r < r2; ++r)
            std::fill(marked.begin() + std::ptrdiff_t(r * columns + c1), marked.begin() + std::ptrdiff_t(r * columns + c2), 1);
    }
    rects_.clear();
    // The rectangles that end on the row before, which a run of the same columns extends.
    std::vector<std::size_t> open, next;
    for (int r = 0; r < rows; ++r) {
        next.clear();
        const int y = r * kCell, h = std::min(kCell, height_ - y);
        for (int c = 0; c < columns;) {
            if (!marked[std::size_t(r * columns + c)]) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns && marked[std::size_t(r * columns + c)]) ++c;
            const int x = start * kCell, w = std::min(c * kCell, width_) - x;
            // A run with the same x and width as a rectangle that ended on the row above grows
            // that rectangle by one cell row. Runs within a row are disjoint, so each open
            // rectangle is extended at most once.
            auto same = std::find_if(open.begin(), open.end(),
                                     [&](std::size_t i) { return rects_[i].x == x && rects_[i].width == w; });
            if (same != open.end()) {
                rects_[*same].height += h;
                next.push_back(*same);
            } else {
                next.push_back(rects_.size());
                rects_.push_back({x, y, w, h});
            }
        }
        std::swap(open, next);
    }
}

void DamageRegion::simplify() {
    // Above kMergeLimit boxes, the pairwise search below would grow with the cube of their count,
    // so the boxes are snapped to cells instead.
    if (rects_.size() > kMergeLimit) {
        snapToCells();
        return;
    }
    // Greedy: merge the pair that wastes least while it wastes at most a quarter of the
    // merged box, or while there are too many boxes.
    while (rects_.size() > 1) {
        std::size_t bi = 0, bj = 1;
        std::int64_t best = waste(rects_[0], rects_[1]);
        for (std::size_t i = 0; i < rects_.size(); ++i)
            for (std::size_t j = i + 1; j < rects_.size(); ++j)
                if (std::int64_t w = waste(rects_[i], rects_[j]); w < best) best = w, bi = i, bj = j;
        Box merged = unite(rects_[bi], rects_[bj]);
        // The loop stops once the list fits within kMaxRects and even the cheapest merge would
        // waste over a quarter of its box. Until the list fits, merging continues whatever the
        // waste.
        if (rects_.size() <= kMaxRects && best * 4 > area(merged)) break;
        rects_[bi] = merged;
        rects_.erase(rects_.begin() + std::ptrdiff_t(bj));
    }
}

void DamageRegion::path(cairo_t* cr) const {
    cairo_save(cr);
    // Cairo transforms path coordinates as they are added, so the identity matrix makes them
    // device pixels. The path survives cairo_restore, which restores only the matrix.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const Box& b : rects_) cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_restore(cr);
    // The rectangles all turn the same way, so where they overlap they add up.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void DamageRegion::clip(cairo_t* cr) const {
    path(cr);
    // cairo_clip intersects this region with any clip already on the context and then clears the
    // path.
    cairo_clip(cr);
}

void DamageRegion::fill(cairo_t* cr) const {
    path(cr);
    cairo_fill(cr);
}

}  // namespace platform
