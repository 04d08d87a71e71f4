/*
 * Holds the single application object; it checks idle modes before the host hears them, and turns
 * exit requests and activation changes into guarded events.
 */
#include "platform/app/NativeApplication.h"

#include "platform/app/GuardedDispatch.h"
#include "platform/core/EventLoop.h"

#include <stdexcept>

namespace platform {

NativeApplication& NativeApplication::nativeApplication() {
    static NativeApplication app;
    return app;
}

void NativeApplication::setSystemIdleMode(const std::string& mode) {
    // Any other string is refused before the stored mode changes.
    if (mode != SystemIdleMode::NORMAL && mode != SystemIdleMode::KEEP_AWAKE)
        throw std::invalid_argument("unknown system idle mode: " + mode);
    idleMode_ = mode;
    if (idleHandler_) idleHandler_(mode);
}

void NativeApplication::exit(int code) {
    if (exitHandler_) {
        exitHandler_(code);
    } else if (auto* loop = EventLoop::currentOrNull()) {
        loop->stop();
    }
}

bool NativeApplication::requestExit(int code, bool cancelable) {
    Event e(Event::EXITING, false, cancelable);
    // False means a listener prevented EXITING, so exit is skipped.
    if (!guardedDispatch(*this, e)) return false;
    exit(code);
    return true;
}

void NativeApplication::setActive(bool active) {
    // A repeated state sends nothing.
    if (active == active_) return;
    active_ = active;
    Event e(active ? Event::ACTIVATE : Event::DEACTIVATE);
    guardedDispatch(*this, e);
}

}  // namespace platform
