/*
 * Tests the scenery behind the menu pages. Each test builds a Stage holding an OrientationManager
 * shell, which holds a Background. Time moves only through a manually clocked EventLoop. The tests
 * check which decorations each state shows, that decorations keep the places the first stage size
 * gave them, that sky, ground and stones follow later sizes, how clouds arrive, wrap and keep
 * their speed, and how the sun turns. build must run before decoration() or any use of scenery,
 * because both dereference it.
 */
#include "Decorations.h"
#include "animated/CloudyCloud.h"
#include "assets/Background.h"
#include "assets/BrasqSteine.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "utils/mobile/OrientationManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

class TavolexBackgroundTest : public ::testing::Test {
public:
    // The scenery made and put on a stage at once, as the shell does (there 500 ms apart).
    void build(int width, int height, double frameRate = 51) {
        // The frame rate sets one frame's length: at the default 51 a frame lasts 1000/51 ms,
        // about 19.6 ms, which is the step the cloud wrap test advances by.
        stage = make<Stage>(width, height, frameRate);
        shell = make<OrientationManager>(*stage);
        stage->addChild(shell);
        scenery = make<Background>();
        shell->addChild(scenery);
    }

    template <class T>
    DisplayObject& decoration() {
        // childOfType's result is dereferenced unchecked, so the scenery must hold a child of type
        // T.
        return *childOfType<T>(*scenery);
    }

    // A manual clock moves only on loop.advance, so every timing expectation counts exact
    // milliseconds. Declared first, the loop is destroyed after the display objects.
    EventLoop loop{EventLoop::ClockKind::Manual};
    std::shared_ptr<Stage> stage;
    std::shared_ptr<OrientationManager> shell;
    std::shared_ptr<Background> scenery;
};

// Degrees in [0, 360).
double turned(double degrees) { return std::fmod(std::fmod(degrees, 360) + 360, 360); }

TEST_F(TavolexBackgroundTest, EachStateShowsItsDecorationsAtOnce) {
    struct Case {
        unsigned state;
        const char* shown;
    };
    // States are set in turn and then back to MAINMENU, so showing a state must also hide what the
    // previous one showed. 7 matches no listed state and is expected to show nothing.
    const Case cases[] = {
        {TavolexBackground::MAINMENU, "sun pen"},
        {TavolexBackground::TWITTER, "bird outhouse feedHeadline"},
        {TavolexBackground::SETTINGS, "pen"},
        {TavolexBackground::SONGVOTE, "songs songHeadline"},
        {TavolexBackground::SOUNDBOARD, "sounds soundHeadline"},
        {7, ""},
        {TavolexBackground::MAINMENU, "sun pen"},
    };
    build(320, 480);
    EXPECT_EQ(visibleDecorations(*scenery), "sun pen") << "the menu's state when it first arrives";
    for (const Case& c : cases) {
        scenery->setState(c.state);
        EXPECT_EQ(visibleDecorations(*scenery), c.shown) << c.state;
    }
    // The stones must still be visible after every switch above.
    EXPECT_TRUE(decoration<BrasqSteine>().visible());
}

