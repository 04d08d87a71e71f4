/*
 * Checks that InputRouter turns raw pointer, key and text input into stage events in a fixed
 * order. The fixture puts box a at x 0–100 and box b at x 200–300 on a 320x480 stage and logs each
 * pointer event as "type@target". The tests call pointerDown, pointerMove, pointerUp, keyDown and
 * text on the router, then compare the log, the focus or what a listener saw. Key tests also watch
 * the application object, which the router reaches before the stage.
 */
#include "platform/app/NativeApplication.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/FocusEvent.h"
#include "platform/events/Keyboard.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/host/InputRouter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Gives the sprite a filled w×h rectangle, so the sprite covers stage points from (x, y) to (x+w,
// y+h) in the hit tests below.
std::shared_ptr<Sprite> box(const std::string& name, double x, double y, double w, double h) {
    auto s = make<Sprite>();
    s->setName(name);
    s->graphics().beginFill(0x336699);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    s->setX(x);
    s->setY(y);
    return s;
}

// A sprite that takes text the way an input field does.
class Field : public Sprite {
public:
    // Returning true here is what lets a tap move the stage focus to this sprite. typed collects
    // text input and keys collects key codes, so tests can see what reached the focused object.
    bool acceptsTextInput() const override { return true; }
    void textInput(const std::string& utf8) override { typed += utf8; }
    void keyInput(std::uint32_t keyCode, std::uint32_t) override { keys.push_back(keyCode); }
    std::string typed;
    std::vector<std::uint32_t> keys;
};

// The nine pointer event types the fixture logs, touch and mouse alike.
const std::vector<std::string> kPointerTypes = {
    TouchEvent::TOUCH_BEGIN, TouchEvent::TOUCH_MOVE, TouchEvent::TOUCH_END, MouseEvent::MOUSE_OVER,
    MouseEvent::MOUSE_OUT,   MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_UP,
    MouseEvent::CLICK};

class InputRouterTest : public ::testing::Test {
protected:
    InputRouterTest() {
        stage->addChild(a);
        stage->addChild(b);
        // Every pointer event once, as "type@target": children's in the capture phase, the
        // stage's own at the target.
        for (const auto& type : kPointerTypes) {
            stage->addEventListener(type, [this](Event& e) {
                log.push_back(e.type() + "@" + dynamic_cast<DisplayObject*>(e.target())->name());
            }, true);
            // This listener does not capture, so it also hears children's events as they bubble
            // up. The target check keeps those from being logged a second time.
            stage->addEventListener(type, [this](Event& e) {
                if (e.target() == stage.get()) log.push_back(e.type() + "@stage");
            });
        }
    }

    // Declared before stage and router, so the loop is built first and destroyed last.
    EventLoop loop{EventLoop::ClockKind::Manual};
    std::shared_ptr<Stage> stage = make<Stage>(320, 480);
    std::shared_ptr<Sprite> a = box("a", 0, 0, 100, 100);
    std::shared_ptr<Sprite> b = box("b", 200, 0, 100, 100);
    // Declared after stage, because the router is bound to the stage when it is built.
    InputRouter router{*stage};
    std::vector<std::string> log;
};

// Each touch event comes before the mouse event of the same phase. mouseOver comes before
// mouseDown, and mouseOut ends the tap after click, because lifting the finger leaves the object.
TEST_F(InputRouterTest, TapGivesTouchThenMouseEventsEndingInClickAndOut) {
    router.pointerDown(10, 20);
    router.pointerUp(12, 22);
    EXPECT_EQ(log, (std::vector<std::string>{"touchBegin@a", "mouseOver@a", "mouseDown@a", "touchEnd@a", "mouseUp@a",
                                             "click@a", "mouseOut@a"}));
}

