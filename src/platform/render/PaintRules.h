#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/geom/Matrix.h"
#include "platform/geom/Rectangle.h"

namespace platform {

// What decides whether and where an object is painted. The painter follows these rules and
// the damage tracker measures by them, so the two cannot disagree.
struct PaintRules {
    // Cairo refuses a singular matrix for good, so such objects (scaled to 0) are not painted.
    static bool invertible(const Matrix& m);
    // Whether a child is painted at all: visible, with some alpha and a usable transform.
    static bool paints(const DisplayObject& d);
    // Whether the object's clip lets its body be painted (an unusable clip shows nothing).
    static bool clipUsable(const DisplayObject& d);
    // The alpha a child is painted with under the alpha its parent inherited.
    static double alpha(const DisplayObject& d, double inherited);
    // Filters and colour transforms paint the object through an offscreen image.
    static bool offscreen(const DisplayObject& d);
    // Whether the object's own content, painted through `device` under a further clip, leaves
    // every pixel inside that clip as it would be without it. Cairo keeps that for images on an
    // axis-aligned transform; where a clip cuts a shape or a turned image, its antialiasing
    // comes out differently, so those are painted whole.
    static bool clipSafe(const DisplayObject& d, const Matrix& device);
    // Whether the own content painted through `device` under a further clip of whole pixels
    // leaves every pixel inside it as without: what clipSafe keeps, content that paints
    // nothing, and drawings resampled pixel by pixel when turned.
    static bool clipExact(const DisplayObject& d, const Matrix& device);
    // The transform of the content and children, given the transform of the body: a clip
    // shows its window at the origin.
    static Matrix contentMatrix(const DisplayObject& d, const Matrix& body);

    // The device area of an offscreen image (the object's bounds grown by its filters) and how
    // far the filters reach into the visible area from outside it.
    struct Offscreen {
        Rectangle area;
        double reachX = 0, reachY = 0;
    };
    static Offscreen offscreenArea(const DisplayObject& d, const Matrix& device, const FilterList& filters);
};

}  // namespace platform
