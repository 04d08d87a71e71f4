#pragma once

#include "platform/core/EventLoop.h"

#include <chrono>
#include <functional>
#include <thread>

// Lets a manual-clock loop take in what worker threads post, without moving its clock, until
// `done` holds; gives up after `realMs` of real time. Returns done().
inline bool settle(platform::EventLoop& loop, const std::function<bool()>& done, double realMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(realMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        loop.advance(0);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
