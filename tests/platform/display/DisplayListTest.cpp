/*
 * Checks the display tree built on a Stage: which stage events its objects get and in what order,
 * ENTER_FRAME delivery from an EventLoop with a manual clock, reading rotation and scale back from
 * a matrix, bounds under transforms and scroll rectangles, and mouse hit targets. Each test builds
 * its own objects. Stage events and frames depend on the loop and stage held by the fixture or
 * made in the test.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

class DisplayList : public ::testing::Test {
protected:
    // With the manual clock, frames happen only when a test calls advance.
    EventLoop loop{EventLoop::ClockKind::Manual};
    Stage stage{320, 480};
};

std::shared_ptr<Sprite> named(const std::string& name) {
    auto s = make<Sprite>();
    s->setName(name);
    return s;
}

TEST_F(DisplayList, StageEventsReachTheChildFirstThenItsDescendants) {
    auto top = named("top"), a = named("a"), a1 = named("a1"), b = named("b");
    top->addChild(a);
    a->addChild(a1);
    top->addChild(b);
    std::vector<std::string> log;
    for (auto& s : {top, a, a1, b})
        for (const std::string& type : {Event::ADDED_TO_STAGE, Event::REMOVED_FROM_STAGE}) {
            DisplayObject* who = s.get();
            // The listener keeps only events whose target is the object itself, so each object
            // logs one entry per event. who and type are captured by value because the loop
            // variables go out of scope; the log is captured by reference.
            s->addEventListener(type, [&log, who, type](Event& e) {
                if (e.target() == who) log.push_back(type + ":" + who->name());
            });
        }
    std::vector<std::string> addedOnStage;
    stage.addEventListener(Event::ADDED, [&](Event& e) {
        addedOnStage.push_back(static_cast<DisplayObject*>(e.target())->name());
    });

    stage.addChild(top);
    // Each parent comes before its descendants, depth first: a1 comes before b.
    EXPECT_EQ(log, (std::vector<std::string>{"addedToStage:top", "addedToStage:a", "addedToStage:a1",
                                             "addedToStage:b"}));
    EXPECT_EQ(addedOnStage, std::vector<std::string>{"top"});  // ADDED bubbles from the child only
    EXPECT_EQ(a1->stage(), &stage);

    log.clear();
    stage.removeChild(top);
    EXPECT_EQ(log, (std::vector<std::string>{"removedFromStage:top", "removedFromStage:a", "removedFromStage:a1",
                                             "removedFromStage:b"}));
    EXPECT_EQ(a1->stage(), nullptr);

    log.clear();
    auto offStage = named("off");
    offStage->addChild(top);  // joining a tree off the stage sends no stage events
    offStage->removeChild(top);
    EXPECT_TRUE(log.empty());
    EXPECT_THROW(stage.removeChild(top), std::invalid_argument);
}

TEST_F(DisplayList, EnterFrameReachesListenersOnAndOffTheStage) {
    auto on = named("on"), off = named("off");
    stage.addChild(on);
    int onFrames = 0, offFrames = 0;
    on->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++onFrames; });
    // The id returned by addEventListener is what removeEventListener takes.
    auto id = off->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++offFrames; });
    loop.advance(100);  // 51 frames per second: frames at 19.6, 39.2, 58.8, 78.4 and 98.0 ms
    EXPECT_EQ(onFrames, 5);
    EXPECT_EQ(offFrames, 5);
    off->removeEventListener(Event::ENTER_FRAME, id);
    loop.advance(100);
    EXPECT_EQ(offFrames, 5);
    // The second 100 ms ends at 200 ms and holds frames at 117.6, 137.2, 156.8, 176.4 and 196.0
    // ms. That is five more for the listener still registered.
    EXPECT_EQ(onFrames, 10);
}

struct RotationCase {
    Matrix m;
    double rotation, scaleX, scaleY;
};

TEST_F(DisplayList, RotationAndScaleReadBackFromTheMatrix) {
    const RotationCase cases[] = {
        {{-1, 0, 0, 1, 0, 0}, 180, 1, 1},  // mirrored horizontally
        {{1, 0, 0, -1, 0, 0}, 0, 1, 1},    // mirrored vertically
        {{0, 1, -1, 0, 0, 0}, 90, 1, 1},
        {{0, -2, 2, 0, 0, 0}, -90, 2, 2},
        {{-1, 0, 0, -1, 0, 0}, 180, 1, 1},
    };
    for (const auto& c : cases) {
        auto s = make<Shape>();
        s->setMatrix(c.m);
        EXPECT_NEAR(s->rotation(), c.rotation, 1e-9) << c.m.a << "," << c.m.b << "," << c.m.c << "," << c.m.d;
        EXPECT_NEAR(s->scaleX(), c.scaleX, 1e-9);
        EXPECT_NEAR(s->scaleY(), c.scaleY, 1e-9);
        // Rotation 180 with both scales 1 would give {-1,0,0,-1}, not the mirrored {-1,0,0,1}. So
        // matrix() must return the matrix as set, not one rebuilt from the values read back.
        EXPECT_EQ(s->matrix(), c.m);
    }
    auto s = make<Shape>();
    s->setRotation(270);
    // Rotation reads back within -180 to 180: 270 becomes -90 and -180 becomes 180.
    EXPECT_NEAR(s->rotation(), -90, 1e-9);
    s->setRotation(-180);
    EXPECT_NEAR(s->rotation(), 180, 1e-9);
}

TEST_F(DisplayList, BoundsFollowTransformsAndClipRectangles) {
    auto box = make<Sprite>();
    box->graphics().beginFill(0);
    box->graphics().drawRect(0, 0, 100, 50);
    box->setX(10);
    box->setY(20);
    box->setScaleX(2);
    stage.addChild(box);
    // The 100 x 50 rectangle at scale 2 covers 200 x 50 from the object's position (10, 20).
    EXPECT_EQ(box->getBounds(&stage), (Rectangle{10, 20, 200, 50}));
    EXPECT_DOUBLE_EQ(box->width(), 200);
    box->setWidth(100);
    // Setting width to 100 on the 100 wide drawing brings scaleX back to 1.
    EXPECT_DOUBLE_EQ(box->scaleX(), 1);

    // A clipped object covers its window, wherever the content is scrolled to.
    box->setScrollRect(Rectangle{30, 10, 40, 20});
    EXPECT_EQ(box->getBounds(box.get()), (Rectangle{0, 0, 40, 20}));
    EXPECT_EQ(box->getBounds(&stage), (Rectangle{10, 20, 40, 20}));
    EXPECT_DOUBLE_EQ(box->width(), 40);
    // The window's top-left content point (30, 10) appears at the object's position (10, 20).
    EXPECT_EQ(box->localToGlobal({30, 10}), (Point{10, 20}));
}

struct HitCase {
    const char* name;
    double x, y;
    std::function<void(Sprite& panel, Sprite& button, Shape& decor)> setup;
    const char* expected;
};

TEST_F(DisplayList, HitTargetsHonourMouseEnabledMouseChildrenVisibilityAndClips) {
    // panel (0..100 square) > button (20..60 square), decor: a shape at 60..80.
    const HitCase cases[] = {
        {"button", 30, 30, {}, "button"},
        {"panelAround", 10, 10, {}, "panel"},
        {"shapeBelongsToParent", 70, 70, {}, "panel"},
        {"nothing", 150, 150, {}, "stage"},
        {"buttonDisabled", 30, 30, [](Sprite&, Sprite& b, Shape&) { b.setMouseEnabled(false); }, "panel"},
        {"noMouseChildren", 30, 30, [](Sprite& p, Sprite&, Shape&) { p.setMouseChildren(false); }, "panel"},
        {"panelDisabledNoChildren", 30, 30,
         [](Sprite& p, Sprite&, Shape&) {
             // With the panel and its children both shut off, the hit falls through to the stage.
             p.setMouseChildren(false);
             p.setMouseEnabled(false);
         },
         "stage"},
        {"panelDisabledChildStill", 30, 30, [](Sprite& p, Sprite&, Shape&) { p.setMouseEnabled(false); }, "button"},
        {"invisibleButton", 30, 30, [](Sprite&, Sprite& b, Shape&) { b.setVisible(false); }, "panel"},
        {"transparentButtonStillHit", 30, 30, [](Sprite&, Sprite& b, Shape&) { b.setAlpha(0); }, "button"},
        {"clippedAway", 30, 30, [](Sprite& p, Sprite&, Shape&) { p.setScrollRect(Rectangle{0, 0, 15, 15}); },
         "stage"},
        {"insideClip", 10, 10, [](Sprite& p, Sprite&, Shape&) { p.setScrollRect(Rectangle{0, 0, 15, 15}); },
         "panel"},
        {"clippedLeafOutsideWindow", 108, 108,
         [](Sprite&, Sprite&, Shape& d) {
             d.setX(100);
             d.setY(100);
             // The window puts the drawn square's corner (60, 60) at stage point (100, 100), so
             // only 100 to 105 on each axis can be hit.
             d.setScrollRect(Rectangle{60, 60, 5, 5});
         },
         "stage"},
        {"clippedLeafInsideWindow", 102, 102,
         [](Sprite&, Sprite&, Shape& d) {
             d.setX(100);
             d.setY(100);
             d.setScrollRect(Rectangle{60, 60, 5, 5});
         },
         "panel"},
        {"scrolledContent", 5, 5, [](Sprite& p, Sprite&, Shape&) { p.setScrollRect(Rectangle{25, 25, 50, 50}); },
         "button"},
    };
    for (const auto& c : cases) {
        // A fresh stage and tree for each case keeps one setup's changes from reaching the next.
        Stage s(200, 200);
        auto panel = make<Sprite>(), button = make<Sprite>();
        auto decor = make<Shape>();
        panel->setName("panel");
        button->setName("button");
        s.setName("stage");
        panel->graphics().beginFill(0xcccccc);
        panel->graphics().drawRect(0, 0, 100, 100);
        button->graphics().beginFill(0xff0000);
        button->graphics().drawRect(20, 20, 40, 40);
        decor->graphics().beginFill(0x00ff00);
        decor->graphics().drawRect(60, 60, 20, 20);
        panel->addChild(button);
        panel->addChild(decor);
        s.addChild(panel);
        if (c.setup) c.setup(*panel, *button, *decor);
        // A hit on the Shape is reported as its parent panel, as the shapeBelongsToParent case
        // expects. With the panel scrolled to (25, 25), stage point (5, 5) lands on content (30,
        // 30) inside the button.
        InteractiveObject* t = s.hitTarget(c.x, c.y);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->name(), c.expected) << c.name;
    }
}

}  // namespace
