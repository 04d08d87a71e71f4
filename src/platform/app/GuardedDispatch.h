#pragma once

#include "platform/events/EventDispatcher.h"

namespace platform {

// Dispatches an event that comes from outside the loop's tasks (input, window, signals).
// A listener's error is reported to the event loop and ends that dispatch only, so the
// events that follow still arrive. Returns false when the default action was prevented.
bool guardedDispatch(EventDispatcher& target, Event& event);

}  // namespace platform
