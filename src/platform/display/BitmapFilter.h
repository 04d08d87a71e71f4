#pragma once

#include "platform/geom/Rectangle.h"

#include <memory>

namespace platform {

// A filter applied to an object's rendered image.
class BitmapFilter {
public:
    virtual ~BitmapFilter() = default;
    virtual std::shared_ptr<BitmapFilter> clone() const = 0;
    // How far the filter's output reaches beyond the unfiltered image, in pixels.
    virtual Rectangle padding() const { return {}; }
};

}  // namespace platform
