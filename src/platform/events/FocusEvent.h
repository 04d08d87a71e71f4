#pragma once

#include "platform/events/Event.h"

namespace platform {

class InteractiveObject;

class FocusEvent : public Event {
public:
    static inline const std::string FOCUS_IN = "focusIn";
    static inline const std::string FOCUS_OUT = "focusOut";
    // Sent, cancelable, to the focused object before a tap on `relatedObject` moves the focus
    // (to that object if it takes text, else to none); preventing it keeps the focus where it is.
    static inline const std::string MOUSE_FOCUS_CHANGE = "mouseFocusChange";
    explicit FocusEvent(std::string type, bool bubbles = true, bool cancelable = false,
                        InteractiveObject* related = nullptr)
        : Event(std::move(type), bubbles, cancelable), relatedObject(related) {}
    InteractiveObject* relatedObject;
};

}  // namespace platform
