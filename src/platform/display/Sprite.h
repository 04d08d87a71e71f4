/*
 * Pairs a display container with one Graphics, and every edit to that Graphics invalidates the
 * sprite's content. Content bounds, paint bounds, painting and hit testing of the sprite's own
 * drawing all go to that Graphics, in the sprite's local coordinates.
 */
#pragma once

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

namespace platform {

// A container with its own vector drawing underneath its children.
class Sprite : public DisplayObjectContainer {
public:
    Sprite() : graphics_([this] { invalidateContent(); }) {}
    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }

    Rectangle contentBounds() const override { return graphics_.bounds(); }
    Rectangle paintBounds() const override { return graphics_.paintBounds(); }
    void paintContent(cairo_t* cr, double alpha) const override { graphics_.paint(cr, alpha); }
    bool hitContent(double lx, double ly) const override { return graphics_.hitTest(lx, ly); }

private:
    Graphics graphics_;
};

}  // namespace platform