TEST_F(TavolexBackgroundTest, DecorationsKeepThePlacesOfTheFirstStageSize) {
    build(320, 480);
    const double W = 320, H = 480;
    auto& pen = decoration<TavolexStift>();
    auto& outhouse = decoration<TwitterScheissHaus>();
    auto& bird = decoration<TwitterAccessory>();
    auto& songs = decoration<SongVote>();
    auto& sounds = decoration<SoundboardGFX>();
    struct Case {
        unsigned state;
        DisplayObject* item;
        double x, y;
    };
    // Places are computed from the first size, 320 by 480, and each item's own size. For example,
    // the outhouse's x is 320 minus its width plus 70, and the bird's x is the outhouse's x minus
    // the bird's width plus 10.
    const Case cases[] = {
        {TavolexBackground::MAINMENU, &decoration<Sun>(), 0, 0},
        {TavolexBackground::MAINMENU, &pen, W - 0.7 * pen.width(), H - pen.height() - 10},
        {TavolexBackground::SETTINGS, &pen, W - 0.7 * pen.width(), H - pen.height() - 10},
        {TavolexBackground::TWITTER, &outhouse, W - outhouse.width() + 70, H - outhouse.height() - 10},
        {TavolexBackground::TWITTER, &bird, W - outhouse.width() + 70 - bird.width() + 10, H - bird.height() - 40},
        {TavolexBackground::TWITTER, &decoration<TwitterHeadline>(), 30, 20},
        {TavolexBackground::SONGVOTE, &songs, W - songs.width() + 100, H - songs.height() + 30},
        {TavolexBackground::SONGVOTE, &decoration<SongVotingHeadline>(), 30, 30},
        {TavolexBackground::SOUNDBOARD, &sounds, W - 0.5 * sounds.width() - 100, H - sounds.height() - 10},
        {TavolexBackground::SOUNDBOARD, &decoration<SoundboardHeadline>(), 0, 0},
    };
    // The second pass rotates the stage to 480 by 320 but keeps the same expected values, so a
    // resize must not move any decoration.
    for (bool rotated : {false, true}) {
        if (rotated) stage->setStageSize(480, 320);
        for (const Case& c : cases) {
            scenery->setState(c.state);
            EXPECT_NEAR(c.item->x(), c.x, 1e-9) << c.state << (rotated ? " after rotating" : "");
            EXPECT_NEAR(c.item->y(), c.y, 1e-9) << c.state << (rotated ? " after rotating" : "");
        }
    }
}

TEST_F(TavolexBackgroundTest, SkyGroundAndStonesFollowTheStage) {
    struct Size {
        int w, h;
    };
    build(320, 480);
    auto& sky = *scenery->getChildByName("sky");
    auto& ground = *scenery->getChildByName("ground");
    auto& stones = decoration<BrasqSteine>();
    const double groundHeight = ground.height();
    // Ground height is read once, at the first size, and must not change. Ground y sits 3 px lower
    // than flush with the bottom: at height 960 it is 963 minus that height.
    for (Size s : {Size{320, 480}, Size{480, 320}, Size{640, 960}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        stage->setStageSize(s.w, s.h);
        loop.advance(500);
        EXPECT_NEAR(sky.width(), s.w, 1e-6);
        EXPECT_NEAR(sky.height(), s.h, 1e-6);
        EXPECT_NEAR(ground.width(), s.w, 1e-6);
        EXPECT_NEAR(ground.height(), groundHeight, 1e-6);
        EXPECT_NEAR(ground.y(), s.h - groundHeight + 3, 1e-6);
        EXPECT_NEAR(stones.y(), s.h - stones.height() - 30, 1e-6);
        // Stones are centred only when the stage is wider than tall; at 480 by 320, x is (480
        // minus their width) / 2. Otherwise x stays at 15.
        EXPECT_NEAR(stones.x(), s.w > s.h ? (s.w - stones.width()) / 2 : 15, 1e-6);
    }
}

TEST_F(TavolexBackgroundTest, CloudsArriveEvery600MsBehindTheEarlierOnes) {
    build(320, 480);
    const auto& clouds = scenery->clouds();
    ASSERT_EQ(clouds.size(), 10u);
    // The sun sits at child index 2 and each new cloud goes in at index 3, just above it, so every
    // arrival pushes earlier clouds up and appears behind them.
    const int sunIndex = scenery->getChildIndex(&decoration<Sun>());
    EXPECT_EQ(sunIndex, 2);
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "cloud " << i);
        // Cloud 0 is checked at 0 ms (absent) and 0.5 ms (present). Later clouds are checked at
        // 600 i − 0.5 ms and 600 i + 0.5 ms; cloud 1, for example, must come between 599.5 and
        // 600.5 ms.
        if (i > 0) loop.advance(599);
        EXPECT_FALSE(clouds[i]->parent()) << "not before its time";
        loop.advance(i == 0 ? 0.5 : 1);
        ASSERT_EQ(clouds[i]->parent(), scenery.get());
        EXPECT_EQ(scenery->getChildIndex(clouds[i]), 3);
        const CloudyCloud& c = *clouds[i];
        EXPECT_LE(c.x(), 340);
        // Bounds of 335 to 340 mean a start at 340, 20 px past the 320 px stage, moved at most one
        // frame's step, since speed stays below 5.
        EXPECT_GE(c.x(), 335) << "enters at the right edge, at most one frame ago";
        EXPECT_GE(c.scaleX(), 0.5);
        EXPECT_LE(c.scaleX(), 1);
        EXPECT_EQ(c.scaleY(), c.scaleX());
        EXPECT_GE(c.y(), -100);
        EXPECT_LE(c.y(), 480 - c.backHeight() - c.height() - 100);
        EXPECT_GE(c.speed(), 0);
        EXPECT_LT(c.speed(), 5);
        EXPECT_NEAR(c.backHeight(), scenery->getChildByName("ground")->height(), 1e-9);
    }
}

