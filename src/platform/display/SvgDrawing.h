#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/render/BilinearBlit.h"

#include <string>
#include <vector>

typedef struct _RsvgHandle RsvgHandle;

namespace platform {

// A leaf showing an SVG file, its view box mapped onto a rectangle of its own coordinates.
// Each file is parsed once per process; the drawing keeps a rasterisation for the device
// scale it was last painted at, so a still drawing costs a blit.
class SvgDrawing : public DisplayObject {
public:
    // Throws std::runtime_error when the file cannot be read as SVG and std::invalid_argument
    // for a rectangle without area.
    SvgDrawing(const std::string& path, double left, double top, double width, double height);
    ~SvgDrawing() override;

    const std::string& path() const { return path_; }

    Rectangle contentBounds() const override { return rect_; }
    void paintContent(cairo_t* cr, double alpha) const override;
    // The drawn pixels count (alpha above 0 at scale 1).
    bool hitContent(double lx, double ly) const override;
    // Whether painted through `device` every pixel is sampled on its own (so a clip of whole
    // pixels changes none it keeps), as the bilinear blit samples.
    bool resampledAlone(const Matrix& device) const;
    // The device pixels that painting through `device` with alpha 1 leaves opaque, as far as
    // the raster made at the last paint tells (empty when it does not).
    Rectangle opaqueArea(const Matrix& device) const;
    // Device areas that together hold every pixel painting through `device` can change, finer
    // than the bounds where the drawing is mostly clear (a turned drawing's used blocks); false
    // when the raster made at the last paint cannot tell or is mostly used.
    bool footprint(const Matrix& device, std::vector<Rectangle>& out) const;

private:
    // The raster's device pixels per unit under `m`, and the transform from raster pixels to
    // device; false when the drawing shows nothing.
    bool rasterScale(const cairo_matrix_t& m, double& sx, double& sy, cairo_matrix_t& toDevice) const;
    // The drawing rendered at sx by sy device pixels per unit, in a new surface.
    cairo_surface_t* rasterise(double sx, double sy) const;

    std::string path_;
    RsvgHandle* handle_;  // owned by the process-wide cache of parsed files
    Rectangle rect_;
    mutable cairo_surface_t* raster_ = nullptr;
    mutable double rasterScaleX_ = 0, rasterScaleY_ = 0;
    // The raster resampled for the fraction of a pixel it was last moved by.
    mutable cairo_surface_t* shifted_ = nullptr;
    mutable BilinearBlit::Shift shiftedBy_{};
    // The fraction it was painted at last: whether it moves on.
    mutable BilinearBlit::Shift lastShift_{-1, -1, -1, -1};
    mutable cairo_surface_t* hitRaster_ = nullptr;
};

}  // namespace platform
