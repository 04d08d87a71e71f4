/*
 * Drives TweenLite and TweenMax on a manual EventLoop, where advance(ms) moves time forward, and
 * checks the values the tweens write to FakeTarget properties at chosen moments. The tests cover
 * delays, repeats, completion timing and exact end values, overwriting of shared properties
 * between tweens of one target, and the short-rotation plugin. They also cover the order of
 * completions within one update, the end of tweens whose target is destroyed or killed, argument
 * checks at the call, setter errors routed to the loop's error handler, and frames stopping once
 * no tween runs. The default ease is quad-out, so half the duration gives 75% of the change.
 */
#include "FakeTarget.h"

#include "platform/core/EventLoop.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenLite.h"
#include "platform/tween/TweenMax.h"
#include "platform/tween/TweenPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using platform::EventLoop;
using platform::TweenLite;
using platform::TweenMax;
using platform::TweenVars;

namespace {

class TweenTest : public ::testing::Test {
protected:
    // Members are built in order, so the loop exists before the target and outlives it.
    EventLoop loop{EventLoop::ClockKind::Manual};
    FakeTarget target;
};

// The accept button's pop-in: nothing moves during the delay, then 1 s from the values read
// at the start, not at the call.
TEST_F(TweenTest, DelayedTweenReadsStartValuesWhenItStarts) {
    target.set("scaleX", 1.3);
    target.set("alpha", 0);
    // With a delay of 3 s, the tween runs from 3000 to 4000 ms on the loop's clock.
    TweenMax::to(&target, 1.0, {.props = {{"scaleX", 1}, {"alpha", 1}}, .delay = 3});
    loop.advance(1000);
    // Alpha is changed during the delay, so the tween must start from this 0.5 and not from the 0
    // seen at the call.
    target.set("alpha", 0.5);
    loop.advance(1999);
    EXPECT_EQ(target["scaleX"], 1.3);
    EXPECT_EQ(target["alpha"], 0.5);
    // At 3500 ms, 0.5 s into the run, quad-out gives 1 - 0.5^2 = 0.75 of the change: scaleX
    // becomes 1.3 - 0.225 and alpha 0.5 + 0.375.
    loop.advance(501);
    EXPECT_NEAR(target["scaleX"], 1.3 - 0.3 * 0.75, 1e-12);
    EXPECT_NEAR(target["alpha"], 0.5 + 0.5 * 0.75, 1e-12);
    loop.advance(500);
    EXPECT_EQ(target["scaleX"], 1);
    EXPECT_EQ(target["alpha"], 1);
}

// The sun's rays: 180 to -320 over 20 s, linear, for ever; the end of a run shows -320 and
// the next begins at 180 again.
TEST_F(TweenTest, EndlessRepeatRestartsFromTheStartValues) {
    target.set("rotation", 180);
    bool completed = false;
    // repeat = -1 repeats for ever, so onComplete never becomes due.
    auto rays = TweenMax::to(&target, 20, {.props = {{"rotation", -320}}, .ease = platform::None::easeNone,
                                           .repeat = -1, .onComplete = [&] { completed = true; }});
    // The tween is linear over 500 degrees in 20 s. At 10 s it reads 180 - 250 = -70; 5 s into the
    // second run, 180 - 125 = 55; 1 ms into the third run, 180 - 500 / 20000 = 179.975. At
    // 1,000,000 ms exactly 50 runs have passed, so it reads -320.
    const std::vector<std::pair<double, double>> table = {
        {10000, -70}, {20000, -320}, {25000, 55}, {40000, -320}, {40001, 179.975}, {1000000, -320}};
    double at = 0;
    for (auto [ms, rotation] : table) {
        loop.advance(ms - at);
        at = ms;
        EXPECT_NEAR(target["rotation"], rotation, 1e-9) << "at " << ms << " ms";
    }
    EXPECT_TRUE(rays->isActive());
    EXPECT_FALSE(completed);
}

TEST_F(TweenTest, CountedRepeatCompletesOnceAfterAllRuns) {
    int completions = 0;
    // repeat = 2 means three runs of 1 s, each starting again from x = 0, with a single completion
    // after the third.
    TweenMax::to(&target, 1, {.props = {{"x", 10}}, .ease = platform::None::easeNone, .repeat = 2,
                              .onComplete = [&] { ++completions; }});
    // At 2.5 s the third run is half done, which is 5 on the linear ease.
    loop.advance(2500);
    EXPECT_DOUBLE_EQ(target["x"], 5);
    EXPECT_EQ(completions, 0);
    loop.advance(500);
    EXPECT_EQ(target["x"], 10);
    EXPECT_EQ(completions, 1);
    loop.advance(5000);
    EXPECT_EQ(target["x"], 10);
    EXPECT_EQ(completions, 1);
}

// Completion runs on the first update at or after the end, with the end value set exactly.
TEST_F(TweenTest, CompletesAtTheEndWithTheExactEndValue) {
    target.set("x", 0.1);
    std::vector<double> seen;
    // The completion must see exactly 0.3, compared bit for bit, because it runs only after the
    // end value is set.
    auto tween = TweenLite::to(&target, 0.5, {.props = {{"x", 0.3}}, .onComplete = [&] { seen.push_back(target["x"]); }});
    // One millisecond short of the 500 ms duration, the tween is neither complete nor inactive.
    loop.advance(499);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(tween->isActive());
    loop.advance(1);
    EXPECT_EQ(seen, std::vector<double>{0.3});
    EXPECT_FALSE(tween->isActive());
}

TEST_F(TweenTest, ZeroDurationSetsTheEndOnTheNextUpdate) {
    bool completed = false;
    // Nothing changes at the call; the end value and the completion wait for the next update,
    // which advance(0) runs.
    TweenLite::to(&target, 0, {.props = {{"y", -4}}, .onComplete = [&] { completed = true; }});
    EXPECT_EQ(target["y"], 0);
    loop.advance(0);
    EXPECT_EQ(target["y"], -4);
    EXPECT_TRUE(completed);
}

// Two page turns in quick succession with two icons: the second turn's tween of the icon that
// was leaving takes its x, so its hide() must not run; the other icon's hide() still does.
TEST_F(TweenTest, NewTweenTakesOverTheSamePropertiesOfTheTarget) {
    FakeTarget other;
    std::vector<std::string> log;
    // The completion of this tween must never run, because a later tween takes over its only
    // property.
    TweenLite::to(&target, 0.5, {.props = {{"x", -170}}, .onComplete = [&] { log.push_back("hide target"); }});
    TweenLite::to(&other, 0.5, {.props = {{"x", 330}}});
    loop.advance(250);
    TweenLite::to(&other, 0.5, {.props = {{"x", -170}}, .onComplete = [&] { log.push_back("hide other"); }});
    // Set directly, so the next tween of target runs from 830 to 330.
    target.set("x", 830);
    // Takes x from the first tween of target, which then has no property left and is dropped with
    // its completion; other's two tweens overwrite each other in the same way.
    auto arriving = TweenLite::to(&target, 0.5, {.props = {{"x", 330}}});
    loop.advance(500);
    EXPECT_EQ(target["x"], 330);
    EXPECT_EQ(other["x"], -170);
    // Only other's second tween completes; the first tween of target was overwritten before its
    // end.
    EXPECT_EQ(log, std::vector<std::string>{"hide other"});
    EXPECT_FALSE(arriving->isActive());
}

TEST_F(TweenTest, OverwriteTakesOnlyTheSharedPropertiesAndKillsEmptiedTweens) {
    std::vector<std::string> log;
    // With quad-out over 1 s, both x and y reach 75 at 500 ms.
    auto xy = TweenLite::to(&target, 1, {.props = {{"x", 100}, {"y", 100}}, .onComplete = [&] { log.push_back("xy"); }});
    auto delayed = TweenMax::to(&target, 1, {.props = {{"alpha", 0}}, .delay = 2, .onComplete = [&] { log.push_back("alpha"); }});
    loop.advance(500);
    EXPECT_EQ(target["x"], 75);
    // Takes x from the running tween and alpha from the one still waiting for its delay.
    auto x = TweenLite::to(&target, 1, {.props = {{"x", 0}, {"alpha", 0.5}}, .ease = platform::None::easeNone,
                                        .onComplete = [&] { log.push_back("x"); }});
    // xy keeps y, so it stays active; delayed has lost its only property, alpha, so it is killed
    // even though its delay had not run out.
    EXPECT_TRUE(xy->isActive());
    EXPECT_FALSE(delayed->isActive());
    loop.advance(500);
    EXPECT_EQ(target["y"], 100);
    // The new x tween runs linearly from the 75 it found down to 0, so halfway gives 37.5; by now
    // xy has ended with y at 100.
    EXPECT_DOUBLE_EQ(target["x"], 37.5);
    loop.advance(2000);
    EXPECT_EQ(target["x"], 0);
    EXPECT_EQ(target["alpha"], 0.5);
    // delayed never runs, so alpha only follows the new tween to 0.5, and only xy and x complete.
    EXPECT_EQ(log, (std::vector<std::string>{"xy", "x"}));
}

TEST_F(TweenTest, ShortRotationTurnsAtMostHalfACircle) {
    // Enables the plugin that handles the .shortRotation property map.
    platform::TweenPlugin::activate({platform::ShortRotationPlugin});
    struct Case {
        double from, to, end;
    };
    // Each case gives the start angle, the requested angle and the angle reached, which differs
    // from the start by at most 180 degrees. For example, 170 to -170 turns +20 to 190, and 10 to
    // 730 is two full turns, so it stays at 10; a difference of exactly 180 keeps its sign.
    const std::vector<Case> cases = {
        {180, 135, 135},  {170, -170, 190}, {-170, 170, -190}, {0, 180, 180},
        {0, -180, -180},  {10, 730, 10},    {0, 540, 180},     {90, -630, 90},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh manual loop and target, so the cases share no time and no tweens.
        EventLoop caseLoop(EventLoop::ClockKind::Manual);
        FakeTarget mouth;
        mouth.set("rotation", c.from);
        TweenLite::to(&mouth, 2, {.shortRotation = {{"rotation", c.to}}, .ease = platform::None::easeNone});
        caseLoop.advance(1000);
        // With a linear ease over 2 s, at 1 s the angle is midway between the start and the angle
        // reached.
        EXPECT_NEAR(mouth["rotation"], (c.from + c.end) / 2, 1e-9) << c.from << " to " << c.to;
        caseLoop.advance(1000);
        EXPECT_NEAR(mouth["rotation"], c.end, 1e-9) << c.from << " to " << c.to;
    }
}

TEST_F(TweenTest, ShortRotationAndPlainPropertiesOverwriteEachOther) {
    platform::TweenPlugin::activate({platform::ShortRotationPlugin});
    target.set("rotation", 170);
    auto plain = TweenLite::to(&target, 1, {.props = {{"rotation", 0}}});
    // The short-rotation tween of the same property overwrites the plain one at once, so plain is
    // inactive before any time passes; going the short way from 170 to -170 ends at 190.
    auto shortTurn = TweenLite::to(&target, 1, {.shortRotation = {{"rotation", -170}}});
    EXPECT_FALSE(plain->isActive());
    loop.advance(1000);
    EXPECT_EQ(target["rotation"], 190);
    EXPECT_FALSE(shortTurn->isActive());
}

// Every value of an update is set before the first completion runs; completions run in the
// order the tweens were made, each with the parameters it captured.
TEST_F(TweenTest, CompletionsRunAfterAllValuesOfTheUpdate) {
    FakeTarget second;
    std::vector<std::string> log;
    // Builds a completion that records both targets' x at the moment it runs; who is captured by
    // value, so each lambda keeps its own label.
    auto note = [&](const std::string& who) {
        return [&, who] { log.push_back(who + " " + std::to_string(target["x"]) + " " + std::to_string(second["x"])); };
    };
    TweenLite::to(&target, 1, {.props = {{"x", 10}}, .onComplete = note("first")});
    TweenLite::to(&second, 1, {.props = {{"x", 20}}, .onComplete = note("second")});
    // Both tweens end in the same update, and each log line shows both end values, so every value
    // was set before either completion ran.
    loop.advance(2000);
    // std::to_string writes six decimals, hence 10.000000.
    EXPECT_EQ(log, (std::vector<std::string>{"first 10.000000 20.000000", "second 10.000000 20.000000"}));
}

TEST_F(TweenTest, CompletionMayStartTheNextTweenOfTheSameTarget) {
    TweenLite::to(&target, 1, {.props = {{"x", 100}},
                               .onComplete = [&] { TweenLite::to(&target, 1, {.props = {{"x", 0}}}); }});
    // The completion starts a tween back to 0 at 1000 ms; that tween is not dropped as an
    // overwrite and runs from 100.
    loop.advance(1000);
    EXPECT_EQ(target["x"], 100);
    loop.advance(500);
    // 500 ms into the second tween, quad-out gives 100 - 75 = 25.
    EXPECT_EQ(target["x"], 25);
    loop.advance(500);
    EXPECT_EQ(target["x"], 0);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweensSilently) {
    auto doomed = std::make_unique<FakeTarget>();
    bool completed = false;
    auto tween = TweenLite::to(doomed.get(), 1, {.props = {{"x", 100}}, .onComplete = [&] { completed = true; }});
    auto waiting = TweenMax::to(doomed.get(), 1, {.props = {{"y", 100}}, .delay = 5});
    loop.advance(500);
    // Destroying the target expires its tweenLife(), so neither the running tween nor the one
    // still in its delay may touch it again or complete.
    doomed.reset();
    loop.advance(6000);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(tween->isActive());
    EXPECT_FALSE(waiting->isActive());
}

TEST_F(TweenTest, KilledTweenStopsWhereItIs) {
    bool completed = false;
    auto tween = TweenLite::to(&target, 1, {.props = {{"x", 100}}, .onComplete = [&] { completed = true; }});
    loop.advance(500);
    // kill() leaves x at its value from the last update, 75, and cancels the completion.
    tween->kill();
    loop.advance(1000);
    EXPECT_EQ(target["x"], 75);
    EXPECT_FALSE(completed);
}

TEST_F(TweenTest, SharedPointerTargetsAreAccepted) {
    auto shared = std::make_shared<FakeTarget>();
    // The shared_ptr form of to() takes the same arguments as the raw-pointer form.
    TweenMax::to(shared, 1, {.props = {{"alpha", 0}}});
    loop.advance(1000);
    EXPECT_EQ((*shared)["alpha"], 0);
}

TEST_F(TweenTest, BadCallsThrowAtTheCall) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Each call must throw std::invalid_argument and leave no tween behind. The null target is
    // cast so that the raw-pointer form of to() is chosen. repeat is refused on TweenLite, and
    // values below -1 are refused on TweenMax.
    const std::vector<Case> cases = {
        {"null target", [] { TweenLite::to(static_cast<platform::Tweenable*>(nullptr), 1, {.props = {{"x", 1}}}); }},
        {"unknown property", [&] { TweenLite::to(&target, 1, {.props = {{"width", 1}}}); }},
        {"negative duration", [&] { TweenLite::to(&target, -1, {.props = {{"x", 1}}}); }},
        {"NaN duration", [&] { TweenLite::to(&target, nan, {.props = {{"x", 1}}}); }},
        {"negative delay", [&] { TweenMax::to(&target, 1, {.props = {{"x", 1}}, .delay = -1}); }},
        {"NaN end value", [&] { TweenLite::to(&target, 1, {.props = {{"x", nan}}}); }},
        {"repeat below -1", [&] { TweenMax::to(&target, 1, {.props = {{"x", 1}}, .repeat = -2}); }},
        {"repeat on TweenLite", [&] { TweenLite::to(&target, 1, {.props = {{"x", 1}}, .repeat = -1}); }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.call(), std::invalid_argument) << c.what;
    loop.advance(2000);
    // No call left a running tween, so x is still its initial 0.
    EXPECT_EQ(target["x"], 0);
}

// A target that refuses a value later: the loop hears of it, the tween stops, others go on.
TEST_F(TweenTest, SetterErrorIsReportedAndEndsOnlyThatTween) {
    // Refuses any value above 50; with a linear ease from 0 to 100, this happens just past the
    // halfway point.
    struct Picky : FakeTarget {
        void tweenSet(const std::string& p, double v) override {
            if (v > 50) throw std::invalid_argument("too far");
            FakeTarget::tweenSet(p, v);
        }
    } picky;
    std::vector<std::string> errors;
    // Records the message of each exception the loop passes to its error handler.
    loop.setErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    });
    bool completed = false;
    auto bad = TweenLite::to(&picky, 1, {.props = {{"x", 100}}, .ease = platform::None::easeNone,
                                         .onComplete = [&] { completed = true; }});
    TweenLite::to(&target, 1, {.props = {{"x", 100}}});
    loop.advance(1000);
    // There is exactly one error: after the first refused value the tween stops, so no later
    // update calls tweenSet again.
    EXPECT_EQ(errors, std::vector<std::string>{"too far"});
    EXPECT_FALSE(bad->isActive());
    EXPECT_FALSE(completed);
    EXPECT_LE(picky["x"], 50);
    // target's tween in the same loop is unaffected and finishes at 100.
    EXPECT_EQ(target["x"], 100);
}

