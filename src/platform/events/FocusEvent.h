#pragma once

#include "platform/events/Event.h"

namespace platform {

class InteractiveObject;

class FocusEvent : public Event {
public:
    static inline const std::string FOCUS_IN = "focusIn";
    static inline const std::string FOCUS_OUT = "focusOut";
    explicit FocusEvent(std::string type, bool bubbles = true, bool cancelable = false,
                        InteractiveObject* related = nullptr)
        : Event(std::move(type), bubbles, cancelable), relatedObject(related) {}
    InteractiveObject* relatedObject;
};

}  // namespace platform
