/*
 * Keeps the host's stage and camera source in one static slot, and lets each CameraUI show at most
 * one CameraScreen. The screen's done callback goes through finished(), which sends COMPLETE with
 * a MediaPromise or CANCEL on a later turn.
 */
#include "platform/camera/CameraUI.h"

#include "platform/camera/CameraScreen.h"
#include "platform/camera/sources/CameraSource.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/media/MediaEvent.h"

namespace platform {

namespace {

struct Installed {
    Stage* stage = nullptr;
    std::shared_ptr<CameraSource> source;
};

Installed& installed() {
    static Installed camera;
    return camera;
}

}  // namespace

CameraUI::~CameraUI() {
    // A showing screen is cancelled, so it leaves the stage and closes the source.
    if (screen_) screen_->cancel();
}

void CameraUI::install(Stage* stage, std::shared_ptr<CameraSource> source) {
    // Replaces any earlier pair; a screen already made keeps its own source.
    installed() = {stage, std::move(source)};
}

bool CameraUI::isSupported() { return installed().stage && installed().source; }

void CameraUI::launch(const std::string& mediaType) {
    if (!isSupported() || screen_) return;
    std::weak_ptr<void> alive = lifeToken();
    // The token keeps a CameraUI that is already gone from getting the call.
    screen_ = make<CameraScreen>(installed().source, [this, alive, mediaType](BitmapDataPtr picture) {
        if (!alive.expired()) finished(mediaType, picture);
    });
    screen_->show(*installed().stage);
}

void CameraUI::finished(const std::string& mediaType, const BitmapDataPtr& picture) {
    // The screen is let go of on a later turn: it is still inside its own listener now.
    std::weak_ptr<void> alive = lifeToken();
    EventLoop::current().post([this, alive, mediaType, picture] {
        if (alive.expired()) return;
        // Cleared before the event, so a listener may launch again at once.
        screen_.reset();
        if (picture) {
            MediaEvent complete(MediaEvent::COMPLETE, std::make_shared<MediaPromise>(picture, mediaType));
            dispatchEvent(complete);
        } else {
            Event cancelled(MediaEvent::CANCEL);
            dispatchEvent(cancelled);
        }
    });
}

}  // namespace platform
