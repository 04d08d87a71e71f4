#pragma once

#include "platform/display/DisplayObject.h"

namespace platform {

// A display object that can be the target of touches, clicks and keyboard focus.
class InteractiveObject : public DisplayObject {
public:
    bool mouseEnabled() const { return mouseEnabled_; }
    void setMouseEnabled(bool v) { mouseEnabled_ = v; }
    bool doubleClickEnabled() const { return doubleClickEnabled_; }
    void setDoubleClickEnabled(bool v) { doubleClickEnabled_ = v; }
    // Whether the object takes text input when it has the focus (text fields say yes).
    virtual bool acceptsTextInput() const { return false; }
    bool needsSoftKeyboard() const { return needsSoftKeyboard_; }
    void setNeedsSoftKeyboard(bool v) { needsSoftKeyboard_ = v; }
    // Asks the host to show the on-screen keyboard; true when it can.
    bool requestSoftKeyboard();

private:
    bool mouseEnabled_ = true;
    bool doubleClickEnabled_ = false;
    bool needsSoftKeyboard_ = false;
};

}  // namespace platform
