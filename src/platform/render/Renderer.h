#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/geom/Matrix.h"

#include <cairo.h>

#include <string>

namespace platform {

class BitmapData;
class DisplayObject;
class Stage;

// Paints display trees with Cairo. One Renderer belongs to one stage and keeps what it can
// reuse between frames (filtered images, rasterised drawings).
class Renderer {
public:
    // Whether anything on the stage changed since the last paint.
    bool needsPaint(const Stage& stage) const;
    // Paints the stage (background colour, then the tree) onto an image surface of the
    // stage's size.
    void paintStage(cairo_surface_t* target, const Stage& stage);
    // Paints the stage into a new PNG file; throws std::runtime_error when it cannot be written.
    void writePng(const Stage& stage, const std::string& path);

    // Paints `source` and its subtree (without the source's own transform) through `m`
    // onto an image surface, as BitmapData.draw does.
    static void drawInto(cairo_surface_t* target, const DisplayObject& source, const Matrix& m,
                         const ColorTransform* ct, bool smoothing);
    static void drawBitmapInto(cairo_surface_t* target, const BitmapData& source, const Matrix& m,
                               const ColorTransform* ct, bool smoothing);
};

}  // namespace platform
