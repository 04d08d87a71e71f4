#include "platform/camera/sources/PatternCamera.h"

#include "platform/camera/sources/FrameScaler.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform {

PatternCamera::PatternCamera(int width, int height) : width_(width), height_(height) {
    if (width < 2 || height < 2 || width > 16384 || height > 16384 || double(width) * height > 16777216.0)
        throw std::invalid_argument("a pattern is from 2x2 to 16384x16384 pixels and at most 16777216 pixels");
}

std::string PatternCamera::describe() const {
    return "pattern " + std::to_string(width_) + "x" + std::to_string(height_);
}

const BitmapDataPtr& PatternCamera::picture() {
    if (picture_) return picture_;
    auto bmd = std::make_shared<BitmapData>(width_, height_, false, 0xFF000000);
    double hw = width_ / 2.0, hh = height_ / 2.0;
    bmd->fillRect({0, 0, hw, hh}, 0xFF000000 | TOP_LEFT);
    bmd->fillRect({hw, 0, width_ - hw, hh}, 0xFF000000 | TOP_RIGHT);
    bmd->fillRect({0, hh, hw, height_ - hh}, 0xFF000000 | BOTTOM_LEFT);
    bmd->fillRect({hw, hh, width_ - hw, height_ - hh}, 0xFF000000 | BOTTOM_RIGHT);
    // A white "F" near the top-left corner: it reads wrongly under any turn or mirror, and
    // leaves the middle of every quarter in its plain colour.
    double u = std::min(width_, height_) / 40.0, x = width_ * 0.06, y = height_ * 0.06;
    bmd->fillRect({x, y, u * 1.5, u * 8}, 0xFFFFFFFF);
    bmd->fillRect({x, y, u * 6, u * 1.5}, 0xFFFFFFFF);
    bmd->fillRect({x, y + u * 3.5, u * 4, u * 1.5}, 0xFFFFFFFF);
    picture_ = std::move(bmd);
    return picture_;
}

BitmapDataPtr PatternCamera::viewfinder(int maxWidth, int maxHeight) {
    // A still picture: one frame per opening, made again only for another screen size.
    int factor = FrameScaler::factorFor(width_, height_, maxWidth, maxHeight);
    if (shown_ && preview_ && preview_->width() == std::max(1, width_ / factor)) return nullptr;
    preview_ = FrameScaler::reduce(*picture(), factor);
    shown_ = true;
    return preview_;
}

BitmapDataPtr PatternCamera::shoot() { return picture(); }

}  // namespace platform
