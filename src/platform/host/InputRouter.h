#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Event;
class InteractiveObject;
class Stage;

// Turns host-independent input into stage events, the way a touch device does. The one
// pointer is the primary touch point: it sends TouchEvents and the matching MouseEvents,
// and rollovers happen only while it is down. Keys go to the focused object (or the stage)
// and to the application object; text goes to the focused object if it takes text.
class InputRouter {
public:
    explicit InputRouter(Stage& stage);

    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    bool pointerIsDown() const { return pressed_; }

    // Returns false when a listener prevented the key's default action.
    bool keyDown(std::uint32_t keyCode, std::uint32_t charCode);
    void keyUp(std::uint32_t keyCode, std::uint32_t charCode);
    void text(const std::string& utf8);

    // The device's own reaction to a device key (Back, Search, Home, Menu) nobody prevented.
    void setDeviceKeyAction(std::function<void(std::uint32_t keyCode)> action) {
        deviceKeyAction_ = std::move(action);
    }

    // The touch point id the pointer uses while it is down.
    static constexpr int PRIMARY_TOUCH_POINT = 0;

private:
    // An object that may be destroyed by a listener between two events.
    struct Tracked {
        InteractiveObject* object = nullptr;
        std::weak_ptr<void> life;
        InteractiveObject* get() const { return life.expired() ? nullptr : object; }
    };
    static Tracked track(InteractiveObject* o);

    void touch(const std::string& type, InteractiveObject* target, double x, double y);
    void mouse(const std::string& type, InteractiveObject* target, double x, double y,
               InteractiveObject* related = nullptr);
    // Sends the out/over pair when the object under the pressed pointer changes.
    InteractiveObject* retarget(double x, double y);
    void updateFocus(InteractiveObject* tapped);
    InteractiveObject* focusTarget() const;

    Stage& stage_;
    bool pressed_ = false;
    Tracked downTarget_;
    Tracked overTarget_;
    std::function<void(std::uint32_t)> deviceKeyAction_;
};

}  // namespace platform
