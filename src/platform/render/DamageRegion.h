#pragma once

#include "platform/geom/Rectangle.h"

#include <cairo.h>

#include <vector>

namespace platform {

// The part of a surface that must be painted again: a few whole-pixel rectangles. Areas are
// rounded outward and grown by a margin that covers antialiased edges and snapped bitmaps.
class DamageRegion {
public:
    static constexpr int kMargin = 2;
    // More rectangles than this are merged until they fit.
    static constexpr std::size_t kMaxRects = 16;
    // Beyond this many rectangles they are snapped to cells of kCell x kCell pixels instead
    // of merged: many small areas (a turned drawing's used blocks) stay apart.
    static constexpr std::size_t kMergeLimit = 48;
    static constexpr int kCell = 16;

    DamageRegion(int width, int height) : width_(width), height_(height) {}

    // Adds a device-space area; one that is not finite stands for the whole surface.
    void add(const Rectangle& area);
    void addAll() { add(Rectangle{0, 0, double(width_), double(height_)}); }
    // Merges rectangles that mostly overlap, and any beyond kMaxRects; more than kMergeLimit
    // become the cells they touch, as disjoint rectangles.
    void simplify();

    // Where the areas added next begin (before simplify()).
    std::size_t mark() const { return rects_.size(); }
    // Takes the whole pixels of `cover` out of the rectangles [from, to), which stay in their
    // place; returns where they end now. For areas of objects painted under an opaque one.
    std::size_t cut(std::size_t from, std::size_t to, const Rectangle& cover);

    bool empty() const { return rects_.empty(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // Whether painting inside `area` (device space) can reach the region.
    bool touches(const Rectangle& area) const;
    const std::vector<cairo_rectangle_int_t>& rects() const { return rects_; }
    // Restricts the context's drawing to the region.
    void clip(cairo_t* cr) const;
    // Paints the region in the context's current source.
    void fill(cairo_t* cr) const;

private:
    // Makes the rectangles the context's path, in device space.
    void path(cairo_t* cr) const;
    // `area` in whole pixels with the margin, within the surface; empty when it misses it.
    cairo_rectangle_int_t pixels(const Rectangle& area) const;
    // Replaces the rectangles with the cells they touch: rows of cells merged into runs, and
    // runs that repeat from row to row into one rectangle.
    void snapToCells();

    int width_, height_;
    std::vector<cairo_rectangle_int_t> rects_;
};

}  // namespace platform
