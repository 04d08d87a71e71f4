/*
 * Timer events: the two type names, with Event's constructors and no fields of their own.
 */
#pragma once

#include "platform/events/Event.h"

namespace platform {

class TimerEvent : public Event {
public:
    static inline const std::string TIMER = "timer";
    static inline const std::string TIMER_COMPLETE = "timerComplete";
    using Event::Event;
};

}  // namespace platform
