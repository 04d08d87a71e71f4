#pragma once

#include "platform/display/PixelSnapping.h"
#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Shows a BitmapData; its whole rectangle takes touches.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(BitmapDataPtr data = nullptr, std::string pixelSnapping = PixelSnapping::AUTO,
                    bool smoothing = false)
        : data_(std::move(data)), pixelSnapping_(std::move(pixelSnapping)), smoothing_(smoothing) {}

    const BitmapDataPtr& bitmapData() const { return data_; }
    void setBitmapData(BitmapDataPtr d) {
        data_ = std::move(d);
        reduced_.reset();
        invalidateContent();
    }
    const std::string& pixelSnapping() const { return pixelSnapping_; }
    void setPixelSnapping(std::string s) {
        pixelSnapping_ = std::move(s);
        invalidateContent();  // snapping moves the pixels
    }
    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool s) {
        smoothing_ = s;
        invalidateContent();
    }

    Rectangle contentBounds() const override { return data_ ? data_->rect() : Rectangle{}; }
    void paintContent(cairo_t* cr, double alpha) const override { paintSmoothed(cr, alpha, smoothing_); }
    // Paints the pixels, resampled smoothly when `smoothing` and the bitmap is scaled or turned.
    void paintSmoothed(cairo_t* cr, double alpha, bool smoothing) const;
    bool hitContent(double lx, double ly) const override { return contentBounds().contains(lx, ly); }

private:
    struct SurfaceRelease {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };

    BitmapDataPtr data_;
    std::string pixelSnapping_;
    bool smoothing_;
    // The pixels box-reduced for a far smaller smooth paint, and what they were made from.
    mutable std::unique_ptr<cairo_surface_t, SurfaceRelease> reduced_;
    mutable int reducedFactor_ = 0;
    mutable std::uint64_t reducedVersion_ = 0;
};

}  // namespace platform
