/*
 * Tests WorkerThread. Each job runs on another thread and returns an EventLoop::Task, which then
 * runs on the loop's thread once the loop is pumped. settle drives the manual loop until its
 * predicate holds.
 */
#include "support/Settle.h"
#include "platform/core/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::EventLoop;
using platform::WorkerThread;

// offLoop is atomic because the worker thread increments it. finished is only touched by the
// returned tasks on the loop thread, so a plain vector is enough.
TEST(WorkerThreadTest, JobsRunOffTheLoopInOrderAndFinishOnTheLoop) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    WorkerThread worker;
    const auto loopThread = std::this_thread::get_id();
    std::vector<int> finished;
    std::atomic<int> offLoop{0};
    for (int i = 0; i < 3; ++i)
        worker.run([&, i]() -> EventLoop::Task {
            if (std::this_thread::get_id() != loopThread) ++offLoop;
            return [&, i] {
                EXPECT_EQ(std::this_thread::get_id(), loopThread);
                finished.push_back(i);
            };
        });
    // Results reach the loop only when it is run, so nothing has finished yet.
    EXPECT_TRUE(finished.empty());
    ASSERT_TRUE(settle(loop, [&] { return finished.size() == 3; }));
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(offLoop, 3);
}

// A job that throws reaches the loop's error handler, and the worker goes on to the next job. The
// third job's result belongs to a worker destroyed before the loop runs again, and it must never
// be run.
TEST(WorkerThreadTest, ErrorsReachTheLoopAndResultsOfADestroyedWorkerAreDropped) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    std::vector<std::string> errors;
    loop.setErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    });
    bool ran = false;
    {
        WorkerThread worker;
        worker.run([]() -> EventLoop::Task { throw std::runtime_error("unreadable"); });
        worker.run([&]() -> EventLoop::Task { return [&] { ran = true; }; });
        ASSERT_TRUE(settle(loop, [&] { return ran; }));
        EXPECT_EQ(errors, std::vector<std::string>{"unreadable"});
        ran = false;
        worker.run([&]() -> EventLoop::Task { return [&] { ran = true; }; });
        // Destroyed before the loop takes the result in.
    }
    // The predicate is never true, so settle runs up to its limit and its result is ignored. This
    // gives a dropped result every chance to appear.
    settle(loop, [] { return false; }, 50);
    EXPECT_FALSE(ran);
}

}  // namespace