// Moving onto another object sends mouseOut and mouseOver before the move events. A click is sent
// only when the release happens on the object that got the press. Empty area at (150, 300) is the
// stage itself.
TEST_F(InputRouterTest, DraggingAcrossObjectsMovesOverAndOutAndClicksOnlyWhereItStarted) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> moves;
        double upX;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"released elsewhere",
         {{250, 10}},
         250,
         {"touchBegin@a", "mouseOver@a", "mouseDown@a", "mouseOut@a", "mouseOver@b", "touchMove@b", "mouseMove@b",
          "touchEnd@b", "mouseUp@b", "mouseOut@b"}},
        {"back on the start",
         {{250, 10}, {50, 10}},
         50,
         {"touchBegin@a", "mouseOver@a", "mouseDown@a", "mouseOut@a", "mouseOver@b", "touchMove@b", "mouseMove@b",
          "mouseOut@b", "mouseOver@a", "touchMove@a", "mouseMove@a", "touchEnd@a", "mouseUp@a", "click@a",
          "mouseOut@a"}},
        {"onto the stage",
         {{150, 300}},
         150,
         {"touchBegin@a", "mouseOver@a", "mouseDown@a", "mouseOut@a", "mouseOver@stage", "touchMove@stage",
          "mouseMove@stage", "touchEnd@stage", "mouseUp@stage", "mouseOut@stage"}},
    };
    // Only the log is cleared between cases. Each case ends with pointerUp, so the router has no
    // press left over for the next case.
    for (const auto& c : cases) {
        log.clear();
        router.pointerDown(10, 10);
        for (auto [x, y] : c.moves) router.pointerMove(x, y);
        router.pointerUp(c.upX, 10);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

// With no press first, moves and releases are dropped and the router does not count as pressed.
TEST_F(InputRouterTest, PointerWithoutPressSendsNothing) {
    router.pointerMove(10, 10);
    router.pointerUp(10, 10);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(router.pointerIsDown());
}

// b sits at x 200, so stage x 230 becomes local x 30. b has no y offset, so localY equals stageY,
// 40. buttonDown is false on click because click follows the release.
TEST_F(InputRouterTest, EventsCarryStageAndLocalPointAndThePrimaryTouchPoint) {
    TouchEvent begin(TouchEvent::TOUCH_BEGIN);
    MouseEvent click(MouseEvent::CLICK);
    // The events are copied out so their fields can be checked after dispatch ends.
    b->addEventListener(TouchEvent::TOUCH_BEGIN, [&](Event& e) { begin = dynamic_cast<TouchEvent&>(e); });
    b->addEventListener(MouseEvent::CLICK, [&](Event& e) { click = dynamic_cast<MouseEvent&>(e); });
    router.pointerDown(230, 40);
    router.pointerUp(230, 40);
    EXPECT_EQ(begin.touchPointID, InputRouter::PRIMARY_TOUCH_POINT);
    EXPECT_TRUE(begin.isPrimaryTouchPoint);
    EXPECT_DOUBLE_EQ(begin.stageX, 230);
    EXPECT_DOUBLE_EQ(begin.localX, 30);
    EXPECT_DOUBLE_EQ(click.stageY, 40);
    EXPECT_DOUBLE_EQ(click.localY, 40);
    EXPECT_FALSE(click.buttonDown);
}

// parent is at (0, 200) and child sits at its origin with size 50x50, so the tap at (10, 210) lies
// on both. log[5] is the click, after touchBegin, mouseOver, mouseDown, touchEnd and mouseUp.
TEST_F(InputRouterTest, HitTargetsHonourMouseEnabledAndMouseChildren) {
    auto parent = box("parent", 0, 200, 100, 100);
    auto child = box("child", 0, 0, 50, 50);
    parent->addChild(child);
    stage->addChild(parent);
    struct Case {
        const char* name;
        bool childEnabled, parentChildren;
        std::string clicked;
    };
    const Case cases[] = {
        {"child on top", true, true, "child"},
        {"child disabled lets the touch through", false, true, "parent"},
        {"container takes its children's touches", true, false, "parent"},
    };
    for (const auto& c : cases) {
        // Both flags carry over between cases, so every case sets both of them.
        child->setMouseEnabled(c.childEnabled);
        parent->setMouseChildren(c.parentChildren);
        log.clear();
        router.pointerDown(10, 210);
        router.pointerUp(10, 210);
        EXPECT_EQ(log.at(5), "click@" + c.clicked) << c.name;
    }
}

TEST_F(InputRouterTest, ATargetRemovedOrFailingMidTapDoesNotStopTheInput) {
    std::vector<std::string> errors;
    // Listener exceptions go to this handler, and the input goes on without them.
    loop.setErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    });
    a->addEventListener(MouseEvent::MOUSE_DOWN, [](Event&) -> void { throw std::runtime_error("listener failed"); });
    router.pointerDown(10, 10);
    router.pointerUp(10, 10);
    EXPECT_EQ(errors, std::vector<std::string>{"listener failed"});
    // The throwing mouseDown listener did not stop the tap: the click at index 5 still happened.
    EXPECT_EQ(log.at(5), "click@a");

    // A listener that drops the last reference to the target while the finger is down.
    log.clear();
    // Once b is gone, the rest of the tap lands on the stage. The stage gets mouseOver before the
    // release events, and b gets no mouseOut.
    b->addEventListener(MouseEvent::MOUSE_DOWN, [this](Event&) {
        stage->removeChild(b);
        b.reset();
    });
    router.pointerDown(210, 10);
    router.pointerUp(210, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"touchBegin@b", "mouseOver@b", "mouseDown@b", "mouseOver@stage",
                                             "touchEnd@stage", "mouseUp@stage", "mouseOut@stage"}));
}

