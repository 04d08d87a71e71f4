/*
 * Plays a UI script against the host one step at a time, each step scheduled as an event-loop
 * timeout. next() takes the following step and run() checks its coordinates and performs it. A
 * zero-delay timeout then calls next() again, while waits, holds, swipes and awaits schedule their
 * own continuation. pending_ holds the outstanding timeout so the destructor can cancel it. A
 * thrown error or a timed-out await ends with FAILURE_EXIT_CODE, and running out of steps requests
 * exit code 0.
 */
#include "platform/host/ScriptDriver.h"

#include "platform/app/NativeApplication.h"
#include "platform/display/Stage.h"
#include "platform/host/ScriptError.h"
#include "platform/host/SdlHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace platform {

namespace {
// A coordinate as the script wrote it: whole numbers without a fraction.
std::string number(double v) {
    // Default stream formatting prints 120.0 as 120 and 12.5 as 12.5.
    std::ostringstream out;
    out << v;
    return out.str();
}
}  // namespace

ScriptDriver::ScriptDriver(SdlHost& host, UiScript script) : host_(host), script_(std::move(script)) {}

ScriptDriver::~ScriptDriver() {
    // The scheduled lambdas capture this, so an outstanding timeout must not fire after
    // destruction.
    if (auto* loop = EventLoop::currentOrNull(); loop && pending_) loop->clearTimeout(pending_);
}

void ScriptDriver::start() {
    index_ = 0;
    // Even the first step waits for the loop, so start returns before any input is sent.
    after(0, [this] { next(); });
}

void ScriptDriver::after(double ms, EventLoop::Task task) {
    pending_ = EventLoop::current().setTimeout(
        [this, task = std::move(task)] {
            // Cleared before the task runs, because the task usually schedules another timeout and
            // stores its new id.
            pending_ = 0;
            task();
        },
        ms);
}

void ScriptDriver::next() {
    if (index_ >= script_.steps().size()) {
        finish();
        return;
    }
    // The index advances before running, so a failing step is not retried.
    const ScriptStep& step = script_.steps()[index_++];
    try {
        run(step);
    } catch (const std::exception& e) {
        // Any exception from a step, including an off-stage coordinate, becomes a failure that
        // names the step's line.
        fail(step, e.what());
    }
}

void ScriptDriver::checkOnStage(double x, double y) const {
    // No finger can touch beyond the stage: a step there would test what no person can do.
    const Stage& s = host_.stage();
    // Right and bottom edges are excluded. On an 800x600 stage, x = 800 is outside and 799 is
    // inside.
    if (x < 0 || y < 0 || x >= s.stageWidth() || y >= s.stageHeight())
        throw std::runtime_error("(" + number(x) + ", " + number(y) + ") is outside the " +
                                 std::to_string(s.stageWidth()) + "x" + std::to_string(s.stageHeight()) + " stage");
}

