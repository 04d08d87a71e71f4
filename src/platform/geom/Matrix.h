#pragma once

#include "platform/geom/Point.h"
#include "platform/geom/Rectangle.h"

namespace platform {

// A 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point transformPoint(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Point deltaTransformPoint(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // This transform followed by `m` (the runtime's concat).
    void concat(const Matrix& m);
    Matrix concatenated(const Matrix& m) const {
        Matrix r = *this;
        r.concat(m);
        return r;
    }
    // Returns false (and leaves the matrix unchanged) when it cannot be inverted.
    bool invert();
    Matrix inverted() const {
        Matrix r = *this;
        r.invert();
        return r;
    }
    void identity() { *this = Matrix{}; }
    void translate(double dx, double dy) { tx += dx, ty += dy; }
    void scale(double sx, double sy);
    void rotate(double radians);
    // Scale, rotation (radians) and translation in one, as createBox does.
    void createBox(double sx, double sy, double rotation = 0, double dx = 0, double dy = 0);
    // The bounding box of `r` after this transform.
    Rectangle transformRect(const Rectangle& r) const;
    bool operator==(const Matrix&) const = default;
};

}  // namespace platform