// The field spans y 300–320, so the tap at (10, 305) hits it. Before that tap the key is heard by
// the app and then by the stage as target. After it, the app hears it first and then the field as
// target, which the stage hears as the event bubbles. 65 and 66 are 'A' and 'B'.
TEST_F(InputRouterTest, KeysReachTheApplicationFirstThenTheFocusedObjectOrTheStage) {
    auto field = make<Field>();
    field->setName("field");
    field->graphics().beginFill(0);
    field->graphics().drawRect(0, 0, 100, 20);
    field->graphics().endFill();
    field->setY(300);
    stage->addChild(field);

    std::vector<std::string> heard;
    // The listener id is kept so the listener can be removed before `heard`, which it captures by
    // reference, goes out of scope.
    auto onApp = nativeApplication().addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        heard.push_back("app:" + std::to_string(dynamic_cast<KeyboardEvent&>(e).keyCode));
    });
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        auto* d = dynamic_cast<DisplayObject*>(e.target());
        heard.push_back((d == stage.get() ? std::string("stage") : d->name()) + ":" +
                        std::to_string(dynamic_cast<KeyboardEvent&>(e).keyCode));
    });

    router.keyDown('A', 'a');
    router.pointerDown(10, 305);  // focuses the field
    router.pointerUp(10, 305);
    router.keyDown('B', 'b');
    EXPECT_EQ(heard, (std::vector<std::string>{"app:65", "stage:65", "app:66", "field:66"}));
    nativeApplication().removeEventListener(KeyboardEvent::KEY_DOWN, onApp);
}

// Back, Search, Home and Menu call the device-key action unless a listener on the app or the stage
// prevents the default. Enter never calls it. keyDown returns false only when the default was
// prevented.
TEST_F(InputRouterTest, DeviceKeysActUnlessAListenerPreventsTheDefault) {
    std::vector<std::uint32_t> acted;
    router.setDeviceKeyAction([&](std::uint32_t code) { acted.push_back(code); });
    struct Case {
        std::uint32_t key;
        const char* preventedOn;  // "", "app" or "stage"
        bool acts;
    };
    const Case cases[] = {
        {Keyboard::BACK, "", true},        {Keyboard::SEARCH, "", true},       {Keyboard::HOME, "", true},
        {Keyboard::MENU, "", true},        {Keyboard::BACK, "app", false},     {Keyboard::MENU, "stage", false},
        {Keyboard::ENTER, "", false},
    };
    for (const auto& c : cases) {
        acted.clear();
        std::string where = c.preventedOn;
        auto prevent = [](Event& e) { e.preventDefault(); };
        EventDispatcher::ListenerId id = 0;
        // Picks which dispatcher, if any, gets the preventing listener for this case.
        EventDispatcher* on = where == "app" ? static_cast<EventDispatcher*>(&nativeApplication())
                              : where == "stage" ? static_cast<EventDispatcher*>(stage.get())
                                                 : nullptr;
        if (on) id = on->addEventListener(KeyboardEvent::KEY_DOWN, prevent);
        bool proceeded = router.keyDown(c.key, 0);
        if (on) on->removeEventListener(KeyboardEvent::KEY_DOWN, id);
        // Enter also returns true when nothing prevents it, even though it triggers no action.
        EXPECT_EQ(proceeded, where.empty()) << c.key << " " << where;
        EXPECT_EQ(acted.size(), c.acts ? 1u : 0u) << c.key << " " << where;
    }
}

