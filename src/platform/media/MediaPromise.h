#pragma once

#include "platform/display/BitmapData.h"

#include <memory>
#include <string>

namespace platform {

// The picture a camera screen took, handed to a Loader (loadFilePromise) to become its
// content. It holds the full-size frame, never the viewfinder's.
class MediaPromise {
public:
    MediaPromise(BitmapDataPtr picture, std::string mediaType)
        : picture_(std::move(picture)), mediaType_(std::move(mediaType)) {}

    const BitmapDataPtr& picture() const { return picture_; }
    const std::string& mediaType() const { return mediaType_; }

private:
    BitmapDataPtr picture_;
    std::string mediaType_;
};

using MediaPromisePtr = std::shared_ptr<MediaPromise>;

}  // namespace platform