TEST_F(TavolexBackgroundTest, CloudWrapsOnlyOnceMoreThan50PxPastTheLeftEdge) {
    struct Case {
        const char* name;
        double pastEdge;  // x relative to -50 - width before the frame
        bool wraps;
    };
    // x is set relative to the wrap limit, −50 minus the cloud's width. At 5 px inside the limit,
    // one frame just moves the cloud by its speed. At 0.001 px beyond it, the cloud goes back to
    // 340 with a scale from 0.5 to 1.
    const Case cases[] = {{"still within reach", 5, false}, {"past the limit", -0.001, true}};
    build(320, 480);
    // 1 ms brings cloud 0 onto the stage, since it arrives within the first 0.5 ms.
    loop.advance(1);
    CloudyCloud& cloud = *scenery->clouds()[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double speedBefore = cloud.speed();
        cloud.setX(-50 - cloud.width() + c.pastEdge);
        loop.advance(1000.0 / 51);
        if (c.wraps) {
            EXPECT_EQ(cloud.x(), 340);
            EXPECT_GE(cloud.scaleX(), 0.5);
            EXPECT_LE(cloud.scaleX(), 1);
        } else {
            EXPECT_NEAR(cloud.x(), -50 - cloud.width() + c.pastEdge - speedBefore, 1e-9);
        }
    }
}

TEST_F(TavolexBackgroundTest, CloudsKeepTheirSpeedPerSecondAtAnyFrameRate) {
    for (double fps : {51.0, 25.5}) {
        SCOPED_TRACE(testing::Message() << fps << " frames per second");
        build(640, 960, fps);
        loop.advance(1);
        CloudyCloud& cloud = *scenery->clouds()[0];
        const double x0 = cloud.x();
        const double speed = cloud.speed();
        // At 51 fps each frame moves the cloud by speed. At 25.5 fps frames come half as often, so
        // each must move 2 × speed, and 51 / fps × speed is one such frame's step.
        loop.advance(1000);
        // Within one frame's step of 51 steps of `speed`; a cloud this far right cannot wrap.
        EXPECT_NEAR(x0 - cloud.x(), 51 * speed, 51 / fps * speed + 1e-9);
    }
}

TEST_F(TavolexBackgroundTest, SunTurnsItsRaysAndSwingsItsMouth) {
    build(320, 480);
    auto& sun = dynamic_cast<DisplayObjectContainer&>(decoration<Sun>());
    auto& rays = *sun.getChildByName("rays");
    auto& mouth = *sun.getChildByName("mouth");
    // Rays start at 180 degrees and turn 500 degrees backwards, linearly, over 20 s (25 degrees
    // per second), then restart from 180. At 10 s they are at 180 − 250 = −70, which turned() maps
    // to 290.
    EXPECT_NEAR(turned(rays.rotation()), 180, 1e-6);

    loop.advance(10000);  // half a turn of 500 degrees, linear
    EXPECT_NEAR(turned(rays.rotation()), turned(180 - 250), 1e-6);
    // At 19.99 s the turn is 0.25 degree short of its end: 180 − 499.75 = −319.75.
    loop.advance(9990);
    EXPECT_NEAR(turned(rays.rotation()), turned(-320 + 0.25), 1e-6);
    loop.advance(10010);  // 30 s: the second turn started from 180 again
    EXPECT_NEAR(turned(rays.rotation()), turned(180 - 250), 1e-6);

    // The mouth turns for 2 s from 3 s on, every 3 s, to a new angle in (135, 180].
    for (int turn = 0; turn < 20; ++turn) {
        // Checks fall on multiples of 3 s, where one 2 s turn ended a second earlier and the next
        // is just starting, so the angle read is a settled one.
        loop.advance(3000);
        const double angle = turned(mouth.rotation());
        EXPECT_GT(angle, 135) << turn;
        EXPECT_LE(angle, 180 + 1e-9) << turn;
    }
}

}  // namespace
