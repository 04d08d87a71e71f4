/*
 * Wraps a Cairo image surface as a bitmap whose pixels are read and written as 32-bit ARGB.
 * Transparent bitmaps use the ARGB32 format and convert on each access through Argb's premultiply
 * and unpremultiply, while opaque ones use RGB24 and force alpha to 0xFF. Direct pixel access
 * flushes the surface before touching its memory and marks it dirty after writing; fills and draws
 * go through Cairo or the Renderer. Every write ends in markChanged, which bumps the bitmap's
 * version and the display tree's global generation so that a repaint is noticed.
 */
#include "platform/display/BitmapData.h"

#include "platform/display/DisplayObject.h"
#include "platform/render/Argb.h"
#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

// Each side must be 1..16384 and the area at most 16777216 pixels: 4096 by 4096 passes, while 8192
// by 4096 throws.
BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillColor)
    : width_(width), height_(height), transparent_(transparent) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || double(width) * height > 16777216.0)
        throw std::invalid_argument("Invalid BitmapData size");
    surface_ = cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    // Cairo returns a surface in an error state rather than null on failure, so only the status
    // shows it.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("out of memory for BitmapData");
    // An opaque fill gets full alpha, so the first pixels of an opaque bitmap never carry
    // transparency.
    fillRect(rect(), transparent ? fillColor : (fillColor | 0xFF000000));
}

// Transparency follows the surface format, and any format other than ARGB32 counts as opaque.
BitmapData::BitmapData(cairo_surface_t* surface)
    : width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)),
      transparent_(cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32),
      surface_(surface) {}

BitmapData::~BitmapData() { cairo_surface_destroy(surface_); }

std::array<int, 4> BitmapData::pixelArea(const Rectangle& r) const {
    // Whole pixels within the bitmap; a rectangle with no finite extent covers none.
    if (!std::isfinite(r.x + r.y + r.width + r.height)) return {0, 0, 0, 0};
    Rectangle c = r.intersection(rect());
    if (c.isEmpty()) return {0, 0, 0, 0};
    // Example: r = {1.5, 2.2, 3, 4} on a 10 by 10 bitmap gives {1, 2, 3, 4}.
    return {int(std::floor(c.x)), int(std::floor(c.y)), int(std::ceil(c.width)), int(std::ceil(c.height))};
}

void BitmapData::markChanged() {
    ++version_;
    DisplayObject::noteChange();
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
    // Coordinates outside the bitmap read as 0 rather than throwing.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(surface_);
    // Rows are stride bytes apart, which can be more than width * 4, so the row is found in bytes
    // before 32-bit pixels are indexed.
    auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return transparent_ ? Argb::unpremultiply(p) : (p | 0xFF000000);
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
    // Writes outside the bitmap are ignored and do not bump the version.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    cairo_surface_flush(surface_);
    auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    reinterpret_cast<std::uint32_t*>(row)[x] = transparent_ ? Argb::premultiply(argb) : (argb | 0xFF000000);
    // Cairo must be told that its memory changed behind its back before it draws from the surface
    // again.
    cairo_surface_mark_dirty(surface_);
    markChanged();
}

ByteArray BitmapData::getPixels(const Rectangle& r) const {
    auto [x0, y0, w, h] = pixelArea(r);
    ByteArray out;
    // An area with no pixels gives an empty array, and the loops below do not run.
    out.setLength(std::size_t(std::max(0, w)) * std::max(0, h) * 4);
    cairo_surface_flush(surface_);
    const auto* base = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    std::uint8_t* o = out.data();
    for (int y = y0; y < y0 + h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(base + y * stride);
        for (int x = x0; x < x0 + w; ++x) {
            std::uint32_t p = transparent_ ? Argb::unpremultiply(row[x]) : (row[x] | 0xFF000000);
            *o++ = std::uint8_t(p >> 24);
            *o++ = std::uint8_t(p >> 16);
            *o++ = std::uint8_t(p >> 8);
            *o++ = std::uint8_t(p);
        }
    }
    return out;
}

void BitmapData::setPixels(const Rectangle& r, ByteArray& in) {
    auto [x0, y0, w, h] = pixelArea(r);
    cairo_surface_flush(surface_);
    auto* base = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    // Input that ends early throws after the rows it filled; those still count as changed.
    struct Changed {
        BitmapData& bd;
        ~Changed() {
            cairo_surface_mark_dirty(bd.surface_);
            bd.markChanged();
        }
    } changed{*this};
    for (int y = y0; y < y0 + h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + y * stride);
        for (int x = x0; x < x0 + w; ++x) {
            // Pixels are read row by row, left to right, one 32-bit value each.
            std::uint32_t p = in.readUnsignedInt();
            row[x] = transparent_ ? Argb::premultiply(p) : (p | 0xFF000000);
        }
    }
}

void BitmapData::fillRect(const Rectangle& r, std::uint32_t argb) {
    cairo_t* cr = cairo_create(surface_);
    // SOURCE replaces the pixels, alpha included, instead of blending the colour over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Example: 0x80FF0000 on a transparent bitmap fills red at alpha 128/255; on an opaque one the
    // alpha byte is ignored.
    double a = transparent_ ? ((argb >> 24) & 0xff) / 255.0 : 1.0;
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0, a);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    markChanged();
}

void BitmapData::draw(const DisplayObject& source, const std::optional<Matrix>& m, const ColorTransform* ct,
                      bool smoothing) {
    // Without a matrix the identity is used, so the source lands at its own coordinates.
    Renderer::drawInto(surface_, source, m.value_or(Matrix{}), ct, smoothing);
    markChanged();
}

void BitmapData::draw(const BitmapData& source, const std::optional<Matrix>& m, const ColorTransform* ct,
                      bool smoothing) {
    Renderer::drawBitmapInto(surface_, source, m.value_or(Matrix{}), ct, smoothing);
    markChanged();
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
    // The copy starts filled with 0, which is opaque black for an opaque bitmap, and this bitmap
    // is then drawn over it with no transform, colour change or smoothing.
    auto copy = std::make_shared<BitmapData>(width_, height_, transparent_, 0);
    Renderer::drawBitmapInto(copy->surface_, *this, Matrix{}, nullptr, false);
    return copy;
}

}  // namespace platform
