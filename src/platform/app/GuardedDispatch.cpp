/*
 * Wraps one dispatch in a catch-all, handing a listener's error to the current loop when there is
 * one.
 */
#include "platform/app/GuardedDispatch.h"

#include "platform/core/EventLoop.h"

#include <exception>

namespace platform {

bool guardedDispatch(EventDispatcher& target, Event& event) {
    try {
        return target.dispatchEvent(event);
    } catch (...) {
        if (auto* loop = EventLoop::currentOrNull()) loop->reportError(std::current_exception());
        // A prevent made before the throw still counts.
        return !event.isDefaultPrevented();
    }
}

}  // namespace platform
