#include "platform/display/SvgDrawing.h"

#include "platform/render/BilinearBlit.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace platform {

namespace {
// Parsed files live as long as the process: symbols are made again and again.
RsvgHandle* parsedFile(const std::string& path) {
    static std::unordered_map<std::string, RsvgHandle*> files;
    if (auto it = files.find(path); it != files.end()) return it->second;
    GError* error = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!h) {
        std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot read SVG " + path + ": " + why);
    }
    files.emplace(path, h);
    return h;
}

// Raster edges are capped so that a huge scale cannot ask for a giant surface.
constexpr double kMaxRasterEdge = 8192;
}  // namespace

SvgDrawing::SvgDrawing(const std::string& path, double left, double top, double width, double height)
    : path_(path), handle_(nullptr), rect_{left, top, width, height} {
    if (!(width > 0 && height > 0) || !std::isfinite(left + top + width + height))
        throw std::invalid_argument("SvgDrawing needs a finite rectangle with area");
    handle_ = parsedFile(path);
}

SvgDrawing::~SvgDrawing() {
    if (raster_) cairo_surface_destroy(raster_);
    if (shifted_) cairo_surface_destroy(shifted_);
    if (hitRaster_) cairo_surface_destroy(hitRaster_);
}

cairo_surface_t* SvgDrawing::rasterise(double sx, double sy) const {
    int w = int(std::ceil(rect_.width * sx)), h = int(std::ceil(rect_.height * sy));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, sx, sy);
    RsvgRectangle viewport{0, 0, rect_.width, rect_.height};
    GError* error = nullptr;
    // A document that fails to render shows nothing; the file was already parsed once.
    if (!rsvg_handle_render_document(handle_, cr, &viewport, &error) && error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

bool SvgDrawing::rasterScale(const cairo_matrix_t& m, double& sx, double& sy, cairo_matrix_t& toDevice) const {
    sx = std::min(std::hypot(m.xx, m.yx), kMaxRasterEdge / rect_.width);
    sy = std::min(std::hypot(m.xy, m.yy), kMaxRasterEdge / rect_.height);
    if (!(sx > 0 && sy > 0)) return false;
    toDevice = m;
    cairo_matrix_translate(&toDevice, rect_.x, rect_.y);
    cairo_matrix_scale(&toDevice, 1 / sx, 1 / sy);
    return true;
}

bool SvgDrawing::resampledAlone(const Matrix& device) const {
    double sx, sy;
    cairo_matrix_t d;
    return !rasterScale({device.a, device.b, device.c, device.d, device.tx, device.ty}, sx, sy, d) ||
           BilinearBlit::takes(d);
}

Rectangle SvgDrawing::opaqueArea(const Matrix& device) const {
    double sx, sy;
    cairo_matrix_t d;
    if (!raster_ || !rasterScale({device.a, device.b, device.c, device.d, device.tx, device.ty}, sx, sy, d) ||
        std::abs(sx - rasterScaleX_) > 1e-9 || std::abs(sy - rasterScaleY_) > 1e-9)
        return {};
    BilinearBlit::Shift shift;
    if (!BilinearBlit::shiftOf(d, shift)) return {};
    const cairo_rectangle_int_t a = BilinearBlit::opaqueArea(raster_);
    if (shift.wx == 0 && shift.wy == 0) return {double(shift.dx + a.x), double(shift.dy + a.y), double(a.width), double(a.height)};
    // Resampled, a pixel is opaque where all four pixels it takes from are.
    if (a.width < 2 || a.height < 2) return {};
    return {double(shift.dx + a.x), double(shift.dy + a.y), double(a.width - 1), double(a.height - 1)};
}

bool SvgDrawing::footprint(const Matrix& device, std::vector<Rectangle>& out) const {
    double sx, sy;
    cairo_matrix_t d;
    if (!raster_ || !rasterScale({device.a, device.b, device.c, device.d, device.tx, device.ty}, sx, sy, d) ||
        std::abs(sx - rasterScaleX_) > 1e-9 || std::abs(sy - rasterScaleY_) > 1e-9 || !BilinearBlit::takes(d))
        return false;
    const auto* blocks = BilinearBlit::usedBlocks(raster_);
    // Where most blocks are used, the bounds are as fine and cheaper to repaint.
    const double blockArea = double(BilinearBlit::kBlock) * BilinearBlit::kBlock;
    if (!blocks || double(blocks->size()) * blockArea * 2 >
                       double(cairo_image_surface_get_width(raster_)) * cairo_image_surface_get_height(raster_))
        return false;
    // The bilinear filter reaches a pixel beyond a block. Every block's area is the first whole
    // block's (edge blocks are smaller), moved to where the block lies.
    const Matrix toDevice{d.xx, d.yx, d.xy, d.yy, d.x0, d.y0};
    const Rectangle first = toDevice.transformRect({-1, -1, BilinearBlit::kBlock + 2.0, BilinearBlit::kBlock + 2.0});
    out.reserve(out.size() + blocks->size());
    for (const auto& b : *blocks)
        out.push_back({first.x + d.xx * b.x + d.xy * b.y, first.y + d.yx * b.x + d.yy * b.y, first.width, first.height});
    return true;
}

void SvgDrawing::paintContent(cairo_t* cr, double alpha) const {
    cairo_matrix_t m, d;
    cairo_get_matrix(cr, &m);
    double sx, sy;
    if (!rasterScale(m, sx, sy, d)) return;
    if (!raster_ || std::abs(sx - rasterScaleX_) > 1e-9 || std::abs(sy - rasterScaleY_) > 1e-9) {
        if (raster_) cairo_surface_destroy(raster_);
        if (shifted_) cairo_surface_destroy(shifted_);
        shifted_ = nullptr;
        raster_ = rasterise(sx, sy);
        rasterScaleX_ = sx;
        rasterScaleY_ = sy;
    }
    cairo_save(cr);
    cairo_set_matrix(cr, &d);
    // On whole device pixels at the raster's own scale the copy is exact.
    auto near = [](double v, double to) { return std::abs(v - to) < 1e-9; };
    bool exact = near(d.xx, 1) && near(d.yx, 0) && near(d.xy, 0) && near(d.yy, 1) && near(d.x0, std::round(d.x0)) &&
                 near(d.y0, std::round(d.y0));
    BilinearBlit::Shift shift;
    if (!exact && BilinearBlit::shiftOf(d, shift)) {
        // Moved by a fraction of a pixel. A drawing that stays at one fraction (or moves by whole
        // pixels) is resampled once for it and then copied; one that moves on is resampled
        // straight onto the target, as it would use each fraction once.
        const bool cached = shifted_ && shift.wx == shiftedBy_.wx && shift.wy == shiftedBy_.wy;
        const bool moving = shift.wx != lastShift_.wx || shift.wy != lastShift_.wy;
        lastShift_ = shift;
        if (!cached && moving && BilinearBlit::paintShifted(cr, raster_, shift, alpha)) {
            cairo_restore(cr);
            return;
        }
        if (!cached) {
            shifted_ = BilinearBlit::shifted(raster_, shift, shifted_);
            shiftedBy_ = shift;
        }
        if (shifted_) {
            BilinearBlit::paintShiftedCopy(cr, raster_, shifted_, shift, alpha);
            cairo_restore(cr);
            return;
        }
    }
    if (exact) {
        BilinearBlit::paintCopy(cr, raster_, int(std::lround(d.x0)), int(std::lround(d.y0)), alpha);
        cairo_restore(cr);
        return;
    }
    // Turned: resampled straight onto the target where it can be.
    if (BilinearBlit::paint(cr, raster_, alpha)) {
        cairo_restore(cr);
        return;
    }
    cairo_set_source_surface(cr, raster_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(raster_), cairo_image_surface_get_height(raster_));
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

bool SvgDrawing::hitContent(double lx, double ly) const {
    if (!rect_.contains(lx, ly)) return false;
    if (!hitRaster_) hitRaster_ = rasterise(1, 1);
    int x = int(std::floor(lx - rect_.x)), y = int(std::floor(ly - rect_.y));
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(hitRaster_) ||
        y >= cairo_image_surface_get_height(hitRaster_))
        return false;
    const unsigned char* row = cairo_image_surface_get_data(hitRaster_) + y * cairo_image_surface_get_stride(hitRaster_);
    return (reinterpret_cast<const std::uint32_t*>(row)[x] >> 24) > 0;
}

}  // namespace platform
