#pragma once

#include "platform/display/BitmapData.h"

#include <string>

namespace platform {

// Where the camera screen's pictures come from. Everything runs on the event loop: no call
// blocks, and a source holds its device only between open() and close().
class CameraSource {
public:
    virtual ~CameraSource() = default;

    // What the source is, for messages ("pattern 2048x1536", "/dev/video0", a folder).
    virtual std::string describe() const = 0;
    // Starts the viewfinder; throws CameraUnavailable with the reason.
    virtual void open() = 0;
    virtual void close() = 0;
    // The newest viewfinder frame, at most about maxWidth by maxHeight, when there is one
    // newer than the last returned; null otherwise.
    virtual BitmapDataPtr viewfinder(int maxWidth, int maxHeight) = 0;
    // The full-size picture of a shot. Throws CameraUnavailable when this shot has no
    // picture (it is skipped; the next one may have).
    virtual BitmapDataPtr shoot() = 0;
};

}  // namespace platform
