#pragma once

#include "platform/events/Event.h"

#include <cstdint>

namespace platform {

class KeyboardEvent : public Event {
public:
    static inline const std::string KEY_DOWN = "keyDown";
    static inline const std::string KEY_UP = "keyUp";

    // Key events can have their default action (the device's own handling) cancelled.
    explicit KeyboardEvent(std::string type, bool bubbles = true, bool cancelable = true,
                           std::uint32_t charCode = 0, std::uint32_t keyCode = 0)
        : Event(std::move(type), bubbles, cancelable), charCode(charCode), keyCode(keyCode) {}

    std::uint32_t charCode;
    std::uint32_t keyCode;
    bool shiftKey = false, ctrlKey = false, altKey = false;
};

}  // namespace platform
