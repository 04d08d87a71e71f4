#pragma once

#include "platform/geom/ColorTransform.h"
#include "platform/geom/Matrix.h"

#include <cairo.h>

namespace platform {

class BitmapData;
class DisplayObject;
class Stage;

// Paints display trees with Cairo.
class Renderer {
public:
    // Paints `source` and its subtree (without the source's own transform) through `m`
    // onto an image surface, as BitmapData.draw does.
    static void drawInto(cairo_surface_t* target, const DisplayObject& source, const Matrix& m,
                         const ColorTransform* ct, bool smoothing);
    static void drawBitmapInto(cairo_surface_t* target, const BitmapData& source, const Matrix& m,
                               const ColorTransform* ct, bool smoothing);
};

}  // namespace platform
