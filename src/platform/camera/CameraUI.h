#pragma once

#include "platform/display/BitmapData.h"
#include "platform/events/EventDispatcher.h"

#include <memory>
#include <string>

namespace platform {

class CameraScreen;
class CameraSource;
class Stage;

// The device camera as an application sees it: launch() shows the camera screen over the
// stage; a shot arrives later as MediaEvent::COMPLETE with the picture's promise, a
// cancelled screen as MediaEvent::CANCEL.
class CameraUI : public EventDispatcher {
public:
    CameraUI() = default;
    ~CameraUI() override;

    // Called by the host: the stage the screen shows on and where pictures come from
    // (null: this device has no camera).
    static void install(Stage* stage, std::shared_ptr<CameraSource> source);
    static bool isSupported();

    // Shows the camera screen; does nothing without a camera or while a screen shows.
    void launch(const std::string& mediaType);
    bool showing() const { return screen_ != nullptr; }

private:
    void finished(const std::string& mediaType, const BitmapDataPtr& picture);

    std::shared_ptr<CameraScreen> screen_;
};

}  // namespace platform
