#pragma once

#include "platform/display/CapsStyle.h"
#include "platform/display/JointStyle.h"
#include "platform/display/LineScaleMode.h"
#include "platform/geom/Rectangle.h"

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace platform {

// Vector drawing commands of a Shape or Sprite, replayed by the renderer.
class Graphics {
public:
    explicit Graphics(std::function<void()> onChange = {}) : onChange_(std::move(onChange)) {}

    void clear();
    void beginFill(std::uint32_t color, double alpha = 1.0);
    void endFill();
    // NaN thickness (the default) ends the line style.
    void lineStyle(double thickness = std::numeric_limits<double>::quiet_NaN(), std::uint32_t color = 0,
                   double alpha = 1.0, bool pixelHinting = false, const std::string& scaleMode = LineScaleMode::NORMAL,
                   const std::string& caps = CapsStyle::ROUND, const std::string& joints = JointStyle::ROUND,
                   double miterLimit = 3);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void drawRect(double x, double y, double w, double h);
    void drawRoundRect(double x, double y, double w, double h, double ellipseWidth, double ellipseHeight = -1);
    void drawCircle(double x, double y, double r);
    void drawEllipse(double x, double y, double w, double h);

    bool empty() const { return ops_.empty(); }
    // The drawn area including half the stroke widths.
    Rectangle bounds() const;
    // Every pixel painting may touch: strokes with their joins and caps (a hairline, one device
    // pixel wide at any scale, counts as its path).
    Rectangle paintBounds() const;
    void paint(cairo_t* cr, double alpha) const;
    bool hitTest(double x, double y) const;

private:
    enum class Op { Fill, EndFill, Line, Move, LineTo, Rect, RoundRect, Ellipse };
    struct Cmd {
        Cmd(Op o, std::initializer_list<double> vals = {}) : op(o) {
            int i = 0;
            for (double x : vals) v[i++] = x;
        }
        Op op;
        double v[6] = {};
        std::uint32_t color = 0;
        bool flag = false;
        std::string caps, joints;
    };
    // Replays the commands; `fill` and `stroke` receive each finished path.
    void replay(cairo_t* cr, const std::function<void(cairo_t*, const Cmd&)>& fill,
                const std::function<void(cairo_t*, const Cmd&)>& stroke) const;
    void add(Cmd c);
    // The drawn area: with `painted`, strokes with their joins and caps; otherwise with half
    // their widths.
    Rectangle extents(bool painted) const;

    std::vector<Cmd> ops_;
    std::function<void()> onChange_;
};

}  // namespace platform