TEST_F(InputRouterTest, TapsMoveFocusToTextFieldsAndTextFollowsTheFocus) {
    auto field = make<Field>();
    field->setName("field");
    field->graphics().beginFill(0);
    field->graphics().drawRect(0, 0, 100, 20);
    field->graphics().endFill();
    field->setY(300);
    stage->addChild(field);
    int keyboards = 0;
    // Counts only keyboard requests made for the field.
    stage->setSoftKeyboardRequest([&](InteractiveObject* o) {
        keyboards += o == field.get();
        return true;
    });
    std::vector<std::string> focusLog;
    field->addEventListener(FocusEvent::FOCUS_IN, [&](Event&) { focusLog.push_back("in"); });
    field->addEventListener(FocusEvent::FOCUS_OUT, [&](Event&) { focusLog.push_back("out"); });

    // This text has no focused receiver and is dropped: typed later holds only "hé".
    router.text("lost");  // nothing has the focus
    router.pointerDown(10, 305);
    router.pointerUp(10, 305);
    EXPECT_EQ(stage->focus(), field.get());
    EXPECT_EQ(keyboards, 1);

    // typed stays "hé" after this key, so a key down with a char code adds no text of its own.
    router.keyDown('H', 'h');
    router.text("hé");
    router.keyDown(Keyboard::BACKSPACE, Keyboard::BACKSPACE);
    router.keyDown(Keyboard::LEFT, 0);
    EXPECT_EQ(field->typed, "hé");
    // Typing keys come as text; only the editing keys reach keyInput.
    EXPECT_EQ(field->keys, (std::vector<std::uint32_t>{Keyboard::BACKSPACE, Keyboard::LEFT}));

    // A prevented key does not edit.
    auto id = stage->addEventListener(KeyboardEvent::KEY_DOWN, [](Event& e) { e.preventDefault(); });
    // The stage prevents this Backspace, so the field's key list stays at two entries.
    router.keyDown(Keyboard::BACKSPACE, Keyboard::BACKSPACE);
    stage->removeEventListener(KeyboardEvent::KEY_DOWN, id);
    EXPECT_EQ(field->keys.size(), 2u);

    // The focused object may keep the focus when a tap would move it.
    std::vector<InteractiveObject*> asked;
    // Preventing MOUSE_FOCUS_CHANGE on the focused field keeps the focus where it is.
    // relatedObject names the object the tap would have focused.
    id = field->addEventListener(FocusEvent::MOUSE_FOCUS_CHANGE, [&](Event& e) {
        asked.push_back(static_cast<FocusEvent&>(e).relatedObject);
        e.preventDefault();
    });
    router.pointerDown(10, 10);
    router.pointerUp(10, 10);
    EXPECT_EQ(stage->focus(), field.get());
    ASSERT_EQ(asked.size(), 1u);
    // (10, 10) lies inside box a.
    EXPECT_EQ(asked[0], stage->hitTarget(10, 10)) << "the listener learns what was tapped";
    field->removeEventListener(FocusEvent::MOUSE_FOCUS_CHANGE, id);

    // With the listener gone, tapping a, which takes no text, clears the focus and sends
    // FOCUS_OUT. The later text then reaches nothing.
    router.pointerDown(10, 10);  // a button that takes no text
    router.pointerUp(10, 10);
    EXPECT_EQ(stage->focus(), nullptr);
    router.text("x");
    EXPECT_EQ(field->typed, "hé");
    EXPECT_EQ(focusLog, (std::vector<std::string>{"in", "out"}));
}

}  // namespace
