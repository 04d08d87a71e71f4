/*
 * Checks how the OrientationManager shell keeps its list of UI elements on the stage. Adding an
 * element registers and draws it, removing it unregisters it, a stage resize redraws only
 * registered elements in order, and pages fade in on each addition. The counting subclasses only
 * tally draw calls.
 */
#include "data/events/TavolexEvent.h"
#include "menu/BasicBrasqItem.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "utils/mobile/OrientationManager.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct CountingPage : BasicBrasqItem {
    int draws = 0;
    void draw() override { ++draws; }
};

struct CountingElement : MobileUIElement {
    int draws = 0;
    void draw() override { ++draws; }
};

class UiKitTest : public ::testing::Test {
protected:
    EventLoop loop{EventLoop::ClockKind::Manual};
    // Members initialise in declaration order, so the loop exists before the stage, and the stage
    // before the shell that takes it by reference.
    std::shared_ptr<Stage> stage = make<Stage>(320, 480);
    std::shared_ptr<OrientationManager> shell = make<OrientationManager>(*stage);
    void SetUp() override { stage->addChild(shell); }
};

TEST_F(UiKitTest, PageIsDrawnTwiceAndFadesInOnEveryAddition) {
    auto page = make<CountingPage>();
    for (int round = 0; round < 2; ++round) {
        page->draws = 0;
        shell->addChild(page);
        // Every addition draws the page twice and restarts the fade from 0. At 500 ms alpha is
        // 0.75 and at 1000 ms it is 1, and re-adding must not register the page twice.
        EXPECT_EQ(page->draws, 2);
        EXPECT_DOUBLE_EQ(page->alpha(), 0.0);
        loop.advance(500);
        EXPECT_NEAR(page->alpha(), 0.75, 1e-9);
        loop.advance(500);
        EXPECT_DOUBLE_EQ(page->alpha(), 1.0);
        ASSERT_EQ(shell->elements().size(), 1u) << "registered exactly once, round " << round;
        shell->removeChild(page);
        EXPECT_TRUE(shell->elements().empty());
    }
}

TEST_F(UiKitTest, ResizeRedrawsOnlyElementsOnStageInOrder) {
    stage->setStageSize(480, 320);  // nothing registered yet: nothing to call

    auto a = make<CountingElement>();
    auto b = make<CountingElement>();
    shell->addChild(a);
    shell->addChild(b);
    ASSERT_EQ(shell->elements(), (std::vector<MobileUIElement*>{a.get(), b.get()}));
    a->draws = b->draws = 0;
    // After the counts are reset, one resize draws each registered element once. Once a is
    // removed, only b is redrawn and a stays at 1.
    stage->setStageSize(320, 480);
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);

    shell->removeChild(a);
    stage->setStageSize(480, 320);
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 2);
}

TEST_F(UiKitTest, ElementInOffStageParentRegistersWhenParentArrives) {
    auto parent = make<Sprite>();
    auto child = make<CountingElement>();
    parent->addChild(child);
    EXPECT_EQ(child->draws, 0);
    EXPECT_TRUE(shell->elements().empty());
    // The child is drawn and registered only when its parent reaches the stage, not when it is
    // added to an off-stage parent.
    shell->addChild(parent);
    EXPECT_EQ(child->draws, 1);
    EXPECT_EQ(shell->elements().size(), 1u);
}

TEST_F(UiKitTest, ApplicationEventBubblesToShellAndStage) {
    auto page = make<CountingPage>();
    auto inner = make<Sprite>();
    auto leaf = make<Sprite>();
    shell->addChild(page);
    page->addChild(inner);
    inner->addChild(leaf);
    std::vector<std::string> heard;
    shell->addEventListener(TavolexEvent::SHOW_MENU, [&](Event& e) {
        heard.push_back("shell");
        EXPECT_EQ(e.target(), leaf.get());
    });
    stage->addEventListener(TavolexEvent::SHOW_MENU, [&](Event&) { heard.push_back("stage"); });
    TavolexEvent e(TavolexEvent::SHOW_MENU);
    leaf->dispatchEvent(e);
    // The event from the leaf bubbles up through the page to the shell first and the stage last,
    // and its target stays the leaf.
    EXPECT_EQ(heard, (std::vector<std::string>{"shell", "stage"}));
}

}  // namespace