void ScriptDriver::run(const ScriptStep& step) {
    const auto& n = step.numbers;
    switch (step.kind) {
        case ScriptStep::Kind::Await:
        case ScriptStep::Kind::Tap:
        case ScriptStep::Kind::Press:
        case ScriptStep::Kind::Move:
        case ScriptStep::Kind::Release:
        // An await also reads the pixel at (n[0], n[1]), so its point is checked too.
        case ScriptStep::Kind::Hold: checkOnStage(n[0], n[1]); break;
        case ScriptStep::Kind::Swipe:
            checkOnStage(n[0], n[1]);
            checkOnStage(n[2], n[3]);
            break;
        default: break;
    }
    // Steps that complete at once go on through a zero-delay timeout, so the loop gets a turn
    // before the next step.
    auto proceed = [this] { after(0, [this] { next(); }); };
    switch (step.kind) {
        case ScriptStep::Kind::Wait: after(n[0], [this] { next(); }); return;
        // The deadline is fixed once, here. Later polls compare against it rather than restarting
        // the wait.
        case ScriptStep::Kind::Await: await(step, EventLoop::current().now() + n[3]); return;
        case ScriptStep::Kind::Tap:
            host_.pointerDown(n[0], n[1]);
            host_.pointerUp(n[0], n[1]);
            break;
        case ScriptStep::Kind::Press: host_.pointerDown(n[0], n[1]); break;
        case ScriptStep::Kind::Move: host_.pointerMove(n[0], n[1]); break;
        case ScriptStep::Kind::Release: host_.pointerUp(n[0], n[1]); break;
        case ScriptStep::Kind::Swipe:
            host_.pointerDown(n[0], n[1]);
            swipe(step, EventLoop::current().now());
            return;
        case ScriptStep::Kind::Hold:
            host_.pointerDown(n[0], n[1]);
            // The step is captured by reference; it lives in script_, which the driver keeps for
            // its whole life.
            after(n[2], [this, &step] {
                host_.pointerUp(step.numbers[0], step.numbers[1]);
                next();
            });
            return;
        case ScriptStep::Kind::Type:
        case ScriptStep::Kind::Key:
            for (const auto& k : step.keys) {
                host_.keyDown(k.keyCode, k.charCode);
                if (!k.text.empty()) host_.text(k.text);
                host_.keyUp(k.keyCode, k.charCode);
            }
            break;
        case ScriptStep::Kind::Resize: host_.resize(int(n[0]), int(n[1])); break;
        case ScriptStep::Kind::Screenshot: host_.screenshot(step.path); break;
        case ScriptStep::Kind::Quit: finish(); return;
    }
    proceed();
}

void ScriptDriver::swipe(const ScriptStep& step, double startedAt) {
    const auto& n = step.numbers;
    double elapsed = EventLoop::current().now() - startedAt;
    // t is the fraction of the duration n[4] that has passed. Swiping from (0,0) to (100,200) over
    // 300 ms puts the finger at (50,100) after 150 ms. A duration of 0 jumps straight to the end.
    double t = n[4] > 0 ? std::min(1.0, elapsed / n[4]) : 1.0;
    host_.pointerMove(n[0] + (n[2] - n[0]) * t, n[1] + (n[3] - n[1]) * t);
    if (t >= 1) {
        host_.pointerUp(n[2], n[3]);
        after(0, [this] { next(); });
        return;
    }
    // One move per frame, as a finger's motion arrives.
    after(1000.0 / EventLoop::current().frameRate(), [this, &step, startedAt] { swipe(step, startedAt); });
}

void ScriptDriver::await(const ScriptStep& step, double deadline) {
    // Anti-aliased edges and filters move a colour by a few steps; a state is a different colour.
    constexpr int kTolerance = 24;
    // The expected colour is read as 0xRRGGBB. Only the three colour bytes are compared below.
    const std::uint32_t want = std::uint32_t(step.numbers[2]);
    const std::uint32_t got = host_.pixelAt(int(step.numbers[0]), int(step.numbers[1]));
    bool same = true;
    for (int shift : {16, 8, 0})
        same = same && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= kTolerance;
    if (same) {
        after(0, [this] { next(); });
        return;
    }
    if (EventLoop::current().now() >= deadline) {
        char shown[8];
        // Formats the pixel as zero-padded lowercase hex, such as 00ff00.
        std::snprintf(shown, sizeof shown, "%06x", unsigned(got));
        fail(step, "the stage still shows " + std::string(shown) + " there");
        return;
    }
    after(1000.0 / EventLoop::current().frameRate(), [this, &step, deadline] { await(step, deadline); });
}

void ScriptDriver::finish() {
    // A normal end of the script requests exit code 0 from the application.
    nativeApplication().requestExit(0);
}

void ScriptDriver::fail(const ScriptStep& step, const std::string& reason) {
    std::cerr << "tavolex: " << ScriptError(script_.name(), step.line, reason).what() << '\n';
    // The reason is printed with the script's name and the step's line in the form ScriptError
    // gives, before the application exits with FAILURE_EXIT_CODE.
    nativeApplication().exit(FAILURE_EXIT_CODE);
}

}  // namespace platform
