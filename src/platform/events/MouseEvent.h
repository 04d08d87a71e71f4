/*
 * Mouse events carry the pointer position in stage and local coordinates, whether a button is
 * held, and a related object; they bubble by default.
 */
#pragma once

#include "platform/events/Event.h"

namespace platform {

class InteractiveObject;

class MouseEvent : public Event {
public:
    static inline const std::string CLICK = "click";
    static inline const std::string MOUSE_DOWN = "mouseDown";
    static inline const std::string MOUSE_UP = "mouseUp";
    static inline const std::string MOUSE_MOVE = "mouseMove";
    static inline const std::string MOUSE_OVER = "mouseOver";
    static inline const std::string MOUSE_OUT = "mouseOut";

    explicit MouseEvent(std::string type, bool bubbles = true, bool cancelable = false, double stageX = 0,
                        double stageY = 0, double localX = 0, double localY = 0)
        : Event(std::move(type), bubbles, cancelable), stageX(stageX), stageY(stageY), localX(localX), localY(localY) {}

    // Stored as passed; nothing here converts between stage and local coordinates.
    double stageX, stageY, localX, localY;
    bool buttonDown = false;
    InteractiveObject* relatedObject = nullptr;
};

}  // namespace platform
