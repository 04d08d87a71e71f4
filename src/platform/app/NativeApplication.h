#pragma once

#include "platform/app/SystemIdleMode.h"
#include "platform/events/EventDispatcher.h"

#include <functional>
#include <string>

namespace platform {

// The one application object: it hears EXITING, ACTIVATE, DEACTIVATE and every KEY_DOWN,
// and ends the process through the host that runs it.
class NativeApplication : public EventDispatcher {
public:
    static NativeApplication& nativeApplication();

    // Whether closing the window ends the application.
    bool autoExit() const { return autoExit_; }
    void setAutoExit(bool v) { autoExit_ = v; }

    const std::string& systemIdleMode() const { return idleMode_; }
    // Throws std::invalid_argument for a mode that is not one of SystemIdleMode's.
    void setSystemIdleMode(const std::string& mode);

    // Ends the application at once with `code`; no EXITING is sent.
    void exit(int code = 0);
    // The normal way out: sends EXITING and exits with `code` unless a listener prevented it
    // (only possible when `cancelable`). Returns whether the application is exiting.
    bool requestExit(int code = 0, bool cancelable = true);

    // Sends ACTIVATE or DEACTIVATE when the state changes.
    void setActive(bool active);
    bool active() const { return active_; }

    // The host's side: how to end the process and how to keep the display awake. Without
    // an exit handler, exit() stops the current event loop.
    void setExitHandler(std::function<void(int)> h) { exitHandler_ = std::move(h); }
    void setIdleModeHandler(std::function<void(const std::string&)> h) { idleHandler_ = std::move(h); }

private:
    NativeApplication() = default;

    bool autoExit_ = true;
    bool active_ = false;
    std::string idleMode_ = SystemIdleMode::NORMAL;
    std::function<void(int)> exitHandler_;
    std::function<void(const std::string&)> idleHandler_;
};

inline NativeApplication& nativeApplication() { return NativeApplication::nativeApplication(); }

}  // namespace platform
