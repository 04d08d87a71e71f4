#pragma once

#include "platform/core/EventLoop.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/StageAlign.h"
#include "platform/display/StageOrientation.h"
#include "platform/display/StageScaleMode.h"

#include <cstdint>
#include <functional>

namespace platform {

// The root of the display tree. It owns the frame tick: every frame it sends ENTER_FRAME
// to all listeners, then asks its host to paint.
class Stage : public DisplayObjectContainer {
public:
    Stage(int width, int height, double frameRate = 51);
    ~Stage() override;

    int stageWidth() const { return width_; }
    int stageHeight() const { return height_; }
    // The host's resize: sends Event.RESIZE when the size changed.
    void setStageSize(int width, int height);

    const std::string& align() const { return align_; }
    void setAlign(const std::string& a) { align_ = a; }
    const std::string& scaleMode() const { return scaleMode_; }
    // Changing the scale mode lays the stage out anew: a RESIZE follows on a later turn.
    void setScaleMode(const std::string& m);
    double frameRate() const { return frameRate_; }
    void setFrameRate(double fps);
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t rgb) {
        color_ = rgb;
        invalidateContent();
    }
    const std::string& orientation() const { return orientation_; }
    void setOrientation(const std::string& o) { orientation_ = o; }

    // Keyboard focus; moving it sends FOCUS_OUT to the old and FOCUS_IN to the new object.
    InteractiveObject* focus() const;
    void setFocus(InteractiveObject* f);

    // Runs after ENTER_FRAME each frame (the host paints there).
    void setFrameCallback(std::function<void()> cb) { frameCallback_ = std::move(cb); }
    // Asks the host for the on-screen keyboard.
    void setSoftKeyboardRequest(std::function<bool(InteractiveObject*)> cb) { softKeyboard_ = std::move(cb); }
    bool requestSoftKeyboard(InteractiveObject* o) { return softKeyboard_ ? softKeyboard_(o) : false; }

    // The topmost object under a stage point that takes input, honouring mouseEnabled,
    // mouseChildren, visibility and clipping; the stage itself when nothing else is hit.
    InteractiveObject* hitTarget(double stageX, double stageY);

private:
    void frame();

    int width_, height_;
    double frameRate_;
    std::string align_ = StageAlign::CENTER;
    std::string scaleMode_ = StageScaleMode::SHOW_ALL;
    std::string orientation_ = StageOrientation::DEFAULT;
    std::uint32_t color_ = 0xFFFFFF;
    InteractiveObject* focus_ = nullptr;
    std::weak_ptr<void> focusLife_;
    EventLoop::TaskId frameHandler_ = 0;
    std::function<void()> frameCallback_;
    std::function<bool(InteractiveObject*)> softKeyboard_;
};

}  // namespace platform
