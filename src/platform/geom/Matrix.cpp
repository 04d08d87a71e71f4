/*
 * Implements the affine operations that take more than one line: concatenation, inversion, scale
 * and rotate built on concat, createBox, and the bounding box of a transformed rectangle.
 */
#include "platform/geom/Matrix.h"

#include <algorithm>
#include <cmath>

namespace platform {

void Matrix::concat(const Matrix& m) {
    // The result goes into a copy because every new entry reads the old a, b, c and d.
    Matrix r;
    r.a = a * m.a + b * m.c;
    r.b = a * m.b + b * m.d;
    r.c = c * m.a + d * m.c;
    r.d = c * m.b + d * m.d;
    r.tx = tx * m.a + ty * m.c + m.tx;
    r.ty = tx * m.b + ty * m.d + m.ty;
    *this = r;
}

bool Matrix::invert() {
    double det = a * d - b * c;
    // A NaN or infinite determinant is refused as well as zero.
    if (det == 0 || !std::isfinite(det)) return false;
    Matrix r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The old translation is mapped through the new linear part and negated, so the inverse takes
    // the point (tx, ty) back to the origin.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    *this = r;
    return true;
}

void Matrix::scale(double sx, double sy) { concat(Matrix{sx, 0, 0, sy, 0, 0}); }

void Matrix::rotate(double radians) {
    double cs = std::cos(radians), sn = std::sin(radians);
    concat(Matrix{cs, sn, -sn, cs, 0, 0});
}

void Matrix::createBox(double sx, double sy, double rotation, double dx, double dy) {
    double cs = std::cos(rotation), sn = std::sin(rotation);
    *this = Matrix{sx * cs, sx * sn, -sy * sn, sy * cs, dx, dy};
}

Rectangle Matrix::transformRect(const Rectangle& r) const {
    Point p[4] = {transformPoint({r.x, r.y}), transformPoint({r.right(), r.y}),
                  transformPoint({r.x, r.bottom()}), transformPoint({r.right(), r.bottom()})};
    // Starting from the first corner means min and max need no sentinel values.
    double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
    for (auto& q : p) {
        l = std::min(l, q.x), t = std::min(t, q.y), rr = std::max(rr, q.x), bb = std::max(bb, q.y);
    }
    return {l, t, rr - l, bb - t};
}

}  // namespace platform
