#pragma once

#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/text/TextField.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class CameraSource;
class Stage;

// The device's camera screen, drawn by the runtime over the whole stage: a live viewfinder
// (letterboxed), a large shutter button at the bottom centre and "Abbrechen" at the top.
// Enter or Space also take the shot, Escape cancels. It ends by calling `done` once, with
// the source's full-size picture or with null for a cancel, after leaving the stage.
class CameraScreen : public Sprite {
public:
    using Done = std::function<void(BitmapDataPtr)>;
    // How long a reason why the camera cannot be used stays up before the screen closes.
    static constexpr double NOTICE_MS = 2500;

    CameraScreen(std::shared_ptr<CameraSource> source, Done done);
    ~CameraScreen() override;

    // Puts the screen on top of `stage` and opens the source.
    void show(Stage& stage);
    void shoot();
    void cancel();

    // For tests and the benchmark: the parts a person sees.
    const Bitmap& viewfinder() const { return *viewfinder_; }
    const Sprite& shutter() const { return *shutter_; }
    const Sprite& cancelButton() const { return *cancel_; }
    const TextField& notice() const { return *notice_; }
    // Takes the newest viewfinder frame from the source and shows it.
    void refresh();

private:
    void layout();
    void placeViewfinder();
    void showNotice(const std::string& line);
    // The camera cannot be used: the reason on the screen and on stderr, then a cancel.
    void fail(const std::string& line);
    void finish(BitmapDataPtr picture);

    void frameHandler(Event& e);
    void resizeHandler(Event& e);
    void keyHandler(KeyboardEvent& e);
    void shutterHandler(MouseEvent& e);
    void cancelHandler(MouseEvent& e);

    std::shared_ptr<CameraSource> source_;
    Done done_;
    Stage* stage_ = nullptr;
    std::shared_ptr<Bitmap> viewfinder_;
    std::shared_ptr<Sprite> shutter_;
    std::shared_ptr<Sprite> cancel_;
    std::shared_ptr<TextField> cancelLabel_;
    std::shared_ptr<TextField> notice_;
    // The area the viewfinder is fitted into.
    double areaX_ = 0, areaY_ = 0, areaW_ = 0, areaH_ = 0;
    bool open_ = false;
    bool finished_ = false;
    EventLoop::TaskId closeTimer_ = 0;
};

}  // namespace platform
