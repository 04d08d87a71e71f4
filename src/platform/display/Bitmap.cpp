#include "platform/display/Bitmap.h"

#include "platform/render/BoxReduce.h"

#include <algorithm>
#include <cmath>

namespace platform {

void Bitmap::paintSmoothed(cairo_t* cr, double alpha, bool smoothing) const {
    if (!data_) return;
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    auto near = [](double v, double to) { return std::abs(v - to) < 1e-3; };
    bool unscaled = near(m.xx, 1) && near(m.yx, 0) && near(m.xy, 0) && near(m.yy, 1);
    // Snapping puts the bitmap on whole device pixels ("auto": only when it is not scaled or
    // turned), so an unscaled one is copied rather than resampled.
    if (pixelSnapping_ == PixelSnapping::ALWAYS || (pixelSnapping_ == PixelSnapping::AUTO && unscaled)) {
        if (unscaled) m.xx = m.yy = 1, m.xy = m.yx = 0;
        m.x0 = std::round(m.x0);
        m.y0 = std::round(m.y0);
        cairo_set_matrix(cr, &m);
    }
    bool pixelExact = m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == std::round(m.x0) &&
                      m.y0 == std::round(m.y0);
    cairo_rectangle(cr, 0, 0, data_->width(), data_->height());
    cairo_clip(cr);
    // A smooth reduction to half or less goes through a box-reduced copy, kept for the next
    // paint: resampling filters are slow that far down, a bilinear one alone leaves grain.
    const double scale = std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
    const int factor = smoothing && !pixelExact && scale > 0 && scale <= 0.5 ? int(1 / scale) : 1;
    if (factor > 1 && (!reduced_ || reducedFactor_ != factor || reducedVersion_ != data_->version())) {
        reduced_.reset(BoxReduce::reduce(data_->surface(), factor));
        reducedFactor_ = factor;
        reducedVersion_ = data_->version();
    }
    if (factor > 1 && reduced_) {
        cairo_scale(cr, factor, factor);
        cairo_set_source_surface(cr, reduced_.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    } else {
        cairo_set_source_surface(cr, data_->surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr),
                                 smoothing && !pixelExact ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    }
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace platform
