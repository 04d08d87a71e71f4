/*
 * Touch events name the touch point by id, say whether it is the primary one, and carry its stage
 * and local position; like mouse events, they bubble by default.
 */
#pragma once

#include "platform/events/Event.h"

namespace platform {

class TouchEvent : public Event {
public:
    static inline const std::string TOUCH_BEGIN = "touchBegin";
    static inline const std::string TOUCH_MOVE = "touchMove";
    static inline const std::string TOUCH_END = "touchEnd";

    explicit TouchEvent(std::string type, bool bubbles = true, bool cancelable = false, int touchPointID = 0,
                        bool isPrimaryTouchPoint = true, double stageX = 0, double stageY = 0, double localX = 0,
                        double localY = 0)
        : Event(std::move(type), bubbles, cancelable),
          touchPointID(touchPointID),
          isPrimaryTouchPoint(isPrimaryTouchPoint),
          stageX(stageX),
          stageY(stageY),
          localX(localX),
          localY(localY) {}

    // Values are stored as given; the constructor neither checks nor converts them.
    int touchPointID;
    bool isPrimaryTouchPoint;
    double stageX, stageY, localX, localY;
};

}  // namespace platform
