#pragma once

#include <stdexcept>

namespace platform {

// A camera source cannot give what was asked (device busy or gone, a picture that cannot be
// read); what() is one line for the person at the camera screen.
class CameraUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
