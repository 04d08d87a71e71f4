/*
 * A 2D point whose length is its distance from the origin.
 */
#pragma once

#include <cmath>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
    double length() const { return std::hypot(x, y); }
    bool operator==(const Point&) const = default;
};

}  // namespace platform
