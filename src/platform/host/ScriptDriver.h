#pragma once

#include "platform/core/EventLoop.h"
#include "platform/host/UiScript.h"

#include <cstddef>
#include <string>

namespace platform {

class SdlHost;

// Plays a UI script in real time through the host's input path, one step after the other.
// At its end (or on `quit`) the application exits through EXITING; a step that fails (also a
// touch off the stage) stops the application with status 2 and names the script's file and line.
class ScriptDriver {
public:
    ScriptDriver(SdlHost& host, UiScript script);
    ~ScriptDriver();
    ScriptDriver(const ScriptDriver&) = delete;
    ScriptDriver& operator=(const ScriptDriver&) = delete;

    // The first step runs on the loop's next turn.
    void start();

    static constexpr int FAILURE_EXIT_CODE = 2;

private:
    void after(double ms, EventLoop::Task task);
    void next();
    void run(const ScriptStep& step);
    void swipe(const ScriptStep& step, double startedAt);
    // Looks once a frame until the stage shows the step's colour at its point, or its time is up.
    void await(const ScriptStep& step, double deadline);
    // Throws std::runtime_error for a point off the stage as it is now.
    void checkOnStage(double x, double y) const;
    void finish();
    void fail(const ScriptStep& step, const std::string& reason);

    SdlHost& host_;
    UiScript script_;
    std::size_t index_ = 0;
    EventLoop::TaskId pending_ = 0;
};

}  // namespace platform
