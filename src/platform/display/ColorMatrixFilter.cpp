#include "platform/display/ColorMatrixFilter.h"

namespace platform {

ColorMatrixFilter::ColorMatrixFilter() {
    matrix_ = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
}

ColorMatrixFilter::ColorMatrixFilter(const std::vector<double>& matrix) : ColorMatrixFilter() { setMatrix(matrix); }

void ColorMatrixFilter::setMatrix(const std::vector<double>& m) {
    // Missing entries are 0, extra ones ignored, as the runtime takes them.
    matrix_.fill(0);
    for (std::size_t i = 0; i < m.size() && i < matrix_.size(); ++i) matrix_[i] = m[i];
}

}  // namespace platform
