#include "FakeTarget.h"

#include "platform/core/EventLoop.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenLite.h"

#include <gtest/gtest.h>

#include <vector>

using platform::EventLoop;
using platform::TweenLite;

namespace {

struct EaseCase {
    const char* name;
    platform::Ease ease;
    // (ms after the start, x) for a tween of x from 0 to 100 over 1 s.
    std::vector<std::pair<double, double>> values;
};

class EaseTable : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTable, ValuesOnTheManualClock) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    FakeTarget target;
    TweenLite::to(&target, 1.0, {.props = {{"x", 100}}, .ease = GetParam().ease});
    double at = 0;
    for (auto [ms, x] : GetParam().values) {
        loop.advance(ms - at);
        at = ms;
        EXPECT_NEAR(target["x"], x, 1e-9) << "at " << ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tween, EaseTable,
    ::testing::Values(
        EaseCase{"DefaultIsQuadOut", {}, {{0, 0}, {250, 43.75}, {500, 75}, {750, 93.75}, {999, 99.9999}, {1000, 100}}},
        EaseCase{"QuadOut", platform::Quad::easeOut, {{250, 43.75}, {500, 75}, {1000, 100}}},
        // Overshoots past the end around the middle and settles back on it.
        EaseCase{"BackOut",
                 platform::Back::easeOut,
                 {{100, 40.882798}, {250, 81.74096875}, {500, 108.76975}, {750, 106.41365625}, {900, 101.431422},
                  {1000, 100}}},
        EaseCase{"NoneIsLinear", platform::None::easeNone, {{100, 10}, {250, 25}, {500, 50}, {999, 99.9}, {1000, 100}}},
        EaseCase{"LinearIsNone", platform::Linear::easeNone, {{250, 25}, {750, 75}, {1000, 100}}}),
    [](const auto& info) { return info.param.name; });

// The fade every page does when it enters: 1 s of alpha from 0 with the default ease.
TEST(Tween, AlphaFadeReadsExactValues) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    FakeTarget page;
    page.set("alpha", 0);
    TweenLite::to(&page, 1.0, {.props = {{"alpha", 1}}});
    loop.advance(500);
    EXPECT_EQ(page["alpha"], 0.75);
    loop.advance(500);
    EXPECT_EQ(page["alpha"], 1);
}

}  // namespace
