#pragma once

#include "platform/events/Event.h"

#include <string>

namespace platform {

// A load or read that failed; `text` says what could not be read.
class IOErrorEvent : public Event {
public:
    static inline const std::string IO_ERROR = "ioError";

    explicit IOErrorEvent(std::string type, bool bubbles = false, bool cancelable = false, std::string text = {})
        : Event(std::move(type), bubbles, cancelable), text(std::move(text)) {}

    std::string toString() const override { return "[IOErrorEvent type=\"" + type() + "\" text=\"" + text + "\"]"; }

    std::string text;
};

}  // namespace platform