// The engine keeps frames ticking only while it has work, so idle tests and an idle
// application do not step through frames for nothing.
TEST_F(TweenTest, FramesStopWhenNoTweenRuns) {
    // While this 200 ms tween runs, the loop must step frames.
    TweenLite::to(&target, 0.2, {.props = {{"x", 1}}});
    loop.advance(100);
    EXPECT_GT(loop.frameCount(), 0u);
    loop.advance(200);
    // By 300 ms the tween has ended, so further time must add no frames.
    auto frames = loop.frameCount();
    loop.advance(1000);
    EXPECT_EQ(loop.frameCount(), frames);
}

// An endless tween on a loop that is destroyed goes with it; the next loop starts clean.
TEST(TweenLoops, EachLoopRunsItsOwnTweens) {
    FakeTarget rays;
    {
        EventLoop first(EventLoop::ClockKind::Manual);
        // An endless tween on a loop that goes out of scope at the closing brace.
        TweenMax::to(&rays, 1, {.props = {{"rotation", 100}}, .repeat = -1});
        first.advance(500);
    }
    // Whatever rotation the first loop left must not change while the second loop runs.
    double left = rays["rotation"];
    EventLoop second(EventLoop::ClockKind::Manual);
    FakeTarget next;
    TweenLite::to(&next, 1, {.props = {{"x", 100}}});
    second.advance(500);
    // The second loop's tween is timed from its own start, so quad-out at 500 ms gives 75.
    EXPECT_EQ(next["x"], 75);
    EXPECT_EQ(rays["rotation"], left);
}

}  // namespace
