#pragma once

#include "platform/display/BitmapFilter.h"

#include <array>
#include <vector>

namespace platform {

// A 4x5 matrix over (red, green, blue, alpha, 1) of non-premultiplied colour, offsets in 0..255.
class ColorMatrixFilter : public BitmapFilter {
public:
    ColorMatrixFilter();
    explicit ColorMatrixFilter(const std::vector<double>& matrix);
    std::shared_ptr<BitmapFilter> clone() const override { return std::make_shared<ColorMatrixFilter>(*this); }
    const std::array<double, 20>& matrix() const { return matrix_; }
    void setMatrix(const std::vector<double>& m);

private:
    std::array<double, 20> matrix_{};
};

}  // namespace platform
