#pragma once

#include "platform/display/DisplayObject.h"

#include <cstdint>
#include <string>

namespace platform {

// A display object that can be the target of touches, clicks and keyboard focus.
class InteractiveObject : public DisplayObject {
public:
    bool mouseEnabled() const { return mouseEnabled_; }
    void setMouseEnabled(bool v) { mouseEnabled_ = v; }
    // Whether the object takes text input when it has the focus (text fields say yes).
    virtual bool acceptsTextInput() const { return false; }
    // Entry points of the host's input router while this object has the stage focus: typed or
    // composed text (UTF-8), and editing keys (the router dispatches KEY_DOWN/KEY_UP itself).
    virtual void textInput(const std::string& /*utf8*/) {}
    virtual void keyInput(std::uint32_t /*keyCode*/, std::uint32_t /*charCode*/) {}
    bool needsSoftKeyboard() const { return needsSoftKeyboard_; }
    void setNeedsSoftKeyboard(bool v) { needsSoftKeyboard_ = v; }
    // Asks the host to show the on-screen keyboard; true when it can.
    bool requestSoftKeyboard();

private:
    bool mouseEnabled_ = true;
    bool needsSoftKeyboard_ = false;
};

}  // namespace platform
