#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/events/EventDispatcher.h"

#include <string>

namespace platform {

class Loader;

// The loading side of a Loader: its events (Event::COMPLETE once the content is in place,
// IOErrorEvent::IO_ERROR when the bytes are no picture) and what was loaded.
class LoaderInfo : public EventDispatcher {
public:
    explicit LoaderInfo(Loader& loader) : loader_(loader) {}

    Loader& loader() const { return loader_; }
    // The loader's content: the Bitmap of the picture, null before one was loaded.
    const std::shared_ptr<DisplayObject>& content() const;
    // "image/jpeg" or "image/png" once loaded; empty before and after a failure.
    const std::string& contentType() const { return contentType_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    friend class Loader;

    Loader& loader_;
    std::string contentType_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace platform
