/*
 * Tests the EventLoop with a manual clock, where advance moves time forward and runs the work that
 * falls due in time order. setTimeout, clearTimeout and Timer get no loop argument and log times
 * read from the loop constructed in each test. The last test uses the real clock and checks that a
 * constant stream of network handlers still leaves a due timeout a turn.
 */
#include "platform/core/EventLoop.h"
#include "platform/core/Timer.h"
#include "platform/events/TimerEvent.h"

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

using Log = std::vector<std::pair<double, std::string>>;

// Trace to 100: d10 at 10, tick1 at 15, d20 at 20 (the cancelled 20 never runs), d30 and then
// tick2 at 30 (equal times keep their scheduling order), tick3 at 45, and complete right after it.
// Timer(15, 3) stops by itself after three ticks.
TEST(ManualClock, DelaysAndTimersRunInTimeOrder) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    Log log;
    auto note = [&](std::string what) { log.emplace_back(loop.now(), std::move(what)); };
    setTimeout([&] { note("d30"); }, 30);
    setTimeout([&] { note("d10"); }, 10);
    auto cancelled = setTimeout([&] { note("cancelled"); }, 20);
    setTimeout([&] { note("d20"); }, 20);
    Timer timer(15, 3);
    timer.addEventListener(TimerEvent::TIMER, [&](Event&) { note("tick" + std::to_string(timer.currentCount())); });
    timer.addEventListener(TimerEvent::TIMER_COMPLETE, [&](Event&) { note("complete"); });
    timer.start();
    clearTimeout(cancelled);

    loop.advance(100);
    EXPECT_EQ(log, (Log{{10, "d10"}, {15, "tick1"}, {20, "d20"}, {30, "d30"}, {30, "tick2"}, {45, "tick3"},
                        {45, "complete"}}));
    EXPECT_FALSE(timer.running());
    // advance leaves the clock at the full target time, even though the last work ran at 45.
    EXPECT_EQ(loop.now(), 100);
}

// Work queued while "outer" runs at 10 has a defined place. The post runs at 10, after "outer"
// returns and before d12. The nested timeout is due at 10 + 5 = 15, after d12.
TEST(ManualClock, WorkScheduledWhileAdvancingRunsInOrderWithinTheSameStep) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    Log log;
    setTimeout([&] {
        log.emplace_back(loop.now(), "outer");
        setTimeout([&] { log.emplace_back(loop.now(), "inner"); }, 5);
        loop.post([&] { log.emplace_back(loop.now(), "posted"); });
        log.emplace_back(loop.now(), "outer-end");
    }, 10);
    setTimeout([&] { log.emplace_back(loop.now(), "d12"); }, 12);
    loop.advance(20);
    EXPECT_EQ(log, (Log{{10, "outer"}, {10, "outer-end"}, {10, "posted"}, {12, "d12"}, {15, "inner"}}));
}

// With no repeat count the timer ticks every 10 until the listener stops it at the third tick, at
// 30. Nothing more happens up to 100.
TEST(ManualClock, TimerStopResetAndRestart) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    Timer timer(10);  // repeats forever
    int ticks = 0;
    timer.addEventListener(TimerEvent::TIMER, [&](Event&) {
        if (++ticks == 3) timer.stop();  // a listener's stop takes effect at once
    });
    timer.start();
    loop.advance(100);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timer.currentCount(), 3);

    // reset sets the count back to 0. After start at 100, advancing 25 reaches 110 and 120 but not
    // 130, so the timer is still running.
    timer.reset();
    EXPECT_EQ(timer.currentCount(), 0);
    timer.start();
    loop.advance(25);  // restarted at 100: ticks at 110 and 120
    EXPECT_EQ(timer.currentCount(), 2);
    EXPECT_TRUE(timer.running());
}

// One tick at 10 happens before the scope ends at 15. The timer's destruction must remove its tick
// due at 20, so ticks stays 1.
TEST(ManualClock, DestroyedTimerLeavesNothingScheduled) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    int ticks = 0;
    {
        Timer timer(10);
        timer.addEventListener(TimerEvent::TIMER, [&](Event&) { ++ticks; });
        timer.start();
        loop.advance(15);
    }
    loop.advance(100);
    EXPECT_EQ(ticks, 1);
}

}  // namespace

TEST(RealClock, EndlessNetworkWorkLeavesTimersATurnWithinAFewMilliseconds) {
    EventLoop loop;
    // Network handlers that take a millisecond each and keep coming, as a peer that never
    // stops sending does.
    int handled = 0;
    // The handler spins for 1 ms and posts itself again, so the io context always has work. busy
    // is a named std::function so that it can post itself by reference.
    std::function<void()> busy = [&] {
        ++handled;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
        asio::post(loop.io(), busy);
    };
    asio::post(loop.io(), busy);
    int handledWhenDue = -1;
    // With a delay of 0 the timeout is due at once. The loop turns until the timeout has run, and
    // the count it records shows how much network work ran first.
    loop.setTimeout([&] { handledWhenDue = handled; }, 0);
    while (handledWhenDue < 0) loop.runOnce(10);
    // A turn's slice of network work is measured in time, not only in handlers.
    EXPECT_LT(handledWhenDue, 32);
    loop.stop();
}
